// File helpers for the data folder: names are found whatever their letter
// case (a folder may come from a case-insensitive file system), and files
// are written whole or not at all.
#pragma once

#include <filesystem>
#include <functional>
#include <string>
#include <string_view>

#include "base/result.h"

namespace tvx {

// The existing file or folder whose name matches the last part of `path`
// ignoring ASCII letter case (the exact spelling first); when there is none,
// `path` as given.
std::filesystem::path find_nocase(const std::filesystem::path& path);

// The whole file; kFileMissing when it does not exist.
Result<std::string> read_file(const std::filesystem::path& path);

// The rights of a file written whole.
enum class FileRights {
    Kept,     // a new file as the umask gives them, a replaced one those it had
    Private,  // the owner's alone (0600), whatever the replaced file had
};
// Whether the rename is on the disk too before the write returns (a journal
// or a data folder's upgrade, read again after a crash).
enum class FolderSync { No, Yes };
struct WriteOptions {
    FileRights rights = FileRights::Kept;
    FolderSync folder = FolderSync::No;
};

// Writes to a temporary file in the same folder, flushes it and renames it
// over `path`, so a reader sees the old file or the new one, never a part.
// The new file keeps the permission bits and the group of the file it
// replaces; a symbolic link at `path` is replaced, never written through.
Status write_file_atomic(const std::filesystem::path& path, std::string_view bytes, WriteOptions options = {});

// The same for a file another writer makes (a library that writes to a
// path, a program, a download): `make` writes the file at the temporary
// path it is given, where nothing stands yet, in the folder of `path`.  The
// file is then flushed and renamed over `path`; when `make` fails (or
// leaves no file) it is removed and the failure returned.
Status write_file_atomic(const std::filesystem::path& path,
                         const std::function<Status(const std::filesystem::path& temporary)>& make,
                         WriteOptions options = {});

}  // namespace tvx

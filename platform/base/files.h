// File helpers for the data folder: names are found whatever their letter
// case (a folder may come from a case-insensitive file system), and files
// are written whole or not at all.
#pragma once

#include <filesystem>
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

// Writes to a temporary file in the same folder, flushes it and renames it
// over `path`, so a reader sees the old file or the new one, never a part.
// The new file keeps the permission bits and the group of the file it
// replaces; a symbolic link at `path` is replaced, never written through.
Status write_file_atomic(const std::filesystem::path& path, std::string_view bytes);

}  // namespace tvx

// File helpers for the data folder: names are found whatever their letter
// case (a folder may come from a case-insensitive file system), and files
// are written whole or not at all.
#pragma once

#include <chrono>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "base/result.h"

namespace tvx {

// The existing file or folder whose name matches the last part of `path`
// ignoring ASCII letter case (the exact spelling first); when there is none,
// `path` as given.
std::filesystem::path find_nocase(const std::filesystem::path& path);
// The same, but nothing when no file or folder matches.
std::optional<std::filesystem::path> find_existing_nocase(const std::filesystem::path& path);
// Whether a file or folder of that name exists, whatever its letter case:
// fs::exists(find_nocase(path)), with one look at the disk fewer when there
// is none.
bool exists_nocase(const std::filesystem::path& path);
// The regular file whose name matches, whatever its letter case (the exact
// spelling first); nothing when there is none, or the match is no regular
// file.  One look at the disk when the exact spelling is there or no other is.
std::optional<std::filesystem::path> find_regular_nocase(const std::filesystem::path& path);

// While one lives, find_nocase in this thread reads each folder at most once
// for the names it misses in their own spelling (an existing spelling is
// always asked afresh).  For a burst of lookups, such as the start-up's
// settings files and markers, most of them absent: one reading of the
// folder instead of one for each.  A file another program names otherwise
// in the meantime is seen only in the next scope; a scope inside another
// shares the outer one's readings.
// The names in a folder (without "." and ".."), from the reading of the
// innermost FolderListingScope when there is one.
std::vector<std::string> folder_names(const std::filesystem::path& dir);
// The same names one by one, without a copy, until `visit` returns true.
void each_folder_name(const std::filesystem::path& dir, const std::function<bool(std::string_view)>& visit);

// Inside a FolderListingScope: `dir` is read again at its next lookup, for
// a thread that has just added or removed files there itself.
void forget_folder_reading(const std::filesystem::path& dir);
// The same, unless the reading was made within `age`: one made a moment ago
// serves a lookup that wants the folder as it is now as well as one made
// for it would.
void forget_folder_reading_older_than(const std::filesystem::path& dir, std::chrono::milliseconds age);

// How old a reading may be and still be taken for the folder as it is now.
inline constexpr std::chrono::milliseconds kReadingOfAMoment{200};

class FolderListingScope {
public:
    struct Listings;
    // What a scope read, for a scope that follows it (below).
    using Readings = std::shared_ptr<const Listings>;

    FolderListingScope();
    // A scope that starts from the readings of an earlier one, those of them
    // made within `age`: a moment's readings serve lookups split in two by
    // something that, this time, did not wait for the user.  Inside another
    // scope it shares that one's readings, as any scope does.
    FolderListingScope(const Readings& earlier, std::chrono::milliseconds age);
    ~FolderListingScope();
    FolderListingScope(const FolderListingScope&) = delete;
    FolderListingScope& operator=(const FolderListingScope&) = delete;

    // The folders read so far in this scope (in the outer one for a scope
    // inside another).
    Readings readings() const;

private:
    std::unique_ptr<Listings> m_listings;
    Listings* m_outer;
};

// The whole file; kFileMissing when it does not exist.
Result<std::string> read_file(const std::filesystem::path& path);
// The same for the file find_nocase finds: the name as given is tried first.
Result<std::string> read_file_nocase(const std::filesystem::path& path);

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

// Who follows a staged file as its writer writes it (the schema check made
// beside the writer): told where the file is, how many bytes are in it as
// it grows, and whether it was finished whole.
class FileFollower {
public:
    virtual ~FileFollower() = default;
    virtual void started(const std::filesystem::path& file) = 0;
    virtual void written(uint64_t bytes) = 0;
    virtual void ended(bool whole) = 0;
};

// A file written a part at a time under a temporary name in a folder, for a
// document too large to be held whole: it is checked where it lies and then
// moved into place, or removed with the object.
class StagedFile {
public:
    static Result<StagedFile> create(const std::filesystem::path& folder);
    StagedFile(StagedFile&& other) noexcept;
    StagedFile& operator=(StagedFile&& other) noexcept;
    ~StagedFile();

    // Appends; a failed write makes every later call fail the same way.
    Status write(std::string_view bytes);
    // Everything written is in the file, for reading it where it lies.
    Status finish();
    const std::filesystem::path& path() const { return m_path; }
    uint64_t size() const { return m_size; }
    // The bytes already handed to the file (the rest wait in the buffer), for
    // a reader that follows the file as it grows.
    uint64_t in_file() const { return m_size - m_buffer.size(); }
    // The finished file flushed to the disk and renamed over `target`
    // (copied and flushed when the two lie on different file systems), with
    // the permission bits and the group of the file it replaces, as
    // write_file_atomic does.
    Status move_to(const std::filesystem::path& target);

private:
    StagedFile() = default;
    Status flush();
    std::filesystem::path m_path;
    int m_fd = -1;
    std::string m_buffer;
    uint64_t m_size = 0;
    Status m_failed;
};

}  // namespace tvx

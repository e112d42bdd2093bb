// Small file helpers of the launcher.
#pragma once

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "base/files.h"
#include "base/result.h"

namespace tvx::rizuzi {

namespace fs = std::filesystem;

std::optional<std::string> read_file(const fs::path& path);

// What tells one version of a marker file from another: the main program
// deletes a marker when it finishes its job and writes a new one for the next.
struct FileStamp {
    uint64_t dev = 0, ino = 0;
    int64_t size = 0, mtime_ns = 0;
    friend bool operator==(const FileStamp&, const FileStamp&) = default;
};
std::optional<FileStamp> stamp_of(const fs::path& path);

// Moves every entry of `from` into `to`, replacing files of the same name
// (whatever their letter case) and merging folders; `from` is left empty.
Status merge_move(const fs::path& from, const fs::path& to);

// Case-insensitive ends and starts of a file name.
bool ends_with_ci(std::string_view name, std::string_view suffix);
bool starts_with_ci(std::string_view name, std::string_view prefix);

// Removes a file or folder, whatever is in the way.
void remove_quietly(const fs::path& p);

// The items of a data folder for an archive: the files `keep` takes, sorted,
// then the entries of its "XML" folder (any case) as "XML/<name>", sorted.
// Folder entries rather than the folder itself: 7-Zip lists folder items
// first, and the archive's first item must stay the first file.
std::vector<std::string> archive_items(const fs::path& folder, bool (*keep)(std::string_view name));

// A fresh private folder under `parent` (mkdtemp).
Result<fs::path> make_temp_dir(const fs::path& parent, std::string_view prefix);

}  // namespace tvx::rizuzi

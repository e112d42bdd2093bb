// Files only the user may read: secrets, their key, downloads before they
// are checked.
#pragma once

#include "base/result.h"

#include <filesystem>
#include <string>
#include <string_view>

namespace tvx::online {

// Writes `bytes` under a temporary name in the file's folder (made 0700 when
// missing), mode 0600, synced, and renames it into place.
Status write_private_file(const std::filesystem::path& file, std::string_view bytes);

// A new folder only the user may enter, under the temporary folder, named
// `prefix` and six random characters.
Result<std::filesystem::path> private_temporary_folder(std::string_view prefix);

// Starts `program` with one argument without waiting for it (the child
// starts it in a grandchild and ends at once, so nothing is left to reap).
bool start_detached(const char* program, const std::string& argument);

}  // namespace tvx::online

// Restoring a copy into a year folder.  A copy is outside input: it may
// come from another machine or from someone who means harm, so only regular
// files and folders on relative paths inside the year folder come in, and
// a data copy brings only data files.  The folder's files are replaced only
// while no table of it is open on any workstation, and all or nothing: the
// replaced files are kept aside until every new one is in place.
#pragma once

#include <filesystem>
#include <functional>
#include <string>
#include <string_view>
#include <system_error>
#include <vector>

#include "base/result.h"
#include "dbf/folder_hold.h"

namespace tvx::rizuzi {

namespace fs = std::filesystem;

struct LauncherEnv;

// The launcher's proof, left in the year folder, that a restore handed over
// by the main program ("odtw.mem") put the whole copy in place; its lines
// "Pominieto=<name>" name what the copy held and was left out.
inline constexpr std::string_view kRestoredProof = "odtw.ok";
// Left instead when the restore was refused: the reason, for the main
// program to show (the launcher's own output may reach nobody).
inline constexpr std::string_view kRefusedReason = "odtw.blad";

enum class CopyKind {
    Data,  // only "*.dbf", "*.mem", "*.fpt", "*.txt", "polznak.*" and the folder "XML"
    Full,  // every file; those the launcher runs only when confirmed
};

// Refuses an archive with an entry on an absolute path or with "..", or an
// entry that is a symbolic or a hard link, before anything is extracted;
// links are recognised in the listing of every archive kind.  `password`
// goes to 7-Zip through standard input.
Status check_archive_entries(const fs::path& archive, std::string_view password, const LauncherEnv& env);

// Moves an extracted copy from `staging` into `folder` as above; what was
// left out (links, devices, files a data copy does not hold, hand-over
// markers), relative to the copy, sorted.  The markers the program's own
// copies hold ("arch.mem", "scr.mem") stay out without a word.
Result<std::vector<std::string>> take_restored(const fs::path& staging, const fs::path& folder, const LauncherEnv& env,
                                               CopyKind kind);

// Every table of `folder` held with its table lock while a copy reads it.
Result<dbf::HeldTables> hold_tables_for_copy(const fs::path& folder, const LauncherEnv& env);

// The wait while another workstation holds a table: the environment's, or
// half a second at a time for a minute.
std::function<bool(const std::string&)> table_wait(const LauncherEnv& env);

}  // namespace tvx::rizuzi

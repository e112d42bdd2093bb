// The launcher's own backups of a year folder: 7z archives named
// "qv" + version (6 digits) + "_" + "yyyymmddhhnnss" + "_" + "d"/"p" + "h"/"x",
// whose first item "backup.meta" describes them, and their restore.
#pragma once

#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "base/date.h"
#include "base/result.h"
#include "rizuzi/supervisor.h"

namespace tvx::rizuzi {

enum class BackupKind { Data, DataAndProgram };

// The tag a program file carries so that the launcher can read its version:
// the bytes "TVX-PRODUCT-VERSION:" followed by the version ("24.1.2") and a NUL.
inline constexpr std::string_view kVersionTag = "TVX-PRODUCT-VERSION:";

// The first three numbers of the program's version as two digits each
// ("240102"); "000000" when the file is missing or carries no version.
std::string product_version_digits(const fs::path& program);

std::string backup_name(std::string_view version6, const DateTime& when, BackupKind kind, bool with_password);

// Lines "Dir=", "Wersja=", "Tryb=" ("dane"/"pelny"), "Data=".
std::string backup_meta(const fs::path& dir, std::string_view version6, BackupKind kind, const DateTime& when);

// Files of the year folder the backup takes, relative to it: data only
// "*.dbf;*.txt;*.mem;*.fpt", with the program every file; then the folder "XML".
std::vector<std::string> backup_file_list(const fs::path& folder, BackupKind kind);

struct BackupRequest {
    fs::path folder;  // the year folder
    fs::path target;  // where the archive goes
    BackupKind kind = BackupKind::Data;
    std::string password;  // empty: not protected
    fs::path program;      // the main program whose version names the archive
};

using Progress = std::function<void(int percent)>;

// Writes the archive (under a temporary name, renamed when whole) while every
// table of the folder is held with its table lock; its path.
Result<fs::path> make_backup(const BackupRequest& req, const LauncherEnv& env, const DateTime& when,
                             const Progress& progress = {});

struct BackupInfo {
    fs::path file;
    std::string created;      // "yyyy-mm-dd hh:nn:ss"
    std::string version;      // six digits
    bool full = false;        // data and program
    bool protected_ = false;  // password set
    std::string dir;          // the year folder named in "backup.meta" (unprotected copies)
};

// The backups of a folder, newest first.
std::vector<BackupInfo> list_backups(const fs::path& folder, const LauncherEnv& env);

// Extracts a backup (without its "backup.meta") over the year folder: aside
// first, then moved into place as restore.h says (a "d" copy as a data
// copy), so that a wrong password, a damaged or hostile copy, or a table
// open elsewhere changes nothing.  What the copy held and was left out.
Result<std::vector<std::string>> restore_backup(const fs::path& archive, const fs::path& folder,
                                                std::string_view password, const LauncherEnv& env,
                                                const Progress& progress = {});

}  // namespace tvx::rizuzi

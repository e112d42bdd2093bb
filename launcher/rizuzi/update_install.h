// Installing a program update: the files the online library unpacked into
// the staging folder ".aktualizacja" of the program folder replace the
// program's files, all or nothing.  Every step is a rename on the same file
// system, recorded beforehand in a journal, so a failure puts the old files
// back and an interruption (a crash, a power cut) is finished at the next
// start of the launcher.  Files of the program folder the package does not
// hold stay as they are.
#pragma once

#include <cstddef>
#include <filesystem>
#include <functional>
#include <string>

namespace tvx::rizuzi {

inline constexpr const char* kStagingName = ".aktualizacja";
inline constexpr const char* kJournalName = ".aktualizacja.dziennik";
inline constexpr const char* kBackupName = ".aktualizacja-stare";
inline constexpr const char* kInstallLockName = ".aktualizacja.blokada";

enum class InstallOutcome {
    Installed,    // every file of the package is in place
    RolledBack,   // a step failed: the old files are back
    Interrupted,  // stopped half-way (only through the hook); the journal stays
    Busy,         // another installation holds the folder
    Nothing,      // no installation was pending
};

struct InstallResult {
    InstallOutcome outcome = InstallOutcome::Nothing;
    std::string message;  // Polish, for the console
};

// Called after every rename; false stops the installation where it is, as
// a crash would (the tests' way to interrupt it).
using RenameHook = std::function<bool(size_t renames_done)>;

// Installs the staged files of `staging` (the folder ".aktualizacja" of the
// program folder).  An unfinished installation of the same folder is
// finished first.
InstallResult install_update(const std::filesystem::path& staging, const RenameHook& hook = {});

// Installs from the signed `package` the program prepared the update from:
// its signature is checked against the program folder's trusted keys, it
// must be newer than the installed version, and `staging` is unpacked from
// it anew, so that what goes in place is exactly what was signed.
InstallResult install_package(const std::filesystem::path& staging, const std::filesystem::path& package);

// The bytes of a signed package and its signature ("<package>.sig") when
// they check against the trusted keys of `program_folder`; else the reason.
struct CheckedPackage {
    std::string bytes;
    std::string failure;  // empty when the package checks
};
CheckedPackage check_package(const std::filesystem::path& package, const std::filesystem::path& program_folder);

// Finishes an installation its journal says was interrupted; Nothing when
// there is none.
InstallResult finish_interrupted_update(const std::filesystem::path& program_folder);

}  // namespace tvx::rizuzi

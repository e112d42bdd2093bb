// Error codes of the launcher with their Polish message templates.  Tests
// compare codes; users read the texts.
#pragma once

#include <string>
#include <string_view>

#include "base/result.h"

namespace tvx::rizuzi {

enum class Err {
    SettingsRead = 1,    // {0} path
    SettingsWrite,       // {0} path
    ProgMissing,         // {0} folder
    StartFailed,         // {0} program, {1} reason
    MarkerWrite,         // {0} path
    ArchiveFailed,       // {0} 7-Zip's text
    ArchiveMissing,      // {0} folder
    ExtractFailed,       // {0} 7-Zip's text
    RestoreIncomplete,   // {0} reason
    TaskMissing,         // {0} file, {1} folder
    TaskFailed,          // {0} file, {1} exit code
    JobNotFinished,      // {0} marker
    InstallFailed,       // {0} reason
    TerminalFailed,      // {0} terminal
    BackupFailed,        // {0} reason
    RestoreFailed,       // {0} reason
    FileSystem,          // {0} reason
    UpdateUnfinished,    // {0} the installation's own text
    UnsafeCopy,          // {0} the entry
    TablesInUse,         // {0} the table's own text
    LinkInCopy,          // {0} the entry
    ProgEnded,           // {0} program, {1} how it ended
    SymlinkInCopy,       // {0} the entry
    SpecialInCopy,       // {0} the entry
    CopyTooLarge,        // {0} extracted size, {1} free space
    CopyRatio,           // {0} extracted size, {1} the copy's size
    RestoreInterrupted,  // {0} the step
    RestoreUndone,       // none
    RestoreFinished,     // none
    RestoreRunning,      // {0} folder
    RestoreStuck,        // {0} reason
    InstartRefused,      // {0} reason
};

// The message of `code` with {0}, {1} replaced by the arguments.
std::string message(Err code, std::string_view a0 = {}, std::string_view a1 = {});

inline Error error(Err code, std::string_view a0 = {}, std::string_view a1 = {},
                   std::source_location where = std::source_location::current()) {
    return Error(static_cast<int>(code), message(code, a0, a1), where);
}

inline bool is(const Error& e, Err code) { return e.code == static_cast<int>(code); }

}  // namespace tvx::rizuzi

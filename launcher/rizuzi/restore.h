// Restoring a copy into a year folder.  A copy is outside input: it may
// come from another machine or from someone who means harm, so only regular
// files and folders on relative paths inside the year folder come in, and
// a data copy brings only data files.  The folder's files are replaced only
// while no table of it is open on any workstation, and all or nothing across
// any interruption: the copy is extracted beside the data, then a journal
// names every move of the switch-over before the first one is made, so that
// the next start of the launcher puts the old files back (or, once the
// journal says the switch-over is complete, only clears up after it).
#pragma once

#include <cstdint>
#include <filesystem>
#include <functional>
#include <optional>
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

// Refuses an archive with an entry on an absolute path or with "..", an
// entry that is a symbolic or a hard link, or one that is a device, a FIFO
// or a socket, before anything is extracted; the kinds are recognised in
// the listing of every archive kind.  `password` goes to 7-Zip through
// standard input.  The bytes the entries take once extracted.
Result<uint64_t> check_archive_entries(const fs::path& archive, std::string_view password, const LauncherEnv& env);

// A name of a copy as the launcher writes it into a message or a proof:
// control characters and the backslash as "\xNN", so that no name can
// make a line of its own.
std::string escaped_name(std::string_view name);

// What a restore holds from its checks to its end: the folder's restore
// lock (one restore of a folder at a time) and every table, exclusively.
struct PreparedRestore {
    dbf::HeldTables tables;
    int lock = -1;
    PreparedRestore() = default;
    PreparedRestore(PreparedRestore&& other) noexcept;
    PreparedRestore& operator=(PreparedRestore&&) = delete;
    ~PreparedRestore();
};

// Everything a restore checks before it extracts anything: an interrupted
// restore of the folder is finished first; the archive's entries (above);
// its extracted size against the free space of the folder's disk and
// against its own size (a ratio no real copy has); and every table of the
// folder, held exclusively at once: a table open on another workstation
// refuses the restore at once, since that workstation has the year open.
Result<PreparedRestore> prepare_restore(const fs::path& archive, std::string_view password, const fs::path& folder,
                                        const LauncherEnv& env);

// Moves an extracted copy from `staging` into `folder` as above, while
// `prepared` holds the folder; what was left out (files a data copy does
// not hold, hand-over markers, runnable files not confirmed), relative to
// the copy, escaped, sorted.  The markers the program's own copies hold
// ("arch.mem", "scr.mem") stay out without a word.  With `proof`, the
// first line of kRestoredProof: the proof, with the "Pominieto=" lines,
// is written as part of the switch-over, so that it stands exactly when
// the copy does.
Result<std::vector<std::string>> take_restored(const fs::path& staging, const fs::path& folder, const LauncherEnv& env,
                                               CopyKind kind, const PreparedRestore& prepared,
                                               const std::optional<std::string>& proof = std::nullopt);

enum class RecoveryOutcome {
    Nothing,   // no restore of the folder was interrupted
    Undone,    // the old files are back
    Finished,  // the copy was in place already; what was left is cleared up
    Busy,      // a restore of the folder is going on (on this or another workstation)
    Failed,    // the old files could not all be put back: the journal stays
};
struct Recovery {
    RecoveryOutcome outcome = RecoveryOutcome::Nothing;
    Status status;  // what to tell the user (an Error also for Undone and Finished)
};

// What the next start does with a restore that was interrupted (a kill, a
// closed terminal, a power cut): undone unless its switch-over was
// complete.  When the program's restore marker "odtw.mem" stands, the
// proof or the reason is left for the program as job_odtw leaves them.
// Folders an interrupted restore left (its extraction) go too.
Recovery finish_interrupted_restore(const fs::path& folder);

// Every table of `folder` held with its table lock while a copy reads it
// (an interrupted restore of the folder finished first).
Result<dbf::HeldTables> hold_tables_for_copy(const fs::path& folder, const LauncherEnv& env);

// The wait while another workstation holds a table for a posting: the
// environment's, or half a second at a time for a minute.
std::function<bool(const std::string&)> table_wait(const LauncherEnv& env);

}  // namespace tvx::rizuzi

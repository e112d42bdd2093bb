// Starting the main program for a year entry and supervising it: the exit-code
// rule, the hand-over markers the main program leaves in its folder, and the
// jobs the launcher carries out for them before it starts the program again.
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
#include "rizuzi/process.h"
#include "rizuzi/restore.h"
#include "rizuzi/years.h"

namespace tvx::rizuzi {

// Asked, with the names of the files, whether a restore may bring in files
// that the launcher runs; true lets them in.
using ConfirmRunnable = std::function<bool(const std::vector<std::string>& names)>;

struct LauncherEnv {
    fs::path base;                 // the program folder: the current year's data
    fs::path prog;                 // the installed main program, for folders without their own
    std::string sevenzip = "7zz";  // the 7-Zip command
    ProcessEnv process;
    ConfirmRunnable confirm_runnable;  // none: such files are never restored
    // Called while another workstation holds one of the year's tables (a
    // copy waits for its posting to end, a restore for it to leave); true
    // tries again.  None: half a second at a time for a minute.
    std::function<bool(const std::string& table)> wait_table;
    // The moves of a restore (a test fails one); none: rename.
    std::function<std::error_code(const fs::path& from, const fs::path& to)> move;
    // Called after each step of a restore's switch-over has reached the
    // disk; false stops the restore dead there, as a power cut would (the
    // tests' way to interrupt it).  None: the restore goes on.
    std::function<bool(std::string_view step)> restore_step;
    // The free bytes of a folder's disk (a test makes it small); none: the
    // file system's.
    std::function<uint64_t(const fs::path& folder)> free_space;
};

// The files of an extracted copy, at any depth, that the launcher would run:
// "ZADANIE1.BAT", "ZADANIE2.BAT", "instart.bat", "rizuzi.bat", a year's own
// "prog" and "pomoczdalna", in any letter case; paths relative to `folder`, sorted.
std::vector<std::string> runnable_files(const fs::path& folder);

// The main program of a year folder: its own "prog" when it holds one, else
// the installed one.
Result<fs::path> resolve_prog(const LauncherEnv& env, const fs::path& folder);

// "//gtwvt" for the graphic window, "//pelnyekran" for full screen.
std::vector<std::string> prog_args(const YearEntry& e);

// The main program is started again by itself only after these exit codes.
bool restarts_after(int exit_code);
// The ends the main program has of its own: 0, 1 (its error handler ended
// it, having told the user and written "blad.txt") and the restart codes.
// Anything else (a signal, another code) is a program that did not end as
// it should, which the launcher reports.
bool expected_exit(int exit_code);

enum class Marker { Arch, Odtw, Zadanie1, Zadanie2, Instart };

struct FoundMarker {
    Marker kind;
    fs::path path;
};

// "arch.mem", "odtw.mem", "zadanie1.mem", "zadanie2.mem", "instart.bat".
std::string_view marker_name(Marker m);
// The first hand-over marker of the folder, in the order above.
std::optional<FoundMarker> find_marker(const fs::path& folder);

// The files "arch.mem" packs, as 7-Zip list entries relative to the folder:
// "*.dbf", "*.mem", "*.fpt", "polznak.*" (any letter case) and the entries of "XML".
std::vector<std::string> arch_file_list(const fs::path& folder);

// The jobs.  Each checks its outcome and returns an error that says what went
// wrong; none reports success when the work was not done.
// "arch.mem": "kopia.arc" is written whole or not at all, while every table
// of the folder is held with its table lock.
Status job_arch(const fs::path& folder, const LauncherEnv& env);
// "odtw.mem": "kopia.arc", a data copy, restored into the folder (restore.h);
// only then is the proof kRestoredProof written, without which the main
// program says that nothing was restored.  On failure the folder is unchanged
// but for kRefusedReason, which holds the error's text for the program.
Status job_odtw(const fs::path& folder, const LauncherEnv& env);
// "zadanie1.mem"/"zadanie2.mem": the folder's own "ZADANIE1.BAT"/"ZADANIE2.BAT",
// run as a shell script file in a terminal window.
Status job_zadanie(const fs::path& folder, int number, const LauncherEnv& env);
// "instart.bat": read as data, never run; only the form the program writes
// (online::install_script) is taken, naming the program folder's update
// helper and a package whose signature checks against the program's keys.
// The helper is then run on that package and waited for, and the
// download's private folder removed.
Status job_instart(const fs::path& folder, const LauncherEnv& env);

enum class Ending { Normal, Install };

struct Supervision {
    Ending ending = Ending::Normal;
    int runs = 0;  // how many times the main program was started
    // The main program's last run did not end well: by a signal, with an
    // unexpected code, or by its error handler (exit code 1).
    bool failed = false;
};

// One supervision of one entry, run in a thread of its own.  `notify` is
// called (in that thread) for every failure the user must hear about.
class Supervisor {
public:
    using Notify = std::function<void(const Error&)>;
    Supervisor(LauncherEnv env, YearEntry entry, Notify notify)
        : m_env(std::move(env)), m_entry(std::move(entry)), m_notify(std::move(notify)) {}

    Supervision run();

private:
    Supervision run_batch(const fs::path& folder);
    void tell(const Error& e) const {
        if (m_notify) m_notify(e);
    }

    LauncherEnv m_env;
    YearEntry m_entry;
    Notify m_notify;
};

}  // namespace tvx::rizuzi

#include "rizuzi/supervisor.h"

#include <unistd.h>

#include <algorithm>
#include <array>
#include <cstring>
#include <system_error>
#include <vector>

#include "rizuzi/errors.h"
#include "rizuzi/files.h"
#include "rizuzi/update_install.h"
#include "dbf/folder_hold.h"
#include "onlinelib/install_script.h"
#include "onlinelib/package.h"

namespace tvx::rizuzi {

namespace {

constexpr std::array<std::pair<Marker, std::string_view>, 5> kMarkers{{
    {Marker::Arch, "arch.mem"},
    {Marker::Odtw, "odtw.mem"},
    {Marker::Zadanie1, "zadanie1.mem"},
    {Marker::Zadanie2, "zadanie2.mem"},
    {Marker::Instart, "instart.bat"},
}};

std::string sevenzip_text(const ProcessResult& r) {
    std::string tail = output_tail(r.output);
    std::string text = "kod " + std::to_string(r.exit_code);
    return tail.empty() ? text : tail + "\n(" + text + ")";
}

}  // namespace

Result<fs::path> resolve_prog(const LauncherEnv& env, const fs::path& folder) {
    if (auto own = find_ci(folder, "prog"); own && fs::is_regular_file(*own) && ::access(own->c_str(), X_OK) == 0)
        return fs::absolute(*own);
    std::error_code ec;
    if (!env.prog.empty() && fs::is_regular_file(env.prog, ec)) return fs::absolute(env.prog);
    return error(Err::ProgMissing, folder.string());
}

std::vector<std::string> prog_args(const YearEntry& e) {
    std::vector<std::string> args;
    if (e.tryb == kTrybGraphic) args.emplace_back("//gtwvt");
    if (e.ekran == kEkranFull) args.emplace_back("//pelnyekran");
    return args;
}

bool restarts_after(int exit_code) { return exit_code == 200 || exit_code == 201 || exit_code == 203; }

bool expected_exit(int exit_code) { return exit_code == 0 || exit_code == 1 || restarts_after(exit_code); }

namespace {

// A terminal's shell tells a program killed by a signal as 128 + the signal.
int signal_of(int exit_code) { return exit_code < 0 ? -exit_code : exit_code > 128 ? exit_code - 128 : 0; }

std::string how_it_ended(int exit_code) {
    if (const int sig = signal_of(exit_code); sig > 0) {
        const char* name = sigabbrev_np(sig);
        return "przerwany sygnałem " + std::to_string(sig) + (name ? std::string(" (SIG") + name + ")" : "");
    }
    return "kod wyjścia " + std::to_string(exit_code);
}

}  // namespace

std::string_view marker_name(Marker m) {
    for (const auto& [k, name] : kMarkers)
        if (k == m) return name;
    return {};
}

std::optional<FoundMarker> find_marker(const fs::path& folder) {
    for (const auto& [kind, name] : kMarkers)
        if (auto p = find_ci(folder, name); p && fs::is_regular_file(*p)) return FoundMarker{kind, *p};
    return std::nullopt;
}

std::vector<std::string> arch_file_list(const fs::path& folder) {
    return archive_items(folder, [](std::string_view name) {
        return ends_with_ci(name, ".dbf") || ends_with_ci(name, ".mem") || ends_with_ci(name, ".fpt") ||
               starts_with_ci(name, "polznak.");
    });
}

Status job_arch(const fs::path& folder, const LauncherEnv& env) {
    // A stale "kopia.arc" must not reach the main program as this backup.
    if (auto old = find_ci(folder, "kopia.arc")) remove_quietly(*old);
    // So must the temporary archive of a run that was stopped.
    std::vector<fs::path> stale;
    std::error_code ec;
    for (const auto& e : fs::directory_iterator(folder, ec))
        if (starts_with_ci(e.path().filename().string(), "kopia.arc.tmp")) stale.push_back(e.path());
    for (const fs::path& p : stale) remove_quietly(p);

    fs::path temp_root = env.process.temp_dir.empty() ? fs::temp_directory_path() : env.process.temp_dir;
    fs::path list_dir = TRY(make_temp_dir(temp_root, "rizuzi-arch-"));
    std::string list;
    for (const auto& f : arch_file_list(folder)) list += f + '\n';
    if (!write_file_atomic(list_dir / "lista.txt", list)) {
        remove_quietly(list_dir);
        return error(Err::ArchiveFailed, "nie można zapisać listy plików " + (list_dir / "lista.txt").string());
    }

    // 7-Zip makes the archive under a temporary name: only a whole one
    // becomes "kopia.arc".
    const Status made = write_file_atomic(folder / "kopia.arc", [&](const fs::path& tmp) -> Status {
        ProcessSpec spec;
        spec.program = env.sevenzip;
        spec.args = {"a", "-t7z", "-y", "-scsUTF-8", tmp.filename().string(), "@" + (list_dir / "lista.txt").string()};
        spec.workdir = folder;
        spec.window = Window::Console;
        spec.capture = true;
        // Other workstations go on reading, their postings wait: the copy
        // holds no half-posted document.
        auto held = hold_tables_for_copy(folder, env);
        if (!held) return error(Err::ArchiveFailed, held.error().message);
        auto r = run_process(spec, env.process);
        held->release();
        if (!r) return error(Err::ArchiveFailed, r.error().message);
        if (r->exit_code != 0) return error(Err::ArchiveFailed, sevenzip_text(*r));
        return {};
    });
    remove_quietly(list_dir);
    if (!made.ok() && !is(made.error(), Err::ArchiveFailed)) return error(Err::ArchiveFailed, made.error().message);
    return made;
}

std::vector<std::string> runnable_files(const fs::path& folder) {
    static constexpr std::string_view kRunnable[] = {"ZADANIE1.BAT", "ZADANIE2.BAT", "instart.bat",
                                                     "rizuzi.bat",   "prog",         "pomoczdalna"};
    std::vector<std::string> found;
    std::error_code ec;
    for (fs::recursive_directory_iterator it(folder, ec), end; !ec && it != end; it.increment(ec)) {
        const std::string name = it->path().filename().string();
        if (std::any_of(std::begin(kRunnable), std::end(kRunnable),
                        [&](std::string_view r) { return iequals(name, r); }))
            found.push_back(it->path().lexically_relative(folder).string());
    }
    std::sort(found.begin(), found.end());
    return found;
}

namespace {

Status restore_kopia(const fs::path& folder, const LauncherEnv& env) {
    auto archive = find_ci(folder, "kopia.arc");
    if (!archive) return error(Err::ArchiveMissing, folder.string());
    const PreparedRestore prepared = TRY(prepare_restore(*archive, "", folder, env));

    // Extracted aside first, so that a damaged copy leaves the data as they were.
    auto staging = make_temp_dir(folder, ".rizuzi-odtw-");
    if (!staging) return error(Err::ExtractFailed, staging.error().message);
    ProcessSpec spec;
    spec.program = env.sevenzip;
    spec.args = {"x", "-aoa", "-y", "-o" + staging->string(), archive->filename().string()};
    spec.workdir = folder;
    spec.window = Window::Console;
    spec.capture = true;
    auto r = run_process(spec, env.process);
    if (!r || r->exit_code != 0) {
        remove_quietly(*staging);
        return error(Err::ExtractFailed, r ? sevenzip_text(*r) : r.error().message);
    }
    auto moved =
        take_restored(*staging, folder, env, CopyKind::Data, prepared, "Kopia=" + archive->filename().string());
    // A restore stopped dead leaves its work for the next start.
    if (!moved && is(moved.error(), Err::RestoreInterrupted)) return std::move(moved).error();
    remove_quietly(*staging);
    if (!moved) return std::move(moved).error();
    return {};
}

}  // namespace

Status job_odtw(const fs::path& folder, const LauncherEnv& env) {
    // A proof or a reason from an earlier restore must not speak for this one.
    for (std::string_view name : {kRestoredProof, kRefusedReason})
        if (auto left = find_ci(folder, name)) remove_quietly(*left);
    Status done = restore_kopia(folder, env);
    // The program says why at its next start; a restore stopped dead (or
    // whose proof could not be written) is told by the next start's recovery.
    if (!done && !is(done.error(), Err::RestoreInterrupted) && !is(done.error(), Err::MarkerWrite))
        (void)write_file_atomic(folder / std::string(kRefusedReason), done.error().message + "\n");
    return done;
}

namespace {

// A folder's batch script, run by the shell in a console of its own.
ProcessSpec script_in_console(const fs::path& script, const fs::path& folder) {
    ProcessSpec spec;
    spec.program = "/bin/sh";
    spec.args = {fs::absolute(script).string()};
    spec.workdir = folder;
    spec.window = Window::Console;
    return spec;
}

}  // namespace

Status job_zadanie(const fs::path& folder, int number, const LauncherEnv& env) {
    std::string name = "ZADANIE" + std::to_string(number) + ".BAT";
    auto script = find_ci(folder, name);
    if (!script || !fs::is_regular_file(*script)) return error(Err::TaskMissing, name, folder.string());
    auto r = run_process(script_in_console(*script, folder), env.process);
    if (!r) return std::move(r).error();
    if (r->exit_code != 0) return error(Err::TaskFailed, name, std::to_string(r->exit_code));
    return {};
}

Status job_instart(const fs::path& folder, const LauncherEnv& env) {
    auto script = find_ci(folder, "instart.bat");
    if (!script) return error(Err::InstallFailed, "brak pliku instart.bat");
    const fs::path program = TRY(resolve_prog(env, folder)).parent_path();
    // Anyone who can write to the shared folder can write this file: it is
    // read as data, in the one form the program writes, and what it names
    // must be this program's helper and a package signed by the maker.
    std::error_code ec;
    const auto size = fs::file_size(*script, ec);
    const auto text = ec || size > 65536 ? std::nullopt : read_file(*script);
    const auto plan = text ? online::read_install_script(*text) : std::nullopt;
    if (!plan) return error(Err::InstartRefused, "nieznana treść pliku");
    const auto same = [](const fs::path& a, const fs::path& b) {
        std::error_code e1, e2;
        return fs::weakly_canonical(a, e1) == fs::weakly_canonical(b, e2) && !e1 && !e2;
    };
    if (!same(plan->helper, program / online::kUpdateHelper) || !same(plan->staging, program / online::kStagingFolder))
        return error(Err::InstartRefused, "program aktualizacji spoza folderu programu " + program.string());
    if (plan->download_folder && (!same(*plan->download_folder, plan->package.parent_path()) ||
                                  !plan->download_folder->filename().string().starts_with("talvorex-aktualizacja-")))
        return error(Err::InstartRefused, "usunięcie folderu innego niż pobrana aktualizacja");
    if (const CheckedPackage checked = check_package(plan->package, program); !checked.failure.empty())
        return error(Err::InstartRefused, checked.failure);

    ProcessSpec spec;
    spec.program = (program / online::kUpdateHelper).string();
    spec.args = {(program / online::kStagingFolder).string(), plan->package.string()};
    spec.workdir = folder;
    spec.window = Window::Console;
    auto r = run_process(spec, env.process);
    if (plan->download_folder) remove_quietly(*plan->download_folder);
    if (!r) return error(Err::InstallFailed, r.error().message);
    if (r->exit_code != 0) return error(Err::InstallFailed, spec.program + ": kod " + std::to_string(r->exit_code));
    return {};
}

Supervision Supervisor::run_batch(const fs::path& folder) {
    Supervision s;
    auto batch = find_ci(folder, "rizuzi.bat");
    ProcessSpec spec;
    spec.program = "/bin/sh";
    spec.args = {fs::absolute(*batch).string()};
    if (m_entry.tryb == kTrybGraphic) spec.args.emplace_back("//gtwvt");
    spec.workdir = folder;
    spec.window = Window::Console;
    auto r = run_process(spec, m_env.process);
    if (!r) tell(r.error());
    s.runs = 1;
    return s;
}

Supervision Supervisor::run() {
    fs::path folder = entry_folder(m_env.base, m_entry);
    // An archived year of the older kind is started by its own batch file.
    if (!m_entry.current() && !m_entry.has_launcher && find_ci(folder, "rizuzi.bat")) return run_batch(folder);

    Supervision s;
    // The marker whose job ran last, as it was then: if the main program left
    // it untouched, running the job again would repeat it for ever.
    std::optional<std::pair<Marker, FileStamp>> last_job;
    for (;;) {
        // A restore of the year that was stopped half-way is undone (or
        // finished) before the program opens a table of it; the program's
        // own restore tells the outcome itself (its proof, or its reason).
        if (Recovery restored = finish_interrupted_restore(folder); restored.outcome != RecoveryOutcome::Nothing) {
            if (restored.outcome == RecoveryOutcome::Busy || restored.outcome == RecoveryOutcome::Failed) {
                tell(restored.status.error());
                break;
            }
            if (!find_ci(folder, "odtw.mem")) tell(restored.status.error());
        }
        if (!write_file_atomic(folder / "start", "")) {
            tell(error(Err::MarkerWrite, (folder / "start").string()));
            break;
        }
        auto prog = resolve_prog(m_env, folder);
        if (!prog) {
            tell(prog.error());
            break;
        }
        // An update the helper did not finish (a crash, a power cut) is
        // completed, or undone, before the program starts from that folder.
        if (s.runs == 0) {
            const InstallResult finished = finish_interrupted_update(prog->parent_path());
            if (finished.outcome == InstallOutcome::RolledBack) tell(error(Err::UpdateUnfinished, finished.message));
        }
        ProcessSpec spec;
        spec.program = prog->string();
        spec.args = prog_args(m_entry);
        spec.workdir = folder;
        spec.window = m_entry.tryb == kTrybGraphic ? Window::None : Window::Console;
        auto r = run_process(spec, m_env.process);
        ++s.runs;
        if (!r) {
            tell(r.error());
            break;
        }
        s.failed = r->exit_code != 0 && !restarts_after(r->exit_code);
        if (!expected_exit(r->exit_code)) {
            tell(error(Err::ProgEnded, prog->string(), how_it_ended(r->exit_code)));
            // A program that was killed handed nothing over: its markers
            // stay as they are for its next start, and it is not restarted.
            if (signal_of(r->exit_code) > 0) break;
        }
        bool again = restarts_after(r->exit_code);

        auto marker = find_marker(folder);
        if (marker && marker->kind == Marker::Instart) {
            if (auto started = job_instart(folder, m_env); !started) {
                tell(started.error());
                break;
            }
            s.ending = Ending::Install;
            break;
        }
        if (marker) {
            auto stamp = stamp_of(marker->path);
            if (last_job && stamp && last_job->first == marker->kind && last_job->second == *stamp) {
                tell(error(Err::JobNotFinished, marker_name(marker->kind)));
                break;
            }
            Status done;
            switch (marker->kind) {
                case Marker::Arch: done = job_arch(folder, m_env); break;
                case Marker::Odtw: done = job_odtw(folder, m_env); break;
                case Marker::Zadanie1: done = job_zadanie(folder, 1, m_env); break;
                case Marker::Zadanie2: done = job_zadanie(folder, 2, m_env); break;
                case Marker::Instart: break;
            }
            if (!done) tell(done.error());
            if (auto after = stamp_of(marker->path)) last_job.emplace(marker->kind, *after);
            else last_job.reset();
            again = true;
        }
        if (!again) break;
    }
    return s;
}

}  // namespace tvx::rizuzi

/*
 * Runs an outside program by building an argument list, handing it to posix_spawnp and turning
 * what comes back into an exit code and the tail of its output. A background run talks to its
 * child over pipes and reaps it directly. A console run cannot trust the terminal's own exit, so a
 * shell script inside the window writes its pid and the exit code to files in a temporary folder,
 * which the launcher polls. A detached start goes through the same spawning step but only hands
 * the child to a thread that reaps it. The signal setting for broken pipes is shared by the whole
 * process.
 */
#include "rizuzi/process.h"

#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstdlib>
#include <cstring>
#include <mutex>
#include <system_error>
#include <thread>

#include "rizuzi/errors.h"
#include "rizuzi/files.h"

extern char** environ;

namespace tvx::rizuzi {

namespace {

// Fixed text: the paths and arguments reach it only as positional parameters,
// so nothing in them can change what the shell does.
constexpr const char* kRecorder =
    "cd \"$1\" || exit 127\n"
    "status=$2; errors=$3; shift 3\n"
    "echo $$ > \"$status.pid\"\n"
    "if [ -n \"$errors\" ]; then \"$@\" 2>\"$errors\"; else \"$@\"; fi\n"
    "code=$?\n"
    "echo $code > \"$status.tmp\" && mv \"$status.tmp\" \"$status\"\n";
// The shift drops the folder, so "$@" is the bare command; exec then puts the program in the
// shell's place, with no shell left waiting for it.
constexpr const char* kStarter = "cd \"$1\" || exit 127\nshift\nexec \"$@\"\n";

constexpr size_t kOutputKeep = 64 * 1024;
constexpr auto kPoll = std::chrono::milliseconds(100);
// Counted from the exit of the terminal process, not from its start: a terminal that stays open
// may take as long as it likes.
constexpr auto kStartGrace = std::chrono::seconds(15);

enum class Stdin { Inherit, Null, Pipe };

// A descriptor stays -1 unless its pipe was asked for. Whoever receives this closes the open ones
// and reaps the pid.
struct Child {
    pid_t pid = -1;
    int out_fd = -1;
    int in_fd = -1;
};

// Holds for the whole launcher: writing to a child that has already ended then fails with EPIPE
// instead of killing the launcher.
void ignore_sigpipe() {
    static std::once_flag once;
    std::call_once(once, [] { ::signal(SIGPIPE, SIG_IGN); });
}

// Needs at least one element in argv, the program itself. On failure both pipes are closed again
// and no child is left to reap.
Result<Child> spawn(const std::vector<std::string>& argv, const fs::path& workdir, Stdin in, bool capture,
                    bool new_session) {
    ignore_sigpipe();
    int out_pipe[2] = {-1, -1}, in_pipe[2] = {-1, -1};
    auto close_all = [&] {
        for (int fd : {out_pipe[0], out_pipe[1], in_pipe[0], in_pipe[1]})
            if (fd >= 0) ::close(fd);
    };
    // Close-on-exec keeps these descriptors out of other children started meanwhile; one holding a
    // write end would delay the end of file the reader waits for. The copies made by dup2 below
    // lack the flag, so the child keeps its standard streams.
    if (capture && ::pipe2(out_pipe, O_CLOEXEC) != 0) return error(Err::StartFailed, argv[0], std::strerror(errno));
    if (in == Stdin::Pipe && ::pipe2(in_pipe, O_CLOEXEC) != 0) {
        close_all();
        return error(Err::StartFailed, argv[0], std::strerror(errno));
    }

    posix_spawn_file_actions_t fa;
    posix_spawn_file_actions_init(&fa);
    if (!workdir.empty()) posix_spawn_file_actions_addchdir_np(&fa, workdir.c_str());
    if (in == Stdin::Null) posix_spawn_file_actions_addopen(&fa, 0, "/dev/null", O_RDONLY, 0);
    if (in == Stdin::Pipe) posix_spawn_file_actions_adddup2(&fa, in_pipe[0], 0);
    if (capture) {
        posix_spawn_file_actions_adddup2(&fa, out_pipe[1], 1);
        posix_spawn_file_actions_adddup2(&fa, out_pipe[1], 2);
    }

    posix_spawnattr_t attr;
    posix_spawnattr_init(&attr);
    sigset_t none, defaults;
    sigemptyset(&none);
    sigemptyset(&defaults);
    // An ignored signal stays ignored across exec, so SIGPIPE is put back to its default for the
    // child; the empty mask likewise undoes signals blocked in the calling thread.
    sigaddset(&defaults, SIGPIPE);
    short flags = POSIX_SPAWN_SETSIGMASK | POSIX_SPAWN_SETSIGDEF;
    if (new_session) flags |= POSIX_SPAWN_SETSID;
    posix_spawnattr_setflags(&attr, flags);
    posix_spawnattr_setsigmask(&attr, &none);
    posix_spawnattr_setsigdefault(&attr, &defaults);

    std::vector<char*> cargv;
    for (const auto& a : argv) cargv.push_back(const_cast<char*>(a.c_str()));
    cargv.push_back(nullptr);

    pid_t pid = -1;
    // The error number is the return value here, not errno, hence strerror(rc) below.
    int rc = posix_spawnp(&pid, argv[0].c_str(), &fa, &attr, cargv.data(), environ);
    posix_spawn_file_actions_destroy(&fa);
    posix_spawnattr_destroy(&attr);
    if (rc != 0) {
        close_all();
        return error(Err::StartFailed, argv[0], std::strerror(rc));
    }
    Child c;
    c.pid = pid;
    // The launcher's copy of the write end must go, or its read would never see the end of the
    // output.
    if (capture) {
        ::close(out_pipe[1]);
        c.out_fd = out_pipe[0];
    }
    if (in == Stdin::Pipe) {
        ::close(in_pipe[0]);
        c.in_fd = in_pipe[1];
    }
    return c;
}

// Exit code 3 gives 3, death by SIGKILL gives -9, and a failed wait gives -1. An interrupted wait
// is taken up again.
int wait_exit(pid_t pid) {
    int status = 0;
    while (::waitpid(pid, &status, 0) < 0) {
        if (errno != EINTR) return -1;
    }
    if (WIFEXITED(status)) return WEXITSTATUS(status);
    if (WIFSIGNALED(status)) return -WTERMSIG(status);
    return -1;
}

// With 65536 bytes held, a piece of 4096 makes 69632, and the oldest 4096 are dropped from the
// front.
void keep_tail(std::string& out, std::string_view piece) {
    out.append(piece);
    if (out.size() > kOutputKeep) out.erase(0, out.size() - kOutputKeep);
}

std::vector<std::string> command_of(const ProcessSpec& spec) {
    std::vector<std::string> argv{spec.program};
    argv.insert(argv.end(), spec.args.begin(), spec.args.end());
    return argv;
}

Result<ProcessResult> run_background(const ProcessSpec& spec) {
    Stdin in = spec.input ? Stdin::Pipe : spec.capture ? Stdin::Null : Stdin::Inherit;
    Child c = TRY(spawn(command_of(spec), spec.workdir, in, spec.capture, false));
    if (c.in_fd >= 0) {
        std::string_view text = *spec.input;
        while (!text.empty()) {
            ssize_t n = ::write(c.in_fd, text.data(), text.size());
            if (n < 0 && errno == EINTR) continue;
            if (n <= 0) break;  // the program does not read: it will say so itself
            text.remove_prefix(size_t(n));
        }
        ::close(c.in_fd);
    }
    ProcessResult r;
    if (c.out_fd >= 0) {
        char buf[4096];
        // Drained before the wait below: a child blocked on a full pipe would never exit. The end
        // of file comes once the last holder of the write end closes it, which may be a process
        // the child started.
        for (;;) {
            ssize_t n = ::read(c.out_fd, buf, sizeof buf);
            if (n < 0 && errno == EINTR) continue;
            if (n <= 0) break;
            std::string_view piece(buf, size_t(n));
            keep_tail(r.output, piece);
            if (spec.on_output) spec.on_output(piece);
        }
        ::close(c.out_fd);
    }
    r.exit_code = wait_exit(c.pid);
    return r;
}

// A zombie nobody reaps (a container without an init) counts as ended.
bool process_alive(pid_t pid) {
    // EPERM means the process exists but belongs to another user, so it counts as alive.
    if (pid <= 0 || (::kill(pid, 0) != 0 && errno != EPERM)) return false;
    auto stat = read_file("/proc/" + std::to_string(pid) + "/stat");
    if (!stat) return true;
    // The program name stands in parentheses and may itself hold spaces or ")", so the last one is
    // sought: in "42 (a) b) Z 1" the state letter is two characters after it.
    size_t paren = stat->rfind(')');
    return paren == std::string::npos || paren + 2 >= stat->size() || (*stat)[paren + 2] != 'Z';
}

// A file that exists but holds no number yet reads like a missing one, so the polling loop simply
// tries again. The newline echo adds is ignored.
std::optional<int> read_int_file(const fs::path& p) {
    auto text = read_file(p);
    if (!text) return std::nullopt;
    char* end = nullptr;
    long v = std::strtol(text->c_str(), &end, 10);
    if (end == text->c_str()) return std::nullopt;
    return int(v);
}

// Some terminals hand the window to a server and return at once, so the end of
// the terminal process says nothing; the recorder's files say when it ended.
Result<ProcessResult> run_console(const ProcessSpec& spec, const ProcessEnv& env) {
    fs::path temp_root = env.temp_dir.empty() ? fs::temp_directory_path() : env.temp_dir;
    fs::path dir = TRY(make_temp_dir(temp_root, "rizuzi-run-"));
    // The recorder renames the finished code into place, so "exit" is never seen half written. An
    // empty errors path tells the script to leave stderr on the screen.
    fs::path status = dir / "exit", pidfile = dir / "exit.pid", errors = spec.capture ? dir / "stderr" : fs::path{};
    auto cleanup = [&] {
        std::error_code ec;
        fs::remove_all(dir, ec);
    };

    std::vector<std::string> argv = env.terminal;
    // The word after the script becomes its $0, so the folder, status file and errors file that
    // follow are $1 to $3, and the command remains after "shift 3".
    for (const char* a : {"/bin/sh", "-c", kRecorder, "rizuzi"}) argv.emplace_back(a);
    argv.push_back(spec.workdir.empty() ? fs::current_path().string() : spec.workdir.string());
    argv.push_back(status.string());
    argv.push_back(errors.string());
    auto cmd = command_of(spec);
    argv.insert(argv.end(), cmd.begin(), cmd.end());

    auto child = spawn(argv, spec.workdir, Stdin::Null, false, false);
    if (!child) {
        cleanup();
        return error(Err::TerminalFailed, env.terminal.front());
    }
    int terminal_code = wait_exit(child->pid);

    ProcessResult r;
    auto ended = std::chrono::steady_clock::now();
    for (;;) {
        // The code is looked for first, since a recorder that has finished is also no longer
        // alive.
        if (auto code = read_int_file(status)) {
            r.exit_code = *code;
            break;
        }
        if (auto pid = read_int_file(pidfile)) {
            // This pid is the recorder shell's, not the program's. While it lives the wait has no
            // time limit.
            if (!process_alive(*pid)) {
                // Closed with its window: no code unless it was written meanwhile.
                r.exit_code = read_int_file(status).value_or(-1);
                break;
            }
        } else if (terminal_code != 0 || std::chrono::steady_clock::now() - ended > kStartGrace) {
            // The terminal failed, or never ran the command it was given.
            cleanup();
            return error(Err::TerminalFailed, env.terminal.front());
        }
        std::this_thread::sleep_for(kPoll);
    }
    if (spec.capture)
        if (auto text = read_file(errors)) keep_tail(r.output, *text);
    cleanup();
    return r;
}

}  // namespace

// Tries the folders in order and skips empty entries, as in "/a::/b". Without PATH in the
// environment a fixed list serves.
std::optional<fs::path> find_on_path(std::string_view name) {
    const char* path = std::getenv("PATH");
    std::string_view rest = path ? path : "/usr/local/bin:/usr/bin:/bin";
    while (true) {
        size_t colon = rest.find(':');
        std::string_view part = rest.substr(0, colon);
        if (!part.empty()) {
            fs::path candidate = fs::path(std::string(part)) / std::string(name);
            if (::access(candidate.c_str(), X_OK) == 0) return candidate;
        }
        if (colon == std::string_view::npos) break;
        rest.remove_prefix(colon + 1);
    }
    return std::nullopt;
}

std::vector<std::string> find_terminal() {
    for (const char* name : {"x-terminal-emulator", "xterm"})
        if (auto p = find_on_path(name)) return {p->string(), "-e"};
    return {};
}

// Without a terminal a console run falls back to the background, where capturing takes stdout as
// well as stderr.
Result<ProcessResult> run_process(const ProcessSpec& spec, const ProcessEnv& env) {
    if (spec.window == Window::Console && !env.terminal.empty()) return run_console(spec, env);
    return run_background(spec);
}

Status start_detached(const ProcessSpec& spec, const ProcessEnv& env) {
    std::vector<std::string> argv;
    if (spec.window == Window::Console && !env.terminal.empty()) {
        argv = env.terminal;
        for (const char* a : {"/bin/sh", "-c", kStarter, "rizuzi"}) argv.emplace_back(a);
        argv.push_back(spec.workdir.empty() ? fs::current_path().string() : spec.workdir.string());
    }
    auto cmd = command_of(spec);
    argv.insert(argv.end(), cmd.begin(), cmd.end());
    // Success means only that the program, or the terminal around it, was started; its exit code
    // is dropped.
    Child c = TRY(spawn(argv, spec.workdir, Stdin::Null, false, true));
    // Reaped by a thread of its own so that it leaves no zombie behind.
    std::thread([pid = c.pid] { wait_exit(pid); }).detach();
    return {};
}

// Works backwards from the end, so only as much text as needed is split. From
// "10%\b\b\b20%\nDone\n" it takes "Done", then "20%", and returns "20%\nDone". Lines left empty
// after trimming do not count towards the limit.
std::string output_tail(std::string_view output, size_t lines) {
    std::vector<std::string_view> kept;
    while (!output.empty()) {
        size_t eol = output.find_last_of("\r\n");
        std::string_view line = eol == std::string_view::npos ? output : output.substr(eol + 1);
        output = eol == std::string_view::npos ? std::string_view{} : output.substr(0, eol);
        // Progress lines are overwritten with backspaces: keep what stays visible.
        if (size_t bs = line.find_last_of('\b'); bs != std::string_view::npos) line = line.substr(bs + 1);
        while (!line.empty() && line.front() == ' ') line.remove_prefix(1);
        if (line.empty()) continue;
        kept.push_back(line);
        if (kept.size() == lines) break;
    }
    std::string out;
    // The lines were gathered newest first; reading them in reverse restores their order.
    for (auto it = kept.rbegin(); it != kept.rend(); ++it) {
        if (!out.empty()) out += '\n';
        out += *it;
    }
    return out;
}

}  // namespace tvx::rizuzi

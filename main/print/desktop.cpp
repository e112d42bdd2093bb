// What the desktop gives graphic printouts: the PDF viewer, the editor for
// templates, the per-user folders.  Programs are started directly (never
// through a shell), so no path or setting can change what runs.
#include <fcntl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <sstream>

#include "print/desktop.h"

namespace tvx::print {

namespace fs = std::filesystem;

// A variable that is set but empty counts as missing. Either X11 or Wayland is enough.
bool has_display() {
    const char* x = std::getenv("DISPLAY");
    const char* w = std::getenv("WAYLAND_DISPLAY");
    return (x && *x) || (w && *w);
}

// A name with a slash is taken as a path and tested as it stands; PATH is searched only for bare
// names, and the first folder with an executable match wins.
std::optional<fs::path> find_program(std::string_view name) {
    if (name.find('/') != std::string_view::npos) {
        fs::path p(name);
        return access(p.c_str(), X_OK) == 0 ? std::optional<fs::path>(p) : std::nullopt;
    }
    const char* path = std::getenv("PATH");
    std::stringstream dirs(path ? path : "/usr/local/bin:/usr/bin:/bin");
    std::string dir;
    while (std::getline(dirs, dir, ':')) {
        // A shell reads an empty PATH entry as the current folder. Here it is skipped, so a
        // program lying in the working folder is not picked up that way.
        if (dir.empty()) continue;
        fs::path p = fs::path(dir) / std::string(name);
        if (access(p.c_str(), X_OK) == 0) return p;
    }
    return std::nullopt;
}

namespace {

// The result points into the strings of `args`, which must therefore stay alive and unchanged
// until execv. The closing null pointer is how execv finds the end.
std::vector<char*> argv_of(std::vector<std::string>& args) {
    std::vector<char*> argv;
    for (auto& a : args) argv.push_back(a.data());
    argv.push_back(nullptr);
    return argv;
}

}  // namespace

bool start_detached(const fs::path& program, std::vector<std::string> args) {
    // The program itself becomes argv[0]. This must come before argv_of, since inserting moves the
    // strings it points to.
    args.insert(args.begin(), program.string());
    std::vector<char*> argv = argv_of(args);
    pid_t child = fork();
    if (child < 0) return false;
    if (child == 0) {
        // The grandchild runs the program; the child ends at once, so the
        // viewer is nobody's zombie and the program never waits for it.
        setsid();
        if (fork() == 0) {
            // The started program shares the terminal, so its messages would otherwise be written
            // over the text screen.
            int null = open("/dev/null", O_RDWR);
            if (null >= 0) {
                dup2(null, 0);
                dup2(null, 1);
                dup2(null, 2);
            }
            execv(program.c_str(), argv.data());
            // Reached only when execv fails. _exit ends the copy without flushing buffers or
            // running exit handlers inherited from the parent.
            _exit(127);
        }
        _exit(0);
    }
    int status = 0;
    // A signal can interrupt the wait; without the retry the child would stay unreaped and
    // `status` would keep its initial 0. The wait is short, as the child exits right after its own
    // fork.
    while (waitpid(child, &status, 0) < 0 && errno == EINTR) {}
    return WIFEXITED(status) && WEXITSTATUS(status) == 0;
}

int run_and_wait(const fs::path& program, std::vector<std::string> args) {
    args.insert(args.begin(), program.string());
    std::vector<char*> argv = argv_of(args);
    pid_t child = fork();
    if (child < 0) return -1;
    if (child == 0) {
        execv(program.c_str(), argv.data());
        _exit(127);
    }
    int status = 0;
    while (waitpid(child, &status, 0) < 0 && errno == EINTR) {}
    // An exit code of 3 comes back as 3. A program ended by a signal has no exit code and gives
    // -1, the same as a failed fork.
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

bool open_in_viewer(const fs::path& pdf) {
    if (!has_display()) return false;
    auto opener = find_program("xdg-open");
    return opener && start_detached(*opener, {pdf.string()});
}

Status edit_in_editor(const fs::path& file) {
    // VISUAL goes before EDITOR, and the first one set decides: if its program is not found, the
    // result is an error and the other is not tried.
    for (const char* var : {"VISUAL", "EDITOR"}) {
        const char* value = std::getenv(var);
        if (!value || !*value) continue;
        // The setting names a program and its fixed arguments, split on blanks.
        std::istringstream words(value);
        std::vector<std::string> args;
        std::string w;
        while (words >> w) args.push_back(w);
        auto program = find_program(args.front());
        if (!program) return Error(1, std::string("Nie znaleziono edytora ") + args.front() + " (zmienna " + var + ")");
        // The program name is taken out because run_and_wait puts it in front again. "vim -n"
        // becomes the program vim with the arguments "-n" and the file.
        args.erase(args.begin());
        args.push_back(file.string());
        if (run_and_wait(*program, args) < 0) return Error(1, "Nie udało się uruchomić edytora " + program->string());
        return {};
    }
    if (has_display()) {
        // Unlike the editor above, xdg-open is not waited for, so success here means only that it
        // was started; the file may still be open for editing.
        if (auto opener = find_program("xdg-open"); opener && start_detached(*opener, {file.string()})) return {};
    }
    return Error(1, "Brak edytora szablonów: ustaw zmienną VISUAL albo EDITOR");
}

fs::path user_data_folder() {
    for (const char* var : {"LOCALAPPDATA", "XDG_DATA_HOME"}) {
        const char* v = std::getenv(var);
        // Relative paths are passed over, as they would depend on the working folder.
        if (v && *v && fs::path(v).is_absolute()) return v;
    }
    const char* home = std::getenv("HOME");
    return fs::path(home && *home ? home : "/tmp") / ".local" / "share";
}

fs::path user_temp_folder() {
    const char* run = std::getenv("XDG_RUNTIME_DIR");
    if (run && *run && fs::path(run).is_absolute()) return fs::path(run) / "talvorex";
    // The system's temporary folder is shared, so the user number in the name keeps users apart.
    // The path is only built here, not created.
    return fs::temp_directory_path() / ("talvorex-" + std::to_string(getuid()));
}

}  // namespace tvx::print

// netcheck: the network check of a data folder (the argument, else the
// current folder).  With a display, the window "Weryfikacja ustawień
// sieci"; without one (or with "--tekst") the report on standard output.
// Ends with 0 when everything passes, 1 otherwise.  "--napraw" repairs
// what was wrong in /etc/fstab and the Samba configuration (asking pkexec
// for root rights when it has none).
#include <sys/wait.h>
#include <unistd.h>

#include <QApplication>
#include <cstdlib>

#include <cstdio>
#include <cstring>
#include <filesystem>
#include <string>

#include "netcheck/checks.h"
#include "qtpolish/qt_polish.h"
#include "netcheck_window/netcheck_window.h"

namespace {

constexpr const char* kUsage =
    "Użycie: netcheck [--tekst] [--napraw] [folder]\n"
    "Weryfikacja ustawień sieci folderu danych (domyślnie folderu bieżącego): jego\n"
    "montowanie, udział Samby i eksport NFS, blokady rekordów i wielkość liter.\n"
    "  --tekst   raport na standardowym wyjściu zamiast okna (tak też bez ekranu)\n"
    "  --napraw  poprawia złe opcje w /etc/fstab i w konfiguracji Samby\n"
    "Kończy się kodem 0, gdy wszystko jest w porządku, inaczej 1.\n";

}  // namespace

int main(int argc, char** argv) {
    namespace fs = std::filesystem;
    namespace nc = tvx::netcheck;
    bool repair = false, text = false;
    fs::path folder = fs::current_path();
    for (int i = 1; i < argc; ++i) {
        if (std::strcmp(argv[i], "--help") == 0) {
            std::fputs(kUsage, stdout);
            return 0;
        }
        if (std::strcmp(argv[i], "--napraw") == 0) repair = true;
        else if (std::strcmp(argv[i], "--tekst") == 0) text = true;
        else folder = argv[i];
    }
    std::error_code ec;
    if (!fs::is_directory(folder, ec)) {
        std::fprintf(stderr, "Nie ma folderu %s\n", folder.string().c_str());
        return 1;
    }
    if (repair && ::geteuid() != 0) {
        const std::string self = fs::read_symlink("/proc/self/exe", ec).string();
        const std::string where = fs::absolute(folder).string();
        ::execlp("pkexec", "pkexec", self.c_str(), "--napraw", where.c_str(), static_cast<char*>(nullptr));
        std::fputs("Nie udało się poprawić konfiguracji!\n", stdout);
        return 1;
    }
    nc::LockCalls calls;
    const nc::Sources sources = nc::system_sources();
    if (repair) {
        const nc::Repair r = nc::repair_folder(folder, sources);
        for (const std::string& l : r.lines) std::printf("%s\n", l.c_str());
        if (!r.ok) {
            std::fputs("Nie udało się poprawić konfiguracji!\n", stdout);
            return 1;
        }
        // The mounts and the server take the files at their next start.
        std::fputs("Konfiguracja została poprawiona.\nZmiany zostaną aktywowane po restarcie systemu.\n", stdout);
        return 0;
    }
    const bool display = std::getenv("DISPLAY") || std::getenv("WAYLAND_DISPLAY") || std::getenv("QT_QPA_PLATFORM");
    if (!display || text) {
        const nc::Report report = nc::check_folder(folder, sources, calls);
        std::fputs(nc::report_text(report).c_str(), stdout);
        return report.ok() ? 0 : 1;
    }
    QApplication app(argc, argv);
    tvx::qtpolish::install(app);
    const std::string where = fs::absolute(folder).string();
    nc::NetCheckWindow window(
        [&] { return nc::check_folder(folder, nc::system_sources(), calls); },
        [&] {
            if (::geteuid() == 0) return nc::repair_folder(folder, nc::system_sources()).ok;
            // The repair as root, through pkexec, in a run of its own.
            const std::string self = fs::read_symlink("/proc/self/exe", ec).string();
            const pid_t child = ::fork();
            if (child == 0) {
                ::execlp("pkexec", "pkexec", self.c_str(), "--napraw", where.c_str(), static_cast<char*>(nullptr));
                ::_exit(127);
            }
            int status = 0;
            return child > 0 && ::waitpid(child, &status, 0) == child && WIFEXITED(status) && WEXITSTATUS(status) == 0;
        });
    window.show();
    QApplication::exec();
    return window.success_icon() ? 0 : 1;
}

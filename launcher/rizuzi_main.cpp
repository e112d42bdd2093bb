// rizuzi: the launcher with which users start the main program.
//   rizuzi [folder]   the program folder (the current year's data), else the
//                     working folder
//   rizuzi --konsola [folder] [//gtwvt] [//pelnyekran]
//                     one year folder in this terminal, without the window
//                     (rizuzi/console.h)
// The main program is the year folder's own "prog", else the one beside the
// launcher, or the one that $TVX_PROG names.
#include <sys/file.h>
#include <fcntl.h>
#include <unistd.h>

#include <QApplication>

#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "qtpolish/qt_polish.h"
#include "rizuzi/console.h"
#include "rizuzi/settings.h"
#include "window/main_window.h"

namespace {

namespace fs = std::filesystem;

// The named lock "QXSystemsTalvorexMenuNew" tells installers a launcher runs;
// the launcher itself does not act on it.
void hold_instance_lock() {
    const char* runtime = std::getenv("XDG_RUNTIME_DIR");
    fs::path dir = runtime && *runtime ? fs::path(runtime) : fs::temp_directory_path();
    int fd = ::open((dir / "QXSystemsTalvorexMenuNew.lock").c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0600);
    if (fd >= 0) (void)::flock(fd, LOCK_SH | LOCK_NB);  // kept open until the end
}

fs::path own_folder() {
    std::error_code ec;
    fs::path exe = fs::read_symlink("/proc/self/exe", ec);
    return ec ? fs::path{} : exe.parent_path();
}

fs::path installed_prog() {
    const char* prog = std::getenv("TVX_PROG");
    return prog && *prog ? fs::path(prog) : own_folder() / "prog";
}

}  // namespace

// "--help" needs no display either: Qt is not started for it.
constexpr const char* kUsage =
    "Użycie: rizuzi [folder]\n"
    "        rizuzi --konsola [folder] [//gtwvt] [//pelnyekran]\n"
    "Launcher programu Talvorex: okno wyboru roku (folder programu z danymi\n"
    "bieżącego roku, domyślnie folder bieżący, i jego foldery OLD*), albo z\n"
    "--konsola jeden folder roku w tym terminalu, bez okna. Uruchamia program prog\n"
    "z folderu roku, a gdy go tam nie ma, wskazany w zmiennej TVX_PROG albo (bez\n"
    "niej) leżący obok launchera, i wykonuje zadania, które program mu przekazuje\n"
    "(kopie, odtworzenie, zadania zewnętrzne, aktualizacja).\n";

int main(int argc, char** argv) {
    // The console mode needs no display, so it starts before Qt does.
    const std::vector<std::string> plain_args(argv + 1, argv + argc);
    for (const std::string& a : plain_args)
        if (a == "--help") {
            std::fputs(kUsage, stdout);
            return 0;
        }
    if (tvx::rizuzi::console_mode_requested(plain_args)) {
        hold_instance_lock();
        return tvx::rizuzi::console_main(plain_args, installed_prog());
    }
    // The file dialogs' dates and sizes in Polish, as Qt's own texts.
    tvx::qtpolish::polish_system_locale();
    QApplication app(argc, argv);
    tvx::qtpolish::install(app);
    QApplication::setApplicationName(QString::fromUtf8(tvx::rizuzi::kAppTitle.data()));
    // The window hides while a year runs and message boxes may be the only
    // windows then: the launcher ends only when its window really closes.
    QApplication::setQuitOnLastWindowClosed(false);
    hold_instance_lock();

    QStringList args = QApplication::arguments();
    fs::path base = args.size() > 1 ? fs::path(args[1].toStdString()) : fs::current_path();

    tvx::rizuzi::WindowOptions options;
    options.env.base = fs::absolute(base);
    options.env.prog = installed_prog();
    options.env.process.terminal = tvx::rizuzi::find_terminal();
    options.settings = tvx::rizuzi::settings_path();

    tvx::rizuzi::MainWindow window(options);
    window.set_on_closed([&window] { QApplication::exit(window.program_failed() ? 1 : 0); });
    window.load();
    window.show();
    return QApplication::exec();
}

// qxjpk: the SAF-T file editor.  One optional argument: the file opened
// once the window is there.
#include <QApplication>
#include <QTimer>

#include <cstdio>
#include <cstring>

#include "qtpolish/qt_polish.h"
#include "window/main_window.h"

int main(int argc, char** argv) {
    // The usage needs no display, so it comes before Qt starts.
    if (argc == 2 && std::strcmp(argv[1], "--help") == 0) {
        std::fputs(
            "Użycie: qxjpk [plik]\n"
            "Edytor plików JPK (SAF-T); otwiera podany plik, gdy okno jest gotowe.\n",
            stdout);
        return 0;
    }
    // The file dialogs' dates and sizes in Polish, as Qt's own texts.
    tvx::qtpolish::polish_system_locale();
    QApplication app(argc, argv);
    tvx::qtpolish::install(app);
    tvx::jpkeditor::MainWindow window;
    window.show();
    if (argc == 2) {
        const QString file = QString::fromLocal8Bit(argv[1]);
        QTimer::singleShot(0, &window, [&window, file] { window.open_file(file); });
    }
    return QApplication::exec();
}

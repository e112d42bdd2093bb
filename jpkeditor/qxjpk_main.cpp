// qxjpk: the SAF-T file editor.  One optional argument: the file opened
// once the window is there.
#include <QApplication>
#include <QTimer>

#include "qtpolish/qt_polish.h"
#include "window/main_window.h"

int main(int argc, char** argv) {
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

// Qt's standard buttons and file dialogs speak Polish once the
// translations are installed and its system locale is Polish.
#include "qtpolish/qt_polish.h"

#include <gtest/gtest.h>

#include <clocale>
#include <cstdlib>
#include <string>

#include <QApplication>
#include <QDateTime>
#include <QDir>
#include <QEventLoop>
#include <QFile>
#include <QFileSystemModel>
#include <QTimer>
#include <QDialogButtonBox>
#include <QPushButton>

namespace {

// The file dialogs' list of files: its dates and sizes in Polish, the
// environment and the C library's numbers left alone.
TEST(QtPolish, TheStandardButtonsAndTheFileListArePolish) {
    // QApplication keeps references to argc and argv, so both must outlive it.
    int argc = 1;
    char name[] = "qtpolish_tests";
    char* argv[] = {name, nullptr};
    qputenv("QT_QPA_PLATFORM", "offscreen");
    ::setenv("LC_ALL", "C.UTF-8", 1);
    // Has to come before the QApplication, as Qt reads the system locale at its first use. The
    // line after it checks that LC_ALL was put back.
    tvx::qtpolish::polish_system_locale();
    EXPECT_STREQ(std::getenv("LC_ALL"), "C.UTF-8");
    QApplication app(argc, argv);
    ASSERT_TRUE(tvx::qtpolish::install(app))
        << "no qtbase_pl.qm in " << tvx::qtpolish::translations_folder().toStdString();
    QDialogButtonBox box(QDialogButtonBox::Yes | QDialogButtonBox::No | QDialogButtonBox::Cancel);
    // The '&' that marks a button's keyboard shortcut is removed, leaving the bare word to
    // compare.
    EXPECT_EQ(box.button(QDialogButtonBox::Yes)->text().remove('&').toStdString(), "Tak");
    EXPECT_EQ(box.button(QDialogButtonBox::No)->text().remove('&').toStdString(), "Nie");
    EXPECT_EQ(box.button(QDialogButtonBox::Cancel)->text().remove('&').toStdString(), "Anuluj");

    // The process id in the name keeps test runs going on at the same time out of each other's
    // folder.
    const QString folder = QDir::temp().filePath(QStringLiteral("qtpolish-%1").arg(QCoreApplication::applicationPid()));
    ASSERT_TRUE(QDir().mkpath(folder));
    const QString file = QDir(folder).filePath(QStringLiteral("jpk.xml"));
    {
        QFile f(file);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write(QByteArray(722, 'x'));
    }
    const QDateTime when(QDate(2024, 12, 16), QTime(10, 40, 43));
    {
        // The time is set in a second opening, after the first has closed and flushed the data,
        // since a later write would move the modification time again.
        QFile f(file);
        ASSERT_TRUE(f.open(QIODevice::ReadWrite));
        ASSERT_TRUE(f.setFileTime(when, QFileDevice::FileModificationTime));
    }
    QFileSystemModel model;
    model.setRootPath(folder);
    QString date, size;
    // QFileSystemModel collects file details in a background thread and delivers them through the
    // event loop, so the loop is run in 10 ms turns, at most 500 of them, until the date shows up.
    for (int i = 0; i < 500 && date.isEmpty(); ++i) {
        QEventLoop wait;
        QTimer::singleShot(10, &wait, &QEventLoop::quit);
        wait.exec();
        const QModelIndex at = model.index(file);
        // Column 3 of the model is the modification date and column 1 the size.
        date = model.data(at.siblingAtColumn(3)).toString();
        size = model.data(at.siblingAtColumn(1)).toString();
    }
    QDir(folder).removeRecursively();
    // The short Polish format leaves out the 43 seconds.
    EXPECT_EQ(date.toStdString(), "16.12.2024 10:40");
    // Polish plurals depend on the last digits: 722 ends in 2 but not in 12, so it takes "bajty"
    // and not "bajtów".
    EXPECT_EQ(size.toStdString(), "722 bajty");
    // setlocale with a null pointer only asks for the current locale and changes nothing.
    EXPECT_EQ(std::string(std::setlocale(LC_NUMERIC, nullptr)), "C.UTF-8") << "the C library's numbers as before";
}

}  // namespace

// Qt's standard buttons and file dialogs speak Polish once the
// translations are installed.
#include "qtpolish/qt_polish.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QDialogButtonBox>
#include <QPushButton>

namespace {

TEST(QtPolish, TheStandardButtonsArePolish) {
    int argc = 1;
    char name[] = "qtpolish_tests";
    char* argv[] = {name, nullptr};
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    ASSERT_TRUE(tvx::qtpolish::install(app))
        << "no qtbase_pl.qm in " << tvx::qtpolish::translations_folder().toStdString();
    QDialogButtonBox box(QDialogButtonBox::Yes | QDialogButtonBox::No | QDialogButtonBox::Cancel);
    EXPECT_EQ(box.button(QDialogButtonBox::Yes)->text().remove('&').toStdString(), "Tak");
    EXPECT_EQ(box.button(QDialogButtonBox::No)->text().remove('&').toStdString(), "Nie");
    EXPECT_EQ(box.button(QDialogButtonBox::Cancel)->text().remove('&').toStdString(), "Anuluj");
}

}  // namespace

// The graphic window's file and folder dialogs on the offscreen platform:
// each test answers the dialog the program opens as a user would.
#include <QApplication>
#include <QFileDialog>
#include <QLineEdit>
#include <QMessageBox>
#include <QPushButton>
#include <QTimer>

#include <gtest/gtest.h>

#include <deque>
#include <fstream>
#include <functional>

#include "base/dialogs.h"
#include "base/tests/testing.h"
#include "screen/screen.h"
#include "screenqt/qt_backend.h"

namespace tvx::screen {
namespace {

namespace fs = std::filesystem;

// The dialog's OK button, as the user presses it.
void ok(QFileDialog& d) { static_cast<QDialog&>(d).accept(); }

// A name typed into the dialog's name field (selectFile leaves a field that
// has the focus alone).
void type_name(QFileDialog& d, const QString& name) {
    // The field is found by the object name it has inside Qt's own widget dialog. A failed ASSERT
    // leaves only this helper, not the step that called it.
    auto* field = d.findChild<QLineEdit*>(QStringLiteral("fileNameEdit"));
    ASSERT_NE(field, nullptr);
    field->setText(name);
}

// Answers the modal windows in order: each step waits for a window of its
// kind and acts on it.
class Answers {
public:
    // The program's call blocks in the dialog's exec(), so the answers come from a timer that
    // fires inside that event loop. A step returning false stays at the front and is tried again
    // at the next poll.
    Answers() {
        QObject::connect(&m_timer, &QTimer::timeout, [this] {
            QWidget* w = QApplication::activeModalWidget();
            if (w && !m_steps.empty() && m_steps.front()(w)) {
                m_steps.pop_front();
                m_waited = 0;
            } else if (w && ++m_waited > kGiveUp) {
                // A dialog no step answers would keep the test waiting for ever.
                ADD_FAILURE() << "no answer for " << w->metaObject()->className();
                // Rejecting the dialog lets the blocked exec() return, so the test goes on and
                // reports its failure.
                if (auto* d = qobject_cast<QDialog*>(w)) d->reject();
            }
        });
        m_timer.start(10);
    }
    // Queues a step for a file dialog; it must be queued before the call that opens the dialog,
    // since that call returns only once answered.
    void file_dialog(std::function<void(QFileDialog&)> act) {
        m_steps.push_back([act = std::move(act)](QWidget* w) {
            auto* d = qobject_cast<QFileDialog*>(w);
            if (!d || !d->isVisible()) return false;
            act(*d);
            return true;
        });
    }
    // Queues a step that copies the question into *text and clicks the button with exactly this
    // label, which also proves the Polish labels. The string must outlive the step.
    void question(std::string* text, const QString& button) {
        m_steps.push_back([text, button](QWidget* w) {
            auto* box = qobject_cast<QMessageBox*>(w);
            if (!box || !box->isVisible()) return false;
            *text = box->text().toStdString();
            for (QAbstractButton* b : box->buttons())
                if (b->text() == button) b->click();
            return true;
        });
    }
    // True once each queued step has met its window, so a dialog that never opened is noticed.
    bool done() const { return m_steps.empty(); }

private:
    // At one poll every 10 ms this is about 30 seconds.
    static constexpr int kGiveUp = 3000;  // polls, far more than a dialog needs
    QTimer m_timer;
    int m_waited = 0;
    std::deque<std::function<bool(QWidget*)>> m_steps;
};

// Opens a real window backend and installs its dialogs as the program's own, so the tests go
// through the same calls as the program.
class QtDialogsTest : public ::testing::Test {
protected:
    void SetUp() override {
        auto backend = make_qt_backend({.font_pixel_size = 16});
        ASSERT_TRUE(backend) << backend.error().message;
        s = std::make_unique<Screen>(std::move(*backend));
        s->flush();
        ASSERT_NE(s->backend().dialogs(), nullptr) << "the window brings its own dialogs";
        set_dialogs(s->backend().dialogs());
        // The Polish letter in the folder name takes every path through the UTF-8 conversions, and
        // stary.xlsx is the file that already exists for the replace question.
        fs::create_directories(folder / "Księgi");
        std::ofstream(folder / "Księgi" / "stary.xlsx") << "x";
    }
    // Runs before the members are destroyed, so the program lets go of the dialogs while the
    // backend that owns them still lives.
    void TearDown() override { set_dialogs(nullptr); }

    // The test works inside this folder, so a first dialog, with no folder remembered yet, starts
    // here.
    tvx::testing::TempFolder folder{"tvx-qtdialogs", tvx::testing::TempFolder::Enter::Yes};
    std::unique_ptr<Screen> s;
    Answers answers;
};

// Types a name without an extension and picks the second filter, so the ".ods" in the result can
// come only from the filter index.
TEST_F(QtDialogsTest, SaveTakesTheFolderTheNameAndTheChosenFilter) {
    QString title;
    QStringList filters;
    answers.file_dialog([&](QFileDialog& d) {
        title = d.windowTitle();
        filters = d.nameFilters();
        d.setDirectory(QString::fromStdString((folder / "Księgi").string()));
        d.selectNameFilter(filters.value(1));
        type_name(d, QStringLiteral("Zestawienie żółte"));
        ok(d);
    });
    EXPECT_EQ(fs::path(FPSFILESAVEDIALOG()), folder / "Księgi" / "Zestawienie żółte.ods");
    EXPECT_EQ(title, QStringLiteral("Zapisz jako..."));
    EXPECT_EQ(filters, (QStringList{"Arkusz Excel XML (*.xlsx)", "Arkusz LibreOffice/OpenOffice (*.ods)",
                                    "Arkusz Excel 97-2003 (*.xls)"}));
    EXPECT_TRUE(fs::equivalent(fs::current_path(), folder.path())) << "the working folder stays";

    // The next dialog opens in the folder of the last choice.
    QString opened_in;
    // Cancelled on purpose: the call must give an empty name, and the folder seen here is the one
    // stored by the save above.
    answers.file_dialog([&](QFileDialog& d) {
        opened_in = d.directory().absolutePath();
        d.reject();
    });
    EXPECT_EQ(FPSFILESAVEDIALOG(), "");
    EXPECT_EQ(opened_in.toStdString(), (folder / "Księgi").string());
    EXPECT_TRUE(answers.done());
}

// The first save needs three steps: the name, "Nie" to the question, and a cancel of the file
// dialog that comes back after it.
TEST_F(QtDialogsTest, AnExistingFileIsReplacedOnlyAfterTakAndCancelGivesNothing) {
    std::string asked;
    answers.file_dialog([&](QFileDialog& d) {
        d.setDirectory(QString::fromStdString((folder / "Księgi").string()));
        // Typed without the extension: the question appears only if the name is completed to
        // stary.xlsx before the file is looked up.
        type_name(d, QStringLiteral("stary"));
        ok(d);
    });
    answers.question(&asked, QStringLiteral("Nie"));
    answers.file_dialog([](QFileDialog& d) { d.reject(); });
    EXPECT_EQ(FPSFILESAVEDIALOG(), "");
    EXPECT_NE(asked.find("Plik stary.xlsx już istnieje."), std::string::npos) << asked;

    answers.file_dialog([&](QFileDialog& d) {
        d.setDirectory(QString::fromStdString((folder / "Księgi").string()));
        // A name that already has its extension must not get a second one.
        type_name(d, QStringLiteral("stary.xlsx"));
        ok(d);
    });
    answers.question(&asked, QStringLiteral("Tak"));
    EXPECT_EQ(fs::path(FPSFILESAVEDIALOG()), folder / "Księgi" / "stary.xlsx");
    EXPECT_TRUE(answers.done());
}

TEST_F(QtDialogsTest, TheFolderAndOpenDialogsHandBackWhatWasChosen) {
    answers.file_dialog([&](QFileDialog& d) {
        EXPECT_EQ(d.fileMode(), QFileDialog::Directory);
        EXPECT_EQ(d.windowTitle(), QStringLiteral("Select a Folder"));
        // A bare name is resolved in the dialog's folder, here the working folder, as nothing was
        // chosen before.
        type_name(d, QStringLiteral("Księgi"));
        ok(d);
    });
    EXPECT_EQ(fs::path(SHBROWSEFORFOLDER()), folder / "Księgi");

    std::ofstream(folder / "Księgi" / "JPK_VAT.xml") << "<a/>";
    QStringList filters;
    answers.file_dialog([&](QFileDialog& d) {
        filters = d.nameFilters();
        // The bare name is found only because the folder dialog above left Księgi itself as the
        // starting folder.
        type_name(d, QStringLiteral("JPK_VAT.xml"));
        ok(d);
    });
    const OpenFileRequest request{"Wybierz plik do importu", {{"Pliki XML", "*.xml"}, {"Wszystkie pliki", "*.*"}}};
    EXPECT_EQ(fs::path(dialogs()->open_file(request)), folder / "Księgi" / "JPK_VAT.xml");
    EXPECT_EQ(filters, (QStringList{"Pliki XML (*.xml)", "Wszystkie pliki (*)"}));
    EXPECT_TRUE(answers.done());
}

}  // namespace
}  // namespace tvx::screen

int main(int argc, char** argv) {
    // Qt picks its platform when the QApplication is constructed, so this must come first. A
    // platform already set in the environment is kept.
    if (!std::getenv("QT_QPA_PLATFORM")) ::setenv("QT_QPA_PLATFORM", "offscreen", 1);
    // Made before the tests, so each backend uses this application instead of making its own.
    QApplication app(argc, argv);
    ::testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}

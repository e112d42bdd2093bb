// The launcher's window on the offscreen platform, with the stand-in program.
#include "window/main_window.h"

#include <QAction>
#include <QCheckBox>
#include <QLineEdit>
#include <QApplication>
#include <QImage>
#include <QMenu>
#include <QPixmap>
#include <QPushButton>

#include <chrono>
#include <cstdlib>
#include <functional>

#include "fixture.h"
#include "update_fixture.h"
#include "window/dialogs.h"

namespace tvx::rizuzi {
namespace {

using testing::get;
using testing::put;
using testing::Scratch;

// Polls the condition on the calling thread and processes Qt events between polls; sleeping
// instead would leave the window's queued events undelivered, and what a supervising thread hands
// over would never show.
bool wait_until(const std::function<bool()>& done, int ms = 10000) {
    // The steady clock keeps the limit right even when the system time is changed during the wait.
    auto until = std::chrono::steady_clock::now() + std::chrono::milliseconds(ms);
    while (!done() && std::chrono::steady_clock::now() < until) QApplication::processEvents(QEventLoop::AllEvents, 20);
    // Asked once more, so a condition met by the last batch of events still counts at the
    // deadline. A timeout gives false, and the callers' ASSERT_TRUE then ends the test.
    return done();
}

// Compares the whole text and looks only at the menu's own actions, not inside submenus; null when
// none matches.
QAction* action(QMenu& menu, const QString& text) {
    for (auto* a : menu.actions())
        if (a->text() == text) return a;
    return nullptr;
}

class WindowTest : public ::testing::Test {
protected:
    // The three folders become entries 1 to 3, after entry 0 for the current year. The base path
    // comes first because the environment is built from it.
    void SetUp() override {
        base = s.root() / "dane";
        for (const char* d : {"OLD2021", "OLD2005", "OLD98"}) fs::create_directories(base / d);
        put(base / "OLD2021" / "rizuzi", "");
        options.env = testing::standin_env(base);
        options.settings = s.root() / "config" / "Talvorex - Wybór roku.cfg";
    }
    // Takes the options as they are at the call, so a test changes them or writes the settings
    // file beforehand. The notice handler is set before load(), so a failure there is collected
    // too instead of opening a message box that nobody would close.
    std::unique_ptr<MainWindow> window() {
        auto w = std::make_unique<MainWindow>(options);
        w->set_notice_handler([this](const QString&, const QString& text) { notices << text; });
        w->load();
        return w;
    }

    Scratch s;
    fs::path base;
    WindowOptions options;
    QStringList notices;
};

TEST_F(WindowTest, ButtonsFollowTheYearListAndTheWindowIsKeptAsAPicture) {
    auto w = window();
    w->show();
    ASSERT_EQ(w->entries().size(), 4u);
    EXPECT_EQ(w->button(0)->text(), "&0 - Bieżący rok");
    EXPECT_EQ(w->button(1)->text(), "&1 - Z katalogu OLD2021");
    EXPECT_EQ(w->button(2)->text(), "&2 - Z katalogu OLD2005");
    EXPECT_EQ(w->button(3)->text(), "&3 - Z katalogu OLD98");
    EXPECT_EQ(w->button(0)->height(), 48);
    EXPECT_EQ(w->windowTitle(), "Talvorex - Wybór roku");

    // Lets pending layout and paint events run before the picture is taken.
    QApplication::processEvents();
    QImage picture = w->grab().toImage();
    ASSERT_FALSE(picture.isNull());
    // Lies outside the scratch folder. QImage::save creates no folders, so the target folder must
    // already exist.
    fs::path artifact = fs::path(TVX_BINARY_DIR) / "launcher" / "rizuzi_okno.png";
    EXPECT_TRUE(picture.save(QString::fromStdString(artifact.string())));
}

TEST_F(WindowTest, EntryMenuShowsAndChangesTheEntrysModes) {
    // The section is named after the year's folder, here entry 2: Tryb 0 checks the text mode and
    // Ekran 1 the maximised window.
    put(options.settings, "[OLD2005]\nTryb=0\nEkran=1\n");
    auto w = window();
    auto menu = w->entry_menu(2);
    EXPECT_TRUE(action(*menu, "Tryb tekstowy")->isChecked());
    EXPECT_FALSE(action(*menu, "Tryb graficzny")->isChecked());
    EXPECT_TRUE(action(*menu, "Maksymalizuj")->isChecked());
    ASSERT_NE(action(*menu, "Archiwizuj dane"), nullptr);
    ASSERT_NE(action(*menu, "Przywróć dane"), nullptr);

    action(*menu, "Tryb graficzny")->trigger();
    action(*menu, "Pełny ekran")->trigger();
    EXPECT_EQ(w->entries()[2].tryb, 1);
    EXPECT_EQ(w->entries()[2].ekran, 2);
    // A menu built anew takes its check marks from the entry, which shows that the triggered
    // choices were stored there and not just in the old menu.
    menu = w->entry_menu(2);
    EXPECT_TRUE(action(*menu, "Tryb graficzny")->isChecked());
    EXPECT_TRUE(action(*menu, "Pełny ekran")->isChecked());
    action(*menu, "Tryb tekstowy")->trigger();
    EXPECT_EQ(w->entries()[2].tryb, 0);
}

TEST_F(WindowTest, StartedYearHidesTheWindowUntilItsProgramEnds) {
    // One script line per run: exit code 201 makes the supervision start the program again, and 0
    // ends it, hence the two lines in the log.
    put(base / "standin.script", "exit 201\nexit 0\n");
    auto w = window();
    w->show();
    w->button(0)->click();
    // No events are processed between the click and these checks, so the click itself has to hide
    // the window, disable the button and set the running flag.
    EXPECT_FALSE(w->isVisible());
    EXPECT_FALSE(w->button(0)->isEnabled());
    EXPECT_TRUE(w->running(0));
    ASSERT_TRUE(wait_until([&] { return !w->running(0); }));
    EXPECT_TRUE(w->isVisible());
    EXPECT_TRUE(w->button(0)->isEnabled());
    EXPECT_EQ(get(base / "standin.log"), "run=1 start=1 args=//gtwvt\nrun=2 start=1 args=//gtwvt\n");
    EXPECT_TRUE(notices.isEmpty());
}

TEST_F(WindowTest, ClosingWhileAYearRunsOnlyHidesAndSettingsWaitForTheFinalClose) {
    // The sleep keeps the program running while the window is shown again and closed.
    put(base / "standin.script", "sleep 400 exit 0\n");
    auto w = window();
    w->show();
    w->button(0)->click();
    w->show();  // from the tray
    // close() returns false when the close event is refused: the window disappears but the
    // launcher lives on, and no settings are written yet.
    EXPECT_FALSE(w->close());
    EXPECT_FALSE(w->isVisible());
    EXPECT_FALSE(fs::exists(options.settings));
    ASSERT_TRUE(wait_until([&] { return !w->running(0); }));
    EXPECT_TRUE(w->close());
    EXPECT_EQ(get(options.settings),
              "[Glowny]\nTryb=1\nEkran=0\n\n[OLD2021]\nTryb=1\nEkran=0\n\n[OLD2005]\nTryb=1\nEkran=0\n\n"
              "[OLD98]\nTryb=1\nEkran=0\n\n[Install]\nInstall=(brak)\n");
}

TEST_F(WindowTest, UpdateClosesTheLauncherAndTheNextLaunchStartsThatYear) {
    fs::path old = base / "OLD2021";
    fs::copy_file(RIZUZI_STANDIN, old / "prog");
    // The year's own program, so its folder holds the helper and the keys.
    const online::testing::SigningKey maker;
    const auto update =
        testing::signed_update(old, s.root() / "talvorex-aktualizacja-x1", s.root() / "helper.log", maker);
    put(old / "instart.bat", update.script);
    // Declared outside the block so that it outlives the window whose callback refers to it.
    bool closed = false;
    {
        auto w = window();
        w->set_on_closed([&] { closed = true; });
        w->show();
        w->button(1)->click();
        ASSERT_TRUE(wait_until([&] { return closed; }));
        EXPECT_EQ(w->install(), "OLD2021");
    }
    EXPECT_TRUE(fs::exists(s.root() / "helper.log")) << "the helper ran";
    EXPECT_NE(get(options.settings).find("[Install]\nInstall=OLD2021\n"), std::string::npos);

    // Without this the next launch would find the update script again.
    fs::remove(old / "instart.bat");
    auto again = window();
    again->show();
    // Nothing is clicked here: the year name saved under Install starts entry 1. It is then reset
    // to "(brak)", so one update causes one automatic start.
    ASSERT_TRUE(wait_until([&] { return again->running(1); }));
    ASSERT_TRUE(wait_until([&] { return !again->running(1); }));
    EXPECT_EQ(again->install(), "(brak)");
    EXPECT_EQ(get(old / "standin.log"), "run=1 start=1 args=//gtwvt\nrun=2 start=1 args=//gtwvt\n");
}

TEST_F(WindowTest, FailuresOfTheSupervisionReachTheWindow) {
    // Has to precede window(), since the window gets its own copy of the options.
    options.env.prog = "/nonexistent/prog";
    auto w = window();
    w->show();
    w->button(0)->click();
    ASSERT_TRUE(wait_until([&] { return !w->running(0); }));
    // Must stop the test on a mismatch, because the next line reads the first notice.
    ASSERT_EQ(notices.size(), 1);
    EXPECT_TRUE(notices[0].startsWith("Nie znaleziono programu prog"));
}

// The restore of a supervision is a data copy: a script in it stays out
// without a question.
TEST_F(WindowTest, RestoreOfTheProgramsCopyLeavesAScriptOut) {
    fs::path src = s.root() / "src";
    put(src / "firma.dbf", "restored firma");
    put(src / "zadanie2.bat", "echo planted\n");
    // Changing into the folder first stores both files under bare names, so they unpack straight
    // into the target folder. The type is given explicitly because the name ends in .arc.
    ASSERT_EQ(std::system(("cd '" + src.string() + "' && 7zz a -t7z '" + (base / "kopia.arc").string() +
                           "' firma.dbf zadanie2.bat >/dev/null")
                              .c_str()),
              0);
    // The first run leaves odtw.mem behind, which brings about the restore; the second run deletes
    // it before ending.
    put(base / "standin.script", "create odtw.mem exit 0\ndelete odtw.mem exit 0\n");
    QStringList asked;
    auto w = window();
    // Answers yes on purpose: if a question were asked, it would be recorded and the script would
    // not be held back by the answer.
    w->set_question_handler([&](const QString& title, const QString& text) {
        asked << title + ": " + text;
        return true;
    });
    w->show();
    w->button(0)->click();
    ASSERT_TRUE(wait_until([&] { return !w->running(0); }));
    EXPECT_TRUE(asked.isEmpty());
    EXPECT_EQ(get(base / "firma.dbf"), "restored firma");
    EXPECT_FALSE(fs::exists(base / "zadanie2.bat"));
    EXPECT_EQ(get(base / "odtw.ok"), "Kopia=kopia.arc\nPominieto=zadanie2.bat\n");
    EXPECT_TRUE(notices.isEmpty());
}

TEST(BackupDialogTest, PasswordFieldFollowsTheCheckBox) {
    BackupDialog d("/media/kopie");
    EXPECT_EQ(d.folder(), "/media/kopie");
    EXPECT_EQ(d.kind(), BackupKind::Data);
    EXPECT_FALSE(d.password_field()->isEnabled());
    d.password_box()->setChecked(true);
    EXPECT_TRUE(d.password_field()->isEnabled());
    EXPECT_EQ(d.password_field()->echoMode(), QLineEdit::Password);
    d.password_field()->setText("tajne");
    EXPECT_EQ(d.password(), "tajne");
    // Unchecking also empties the field, so a password typed earlier cannot be used unseen.
    d.password_box()->setChecked(false);
    EXPECT_FALSE(d.password_field()->isEnabled());
    EXPECT_TRUE(d.password_field()->text().isEmpty());
    EXPECT_EQ(d.password(), "");
}

}  // namespace
}  // namespace tvx::rizuzi

int main(int argc, char** argv) {
    // Qt picks its platform when QApplication is constructed, so this comes first; a platform
    // already set in the environment is kept.
    if (!std::getenv("QT_QPA_PLATFORM")) ::setenv("QT_QPA_PLATFORM", "offscreen", 1);
    QApplication app(argc, argv);
    ::testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}

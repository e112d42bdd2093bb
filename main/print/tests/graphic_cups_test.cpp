// Graphic printouts printed through the real path: the report engine's PDF,
// print_pdf_file, libcups, a cupsd of the test's own and JetDirect-style
// printers on loopback ports whose jobs the test reads back.
#include <gtest/gtest.h>

#include <fstream>

#include "base/vars.h"
#include "cups_server.h"
#include "print/graphic_report.h"
#include "print_testing.h"
#include "printer/printer.h"
#include "screen/headless.h"
#include "screen/keys.h"
#include "shell/colours.h"
#include "shell/letters.h"
#include "shell/messages.h"
#include "shell/simple_print.h"
#include "shell/tests/fixture.h"

namespace tvx::print {
namespace {

namespace fs = std::filesystem;
using printer::testing::CupsServer;
using printer::testing::RawPrinter;

// Puts a whole new profile record into the process-wide VarStore, so the previous printer is gone
// after the call. An empty name is a profile without a printer, which sends the job to the default
// queue.
void set_profile_printer(const std::string& name) {
    VarStore::global().set("HPROFILUZYTKOWNIKA", Value(Record{{"mysz", Value(false)}, {"drukarka", Value(name)}}));
}

class GraphicCupsTest : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(office.listening() && standard.listening());
        // Skipping in SetUp keeps the test body from running, but TearDown still runs, so it may
        // only undo things that can be undone without having been set.
        if (!cups.start()) GTEST_SKIP() << "cupsd cannot run here: " << cups.why();
        // The extra true is given for this queue alone: jobs without a printer in the profile are
        // expected at "standard", the others at "office".
        ASSERT_TRUE(cups.add_queue("tvxdomyslna", standard.uri(), true)) << cups.why();
        ASSERT_TRUE(cups.add_queue("tvxbiuro", office.uri())) << cups.why();
        // From here on the printer code talks to the test's own cupsd, so the queues must exist by
        // now; TearDown puts the empty address back.
        printer::set_server(cups.address());
        shell::testing::start_screen_settings();
        fs::create_directories(folder.path() / "frf");
        // The template is copied into a temporary data folder, so that a test can lay its own
        // templates beside it without touching the source tree.
        fs::copy_file(fs::path(TVX_SOURCE_DIR) / "frf" / "drukprosty.frf", folder.path() / "frf" / "drukprosty.frf");
        reports.data_folder = folder.path();
        reports.preview_folder = folder.path() / "podglad";
        reports.notice = [this](const std::string& t) { notices.push_back(t); };
    }
    // Undoes the state that outlives the fixture. The simple-print bridge holds a pointer to the
    // reports member, so it has to be taken out before that member is destroyed.
    void TearDown() override {
        install_simple_print(nullptr);
        printer::set_server("");
        VarStore::global().clear();
    }

    // FRDRUKUJ answered with "[ Drukarka ]".
    Status print(std::string_view file, const Record& data) {
        // The answer is the option's place counted from 1: "[ Monitor ]" is 1, "[ Drukarka ]" is
        // 2.
        reports.choose = [](const std::vector<std::string>&, int) { return 2; };
        return reports.FRDRUKUJ(file, data);
    }

    static Record plain(const std::string& title, const std::string& text) {
        return Record{{"Tytul", Value(title)}, {"Tresc", Value(text)}};
    }

    // Members are destroyed in reverse order, so declaring the printers before cups keeps them
    // listening until the server that delivers to them is gone.
    RawPrinter standard, office;
    CupsServer cups;
    testing::DataFolder folder;
    screen::TestScreen t;
    GraphicReports reports;
    std::vector<std::string> notices;
};

TEST_F(GraphicCupsTest, APrintoutGoesToTheProfilesPrinterElseTheDefault) {
    // The spaces belong to the test: the job reaches the queue "tvxbiuro" only if the name is
    // trimmed first.
    set_profile_printer(" tvxbiuro ");
    ASSERT_TRUE(
        print("frf\\drukprosty.frf", plain("Zestawienie obrotów", "Pozycja 1 zażółć gęślą jaźń\nPozycja 2")).ok())
        << cups.log();
    auto jobs = office.wait_for(1);
    ASSERT_EQ(jobs.size(), 1u) << cups.log();
    EXPECT_EQ(jobs[0].rfind("%PDF", 0), 0u);
    const std::string text = testing::pdf_text(jobs[0]);
    // An empty text is taken as a missing tool, and the skip ends the test here, so the
    // default-printer half below does not run either.
    if (text.empty()) GTEST_SKIP() << "pdftotext (poppler-utils) is missing";
    for (const char* expected : {"Zestawienie obrotów", "Pozycja 1 zażółć gęślą jaźń", "Pozycja 2", "Strona 1 z 1"})
        EXPECT_NE(text.find(expected), std::string::npos) << expected << "\n" << text;

    set_profile_printer("");
    ASSERT_TRUE(print("frf/drukprosty.frf", plain("Drugi wydruk", "Na drukarce domyślnej")).ok()) << cups.log();
    auto standard_jobs = standard.wait_for(1);
    ASSERT_EQ(standard_jobs.size(), 1u) << cups.log();
    EXPECT_NE(testing::pdf_text(standard_jobs[0]).find("Na drukarce domyślnej"), std::string::npos);
    // The office printer still holds just its first job, so the second printout went to the
    // default queue and not to both.
    EXPECT_EQ(office.wait_for(1).size(), 1u);
    EXPECT_TRUE(notices.empty());
}

TEST_F(GraphicCupsTest, AFailedPreparationSendsNothing) {
    // A sum over a logical value cannot be laid out.
    std::ofstream(folder.path() / "frf" / "zly.frf")
        << "<report><page><data dataset=\"pozycje\"><sum name=\"razem\" value=\"kwota\"/>"
           "<row height=\"5\"><text w=\"40\" h=\"5\" value=\"kwota\"/></row></data></page></report>";
    // "kwota" is a logical value, while the template both prints it and sums it as "razem"; the
    // sum is what makes the preparation fail.
    const Record data{{"pozycje", Value(List{Value(Record{{"kwota", Value(true)}})})}};
    auto failed = print("frf/zly.frf", data);
    ASSERT_FALSE(failed.ok());
    EXPECT_NE(failed.error().message.find("nie jest liczbą"), std::string::npos) << failed.error().message;

    // Jobs arrive in order: had the failed one been sent, it would come first.
    ASSERT_TRUE(print("frf/drukprosty.frf", plain("Po błędzie", "Tylko ten wydruk")).ok()) << cups.log();
    auto jobs = standard.wait_for(1);
    ASSERT_EQ(jobs.size(), 1u) << cups.log();
    const std::string text = testing::pdf_text(jobs[0]);
    if (text.empty()) GTEST_SKIP() << "pdftotext (poppler-utils) is missing";
    EXPECT_NE(text.find("Tylko ten wydruk"), std::string::npos) << text;
    // Asks for a second job that must not come; still getting one shows that the failed printout
    // did not arrive late either.
    EXPECT_EQ(standard.wait_for(2, 1).size(), 1u);
}

TEST_F(GraphicCupsTest, AMissingPrinterIsAnErrorNotAPrintout) {
    set_profile_printer("nie_ma_takiej");
    auto st = print("frf/drukprosty.frf", plain("Tytuł", "Treść"));
    ASSERT_FALSE(st.ok());
    EXPECT_NE(st.error().message.find("Nie udało się wydrukować: "), std::string::npos) << st.error().message;
    EXPECT_NE(st.error().message.find("nie_ma_takiej"), std::string::npos) << st.error().message;
    // is_empty throws on a path that does not exist, so this also needs the preview folder to have
    // been made: the PDF's folder stays, the PDF does not.
    EXPECT_TRUE(fs::is_empty(folder.path() / "podglad")) << "no PDF is left behind";
}

// The text viewer's "D - drukuj" through the real screen choice.
TEST_F(GraphicCupsTest, TheTextViewerPrintsItsText) {
    // Replaces the recording notice of SetUp with the real on-screen message, so the viewer runs
    // as it does in the program.
    reports.notice = [](const std::string& text) { shell::KOMUN(text); };
    install_simple_print(&reports);
    // The checks and keys are queued before the viewer is opened, because WYSWIETLTEKST below
    // returns only after the queued Esc has closed it.
    t.then([&] {
        EXPECT_TRUE(t.find(
            shell::polish_letters("Esc - zamknij | D - drukuj | C - kopiuj do schowka | Z - zapisz | ↑/↓ - przewiń")));
    });
    t.keys({'d'});
    t.then([&] {
        EXPECT_TRUE(t.find("[ Monitor ]"));
        EXPECT_TRUE(t.find("[ Drukarka ]"));
        EXPECT_FALSE(t.find("[ Edytor ]")) << "only in service mode";
    });
    // The choice starts on "[ Monitor ]", so one step to the right reaches "[ Drukarka ]".
    t.keys({screen::K_RIGHT, screen::K_ENTER});
    t.then([&] { EXPECT_FALSE(t.find("[ Drukarka ]")) << "row 24 is cleared"; });
    t.keys({screen::K_ESC});
    shell::WYSWIETLTEKST("Wiersz pierwszy\nWiersz drugi – zażółć", 3, 22, "Podgląd komunikatu");
    auto jobs = standard.wait_for(1);
    ASSERT_EQ(jobs.size(), 1u) << cups.log();
    const std::string text = testing::pdf_text(jobs[0]);
    if (text.empty()) GTEST_SKIP() << "pdftotext (poppler-utils) is missing";
    EXPECT_NE(text.find("Podgląd komunikatu"), std::string::npos) << text;
    EXPECT_NE(text.find("Wiersz drugi – zażółć"), std::string::npos) << text;

    // An empty text prints nothing; without the bridge nothing is offered.
    shell::WYDRUKPROSTY(Value(std::string()), "Pusty");
    // A number in place of a text prints nothing either; the job count at the end covers both this
    // call and the empty text.
    shell::WYDRUKPROSTY(Value(Decimal(5)), "Liczba");
    install_simple_print(nullptr);
    EXPECT_FALSE(shell::simple_print_offered());
    EXPECT_EQ(standard.wait_for(2, 1).size(), 1u);
}

}  // namespace
}  // namespace tvx::print

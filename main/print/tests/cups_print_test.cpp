// A report printed through the real path: MON_DRK, DRUKUJNOWY, libcups, a
// cupsd of the test's own, and a JetDirect-style printer on a loopback port
// that the test runs and reads the bytes from.
#include <gtest/gtest.h>

#include <cstdio>

#include "base/xbase.h"
#include "cups_server.h"
#include "print/drukuj.h"
#include "print/pager.h"
#include "printer/printer.h"
#include "print/printer_codes.h"
#include "print/profiles.h"
#include "print/text_print.h"
#include "print_testing.h"
#include "screen/headless.h"
#include "screen/keys.h"
#include "shell/colours.h"
#include "shell/letters.h"
#include "shell/messages.h"
#include "shell/tests/fixture.h"

namespace tvx::print {
namespace {

using printer::testing::CupsServer;
using printer::testing::RawPrinter;

using testing::pdf_text;

// Each test gets its own print server and printer; the profile is chosen in the test body, before
// report() is called.
class CupsPrintTest : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(device.listening());
        // A machine that cannot run cupsd skips the test, while a queue that cannot be added on a
        // running server fails it.
        if (!cups.start()) GTEST_SKIP() << "cupsd cannot run here: " << cups.why();
        ASSERT_TRUE(cups.add_queue("tvxraw", device.uri(), true)) << cups.why();
        printer::set_server(cups.address());
        shell::testing::start_screen_settings();
        print_state() = PrintState{};
    }
    // Also runs after a skip or a failed assertion in SetUp, and undoes the program-wide state:
    // server address, profiles, print system and variables.
    void TearDown() override {
        printer::set_server("");
        profiles() = ProfileSet{};
        WINPRINTDONE();
        VarStore::global().clear();
    }

    void use_profile(std::string_view driver) { testing::use_one_profile("Sieciowa", driver); }

    // Prints `lines` numbered items, 40 columns wide and with page numbers, through the same
    // marker sequence the screens use.
    Status report(int lines) {
        ReportVars v;
        v.CZY_MON = false;
        v.STRONA = true;
        v.PRAWA = 40;
        // Queued before print_block, which does not return until the report is done and so leaves
        // no later moment to press a key.
        t.term().pause(1);
        t.key(screen::K_ENTER);
        return print_block([&]() -> Status {
            TRYV(MON_DRK(v, std::string(kStartMarker) + "RAPCUPS"));
            for (int i = 1; i <= lines; ++i) TRYV(MON_DRK(v, "Pozycja " + std::to_string(i) + " │ zażółć"));
            return MON_DRK(v, kEndMarker);
        });
    }

    RawPrinter device;
    CupsServer cups;
    testing::DataFolder folder;
    screen::TestScreen t;
};

TEST_F(CupsPrintTest, AnEpsonReportArrivesAtThePrinterByteForByte) {
    use_profile("EPS");
    ASSERT_TRUE(report(65).ok()) << cups.log();
    auto jobs = device.wait_for(1);
    ASSERT_EQ(jobs.size(), 1u) << cups.log();
    // The set-up is ESC @ (reset), ESC P with SI (condensed print) and ESC 2 (6 lines per inch).
    std::string expected = "\x1b@\r\x1bP\x0f\x1b\x32\r";
    // The box line arrives as a plain | and the Polish letters as one CP852 byte each: ż is BE, ó
    // A2, ł 88, ć 86.
    for (int i = 1; i <= 60; ++i) expected += "Pozycja " + std::to_string(i) + " | za\xbe\xa2\x88\x86\n\r";
    // Of 65 items 60 fill the first page; the second opens with its number, right-aligned to the
    // 40 columns of PRAWA, and takes the other 5.
    expected += "\f\r" + PADL("str. 2", 40) + "\n\r";
    for (int i = 61; i <= 65; ++i) expected += "Pozycja " + std::to_string(i) + " | za\xbe\xa2\x88\x86\n\r";
    expected += "\f\r";
    EXPECT_EQ(testing::readable(jobs[0]), testing::readable(expected));
}

TEST_F(CupsPrintTest, SplitPagesArriveAsJobsOfTheirOwn) {
    use_profile("IBM");
    // Set after use_profile, which puts the profile in the list.
    profiles().APROFILEDRUKAREK[0].podzialstr = true;
    // report() queues the same pause and Enter again, so two answers are waiting and their order
    // makes no difference.
    t.term().pause(1);
    t.key(screen::K_ENTER);  // the paper question before page 2
    ASSERT_TRUE(report(65).ok());
    auto jobs = device.wait_for(2);
    ASSERT_EQ(jobs.size(), 2u) << cups.log();
    // rfind with position 0 can match only at the start, so this is a prefix test. ESC @ opens the
    // first job only; the second repeats the pitch and line spacing without it.
    EXPECT_EQ(jobs[0].rfind("\x1b@\r\x12\x0f\x1b\x33\x24\rPozycja 1 |", 0), 0u);
    EXPECT_EQ(jobs[1].rfind("\x12\x0f\x1b\x33\x24\r" + PADL("str. 2", 40), 0), 0u);
}

TEST_F(CupsPrintTest, AWn2ReportArrivesAsAPdfWithItsText) {
    use_profile("WN2");
    ASSERT_TRUE(report(3).ok()) << cups.log();
    auto jobs = device.wait_for(1);
    ASSERT_EQ(jobs.size(), 1u) << cups.log();
    EXPECT_EQ(jobs[0].rfind("%PDF", 0), 0u);
    const std::string text = pdf_text(jobs[0]);
    // The job count and the PDF signature are already checked by now; only the look at the text
    // depends on the external tool.
    if (text.empty()) GTEST_SKIP() << "pdftotext (poppler-utils) is missing";
    EXPECT_NE(text.find("Pozycja 3 | zażółć"), std::string::npos) << text;
}

TEST_F(CupsPrintTest, TheWinDriverNeedsThePrintSystemAtStart) {
    use_profile("WIN");
    // Has to come before the report, as the WIN driver prints only with the print system on;
    // TearDown calls the matching WINPRINTDONE.
    ASSERT_TRUE(WINPRINTINIT());
    ASSERT_TRUE(report(2).ok()) << cups.log();
    auto jobs = device.wait_for(1);
    ASSERT_EQ(jobs.size(), 1u) << cups.log();
    EXPECT_EQ(jobs[0].rfind("%PDF", 0), 0u);
    EXPECT_NE(pdf_text(jobs[0]).find("Pozycja 2"), std::string::npos);
}

TEST_F(CupsPrintTest, AFirstProfileTakesTheSystemsDefaultPrinter) { EXPECT_EQ(builtin_profile().drukarka, "tvxraw"); }

}  // namespace
}  // namespace tvx::print

// MON_DRK driven through the headless screen: the output menu, the
// printer's waiting loop and settings box, the viewer's lazy production,
// the text file and Esc from any depth.
#include <gtest/gtest.h>

#include "base/codec.h"
#include "base/dialogs.h"
#include "base/xbase.h"
#include "print/drukuj.h"
#include "print/pager.h"
#include "printer/printer.h"
#include "print/printer_codes.h"
#include "print/profile_screens.h"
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

using namespace screen;
namespace fs = std::filesystem;

class FakeDialogs final : public Dialogs {
public:
    FakeDialogs() { set_dialogs(this); }
    ~FakeDialogs() override { set_dialogs(nullptr); }
    SaveFileAnswer save_file(const SaveFileRequest& r) override {
        seen = r;
        return {answer, 0};
    }
    std::string open_file(const OpenFileRequest&) override { return {}; }
    std::string browse_folder(std::string_view, int, std::string_view) override { return {}; }
    std::string answer;
    SaveFileRequest seen;
};

class MonDrkTest : public ::testing::Test {
protected:
    void SetUp() override {
        shell::testing::start_screen_settings();
        testing::use_one_profile("Biurowa", "EPS");
        print_state() = PrintState{};
    }
    void TearDown() override {
        profiles() = ProfileSet{};
        VarStore::global().clear();
    }

    // A report of `n` lines "Wiersz 1" ...; `produced` counts the lines handed over.
    Status report(ReportVars& v, int n, const std::string& name = "RAPTEST") {
        produced = 0;
        ended = false;
        return print_block([&]() -> Status {
            TRYV(MON_DRK(v, std::string(kStartMarker) + name));
            for (int i = 1; i <= n; ++i) {
                TRYV(MON_DRK(v, "Wiersz " + std::to_string(i)));
                ++produced;
            }
            TRYV(MON_DRK(v, kEndMarker));
            ended = true;
            return {};
        });
    }

    // Nothing typed yet: a look at the keyboard without waiting sees no key.
    void idle() { t.term().pause(1); }

    testing::DataFolder folder;
    TestScreen t;
    testing::RecordingSink sink;
    int produced = 0;
    bool ended = false;
};

TEST_F(MonDrkTest, WithoutTheMenuTheReportGoesToThePrinterAfterTheWaitingLoop) {
    idle();  // the start call's look at the keyboard finds nothing
    ReportVars v;
    v.CZY_MON = false;
    v.PAPSZ = 1;
    t.then([&] {
        EXPECT_EQ(t.line(23).substr(0, 72), "Profil: Biurowa                     P - Wybor profilu   W - Ust.drukarki");
        EXPECT_TRUE(t.find("ENTER - drukowanie     M - modyfikacja parametrow drukowania"));
        EXPECT_EQ(t.at(20, 1, 2), "A4");
    });
    t.keys({'x', K_ENTER});  // only Esc, Enter, M, P and W count
    ASSERT_TRUE(report(v, 3).ok());
    EXPECT_TRUE(ended);
    ASSERT_EQ(sink.jobs.size(), 1u);
    EXPECT_EQ(sink.jobs[0].printer, "tvxraw");
    EXPECT_EQ(sink.jobs[0].data, "\x1b@\r\x1bP\x0f\x1b\x32\rWiersz 1\n\rWiersz 2\n\rWiersz 3\n\r\f\r");
    EXPECT_EQ(print_state().MON_DRK, kPrinter);
    // The report's settings file was written with the defaults.
    auto mem = read_mem_file("RAPTEST.mem");
    ASSERT_TRUE(mem.ok());
    ASSERT_EQ(mem->size(), 10u);
    EXPECT_EQ(mem->at(1).first, "_DRUK_2");
    EXPECT_EQ(mem->at(1).second.number(), Decimal(60));
    EXPECT_EQ(mem->at(9).first, "_DRUK_82");
    EXPECT_EQ(mem->at(9).second.text(), PADR("chr(27)+'P'+chr(15)", 40));
}

TEST_F(MonDrkTest, EscInTheWaitingLoopLeavesTheReport) {
    idle();  // the start call's look at the keyboard finds nothing
    ReportVars v;
    v.CZY_MON = false;
    t.key(K_ESC);
    ASSERT_TRUE(report(v, 3).ok());
    EXPECT_EQ(produced, 0);
    EXPECT_FALSE(ended);
    EXPECT_TRUE(sink.jobs.empty());
}

TEST_F(MonDrkTest, TheOutputMenuChoosesThePrinter) {
    idle();  // the start call's look at the keyboard finds nothing
    ReportVars v;
    t.then([&] { EXPECT_TRUE(t.find("[ Monitor ]  [ Drukarka ]  [ Plik ]")); });
    t.keys({K_RIGHT, K_ENTER, K_ENTER});
    ASSERT_TRUE(report(v, 2).ok());
    EXPECT_EQ(sink.jobs.size(), 1u);
    idle();
    t.key(K_ESC);  // Esc in the menu
    ASSERT_TRUE(report(v, 2).ok());
    EXPECT_EQ(produced, 0);
}

TEST_F(MonDrkTest, TheSettingsBoxChangesAndSavesTheReportSettings) {
    idle();  // the start call's look at the keyboard finds nothing
    ReportVars v;
    v.CZY_MON = false;
    // M, then the fields in order: pitch 3, (own code skipped), paper, lines 2,
    // spacing, margin, feed, quality, copies 2, from page 2, to page 2.
    t.key('m');
    t.then([&] { EXPECT_TRUE(t.find("SZEROKOSC ELITE(12 zn/cal)")); });
    t.text("3");
    t.keys({K_ENTER, K_ENTER});
    t.text("2");
    t.keys({K_ENTER, K_ENTER, K_ENTER, K_ENTER, K_ENTER});
    t.text("2");
    t.key(K_ENTER);
    t.text("2");
    t.key(K_ENTER);
    t.text("2");
    t.key(K_ENTER);
    t.key(K_ENTER);  // print
    ASSERT_TRUE(report(v, 5).ok());
    ASSERT_EQ(sink.jobs.size(), 1u);
    // Page 2 of "Wiersz 1".."5" at two lines a page is lines 3 and 4, twice.
    EXPECT_EQ(sink.jobs[0].data, "\x1b@\r\x1bM\x1b\x32\rWiersz 3\n\rWiersz 4\n\r\f\rWiersz 3\n\rWiersz 4\n\r\f\r");
    auto mem = read_mem_file("RAPTEST.mem");
    ASSERT_TRUE(mem.ok());
    EXPECT_EQ(mem->at(1).second.number(), Decimal(2));
    EXPECT_EQ(mem->at(6).second.number(), Decimal(2));
    EXPECT_EQ(mem->at(7).second.number(), Decimal(3));
    // The page range is not a setting of the file: the next run prints all.
    idle();
    t.key(K_ENTER);
    ASSERT_TRUE(report(v, 5).ok());
    EXPECT_EQ(print_state().STRONAP, 1);
    ASSERT_EQ(sink.jobs.size(), 2u);
    EXPECT_NE(sink.jobs[1].data.find("Wiersz 1"), std::string::npos);
}

TEST_F(MonDrkTest, TheSettingsBoxRefusesValuesOutOfRangeAndEscKeepsTheOldOnes) {
    idle();  // the start call's look at the keyboard finds nothing
    ReportVars v;
    v.CZY_MON = false;
    t.key('M');
    t.text("7");
    t.key(K_ENTER);  // refused: the pitch is 1 to 3
    t.then([&] { EXPECT_EQ(t.term().cursor_row(), 4) << "the pitch field keeps the cursor"; });
    t.key(K_ESC);
    t.key(K_ENTER);
    ASSERT_TRUE(report(v, 1).ok());
    ASSERT_EQ(sink.jobs.size(), 1u);
    EXPECT_EQ(sink.jobs[0].data.substr(0, 8), "\x1b@\r\x1bP\x0f\x1b\x32");
}

TEST_F(MonDrkTest, TheViewerProducesOnlyTheLinesPagedTo) {
    idle();  // the start call's look at the keyboard finds nothing
    ReportVars v;
    v.CZY_MON = false;
    print_state() = PrintState{};
    ReportVars viewer = v;
    viewer.CZY_MON = true;
    t.key(K_ENTER);  // [ Monitor ]
    t.term().pause(1);
    t.then([&] {
        EXPECT_EQ(produced, 22) << "the 23rd line call waits for keys";
        EXPECT_EQ(ALLTRIM(t.line(2)), "Wiersz 1");
        EXPECT_EQ(ALLTRIM(t.line(24)), "Wiersz 23");
        EXPECT_EQ(t.at(0, 47, 10), "[F1]-pomoc");
    });
    t.key(K_PGDN);
    t.term().pause(1);
    t.then([&] {
        EXPECT_EQ(produced, 44);
        EXPECT_EQ(ALLTRIM(t.line(24)), "Wiersz 45");
    });
    t.key(K_DOWN);
    t.term().pause(1);
    t.then([&] { EXPECT_EQ(ALLTRIM(t.line(24)), "Wiersz 46"); });
    t.keys({K_PGUP, K_UP});
    t.then([&] {
        EXPECT_EQ(ALLTRIM(t.line(2)), "Wiersz 1");
        EXPECT_EQ(ALLTRIM(t.line(24)), "Wiersz 23");
    });
    t.key(K_ESC);
    ASSERT_TRUE(report(viewer, 1000).ok());
    EXPECT_EQ(produced, 45);
    EXPECT_FALSE(ended);
    EXPECT_TRUE(sink.jobs.empty());
}

TEST_F(MonDrkTest, AShortReportMovesToTheTopAndTheKeyLoopStartsAtOnce) {
    idle();  // the start call's look at the keyboard finds nothing
    ReportVars v;
    t.key(K_ENTER);
    t.term().pause(1);
    t.then([&] {
        EXPECT_EQ(produced, 10);
        EXPECT_EQ(ALLTRIM(t.line(2)), "Wiersz 1");
        EXPECT_EQ(ALLTRIM(t.line(11)), "Wiersz 10");
        EXPECT_EQ(ALLTRIM(t.line(12)), "");
    });
    t.keys({K_DOWN, K_PGDN});
    t.then([&] { EXPECT_EQ(ALLTRIM(t.line(2)), "Wiersz 1"); });
    t.key(K_ESC);
    ASSERT_TRUE(report(v, 10).ok());
    EXPECT_FALSE(ended) << "in the viewer a report never goes on after its end call";
}

TEST_F(MonDrkTest, TheViewerScrollsSidewaysWithinTheReportWidth) {
    idle();  // the start call's look at the keyboard finds nothing
    ReportVars v;
    v.SZEROKOSC = 100;
    t.key(K_ENTER);
    t.term().pause(1);
    t.keys({K_RIGHT, K_RIGHT});
    t.then([&] { EXPECT_EQ(t.at(2, 0, 8), "ersz 1  "); });
    t.key(K_END);
    t.then([&] { EXPECT_EQ(print_state().KOLUMNA, 21); });
    t.key(K_CTRL_LEFT);
    t.then([&] { EXPECT_EQ(print_state().KOLUMNA, 11); });
    t.keys({K_HOME, K_LEFT});
    t.then([&] { EXPECT_EQ(print_state().KOLUMNA, 1); });
    t.key(K_F1);
    t.then([&] { EXPECT_TRUE(t.find("[PgUp/PgDn].....poprzednia/nastepna strona")); });
    t.key(K_RIGHT);  // closes the help and is acted upon
    t.then([&] {
        EXPECT_FALSE(t.find("poprzednia/nastepna"));
        EXPECT_EQ(print_state().KOLUMNA, 2);
    });
    t.key(K_ESC);
    ASSERT_TRUE(report(v, 5).ok());
}

TEST_F(MonDrkTest, TheWheelPansWithAltPagesWithShiftAndScrollsALinePlain) {
    idle();  // the start call's look at the keyboard finds nothing
    current().enable_mouse(true);
    ReportVars v;
    v.SZEROKOSC = 100;
    t.key(K_ENTER);
    t.term().pause(1);
    t.term().wheel(-2, kModAlt);
    t.then([&] { EXPECT_EQ(print_state().KOLUMNA, 3); });
    t.term().wheel(1, kModAlt);
    t.then([&] {
        EXPECT_EQ(print_state().KOLUMNA, 2);
        EXPECT_EQ(ALLTRIM(t.line(24)), "iersz 23") << "panning scrolls no line";
    });
    t.term().wheel(-1, kModShift);
    t.term().pause(1);
    t.then([&] { EXPECT_EQ(ALLTRIM(t.line(24)), "iersz 45"); });
    t.term().wheel(-1);
    t.term().pause(1);
    t.then([&] { EXPECT_EQ(ALLTRIM(t.line(24)), "iersz 46"); });
    t.term().wheel(1, kModShift);
    t.term().wheel(1);
    t.then([&] { EXPECT_EQ(ALLTRIM(t.line(2)), "iersz 1"); });
    t.key(K_ESC);
    ASSERT_TRUE(report(v, 100).ok());
}

TEST_F(MonDrkTest, ANarrowReportIsCentredInTheViewer) {
    idle();  // the start call's look at the keyboard finds nothing
    ReportVars v;
    v.SZEROKOSC = 40;
    t.key(K_ENTER);
    t.term().pause(1);
    t.then([&] { EXPECT_EQ(t.at(2, 20, 8), "Wiersz 1"); });
    t.key(K_ESC);
    ASSERT_TRUE(report(v, 3).ok());
}

TEST_F(MonDrkTest, FileOutputStartsWithTheFirstPageWhateverCameBefore) {
    idle();  // the start call's look at the keyboard finds nothing
    FakeDialogs dialogs;
    dialogs.answer = (folder.path() / "wynik").string();
    ReportVars v;
    v.STRONA = true;
    v.PRAWA = 20;
    print_state().WIERSZ = 1000;  // left by an earlier report
    t.keys({K_RIGHT, K_RIGHT, K_ENTER});
    ASSERT_TRUE(report(v, 125).ok());
    EXPECT_TRUE(ended);
    EXPECT_EQ(dialogs.seen.title, "Zapisz raport jako...");
    EXPECT_EQ(dialogs.seen.default_name, "raport");
    EXPECT_EQ(dialogs.seen.filters.size(), 2u);
    const std::string file = tvx::testing::file_bytes(folder.path() / "wynik.txt");
    EXPECT_EQ(file.rfind(PADL("str. 1", 20) + "\r\nWiersz 1\r\n", 0), 0u);
    EXPECT_NE(file.find("Wiersz 59\r\n\f" + PADL("str. 2", 20) + "\r\nWiersz 60\r\n"), std::string::npos);
    EXPECT_TRUE(sink.jobs.empty());
    for (const auto& e : fs::directory_iterator(folder.path()))
        EXPECT_TRUE(e.path().filename() == "wynik.txt" || e.path().extension() == ".mem") << e.path();
}

TEST_F(MonDrkTest, EscWhileWritingAFileLeavesNoFile) {
    idle();  // the start call's look at the keyboard finds nothing
    FakeDialogs dialogs;
    dialogs.answer = (folder.path() / "wynik.txt").string();
    ReportVars v;
    t.keys({K_RIGHT, K_RIGHT, K_ENTER});
    t.key(K_ESC);  // read by the next line call
    ASSERT_TRUE(report(v, 50).ok());
    EXPECT_FALSE(ended);
    EXPECT_LT(produced, 50);
    EXPECT_FALSE(fs::exists(folder.path() / "wynik.txt"));
    for (const auto& e : fs::directory_iterator(folder.path())) EXPECT_EQ(e.path().extension(), ".mem") << e.path();
}

TEST_F(MonDrkTest, AnEmptyFileAnswerLeavesTheReport) {
    idle();  // the start call's look at the keyboard finds nothing
    FakeDialogs dialogs;
    ReportVars v;
    t.keys({K_RIGHT, K_RIGHT, K_ENTER});
    ASSERT_TRUE(report(v, 5).ok());
    EXPECT_EQ(produced, 0);
}

TEST_F(MonDrkTest, EscDuringPrintingUnwindsAndSendsNothing) {
    idle();  // the start call's look at the keyboard finds nothing
    ReportVars v;
    v.CZY_MON = false;
    t.key(K_ENTER);
    t.key(K_ESC);
    ASSERT_TRUE(report(v, 100).ok());
    EXPECT_FALSE(ended);
    EXPECT_TRUE(sink.jobs.empty());
}

TEST_F(MonDrkTest, APrintFailureIsShownAndReturned) {
    idle();  // the start call's look at the keyboard finds nothing
    sink.fail = true;
    ReportVars v;
    v.CZY_MON = false;
    t.key(K_ENTER);
    idle();
    t.then([&] { EXPECT_TRUE(t.find("Nie udalo sie wydrukowac")); });
    t.key(K_ESC);
    Status s = report(v, 3);
    ASSERT_FALSE(s.ok());
    EXPECT_EQ(s.error().code, kPrintFailed);
}

TEST_F(MonDrkTest, ABadOwnPitchCodeIsRefusedAtEnter) {
    idle();  // the start call's look at the keyboard finds nothing
    ReportVars v;
    v.CZY_MON = false;
    default_settings_to_store();
    DRUK_8.set(2);
    DRUK_82.set("chr(27)+SYSTEM('x')");
    ASSERT_TRUE(VarStore::global().save("RAPTEST.mem", "_druk_").ok());
    t.key(K_ENTER);
    t.then([&] { EXPECT_TRUE(t.find("Bledny kod drukarki")); });
    t.key(K_ESC);  // closes the message
    t.key(K_ESC);  // leaves the waiting loop
    ASSERT_TRUE(report(v, 3).ok());
    EXPECT_TRUE(sink.jobs.empty());
}

}  // namespace
}  // namespace tvx::print

namespace tvx::print {
namespace {

// The letter setting is read here and off, so the alert shows its letters
// plain (the program's start shows it before the setting is read).
TEST_F(MonDrkTest, WithoutThePrintSystemTheWinDriverIsSwitchedOffAfterAnAlert) {
    printer::set_server("127.0.0.1:9");  // nobody answers there
    t.then([&] {
        EXPECT_TRUE(t.find("Nie udalo sie zaladowac biblioteki libwinprint.dll. Sprawdz poprawnosc")) << t.dump();
        EXPECT_TRUE(t.find("Sterownik wydruku WIN zostal wylaczony."));
        EXPECT_TRUE(t.find("[ OK ]"));
    });
    t.key(K_ESC);
    EXPECT_FALSE(print_library_start());
    printer::set_server("");
    EXPECT_FALSE(print_library_loaded());
    profiles().APROFILEDRUKAREK[0].sterownik = "WIN";
    // Without a screen to ask on, the page is refused as not printed.
    const Status off = DRUKUJNOWY("Raport\n\r", 1);
    ASSERT_FALSE(off.ok());
    EXPECT_EQ(off.error().code, kNotPrinted);
    EXPECT_TRUE(sink.jobs.empty());
}

}  // namespace
}  // namespace tvx::print

namespace tvx::print {
namespace {

TEST_F(MonDrkTest, MonDrk2CallsTheHeaderAndFooterAroundEachLine) {
    ReportVars v;
    v.CZY_MON = false;
    idle();
    t.key(K_ENTER);
    std::vector<std::string> calls;
    print_state().STRONA = 0;
    Status s = print_block([&]() -> Status {
        TRYV(MON_DRK(v, std::string(kStartMarker) + "PLACE"));
        for (int i = 1; i <= 2; ++i)
            TRYV(MON_DRK2(
                v,
                [&] {
                    calls.push_back("h" + std::to_string(print_state().STRONA));
                    return Status{};
                },
                [&] {
                    calls.push_back("f" + std::to_string(print_state().STRONA));
                    return Status{};
                },
                "linia " + std::to_string(i)));
        return MON_DRK(v, kEndMarker);
    });
    ASSERT_TRUE(s.ok());
    EXPECT_EQ(calls, (std::vector<std::string>{"h0", "f1", "h1", "f2"}));
    ASSERT_EQ(sink.jobs.size(), 1u);
    EXPECT_NE(sink.jobs[0].data.find("linia 2\n\r"), std::string::npos);
}

TEST_F(MonDrkTest, AScreenCopyPrintsOnceWithTheDefaultProfile) {
    PrinterProfile other = profiles().APROFILEDRUKAREK[0];
    other.nazwa = "Inna";
    other.drukarka = "inna";
    profiles().APROFILEDRUKAREK.push_back(other);
    profiles().NWYBPROFILDRUKARKIIDX = 2;  // chosen for reports, not for screen copies
    t.screen().say(4, 0, "Saldo: 100,00");
    t.then([&] {
        EXPECT_TRUE(t.find("ENTER - drukowanie     P - Wybor profilu drukarki     W - Ustawienia drukarki"));
        EXPECT_EQ(t.line(23).substr(0, 36), "Profil: Biurowa                     ");
    });
    t.key(K_ENTER);
    DRUKUJEKRAN({"Firma"}, {"Stopka"}, 4, 5);
    ASSERT_EQ(sink.jobs.size(), 1u);
    EXPECT_EQ(sink.jobs[0].printer, "tvxraw");
    const std::string crlf = "\r\n", rule(80, '=');
    EXPECT_EQ(sink.jobs[0].data, "\x1b@\x1bM\x1b\x32" + rule + crlf + crlf + "Firma" + crlf +
                                     PADR("Saldo: 100,00", 80) + crlf + std::string(80, ' ') + crlf + crlf + "Stopka" +
                                     crlf + rule + crlf + "\f");
    t.key(K_ESC);
    DRUKUJEKRAN();
    EXPECT_EQ(sink.jobs.size(), 1u) << "Esc prints nothing";
}

TEST_F(MonDrkTest, GraphicPrintingSettingsGoIntoTheUserProfile) {
    Record up{{"drukarka", ""},
              {"marginl", Decimal(10)},
              {"marginp", Decimal(10)},
              {"marging", Decimal(5)},
              {"margind", Decimal(5)}};
    Record saved;
    printer::set_server("127.0.0.1:9");  // no printer list: the printer is typed
    t.then([&] { EXPECT_TRUE(t.find("Drukarka dla wydrukow graficznych")); });
    t.key('m');
    t.text("laser2");
    t.key(K_ENTER);
    t.text("20");
    t.keys({K_ENTER, K_ENTER, K_ENTER, K_ENTER});
    t.key(K_ESC);
    PARAMDRUKGRAF(up, [&](const Record& r) {
        saved = r;
        return Status{};
    });
    printer::set_server("");
    EXPECT_EQ(saved.get("drukarka").text(), "laser2");
    EXPECT_EQ(saved.get("marginl").number(), Decimal(20));
    EXPECT_EQ(saved.get("margind").number(), Decimal(5));
    EXPECT_EQ(up.get("drukarka").text(), "laser2");
}

}  // namespace
}  // namespace tvx::print

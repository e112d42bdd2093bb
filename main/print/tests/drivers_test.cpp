// The printer drivers: byte streams of the raw drivers against golden
// files, the "WIN" layout and TWinPrinter's interpretation of the Epson
// codes on a recording page device.
#include <gtest/gtest.h>

#include <sstream>

#include "base/files.h"
#include "base/xbase.h"
#include "print/drukuj.h"
#include "print/errors.h"
#include "printer/page_device.h"
#include "print/pager.h"
#include "print/printer_codes.h"
#include "print/win_printer.h"
#include "print_testing.h"

namespace tvx::print {
namespace {

using testing::RecordingSink;

// A page device that writes down what is drawn.
class RecordingDevice final : public printer::PageDevice {
public:
    int dpi_x() const override { return 600; }
    int dpi_y() const override { return 600; }
    // A4 at 600 dpi: 210 mm / 25.4 * 600 is 4961 pixels and 297 mm gives 7016.
    int page_width() const override { return 4961; }
    int page_height() const override { return 7016; }
    void new_page() override { log << "-- page " << ++m_page << "\n"; }
    void set_font(const printer::DeviceFont& f) override {
        // Adding 0.5 before the cast rounds to the nearest pixel: 12 characters in 1 inch give 50,
        // and 17 give 35.29, so 35. A font without a character count falls back to 60, which is 10
        // per inch.
        m_width = f.chars > 0 ? static_cast<int>(f.inches * 600 / f.chars + 0.5) : 60;
        m_font = f.face + " " + std::to_string(static_cast<int>(f.size_pt)) + "pt " + std::to_string(m_width) + "px";
    }
    int char_width() const override { return m_width; }
    int font_height() const override { return 100; }
    void text(int x, int y, std::string_view t) override {
        log << "(" << x << "," << y << ") [" << m_font << "] " << t << "\n";
    }
    std::ostringstream log;

private:
    // The first page is open from the start and is not logged, so the first new_page writes "--
    // page 2".
    int m_page = 1;
    int m_width = 60;
    std::string m_font;
};

PrinterProfile profile_for(std::string_view driver) {
    PrinterProfile p;
    p.nazwa = "Test";
    p.drukarka = "tvxraw";
    p.sterownik = std::string(driver);
    return p;
}

// A small report through the engine's printer paging and DRUKUJNOWY: page
// numbers, two copies, a left margin, elite pitch at 8 lines per inch, box
// lines printed exactly and Polish letters.
std::string raw_stream(std::string_view driver) {
    // The sink has to exist before anything is sent, as it collects the jobs the assertions read.
    RecordingSink sink;
    // Must precede pager_codes and start_codes below, which take their codes from the driver
    // selected here.
    set_printer_codes(driver);
    const PrinterProfile profile = profile_for(driver);
    DrukSettings s;
    // Four lines to a page against six lines of input, so the report runs on to a second page.
    s.lines = 4;
    s.copies = 2;
    s.margin = 2;
    s.pitch = 3;
    s.spacing = 1;
    s.quality = 1;
    ReportVars v;
    v.STRONA = true;
    v.PRAWA = 30;
    PrintState st;
    ReportBuffer rb;
    PrinterPager::Hooks hooks;
    // The hook always asks for one copy; the two copies of `s` are the pager's work and must still
    // come out as the single job expected below.
    hooks.send = [&](const std::string& t) { return DRUKUJNOWY(t, 1, profile); };
    hooks.change_paper = [] { return true; };
    PrinterPager pager(st, rb, s, *pager_codes(), false, 10, hooks);
    pager.start(*start_codes(s));
    const char* lines[] = {
        "┌────────┬───────┐", "│ Zażółć │ gęślą │", "└────────┴───────┘", "Razem  1 234,56", "Jaźń", "Koniec"};
    for (const char* l : lines) EXPECT_TRUE(pager.line(v, l).ok());
    EXPECT_TRUE(pager.end(v).ok());
    EXPECT_EQ(sink.jobs.size(), 1u);
    // EXPECT_EQ does not stop the function, so an empty list has to be caught before jobs[0] is
    // read.
    if (sink.jobs.empty()) return {};
    EXPECT_EQ(sink.jobs[0].format, printer::JobFormat::Raw);
    EXPECT_EQ(sink.jobs[0].printer, "tvxraw");
    EXPECT_EQ(sink.jobs[0].title, "Wydruk z programu Talvorex");
    return sink.jobs[0].data;
}

TEST(Drivers, RawStreamsMatchTheirGoldenFiles) {
    for (const char* driver : {"IBM", "EPS", "PCL"}) {
        SCOPED_TRACE(driver);
        testing::expect_fixture(std::string("stream_") + LOWER(driver) + ".txt", testing::readable(raw_stream(driver)));
    }
    // The bytes themselves: CP852 letters and box lines as the printer's code page holds them.
    const std::string eps = raw_stream("EPS");
    // Pitch 3 gives ESC M and spacing 1 gives ESC 0; the two blanks are the left margin, and DA is
    // the CP852 upper left corner of the box.
    EXPECT_EQ(eps.rfind("\x1b@\r\x1bM\x1b\x30\r  \xda", 0), 0u);
    EXPECT_NE(eps.find("\xb3 Za\xbe\xa2\x88\x86 \xb3"), std::string::npos);
}

TEST(Drivers, PrinterCodesPerDriver) {
    // The selected codes are program-wide and each call replaces the previous set, so the order of
    // these blocks matters.
    set_printer_codes("PCL");
    EXPECT_EQ(*eval_code(KOD_LF), "\x1b&k1G\r");
    // A code that evaluates to an empty string is a valid result, not an error.
    EXPECT_EQ(*eval_code(KOD_BOLD), "");
    set_printer_codes("IBM");
    EXPECT_EQ(*eval_code(KOD_17CP), "\x12\x0f");
    for (const char* d : {"EPS", "WIN", "WN2"}) {
        set_printer_codes(d);
        EXPECT_EQ(*eval_code(KOD_17CP), "\x1bP\x0f") << d;
    }
    clear_printer_codes();
    EXPECT_EQ(*eval_code(KOD_17CP), "");
    // Codes are expressions for the restricted evaluator only.
    auto bad = eval_code("chr(27)+FERASE('param.mem')");
    ASSERT_FALSE(bad.ok());
    EXPECT_EQ(bad.error().code, kBadCode);
    // A plain sum is refused as well, although it calls no function.
    EXPECT_FALSE(eval_code("1+2").ok());
}

TEST(Drivers, WinLayoutMatchesItsGoldenFile) {
    PrinterProfile p = profile_for("WIN");
    // Four lines stand before the first form feed, one more than the profile allows, so the line
    // limit and the form feed both come into play.
    p.lininastr = 3;
    RecordingDevice dev;
    set_printer_codes("WIN");
    const std::string text =
        "\x1b@\r\x1bP\x0f\x1b\x32\rPierwsza\n\r  druga \x1bGgruba\x1bH\n\rtrzecia\n\r"
        "czwarta\n\r\f\rpiąta\n\r\f\r";
    winprint_layout(dev, text, p);
    testing::expect_fixture("win_pages.txt", dev.log.str());
}

TEST(Drivers, WinJobLeavesNulBytesOutAndNeedsThePrintSystem) {
    RecordingSink sink;
    set_print_library(false);
    // Not printed is never success: the caller must not take it as done.
    const Status off = DRUKUJNOWY(std::string("AB\0C", 4), 1, profile_for("WIN"));
    ASSERT_FALSE(off.ok());
    EXPECT_EQ(off.error().code, kNotPrinted);
    EXPECT_TRUE(sink.jobs.empty()) << "WIN is switched off without the print system";
    set_print_library(true);
    // Three copies are asked for here, yet the job below carries one.
    ASSERT_TRUE(DRUKUJNOWY(std::string("AB\0C", 4), 3, profile_for("WIN")).ok());
    ASSERT_EQ(sink.jobs.size(), 1u);
    EXPECT_EQ(sink.jobs[0].format, printer::JobFormat::Pdf);
    EXPECT_EQ(sink.jobs[0].copies, 1) << "the WIN driver passes no copies";
    EXPECT_EQ(sink.jobs[0].data.rfind("%PDF", 0), 0u);
    EXPECT_EQ(without_nul(std::string("AB\0C\0", 5)), "ABC");
    // The switch is program-wide, so it is put back for the tests that follow.
    set_print_library(false);
}

TEST(Drivers, Wn2InterpretsTheEpsonCodes) {
    // Expected positions are pixels at 600 dpi. The 9 mm left margin is 9 / 25.4 * 600 = 213 and
    // the 12.7 mm top margin is 300. A line takes 100 pixels at 6 lpi and 75 at 8 lpi, hence 375
    // in the condensed case. In the blanks case "a" and three blanks of 50 pixels each move 213 to
    // 413.
    struct Case {
        const char* name;
        // The break between \x0f and "a" in the condensed case is needed: a hex escape takes every
        // hex digit that follows, so "\x0fa" would be read as one character.
        std::string text;
        const char* expected;
    } cases[] = {
        {"pitch change, line feed, form feed",
         "XY\x1bM"
         "CD\n\f"
         "EF\n",
         "(213,300) [Courier New 10pt 50px] XY\n(313,300) [Courier New 10pt 50px] CD\n-- page 2\n"
         "(213,300) [Courier New 10pt 50px] EF\n"},
        {"ESC G is text", "\x1bG\n", "(213,300) [Courier New 10pt 50px] \x1bG\n"},
        {"text before ESC @ is dropped", "lost\x1b@kept\n", "(213,300) [Courier New 10pt 50px] kept\n"},
        {"condensed, 8 lpi, CR",
         "\x1bP\x0f"
         "a\x1b\x30\n\rb\n\r",
         "(213,300) [Courier New 10pt 35px] a\n"
         "(213,375) [Courier New 8pt 35px] b\n"},
        {"ESC P with another character is text", "\x1bPx\n", "(213,300) [Courier New 10pt 50px] \x1bPx\n"},
        {"a run of blanks only moves the position",
         "a\x1bM   \x1bM"
         "b\n",
         "(213,300) [Courier New 10pt 50px] a\n(413,300) [Courier New 10pt 50px] b\n"},
        {"a run with text keeps its blanks", "  a\n", "(213,300) [Courier New 10pt 50px]   a\n"},
    };
    for (const auto& c : cases) {
        PrinterProfile p = profile_for("WN2");
        p.marginl = 9;
        p.marging = Decimal::from_raw(127, 1);
        // A new device and printer for each case, because the page number, font and position carry
        // over from one call to the next.
        RecordingDevice dev;
        TWinPrinter w(p);
        w.render(dev, c.text);
        EXPECT_EQ(dev.log.str(), c.expected) << c.name;
    }
}

TEST(Drivers, Wn2KeepsThePageWhileMoreLineFeedsFollowAPendingPage) {
    PrinterProfile p = profile_for("WN2");
    // The page is 297 mm high, less 12.7 mm at the top and 274.3 mm at the bottom. A line takes
    // 25.4 / 6 = 4.23 mm, so a third one would need 12.7 mm.
    p.margind = Decimal::from_raw(2743, 1);  // 10 mm of paper between the margins: two lines at 6 lpi
    RecordingDevice dev;
    TWinPrinter w(p);
    w.render(dev, "a\nb\nc\n\n\nd\n");
    testing::expect_fixture("wn2_pending.txt", dev.log.str());
}

TEST(Drivers, Wn2OfBlanksOnlyPrintsNothing) {
    RecordingSink sink;
    // Nothing to print counts as success, unlike the switched-off WIN driver, which returns
    // kNotPrinted.
    EXPECT_TRUE(WINPRINTERDRUKUJ(profile_for("WN2"), "   \n\r  ").ok());
    EXPECT_TRUE(sink.jobs.empty());
    ASSERT_TRUE(DRUKUJNOWY("Raport\n\r", 2, profile_for("WN2")).ok());
    ASSERT_EQ(sink.jobs.size(), 1u);
    EXPECT_EQ(sink.jobs[0].title, "Talvorex");
    // WN2 hands the number of copies on to the job, where WIN leaves it at one.
    EXPECT_EQ(sink.jobs[0].copies, 2);
    EXPECT_EQ(sink.jobs[0].format, printer::JobFormat::Pdf);
}

TEST(Drivers, AnUnknownWn2PrinterIsReportedNotSwallowed) {
    RecordingSink sink;
    PrinterProfile p = profile_for("WN2");
    p.drukarka = "nie_ma";
    Status s = DRUKUJNOWY("Raport\n\r", 1, p);
    ASSERT_FALSE(s.ok());
    // The driver's own message follows the general one, so the printer's name reaches the user.
    EXPECT_EQ(s.error().message, "Nie udało się wydrukować: Nie udało się zainicjować drukarki: nie_ma");
}

TEST(Drivers, AFailedRawJobIsAnError) {
    RecordingSink sink;
    sink.fail = true;
    Status s = DRUKUJNOWY("abc", 1, profile_for("EPS"));
    ASSERT_FALSE(s.ok());
    EXPECT_EQ(s.error().code, kPrintFailed);
    // The sink is still set to fail, so success here means that no job was attempted.
    EXPECT_TRUE(DRUKUJNOWY("", 1, profile_for("EPS")).ok()) << "an empty text prints nothing";
}

TEST(Drivers, APreparedPdfGoesWithItsPagesAndCopies) {
    testing::DataFolder dir;
    RecordingSink sink;
    ASSERT_TRUE(write_file_atomic("raport.pdf", "%PDF-1.4 test").ok());
    // The blanks around the printer name are trimmed, as the job's printer shows; the page ranges
    // go through unchanged.
    ASSERT_TRUE(print_pdf_file("raport.pdf", " tvxraw ", "1,3-5", 2).ok());
    ASSERT_EQ(sink.jobs.size(), 1u);
    EXPECT_EQ(sink.jobs[0].printer, "tvxraw");
    EXPECT_EQ(sink.jobs[0].page_ranges, "1,3-5");
    EXPECT_EQ(sink.jobs[0].copies, 2);
    EXPECT_EQ(sink.jobs[0].data, "%PDF-1.4 test");
    EXPECT_FALSE(print_pdf_file("brak.pdf", "", "", 1).ok());
}

TEST(Drivers, ServiceModeKeepsTheLastTextInBuforTxt) {
    testing::DataFolder dir;
    RecordingSink sink;
    TRYBSERWISOWY.set(true);
    ASSERT_TRUE(DRUKUJNOWY("Zażółć\n\r", 1, profile_for("IBM")).ok());
    TRYBSERWISOWY.set(false);
    // Opened as binary so that the \n\r pairs are compared exactly as written.
    std::ifstream in("bufor.txt", std::ios::binary);
    std::stringstream ss;
    ss << in.rdbuf();
    // The file holds the converted CP852 bytes, not the UTF-8 text that was passed in.
    EXPECT_EQ(ss.str(), "Za\xbe\xa2\x88\x86\n\r");
}

// The calculator's tape goes to the default profile's printer as a raw job;
// a printer that takes no jobs gets nothing and the answer says so.
TEST(Drivers, TheCalculatorTapeGoesToTheDefaultProfilesPrinter) {
    RecordingSink sink;
    set_printer_codes("EPS");
    // The profile list is program-wide; the copy is put back at the end of the test.
    ProfileSet saved = profiles();
    PrinterProfile p = profile_for("EPS");
    p.domyslny = true;
    profiles().APROFILEDRUKAREK = {p};
    // Positions count from 1, so this is the first element, and it agrees with the domyslny flag
    // set above.
    profiles().NDOMPROFILDRUKARKIIDX = 1;
    ASSERT_TRUE(print_tape({"+ 10", "= 15", ""}));
    ASSERT_EQ(sink.jobs.size(), 1u);
    EXPECT_EQ(sink.jobs[0].printer, "tvxraw");
    // Tape lines end in \r\n, while report lines use \n\r.
    EXPECT_NE(sink.jobs[0].data.find("+ 10\r\n= 15\r\n"), std::string::npos) << testing::readable(sink.jobs[0].data);
    profiles().APROFILEDRUKAREK[0].drukarka = "nie_ma";
    EXPECT_FALSE(print_tape({"+ 10"}));
    // Still the one job from the first tape: the refused one added nothing.
    EXPECT_EQ(sink.jobs.size(), 1u);
    profiles() = saved;
}

}  // namespace
}  // namespace tvx::print

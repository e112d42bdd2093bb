// Pre-printed forms: the parameters file, the set-up codes, the test
// pattern, the preview's search and print, and a page printed from the menu.
#include <gtest/gtest.h>

#include "base/memfile.h"
#include "base/xbase.h"
#include "print/forms.h"
#include "print/printer_codes.h"
#include "print/profiles.h"
#include "print/report_buffer.h"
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

class FormsTest : public ::testing::Test {
protected:
    void SetUp() override {
        shell::testing::start_screen_settings();
        testing::use_one_profile("Igłowa", "EPS");
        names[0] = "PRZELN";
        pages[0] = 1;
        // A small form that records its mode letter and page number, then writes `top` empty lines
        // and two lines indented by `left` into the shared report buffer. It holds `this`, so it
        // may run only while the fixture lives; each SetUp registers it again.
        register_form("PRZELN", [this](int top, int left, int& page, std::string_view mode) {
            calls.push_back(std::string(mode) + std::to_string(page));
            for (int i = 0; i < top; ++i) RL();
            RL(std::string(static_cast<size_t>(left), ' ') + "ODBIORCA: Jan Kowalski");
            RL(std::string(static_cast<size_t>(left), ' ') + "KWOTA: 1 234,56");
        });
    }
    void TearDown() override {
        profiles() = ProfileSet{};
        // FORM keeps its _DR_ parameters in this program-wide store, so values left there would
        // pass into the next test.
        VarStore::global().clear();
    }

    testing::DataFolder folder;
    TestScreen t;
    testing::RecordingSink sink;
    std::array<std::string, 10> names;
    std::array<int, 10> pages{};
    std::vector<std::string> calls;
};

TEST_F(FormsTest, TheFirstUseWritesTheDefaultsOfEveryEntry) {
    // With 0 as the last argument the call needs no keys: none are queued here, and it still
    // returns true.
    EXPECT_TRUE(FORM(names, pages, 1, 0));
    auto mem = read_mem_file("PRZELN.mem");
    ASSERT_TRUE(mem.ok());
    std::vector<std::string> vars;
    for (const auto& [name, v] : *mem) vars.push_back(name);
    // Five variables for each entry, numbered 01 for the form page and 02 for the test page, with
    // a single _DR_LQ shared by both. The comparison also fixes their order in the file.
    EXPECT_EQ(vars, (std::vector<std::string>{"_DR_GR01", "_DR_LM01", "_DR_MW01", "_DR_MWI01", "_DR_KOD01", "_DR_LQ",
                                              "_DR_GR02", "_DR_LM02", "_DR_MW02", "_DR_MWI02", "_DR_KOD02"}));
    EXPECT_EQ(VarStore::global().get("_DR_LQ").number(), Decimal(2));
    // The code is stored padded with blanks to 60 characters.
    EXPECT_EQ(VarStore::global().get("_DR_KOD02").text(), PADR("chr(27)+chr(74)+chr(0)", 60));
    EXPECT_EQ(form_entries(names, pages, 1), (std::vector<std::string>{" PRZELN      1/ 1", " ***** TEST ***** "}));
    // The menu shows a hyphen where the routine's name has an underscore, so the name is converted
    // back; the page is the number before the slash.
    EXPECT_EQ(entry_routine(" PRZEL-N     2/ 3"), "PRZEL_N");
    EXPECT_EQ(entry_page(" PRZEL-N     2/ 3"), 2);
}

TEST_F(FormsTest, SetUpCodes) {
    FormParams p;
    p.feed_mode = 1;
    p.feed = 20;
    p.quality = 1;
    // The codes come back as UTF-8 text, so they are turned into printer bytes before comparing.
    // Quality 1 adds ESC G, and feed 20 becomes ESC J with the byte 14 hex.
    EXPECT_EQ(from_utf8(*form_setup_codes(p)), "\x1b@\x1bG\x1bJ\x14");
    p.feed = 180;
    p.quality = 2;
    // Quality 2 leaves ESC G out, and feed 180 must end up as the single byte B4.
    EXPECT_EQ(from_utf8(*form_setup_codes(p)), "\x1b@\x1bJ\xb4");
    // Mode 2 takes own_code in place of the feed, which is still 180 and must not show in the
    // result.
    p.feed_mode = 2;
    p.own_code = "chr(27)+chr(74)+chr(0)";
    // The length of 5 keeps the closing NUL, which a plain literal would lose.
    EXPECT_EQ(from_utf8(*form_setup_codes(p)), std::string("\x1b@\x1bJ\0", 5));
    p.own_code = "chr(27)+RUN('x')";
    EXPECT_FALSE(form_setup_codes(p).ok());
}

TEST_F(FormsTest, TheTestPatternMarksEveryTenLinesBelow65) {
    // Prints the pattern from line `top` and returns, for each row of marks, how many line feeds
    // came before it.
    auto marks_after = [](int top) {
        // The calls are written (TEST)(...) because gtest has a macro of the same name, which
        // expands only when a parenthesis directly follows it.
        print_state().BUFORDRUKU.clear();
        (TEST)(top, 2, "PRZEL", "<setup>");
        const std::string& b = print_state().BUFORDRUKU;
        EXPECT_EQ(b.rfind("<setup>", 0), 0u);
        std::vector<int> out;
        int feeds = 0;
        const std::string mark = "  +" + std::string(23, ' ') + "+" + std::string(52, ' ') + "+";
        // Starts behind the 7 characters of "<setup>". What is not a line feed must be a whole row
        // of marks; the index moves on even after a mismatch, so the loop always ends.
        for (size_t i = 7; i < b.size();) {
            if (b.compare(i, 2, "\n\r") == 0) {
                ++feeds;
                i += 2;
            } else {
                EXPECT_EQ(b.compare(i, mark.size(), mark), 0);
                out.push_back(feeds);
                i += mark.size();
            }
        }
        return out;
    };
    EXPECT_EQ(marks_after(10), (std::vector<int>{10, 20, 30, 40, 50, 60}));
    // From 15 the next row after 55 would be 65, which is left out: the limit itself does not
    // count.
    EXPECT_EQ(marks_after(15), (std::vector<int>{15, 25, 35, 45, 55}));
    print_state().BUFORDRUKU.clear();
    (TEST)(0, 0);
    // Without a name and set-up text the buffer begins with the pattern itself, here two marks 74
    // blanks apart.
    EXPECT_EQ(print_state().BUFORDRUKU.substr(0, 76), "+" + std::string(74, ' ') + "+");
}

TEST_F(FormsTest, APreviewOf120LinesPrintsWithFormFeedsAfter56And112) {
    FormPreview pv;
    for (int i = 1; i <= 120; ++i) pv.lines.push_back("L" + std::to_string(i));
    ASSERT_TRUE(print_preview(pv).ok());
    ASSERT_EQ(sink.jobs.size(), 1u);
    const std::string& j = sink.jobs[0].data;
    EXPECT_EQ(j.rfind("\x1b@L1 ", 0), 0u);
    // Each line is padded to 80 characters: "L56" takes 77 blanks, and "L112" below takes 76.
    EXPECT_NE(j.find("L56" + std::string(77, ' ') + "\n\r\f\rL57 "), std::string::npos);
    EXPECT_NE(j.find("L112" + std::string(76, ' ') + "\n\r\f\rL113 "), std::string::npos);
    EXPECT_EQ(j.substr(j.size() - 4), "\n\r\f\r");
    EXPECT_EQ(std::count(j.begin(), j.end(), '\f'), 3);
}

TEST_F(FormsTest, DPrintsThePageWithTheEntrysSetUp) {
    VarStore::global().set("_DR_GR01", Value(1));
    ASSERT_TRUE(FORM(names, pages, 1, 0));  // the defaults first; then the file is restored over them
    // The feed mode is not in this file, so the default from the call above stays in force and the
    // feed of 20 is used.
    ASSERT_TRUE(
        write_mem_file("PRZELN.mem",
                       {{"_DR_GR01", Value(1)}, {"_DR_LM01", Value(3)}, {"_DR_MWI01", Value(20)}, {"_DR_LQ", Value(1)}})
            .ok());
    t.key(K_ENTER);  // the form page
    // Checks given to then() run between the keys around them, while the menu is still on the
    // screen.
    t.then([&] {
        EXPECT_TRUE(t.find(" Profil: Igłowa                        [P] - Profil drukarki"));
        EXPECT_TRUE(t.find("PARAMETRY DRUKOWANIA"));
    });
    t.keys({'d', K_ESC, K_ESC});
    EXPECT_TRUE(FORM(names, pages, 1));
    EXPECT_EQ(calls, (std::vector<std::string>{"D1"}));
    ASSERT_EQ(sink.jobs.size(), 1u);
    // Traced from the file: quality 1 gives ESC G, feed 20 gives ESC J 14, _DR_GR01 = 1 gives one
    // empty line of 80 blanks, and _DR_LM01 = 3 gives the indent.
    EXPECT_EQ(sink.jobs[0].data, "\x1b@\x1bG\x1bJ\x14\r" + std::string(80, ' ') + "\n\r" +
                                     PADR("   ODBIORCA: Jan Kowalski", 80) + "\n\r" + PADR("   KWOTA: 1 234,56", 80) +
                                     "\n\r\f\r");
    EXPECT_TRUE(report_buffer().empty());
}

TEST_F(FormsTest, ThePreviewSearchesWithoutRegardToCase) {
    t.keys({K_ENTER, K_ENTER});
    t.then([&] {
        EXPECT_TRUE(t.find("FORMULARZ: PRZELN"));
        EXPECT_TRUE(t.find("[F4] - drukowanie"));
        EXPECT_EQ(t.colour(2, 0), pair_text(t.screen().enhanced()));
    });
    // Typed in small letters, while the form holds "KWOTA" on its second line, screen row 3.
    t.text("kwota");
    t.key(K_ENTER);
    t.then([&] { EXPECT_EQ(t.colour(3, 0), pair_text(t.screen().enhanced())) << "the line with KWOTA"; });
    t.key(K_HOME);
    t.then([&] { EXPECT_EQ(t.colour(2, 0), pair_text(t.screen().enhanced())); });
    t.keys({K_ESC, K_ESC, K_ESC});
    EXPECT_FALSE(FORM(names, pages, 1)) << "a preview prints no form";
    // The form is run once in mode P; searching and moving about do not run it again.
    EXPECT_EQ(calls, (std::vector<std::string>{"P1"}));
    EXPECT_TRUE(sink.jobs.empty());
    EXPECT_TRUE(report_buffer().empty());
}

TEST_F(FormsTest, TheTestEntryPrintsThePatternAndMEditsAreSaved) {
    // Down moves to the test entry and m opens its parameters; the 5 goes into the first of them,
    // _DR_GR02.
    t.keys({K_DOWN, K_ENTER, 'm'});
    t.text("5");
    t.keys({K_ENTER, K_ENTER, K_ENTER, K_ENTER, K_ENTER});
    t.keys({'D', K_ESC, K_ESC});
    EXPECT_FALSE(FORM(names, pages, 1)) << "a test page is no form printed";
    auto mem = read_mem_file("PRZELN.mem");
    ASSERT_TRUE(mem.ok());
    bool found = false;
    for (const auto& [name, v] : *mem)
        if (name == "_DR_GR02") {
            EXPECT_EQ(v.number(), Decimal(5));
            found = true;
        }
    EXPECT_TRUE(found);
    ASSERT_EQ(sink.jobs.size(), 1u);
    const std::string& j = sink.jobs[0].data;
    // The explicit length keeps the NUL of the default own code and reaches as far as the first
    // line feed. No ESC G appears, as the default quality is 2.
    EXPECT_EQ(j.rfind(std::string("\x1b@\x1bJ\0\n\r", 6), 0), 0u);
    EXPECT_NE(j.find("+" + std::string(23, ' ') + "+" + std::string(52, ' ') + "+"), std::string::npos);
    EXPECT_EQ(j.substr(j.size() - 2), "\f\r");
}

}  // namespace
}  // namespace tvx::print

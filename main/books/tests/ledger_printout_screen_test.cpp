// The two-sheet ledger printout: which sheets go out and when the paper
// question comes.
#include <gtest/gtest.h>

#include <vector>

#include "base/vars.h"
#include "books/ui/books_ui.h"
#include "print/graphic_report.h"
#include "screen/headless.h"
#include "screen/keys.h"
#include "shell/tests/fixture.h"

namespace tvx::books::ui {
namespace {

namespace fs = std::filesystem;

// The letters as the test screen shows them (without Polish letters).
constexpr std::string_view kPaper = "drukowana prawa cz";

// Replaces the printer, the viewer and the output choice with callbacks that record what they get.
// A test queues its keys first and then makes the call, which consumes them.
class TwoSheets : public ::testing::Test {
protected:
    void SetUp() override {
        shell::testing::start_screen_settings();
        reports.data_folder = TVX_SOURCE_DIR;
        // Reads the output member when called, so a test can switch it beforehand: 2 goes to the
        // printer, 1 to the monitor.
        reports.choose = [this](const std::vector<std::string>&, int) { return output; };
        reports.print = [this](const fs::path& pdf, const std::string&, std::string_view, int) {
            printed.push_back(pdf);
            return Status{};
        };
        reports.open_viewer = [this](const fs::path& pdf) {
            shown.push_back(pdf);
            return true;
        };
    }
    void TearDown() override {
        reports.remove_preview_files();
        // The variable store is global, so without this one test's variables would remain for the
        // next.
        VarStore::global().clear();
    }
    // A single row is enough, as the tests count the sheets sent out and don't look at their
    // contents.
    Record values() const {
        List rows;
        rows.emplace_back(Record{{"k1", Value(Decimal(1))},
                                 {"k2", Value(" 3")},
                                 {"k3", Value("FV/1")},
                                 {"k7", Value(Decimal(100))},
                                 {"k7s", Value(Decimal(100))}});
        return Record{{"pozycje", Value(std::move(rows))},
                      {"miesiac", Value("KWIECIEŃ")},
                      {"rok", Value("2024")},
                      {"firma", Value("Alfa")},
                      {"uzytkownik", Value("Biuro")}};
    }

    screen::TestScreen t;
    print::GraphicReports reports;
    int output = 2;
    std::vector<fs::path> printed, shown;
};

TEST_F(TwoSheets, BothSheetsOnThePrinterAskForPaperOnce) {
    bool asked = false;
    t.keys({screen::K_ENTER});  // "[ Wszystke ]"
    // Runs between the two Enter keys, while the question is still on the screen; the second Enter
    // answers it.
    t.then([&] { asked = t.find(kPaper).has_value(); });
    t.keys({screen::K_ENTER});
    ASSERT_TRUE(rizuzi16_two_sheets(reports, values()).ok());
    EXPECT_TRUE(asked);
    EXPECT_EQ(printed.size(), 2u);
    // The script holds just one answer to the paper question, and it has been used up.
    EXPECT_TRUE(t.term().script_done());
}

TEST_F(TwoSheets, TheRightSheetAloneAsksNothing) {
    // Two steps to the right lead from the first button, which a bare Enter takes, to the third.
    t.keys({screen::K_RIGHT, screen::K_RIGHT, screen::K_ENTER});  // "[ Prawe ]"
    ASSERT_TRUE(rizuzi16_two_sheets(reports, values()).ok());
    EXPECT_EQ(printed.size(), 1u);
    EXPECT_FALSE(t.find(kPaper).has_value());
}

TEST_F(TwoSheets, BothSheetsOnTheMonitorAskNothing) {
    output = 1;
    // One key is enough here, because no paper question follows the choice of sheets.
    t.keys({screen::K_ENTER});
    ASSERT_TRUE(rizuzi16_two_sheets(reports, values()).ok());
    EXPECT_EQ(shown.size(), 2u);
    EXPECT_TRUE(printed.empty());
    EXPECT_TRUE(t.term().script_done());
}

}  // namespace
}  // namespace tvx::books::ui

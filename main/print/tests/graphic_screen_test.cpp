// The graphic printouts' own screen pieces: the choices on row 24.
#include <gtest/gtest.h>

#include "base/vars.h"
#include "print/graphic_report.h"
#include "print_testing.h"
#include "screen/headless.h"
#include "screen/keys.h"
#include "shell/colours.h"
#include "shell/letters.h"
#include "shell/messages.h"
#include "shell/tests/fixture.h"

namespace tvx::print {
namespace {

namespace fs = std::filesystem;

// Drives two prompts of the graphic printouts on a headless screen: the graphic-or-text choice on
// row 24 and the box shown when a template is missing. Keys and checks are queued on t first, so
// the call that follows finds its input waiting and the checks run while the prompt is still
// displayed. Choices are remembered in a file under the test's own folder, and the global
// variables a test sets are cleared after it.
class GraphicScreenTest : public ::testing::Test {
protected:
    void SetUp() override {
        shell::testing::start_screen_settings();
        reports.choices = graftekst_memory(folder.path() / "Talvorex" / "graftekst.dbf");
    }
    void TearDown() override { VarStore::global().clear(); }

    testing::DataFolder folder;
    screen::TestScreen t;
    GraphicReports reports;
};

TEST_F(GraphicScreenTest, TheGraphicOrTextChoiceStartsOnTheRememberedOne) {
    VarStore::global().set("PARAM_ZGT", Value("T"));
    VarStore::global().set("IDENT_FIR", Value("  3"));
    t.then([&] {
        EXPECT_TRUE(t.find("[ Graficzny ]"));
        EXPECT_TRUE(t.find("[ Tekstowy ]"));
    });
    t.keys({screen::K_RIGHT, screen::K_ENTER});
    EXPECT_EQ(reports.GRAFICZNYCZYTEKST("WyplDnia"), 2);
    EXPECT_FALSE(t.find("[ Tekstowy ]")) << "row 24 is cleared";
    t.keys({screen::K_ENTER});
    EXPECT_EQ(reports.GRAFICZNYCZYTEKST("WyplDnia"), 2) << "Enter takes the remembered choice";
    t.keys({screen::K_ESC});
    EXPECT_EQ(reports.GRAFICZNYCZYTEKST("WyplDnia"), 0);
    // With PARAM_ZGT at T a bare Enter gave 2, the earlier choice; at N the same key gives 1.
    VarStore::global().set("PARAM_ZGT", Value("N"));
    t.keys({screen::K_ENTER});
    EXPECT_EQ(reports.GRAFICZNYCZYTEKST("WyplDnia"), 1) << "not remembered: the bar starts on graphic";
}

TEST_F(GraphicScreenTest, AMissingTemplateIsANoticeBox) {
    t.then([&] { EXPECT_TRUE(t.find("Brak pliku wydruku: frf\\brak.frf")); });
    t.keys({screen::K_ENTER});
    EXPECT_TRUE(reports.FRDRUKUJ("frf\\brak.frf", Record{}).ok());
    EXPECT_FALSE(t.find("Brak pliku wydruku"));
}

}  // namespace
}  // namespace tvx::print

// The transfer lists on the headless screen: a list whose table cannot be
// read is refused, and the screen and the colour under it come back.
#include <gtest/gtest.h>

#include <fstream>

#include "base/vars.h"
#include "books/ui/books_ui.h"
#include "screen/headless.h"
#include "screen/keys.h"
#include "shell/table_access.h"
#include "shell/tests/fixture.h"

namespace tvx::books::ui {
namespace {

TEST(TransferScreen, AnUnreadableListGivesBackTheScreenAndTheColour) {
    screen::TestScreen t;
    shell::testing::start_screen_settings();
    shell::testing::DataFolder folder;
    // Not a table: the list's first read fails.
    std::ofstream("przelewy.dbf") << "not a table";
    VarStore::global().set("IDENT_FIR", Value("  1"));
    VarStore::global().set("PARAM_ROK", Value("2024"));
    t.screen().set_colour("GR+/B");
    t.screen().say(5, 10, "Pod listą przelewów");
    const std::vector<std::string> under = t.lines();
    const std::string colour = t.screen().colours().text();
    t.key(screen::K_ENTER);  // the refusal's notice
    transfer_screen(TransferList::Ordinary);
    EXPECT_EQ(t.lines(), under) << t.dump();
    EXPECT_EQ(t.screen().colours().text(), colour);
    shell::workspace().close_all();
    VarStore::global().clear();
}

}  // namespace
}  // namespace tvx::books::ui

// The monthly working menu reached through the real binary's main menu.
#include "base/xbase.h"
#include "prog_fixture.h"

namespace tvx::prog::testing {
namespace {

TEST_F(ProgTest, TheCompanyMenusFirstItemOpensTheMonthlyMenu) {
    make_folder();
    const ProgRun r = run(
        "keys ENTER\n"
        "keys HOME ENTER HOME ENTER\n"  // F - Obsługa firmy, P - Prowadzenie księgi
        "dump chooser\n"
        "keys '3' ENTER\n"
        "dump month\n"
        "keys 'Z'\n"                    // the helper statement is not there yet
        "dump notice\n"
        "keys ENTER 'D'\n"
        "dump declarations\n"
        "keys ESC ESC\n"
        "dump back\n"
        "keys ESC\n"
        "dump company\n"
        "keys ESC ESC ENTER\n");
    ASSERT_EQ(r.exit_code, 0) << r.err;
    const Dump& chooser = r.dump("chooser");
    EXPECT_EQ(chooser.at(9, 7, 16), "1 - Styczeń     ") << chooser.text();
    EXPECT_EQ(chooser.at(20, 7, 16), "G - Grudzień    ");
    const Dump& month = r.dump("month");
    EXPECT_EQ(month.at(1, 0, 32), " Miesiąc ewidencyjny MARZEC 2024") << month.text();
    EXPECT_EQ(month.at(9, 5, 32), " K - KSIĘGOWANIE DOKUMENTÓW...  ");
    EXPECT_EQ(month.at(21, 5, 32), " @ - Zamknięcie miesiąca        ");
    EXPECT_NE(r.dump("notice").row(24).find("Funkcja nie jest jeszcze dostępna (WYKAZ13)"), std::string::npos)
        << r.dump("notice").text();
    EXPECT_TRUE(r.dump("declarations").has("P - PPK deklaracja wpłaty")) << r.dump("declarations").text();
    // Esc in the menu goes back to the month chooser, Esc there to the
    // company menu with the bar on its first item.
    EXPECT_TRUE(r.dump("back").has("L - Listopad")) << r.dump("back").text();
    EXPECT_EQ(r.dump("company").cursor_row, 7) << r.dump("company").text();
}

}  // namespace
}  // namespace tvx::prog::testing

// The monthly working menu reached through the real binary's main menu.
#include "base/xbase.h"
#include "prog_fixture.h"

namespace tvx::prog::testing {
namespace {

// The print alert, main menu "F", the company accepted, "P": the month chooser.
const std::string kToChooser =
    std::string(kDismissPrintAlert) + "keys ENTER\nkeys HOME ENTER\nkeys ENTER\nkeys HOME ENTER\n";

// One scripted run goes from the month chooser through March's menu and back out. Each dump keeps
// a screen under a name, so the screen checks wait until the program has ended, and the closed
// month is then read from the table on disk.
TEST_F(ProgTest, ALedgerCompanysMonthlyMenu) {
    make_folder();
    add_company("ALFA");
    const ProgRun r = run(kToChooser +
                          "dump chooser\n"
                          "keys '3' ENTER\n"
                          "dump month\n"
                          "keys 'Z'\n"  // the helper statement asks which columns
                          "dump notice\n"
                          "keys ESC 'E'\n"
                          "dump ledger\n"
                          "keys ESC 'D'\n"
                          "dump declarations\n"
                          "keys ESC '@' 'T' 'T'\n"  // March closed
                          "keys ESC\n"
                          "dump back\n"
                          "keys ESC\n"
                          "dump company\n"
                          "keys ESC ESC ENTER\n");
    // ASSERT rather than EXPECT, because the checks below mean nothing unless the run got through
    // its script.
    ASSERT_EQ(r.exit_code, 0) << r.err;
    const Dump& chooser = r.dump("chooser");
    // The arguments are row, column and width, and the width counts characters, not bytes: "1 -
    // Styczeń" is 11 characters and five blanks fill it to 16. The twelve months take one row
    // each, so January on row 9 puts December on row 20.
    EXPECT_EQ(chooser.at(9, 7, 16), "1 - Styczeń     ") << chooser.text();
    EXPECT_EQ(chooser.at(20, 7, 16), "G - Grudzień    ");
    const Dump& month = r.dump("month");
    EXPECT_EQ(month.at(1, 0, 32), " Miesiąc ewidencyjny MARZEC 2024") << month.text();
    EXPECT_EQ(month.at(9, 5, 32), " K - KSIĘGOWANIE DOKUMENTÓW...  ");
    EXPECT_EQ(month.at(15, 5, 32), " E - Ewidencja-księga podatkowa ");
    EXPECT_EQ(month.at(21, 5, 32), " @ - Zamknięcie miesiąca        ");
    EXPECT_TRUE(month.has("Bieżący nr faktury VAT..........    1")) << month.text();
    EXPECT_TRUE(r.dump("notice").has("K - Wybrane kolumny")) << r.dump("notice").text();
    EXPECT_TRUE(r.dump("ledger").has("J - JPK_PKPIR (2)")) << r.dump("ledger").text();
    EXPECT_TRUE(r.dump("declarations").has("J - JPK_V7M  (2)")) << r.dump("declarations").text();
    // Esc in the menu goes back to the month chooser, Esc there to the
    // company menu with the bar on its first item.
    EXPECT_TRUE(r.dump("back").has("L - Listopad")) << r.dump("back").text();
    // The dump's text does not show which item the bar is on, so the cursor's row tells it.
    EXPECT_EQ(r.dump("company").cursor_row, 7) << r.dump("company").text();

    // The month stays closed for the next run.
    auto sums = dbf::Table::open(file("suma_mc.dbf"));
    ASSERT_TRUE(sums.ok());
    int closed = 0;
    // A closed March adds 1 and any other closed month adds 100, so a total of 1 means exactly one
    // March row and nothing else; March and April together would give 101. MC is compared with its
    // leading blank.
    for ((void)(*sums)->go_top(); !(*sums)->eof(); (void)(*sums)->skip(1))
        if ((*sums)->logical("ZAMEK")) closed += (*sums)->text("MC") == " 3" ? 1 : 100;
    EXPECT_EQ(closed, 1);
}

// Row 1 keeps the company's symbol whole beside the longest month's name,
// and centred again once the month menu is left.
TEST_F(ProgTest, RowOneKeepsTheSymbolBesideTheMonth) {
    make_folder();
    add_company("TESTVAT");
    const ProgRun r = run(kToChooser +
                          "dump chooser\nkeys 'P' ENTER\ndump month\nkeys ESC\ndump back\n"
                          "keys ESC\nkeys ESC ESC ENTER\n");
    ASSERT_EQ(r.exit_code, 0) << r.err;
    EXPECT_EQ(r.dump("chooser").at(1, 36, 7), "TESTVAT") << r.dump("chooser").text();
    // The title up to the year is 37 characters, columns 0 to 36, so a symbol left at column 36
    // would collide with the year's last digit. It moves to column 38, after one blank.
    EXPECT_EQ(r.dump("month").at(1, 0, 45), " Miesiąc ewidencyjny PAŹDZIERNIK 2024 TESTVAT") << r.dump("month").text();
    const Dump& back = r.dump("back");
    // Twelve columns are compared, not seven: the moved symbol reached column 44, and the five
    // blanks prove that its tail was wiped.
    EXPECT_EQ(back.at(1, 36, 12), "TESTVAT     ") << back.text();
}

TEST_F(ProgTest, AFlatRateCompanysMonthlyMenu) {
    make_folder();
    add_company("BETA", true, "N", "  ");
    // ENTER alone takes the month the chooser's bar is already on, here January. The SPACE after
    // each refusal clears the message before the next key.
    const ProgRun r = run(kToChooser +
                          "keys ENTER\n"
                          "dump month\n"
                          "keys 'Z'\n"
                          "dump refusal\n"
                          "keys SPACE 'D' '5'\n"
                          "dump declarations\n"
                          "keys SPACE ESC 'F' ENTER\n"
                          "dump invoicing\n"
                          "keys ESC ESC ESC ESC ESC ESC ENTER\n");
    ASSERT_EQ(r.exit_code, 0) << r.err;
    const Dump& month = r.dump("month");
    EXPECT_EQ(month.at(1, 0, 33), " Miesiąc ewidencyjny STYCZEŃ 2024") << month.text();
    // Same row and same letter as the ledger company's item, but with the flat-rate wording.
    EXPECT_EQ(month.at(15, 5, 32), " E - Ewidencja przych.i zakupów ");
    EXPECT_NE(
        r.dump("refusal").row(24).find("UWAGA !!! Funkcja nie jest aktywna dla płatników podatku zryczałtowanego"),
        std::string::npos)
        << r.dump("refusal").text();
    EXPECT_NE(r.dump("declarations").row(24).find("UWAGA !!! Funkcja nie jest aktywna"), std::string::npos)
        << r.dump("declarations").text();
    const Dump& invoicing = r.dump("invoicing");
    // Finding this item first shows that the invoicing menu did open; otherwise the missing JPK_FA
    // below would prove nothing.
    EXPECT_TRUE(invoicing.has("W - Faktury wewnętrzne")) << invoicing.text();
    EXPECT_FALSE(invoicing.has("JPK_FA")) << "no SAF-T item for a company that pays no VAT";
}

}  // namespace
}  // namespace tvx::prog::testing

// The description and register catalogues and the internal vouchers
// through the real program.
#include "prog/tests/prog_fixture.h"

namespace tvx::prog::testing {
namespace {

// Main menu, the first company, "K - Katalogi firmy...".
const std::string kToCatalogues = std::string(kDismissPrintAlert) +
                                  "keys ENTER\nkeys HOME ENTER ENTER HOME DOWN DOWN DOWN DOWN DOWN DOWN DOWN ENTER\n";
// Goes to the company's month menu, takes March with '3' and presses 'K' there; the voucher test
// steps on from that point with RIGHT.
const std::string kToBooking = std::string(kDismissPrintAlert) +
                               "keys ENTER\nkeys HOME ENTER\nkeys ENTER\nkeys HOME ENTER\nkeys '3' ENTER\nkeys 'K'\n";
// Answers the output choice with its third button, then empties the offered file name with HOME
// and CTRL_Y before typing its own. The name goes in without an extension: "dowew" is read back
// below as "dowew.txt".
const std::string kToFile(const char* name) {
    return std::string("pause 100\nkeys RIGHT RIGHT ENTER\nkeys HOME CTRL_Y\ntext ") + name +
           "\nkeys ENTER\npause 100\n";
}

// Follows one description from the catalogue into two registers. It is entered as kind 'Z' with
// option 'P' and column 10. The purchase register's picker must list it, and Enter there must fill
// in the document's text, option and column. In the sales register the same row serves to check
// the picker's filter, since the company has no sales description.
TEST_F(ProgTest, APurchaseDescriptionAddedInTheCatalogueIsPickedInThePurchaseRegister) {
    make_folder();
    add_company("ALFA");
    const ProgRun r = run(kToCatalogues +
                          "keys HOME DOWN DOWN ENTER\n"
                          "dump empty\n"
                          "keys 'x'\n"
                          "text PALIWO DO SAMOCHODU\nkeys ENTER ENTER 'Z'\n"
                          "dump kind\n"
                          "keys 'P'\n"
                          "dump option\n"
                          "text 10\n"
                          "dump column\n"
                          "keys ENTER\n"
                          "dump type\n"
                          "keys ENTER\n"
                          "dump marks\n"
                          "keys ENTER\n"
                          "dump next\n"
                          "keys ESC\n"
                          "dump added\n"
                          "keys ESC ESC\n"
                          // The purchase register's description field opens the picker on it.
                          "keys HOME ENTER\nkeys '3' ENTER\nkeys 'K'\n"
                          "dump booking\nkeys RIGHT RIGHT ENTER\ndump register\n"
                          "keys 'x'\ntext 05\nkeys ENTER\ntext Z/1\nkeys ENTER ENTER\ntext DOSTAWCA\n"
                          "keys ENTER ENTER\n"
                          "dump picker\n"
                          "keys ENTER\n"
                          "dump picked\n"
                          "keys ESC ESC 'T'\n"
                          // The sales register: no sales description, so all of them.
                          "keys LEFT ENTER\n"
                          "keys 'x'\ntext 05\nkeys ENTER\ntext S/1\nkeys ENTER ENTER\ntext ODBIORCA\n"
                          "keys ENTER ENTER\n"
                          "dump all\nkeys F5\ndump purchases\nkeys F5\ndump sales\nkeys ENTER\ndump ignored\n"
                          "keys F5\ndump again\nkeys ESC\n"
                          "keys ESC ESC 'T'\ndump left\n"
                          "keys ESC ESC ESC ESC ESC ENTER\n");
    // ASSERT ends the test here, as the screens of a run that failed would only add misleading
    // failures below.
    ASSERT_EQ(r.exit_code, 0) << r.err;
    EXPECT_TRUE(r.dump("empty").has("K A T A L O G    Z D A R Z E Ń    G O S P O D A R C Z Y C H"));
    EXPECT_TRUE(r.dump("kind").has("Wpisz: P - paliwo 50%, 2 - paliwo 20%, 7 - paliwo 70%")) << r.dump("kind").text();
    EXPECT_TRUE(r.dump("option").has("Wpisz: 10, 11, 12, 13, 16")) << r.dump("option").text();
    EXPECT_TRUE(r.dump("column").has("MK  - Metoda kasowa rozliczeń art. 21")) << r.dump("column").text();
    // The letters typed come back as words: 'Z' as "Zakup" and 'P' as "Paliwo (50%)". The amount
    // was not typed and shows as 0,00.
    EXPECT_TRUE(r.dump("added").has("│ PALIWO DO SAMOCHODU         │           0,00 │Zakup     │Paliwo (50%)     │10│"))
        << r.dump("added").text();

    EXPECT_TRUE(r.dump("picker").has("│ Z ░ PALIWO DO SAMOCHODU                          0,00        │"))
        << r.dump("picker").text();
    EXPECT_TRUE(r.dump("picker").has("Filtr: zakup"));
    const Dump& picked = r.dump("picked");
    EXPECT_TRUE(picked.has("Opis: PALIWO DO SAMOCHODU")) << picked.text();
    // at() takes a row, a column and a width and compares just those cells. The nine cells here
    // end in a blank, so a second option letter after P would fail the check.
    EXPECT_EQ(picked.at(10, 0, 9), "Opcje: P ") << picked.text();
    EXPECT_EQ(picked.at(21, 28, 7), "kol. 10") << "the description's column for a new document\n" << picked.text();
    // The sales register's picker: no sales description, so all; F5 turns
    // the filter to purchases, sales (empty: Enter does nothing) and all.
    const std::string row = "│ Z ░ PALIWO DO SAMOCHODU                          0,00        │";
    // Three presses of F5 lead from all to purchases, to sales and back to all. "ignored" is
    // dumped after Enter on the empty sales list and expects exactly what "sales" does, which
    // shows that Enter neither closed the picker nor moved the filter.
    struct Step {
        const char* dump;
        const char* filter;
        bool listed;
    } steps[] = {{"all", "Filtr: wszystko", true},
                 {"purchases", "Filtr: zakup", true},
                 {"sales", "Filtr: sprzedaż", false},
                 {"ignored", "Filtr: sprzedaż", false},
                 {"again", "Filtr: wszystko", true}};
    for (const Step& st : steps) {
        const Dump& d = r.dump(st.dump);
        EXPECT_TRUE(d.has(st.filter)) << st.dump << "\n" << d.text();
        // Compared with the flag rather than just expected true, so the two sales steps also prove
        // that the purchase row is gone.
        EXPECT_EQ(d.has(row), st.listed) << st.dump << "\n" << d.text();
    }
    EXPECT_TRUE(r.dump("left").has("ZAKUPY (VAT)")) << "Esc leaves the picker and the document";
}

// Types three lines. The first two begin with 01 and 13 and make up one set, the third begins with
// 02 and belongs to another. Printing from the first line must number and print its whole set and
// leave the other out. The choice of output is first left with Esc and then answered, to show that
// only a print that goes ahead stamps the lines.
TEST_F(ProgTest, AnInternalVoucherIsPrintedToAFileAndStampsItsSet) {
    make_folder();
    const std::string company = add_company("ALFA");
    const ProgRun r = run(
        kToBooking +
        "keys RIGHT RIGHT RIGHT ENTER\n"
        "dump empty\n"
        "keys 'x'\ntext 01\ntext 13\ntext Zużycie materiałów\nkeys ENTER\ntext 120.50\n"  // a full amount ends the line
        "text 01\ntext 13\ntext Przejazd\nkeys ENTER\ntext 80\nkeys ENTER\n"
        "text 02\ntext 13\ntext Inny zestaw\nkeys ENTER\ntext 5\nkeys ENTER\n"
        "keys ESC\n"
        "dump lines\n"
        // Esc at the choice stamps nothing.
        "keys HOME ENTER\ntext DW/1/24\nkeys ENTER\ntext 20240315\n"
        "dump choice\nkeys ESC\n"
        "dump unstamped\n"
        "keys HOME ENTER\ntext DW/1/24\nkeys ENTER\ntext 20240315\n"
        "keys RIGHT ENTER\n" +
        kToFile("dowew") +
        "dump stamped\n"
        "keys ESC ESC ESC ESC\nkeys ESC ESC ENTER\n");
    ASSERT_EQ(r.exit_code, 0) << r.err;
    EXPECT_TRUE(r.dump("empty").has("D O W Ó D   W E W N Ę T R Z N Y")) << r.dump("empty").text();
    EXPECT_TRUE(r.dump("lines").has("01│13│Zużycie materiałów")) << r.dump("lines").text();
    EXPECT_TRUE(r.dump("choice").has("[ Graficzny ]")) << r.dump("choice").text();
    // The number had already been typed when Esc left the choice, so finding it in the list would
    // mean it was stored too early. The second attempt types number and date again for the same
    // reason.
    EXPECT_FALSE(r.dump("unstamped").has("DW/1/24")) << r.dump("unstamped").text();
    EXPECT_TRUE(r.dump("stamped").has("2024.03.15│DW/1/24   │Tak│")) << r.dump("stamped").text();
    // The file is not in UTF-8; without the conversion the Polish texts below would not be found.
    const std::string printed = to_utf8(read("dowew.txt"));
    EXPECT_NE(printed.find("DOWÓD WEWNĘTRZNY NR DW/1/24"), std::string::npos) << printed;
    EXPECT_NE(printed.find("Zużycie materiałów"), std::string::npos) << printed;
    EXPECT_EQ(printed.find("Inny zestaw"), std::string::npos) << printed;
    // The sum of the set's two lines: 120.50 + 80.00 = 200.50. With the third line's 5.00 it would
    // be 205.50.
    EXPECT_NE(printed.find("200.50"), std::string::npos) << printed;
}

// Adds a register as "a1" and then tries "A1" in the entry that opens right after it. The list
// must show the symbol in capitals, and the second attempt must be refused, so the two spellings
// count as one symbol.
TEST_F(ProgTest, APurchaseRegisterIsAddedAndItsSymbolCannotBeTakenAgain) {
    make_folder();
    add_company("ALFA");
    const ProgRun r = run(kToCatalogues +
                          "keys HOME ENTER\nkeys HOME ENTER\n"
                          "dump empty\n"
                          "keys 'x'\ntext a1\ntext sklep\nkeys ENTER\nkeys 'P'\ntext 10\nkeys ENTER ENTER\n"
                          "text A1\n"
                          "dump taken\n"
                          "keys ESC ESC\n"
                          "dump added\n"
                          "keys ESC ESC ESC ESC ESC ESC ESC ESC ENTER\n");
    ASSERT_EQ(r.exit_code, 0) << r.err;
    EXPECT_TRUE(r.dump("empty").has("K A T A L O G   R E J E S T R Ó W   Z A K U P Ó W")) << r.dump("empty").text();
    EXPECT_TRUE(r.dump("taken").has("Taki rejestr już istnieje")) << r.dump("taken").text();
    const Dump& added = r.dump("added");
    EXPECT_TRUE(added.has("     A1     │SKLEP                                   │Paliwo 100%      │10"))
        << added.text();
    // Every column's rule stands under its head's.
    auto rules = [](const std::string& row) {
        std::vector<size_t> at;
        // pos counts bytes and i counts characters: utf8::next moves pos past one whole character.
        // The indexes collected are therefore screen columns, even where Polish letters or the
        // rule itself take several bytes. For "ł│" the result is 1, while the byte offset would be
        // 2.
        size_t pos = 0;
        for (size_t i = 0; pos < row.size(); ++i)
            if (utf8::next(row, pos) == U'│') at.push_back(i);
        return at;
    };
    std::string head, line;
    for (const std::string& row : added.rows) {
        if (row.find("Symb. rejes.") != std::string::npos) head = row;
        if (row.find("A1") != std::string::npos) line = row;
    }
    // The two frame edges and three dividers make five. The count has to come before the
    // comparison: had neither row been found, both strings would be empty and their rule lists
    // equal.
    EXPECT_EQ(rules(head).size(), 5u) << "the frame and three columns\n" << added.text();
    EXPECT_EQ(rules(head), rules(line)) << head << "\n" << line;
}

// The GTU list of a sales register shows the highlighted mark's whole
// wording under it, on rows 20 to 24.
TEST_F(ProgTest, TheGtuListShowsTheHighlightedMarksWording) {
    // A new sales register is filled in as far as the GTU list, which opens on "(brak)". '3' and
    // 'C' then move the highlight to marks 03 and 13, and Esc closes the list.
    make_folder();
    add_company("ALFA");
    const ProgRun r = run(kToCatalogues +
                          "keys HOME ENTER\nkeys HOME DOWN ENTER\n"
                          "keys 'x'\ntext s1\ntext sklep\nkeys ENTER\n"
                          "dump none\nkeys '3'\ndump gtu03\nkeys 'C'\ndump gtu13\n"
                          "keys ESC\ndump closed\nkeys ESC ESC ESC ESC ESC ESC ESC ESC ESC ENTER\n");
    ASSERT_EQ(r.exit_code, 0) << r.err;
    const Dump& none = r.dump("none");
    EXPECT_TRUE(none.has(" (brak)")) << none.text();
    for (int row = 20; row <= 24; ++row) EXPECT_EQ(ALLTRIM(none.row(row)), "") << none.text();
    const Dump& gtu03 = r.dump("gtu03");
    // RTRIM drops only the blanks at the end, so the wording must also start in the first column.
    EXPECT_EQ(RTRIM(gtu03.row(20)), "Dostawa oleju opałowego w rozumieniu przepisów o podatku akcyzowym oraz olejów")
        << gtu03.text();
    EXPECT_EQ(RTRIM(gtu03.row(24)), "smarowych objętych poz. CN 3403, z wył. smarów plastycznych objętych tą poz.")
        << gtu03.text();
    const Dump& gtu13 = r.dump("gtu13");
    EXPECT_EQ(RTRIM(gtu13.row(20)), "Świadczenie usług transportowych i gospodarki magazynowej - Sekcja H PKWiU 2015")
        << gtu13.text();
    EXPECT_EQ(RTRIM(gtu13.row(21)), "symbol ex 49.4, ex 52.1") << gtu13.text();
    // Mark 03 filled the rows down to 24 and mark 13 needs only two, so a blank row 22 shows that
    // the longer wording was wiped before the shorter one was written.
    EXPECT_EQ(ALLTRIM(gtu13.row(22)), "") << gtu13.text();
    EXPECT_FALSE(r.dump("closed").has("Sekcja H PKWiU")) << r.dump("closed").text();
}

}  // namespace
}  // namespace tvx::prog::testing

// The contractor catalogue through the real program: "K - Katalogi
// firmy..." / "K - Kontrahenci", a contractor added, found and deleted.
#include "prog/tests/prog_fixture.h"

namespace tvx::prog::testing {
namespace {

// Main menu, the first company, "K - Katalogi firmy...", "K - Kontrahenci".
const std::string kToContractors =
    std::string(kDismissPrintAlert) +
    "keys ENTER\nkeys HOME ENTER ENTER HOME DOWN DOWN DOWN DOWN DOWN DOWN DOWN ENTER\nkeys HOME DOWN ENTER\n";
// Both tests end with these keys. They must bring the program to its own way out, as the tests
// expect exit code 0.
const std::string kLeave = "keys ESC ESC ESC ESC ESC ESC ENTER\n";

// Takes the catalogue through its whole round. Finishing one contractor opens the next entry by
// itself, so BETA is typed straight after ALFA and Esc ends the adding. INS with ALFA's name must
// then be refused, F10 must find BETA, and DEL confirmed with 'T' must remove it.
TEST_F(ProgTest, AContractorAddedFoundAndDeletedInTheCatalogue) {
    make_folder();
    const std::string company = add_company("ALFA");
    const ProgRun r = run(kToContractors +
                          "dump empty\n"
                          "keys 'x'\n"  // any key adds to an empty list
                          "text ALFA SP. Z O.O.\nkeys ENTER\ntext WARSZAWA\nkeys ENTER\ntext 1234563218\nkeys ENTER\n"
                          "text 22 111 22 33\nkeys ENTER ENTER ENTER ENTER ENTER ENTER\n"
                          "dump next\n"
                          "text BETA\nkeys ENTER\ntext KRAKÓW\nkeys ENTER ENTER ENTER 'T' 'D' 'E' ENTER ENTER ENTER\n"
                          "keys ESC\n"
                          "dump added\n"
                          "keys HOME INS\ntext ALFA SP. Z O.O.\nkeys ENTER\n"
                          "dump taken\n"
                          "keys ESC ESC\n"
                          "keys F10\ntext BETA\nkeys ENTER\n"
                          "dump found\n"
                          "keys DEL 'T'\n"
                          "dump deleted\n" +
                          kLeave);
    ASSERT_EQ(r.exit_code, 0) << r.err;
    EXPECT_TRUE(r.dump("empty").has("K A T A L O G    K O N T R A H E N T Ó W")) << r.dump("empty").text();
    EXPECT_TRUE(r.dump("next").has("W P I S Y W A N I E")) << r.dump("next").text();
    const Dump& added = r.dump("added");
    EXPECT_TRUE(added.has("ALFA SP. Z O.O.                 │WARSZAWA                        │1234563218"))
        << added.text();
    EXPECT_TRUE(added.has("BETA                            │KRAKÓW"));
    EXPECT_TRUE(r.dump("taken").has("Taki kontrahent już istnieje")) << r.dump("taken").text();
    const Dump& found = r.dump("found");
    // These two fields come from the 'T' and the letters 'D' and 'E' typed near the end of BETA's
    // entry.
    EXPECT_TRUE(found.has("Exp/Imp: Tak")) << found.text();
    EXPECT_TRUE(found.has("Kod kraju: DE"));
    EXPECT_FALSE(r.dump("deleted").has("BETA")) << r.dump("deleted").text();

    auto t = dbf::Table::open(file("kontr.dbf"));
    ASSERT_TRUE(t.ok());
    std::vector<std::string> live;
    // Walks the table itself, so a BETA that had only vanished from the screen would still be
    // caught. A row counts as live when its DEL holds "+" and it belongs to this company.
    for ((void)(*t)->go_top(); !(*t)->eof(); (void)(*t)->skip(1))
        if ((*t)->text("DEL") == "+" && (*t)->get("FIRMA").text() == company) live.push_back((*t)->text("NAZWA"));
    // Comparing the whole list also proves that the refused second ALFA left no record behind.
    EXPECT_EQ(live, std::vector<std::string>{"ALFA SP. Z O.O."});
}

// Alt+F8 and Alt+F9 on the list check the highlighted row's tax
// identifier, before the keys' program-wide dialogs with empty fields.
TEST_F(ProgTest, TheStatusKeysOfTheListTakeTheRowsIdentifier) {
    // The rows go straight into the table, one with a Polish identifier written with dashes and
    // one with a country prefix, because the dialog and its fields depend on that form.
    make_folder();
    const std::string company = add_company("ALFA");
    for (const auto& [name, nip] : {std::pair{"ALFA SP. Z O.O.", "123-456-32-18"}, {"BETA GMBH", "DE123456789"}}) {
        auto t = dbf::Table::open(file("kontr.dbf"));
        ASSERT_TRUE(t.ok());
        ASSERT_TRUE((*t)->lock_append());
        ASSERT_TRUE((*t)->append_blank().ok());
        const Record fields{{"DEL", "+"}, {"FIRMA", company}, {"NAZWA", name}, {"ADRES", "ULICA 1"}, {"NR_IDENT", nip}};
        for (const auto& [field, value] : fields) ASSERT_TRUE((*t)->put(field, value).ok()) << field;
        // Flushed before the lock goes, so the run started below finds the complete row.
        ASSERT_TRUE((*t)->flush().ok());
        (*t)->unlock_all();
    }
    const ProgRun r = run(kToContractors +
                          "keys HOME ALT_F8\ndump white\nkeys ESC\n"
                          "keys ALT_F9\ndump white9\nkeys ESC\n"
                          "keys DOWN ALT_F9\ndump vies\nkeys ESC\n" +
                          kLeave);
    ASSERT_EQ(r.exit_code, 0) << r.err;
    // For a Polish identifier both keys lead to the same dialog.
    for (const char* label : {"white", "white9"}) {
        const Dump& white = r.dump(label);
        EXPECT_TRUE(white.has(" SPRAWDZENIE STATUSU PODMIOTU W VAT ")) << label << "\n" << white.text();
        // The dashes are gone: 123-456-32-18 arrives as 1234563218, ten digits in ten cells.
        EXPECT_EQ(white.at(11, 41, 10), "1234563218") << label << "\n" << white.text();
    }
    const Dump& vies = r.dump("vies");
    // The same Alt+F9 that opened the VAT dialog on ALFA opens the VIES one on BETA, as its
    // identifier begins with DE.
    EXPECT_TRUE(vies.has(" SPRAWDZENIE STATUSU PODMIOTU W VIES ")) << vies.text();
    // DE123456789 is split over two fields: the country on row 10 and the number on row 11.
    EXPECT_EQ(vies.at(10, 41, 2), "DE") << vies.text();
    EXPECT_EQ(vies.at(11, 41, 9), "123456789") << vies.text();
}

}  // namespace
}  // namespace tvx::prog::testing

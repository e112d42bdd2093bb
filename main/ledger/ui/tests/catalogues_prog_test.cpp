// The description and register catalogues and the internal vouchers
// through the real program.
#include "prog/tests/prog_fixture.h"

namespace tvx::prog::testing {
namespace {

// Main menu, the first company, "K - Katalogi firmy...".
const std::string kToCatalogues =
    std::string(kDismissPrintAlert) +
    "keys ENTER\nkeys HOME ENTER ENTER HOME DOWN DOWN DOWN DOWN DOWN DOWN DOWN ENTER\n";
const std::string kToBooking = std::string(kDismissPrintAlert) +
                               "keys ENTER\nkeys HOME ENTER\nkeys ENTER\nkeys HOME ENTER\nkeys '3' ENTER\nkeys 'K'\n";

TEST_F(ProgTest, APurchaseDescriptionAddedInTheCatalogueIsPickedInThePurchaseRegister) {
    make_folder();
    add_company("ALFA");
    const ProgRun r = run(kToCatalogues + "keys HOME DOWN DOWN ENTER\n"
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
                          "keys ESC ESC 'T' ESC ESC ESC ESC ESC ESC ENTER\n");
    ASSERT_EQ(r.exit_code, 0) << r.err;
    EXPECT_TRUE(r.dump("empty").has("K A T A L O G    Z D A R Z E Ń    G O S P O D A R C Z Y C H"));
    EXPECT_TRUE(r.dump("kind").has("Wpisz: P - paliwo 50%, 2 - paliwo 20%, 7 - paliwo 70%")) << r.dump("kind").text();
    EXPECT_TRUE(r.dump("option").has("Wpisz: 10, 11, 12, 13, 16")) << r.dump("option").text();
    EXPECT_TRUE(r.dump("column").has("MK  - Metoda kasowa rozliczeń art. 21")) << r.dump("column").text();
    EXPECT_TRUE(r.dump("added").has("│ PALIWO DO SAMOCHODU         │           0.00 │Zakup     │Paliwo (50%)     │10│"))
        << r.dump("added").text();

    EXPECT_TRUE(r.dump("picker").has("│ Z ░ PALIWO DO SAMOCHODU                          0.00        │"))
        << r.dump("picker").text();
    EXPECT_TRUE(r.dump("picker").has("Filtr: zakup"));
    const Dump& picked = r.dump("picked");
    EXPECT_TRUE(picked.has("Opis: PALIWO DO SAMOCHODU")) << picked.text();
    EXPECT_EQ(picked.at(10, 0, 9), "Opcje: P ") << picked.text();
}

}  // namespace
}  // namespace tvx::prog::testing

// The catalogues of tax offices, registration authorities and registers end
// to end on the headless screen, and their pickers.
#include "base/xbase.h"
#include "company/catalogues.h"
#include "company/ui/catalogue_screens.h"
#include "company/ui/pickers.h"
#include "company_fixture.h"
#include "screen/keys.h"

namespace tvx::company {
namespace {

using namespace screen;
using testing::CompanyTest;

// Keys and checks are queued on t first; the screen routine called afterwards plays them, and each
// then() block runs when the script reaches it. A block placed one key too early or too late
// therefore looks at a different screen.
class CatalogueTest : public CompanyTest {
protected:
    // The keys of an office's entry after its place and name; the VAT
    // account is left to take the income-tax account, and the entry stays on it.
    void type_office_rest() {
        // Starts on the field after the office's name. The last Enter only moves on to the VAT
        // account, so the caller must send one more to end the entry.
        t.text("SKARBOWA");
        t.key(K_ENTER);
        // An Enter after this text would land on the next field and shift everything typed later.
        // The shorter "12" doesn't fill its field and does need one.
        t.text("0224");  // fills the code and moves on
        t.text("12");
        t.key(K_ENTER);
        t.text("50001");  // fills the postal code and moves on
        t.text("PKO BP");
        t.key(K_ENTER);
        t.text("11112222333344445555");
        t.key(K_ENTER);
    }
    void add_office(std::string_view place, std::string_view name, std::string_view del = "+") {
        add_row("urzedy", {{"DEL", Value(del)}, {"MIEJSC_US", Value(place)}, {"URZAD", Value(name)}});
    }
    // The live rows of a table, a field of each in record order.
    std::vector<std::string> live(std::string_view table, std::string_view field) {
        std::vector<std::string> out;
        auto tb = other(table);
        // A failed move ends the loop as the end of the table does, so an error shows up as a
        // shorter list in the caller's comparison.
        for (auto s = tb->go_top(); s.ok() && !tb->eof(); s = tb->skip(1))
            if (tb->text("DEL") == "+") out.push_back(tb->text(field));
        return out;
    }
    // The expected text goes through the program's letter conversion first, because the screen
    // holds the converted Polish letters.
    bool shows(std::string_view text) { return t.find(shell::polish_letters(text)).has_value(); }
    bool caption_is(std::string_view text) { return t.line(23).find(text) != std::string::npos; }
};

TEST_F(CatalogueTest, ASecondLiveRowOfTheSameNameIsRefusedByTheStore) {
    add_office("WROCLAW", "US WROCLAW-FABRYCZNA", "-");
    ASSERT_TRUE(*shell::DOSTEPPRO("URZEDY", {}, true, {}, "URZEDY"));
    const Record office{
        {"MIEJSC_US", Value("WROCLAW")}, {"URZAD", Value("US WROCLAW-FABRYCZNA")}, {"ULICA", Value("SKARBOWA")}};
    EXPECT_FALSE(*catalogue_taken(tax_offices(), office)) << "only live rows count";
    // Record number 0 asks for a new row; the number that comes back tells whether a deleted row
    // was reused or one was appended.
    auto first = catalogue_store(tax_offices(), 0, office);
    ASSERT_OKS(first);
    EXPECT_EQ(*first, 1u) << "the deleted row is taken again";
    EXPECT_TRUE(*catalogue_taken(tax_offices(), office));
    EXPECT_FALSE(*catalogue_taken(tax_offices(), office, 1)) << "its own row is no clash";
    auto second = catalogue_store(tax_offices(), 0, office);
    ASSERT_FALSE(second.ok());
    EXPECT_EQ(second.error().code, kErrCatalogueTaken);
    Record elsewhere = office;
    elsewhere.set("MIEJSC_US", Value("OPOLE"));
    // The same name in another town is no clash, as place and name count together. Number 2 also
    // shows that the refused store before it left no row behind.
    EXPECT_EQ(*catalogue_store(tax_offices(), 0, elsewhere), 2u);
}

TEST_F(CatalogueTest, OfficesAreAddedInOneRunAndASecondOfficeOfThePlaceAndNameIsRefused) {
    // An empty catalogue opens the entry at once, on the list's last row.
    t.then([&] { EXPECT_TRUE(caption_is("W P I S Y W A N I E")) << t.dump(); });
    t.text("Wroclaw");
    t.key(K_ENTER);
    t.text("US Wroclaw-Fabryczna");
    t.key(K_ENTER);
    t.text("SKARBOWA");
    t.key(K_ENTER);
    t.text("0224");
    t.text("12");
    t.key(K_ENTER);
    t.text("50001");
    t.text("PKO BP");
    t.key(K_ENTER);
    t.text("11112222333344445555");
    t.key(K_ENTER);
    // The empty VAT account takes the income-tax account when it is entered.
    t.then([&] { EXPECT_EQ(t.at(22, 62, 18), "111122223333444455") << t.dump(); });
    t.key(K_ENTER);
    // The next entry starts at once: the same place and name are refused.
    t.text("WROCLAW");
    t.key(K_ENTER);
    // The first office was typed in mixed case and this one in capitals, so the refusal also shows
    // that letter case doesn't tell two offices apart.
    t.text("US WROCLAW-FABRYCZNA");
    t.key(K_ENTER);
    t.then([&] { EXPECT_TRUE(shows("Taki Urząd Skarbowy już istnieje")) << t.dump(); });
    t.key(' ');
    // Back to the place (Up passes the check) for another town: accepted.
    t.keys({K_UP, K_CTRL_Y});
    t.text("OPOLE");
    t.key(K_ENTER);
    t.key(K_ENTER);
    type_office_rest();
    t.key(K_ENTER);
    // Another empty entry has opened after the second office, and Esc ends the run of entries; the
    // later Esc leaves the list.
    t.key(K_ESC);
    t.then([&] {
        // The list is ordered by place, so OPOLE stands above WROCLAW although it was added
        // second. The record order checked at the end is the reverse.
        EXPECT_EQ(t.at(8, 1, 20), PADR("OPOLE", 20)) << t.dump();
        EXPECT_EQ(t.at(9, 1, 44), PADR("WROCLAW", 20) + "│" + "US WROCLAW-FABRYCZNA   ") << t.dump();
        EXPECT_EQ(t.at(8, 61, 18), "│0224│12   │50-001") << t.dump();
        EXPECT_TRUE(shows("[F1]-pomoc"));
    });
    t.key(K_ESC);
    // The queued script is played here, so the table checks that follow see the finished result.
    ASSERT_OKS(ui::URZEDY());
    EXPECT_TRUE(t.term().script_done());
    EXPECT_EQ(shell::workspace().table(), nullptr);
    EXPECT_EQ(live("urzedy", "MIEJSC_US"), (std::vector<std::string>{"WROCLAW", "OPOLE"}));
    EXPECT_EQ(live("urzedy", "KONTOVAT"), live("urzedy", "KONTODOCH"));
    EXPECT_EQ(live("urzedy", "KODURZEDU"), (std::vector<std::string>{"0224", "0224"}));
}

TEST_F(CatalogueTest, AnOfficeHeldByAnyCompanyOwnerOrEmployeeIsNotDeleted) {
    // Offices A to D become records 1 to 4, and the SKARB values 1, 2 and 3 below point at the
    // first three. D is held by nobody and is the one that can be deleted.
    for (auto place : {"A", "B", "C", "D"}) add_office(place, std::string("US ") + place);
    // Only a deleted company holds the first office.
    add_row("firma", {{"DEL", Value("-")}, {"SYMBOL", Value("STARA")}, {"SKARB", Value(1)}});
    add_row("spolka", {{"DEL", Value("+")}, {"FIRMA", Value("  1")}, {"SKARB", Value(2)}});
    add_row("prac", {{"DEL", Value("+")}, {"FIRMA", Value("  1")}, {"SKARB", Value(3)}});
    const char* const refusals[] = {
        " Kasowanie niemożliwe. Są firmy przypisane do tego urzędu ",
        " Kasowanie niemożliwe. Są właściciele przypisani do tego urzędu ",
        " Kasowanie niemożliwe. Są pracownicy przypisani do tego urzędu ",
    };
    for (const char* refusal : refusals) {
        t.key(K_DEL);
        // The refusal text is captured by value because the block runs after this loop has ended,
        // when the loop variable is gone.
        t.then([&, refusal] { EXPECT_TRUE(shows(refusal)) << t.dump(); });
        // Space closes the message and Down goes to the next office, so each round meets the next
        // kind of holder. After three rounds the bar is on D.
        t.keys({' ', K_DOWN});
    }
    t.key('.');
    t.then([&] {
        EXPECT_TRUE(caption_is("K A S O W A N I E")) << t.dump();
        EXPECT_TRUE(shows("   Czy skasować? (T/N)   "));
    });
    t.key('t');
    // The last office went: the bar stands one row back, on the employees' office.
    t.then([&] { EXPECT_EQ(ALLTRIM(t.at(11, 1, 20)), "") << t.dump(); });
    t.key(K_DEL);
    t.then([&] { EXPECT_TRUE(shows(refusals[2])) << t.dump(); });
    t.keys({' ', K_ESC});
    ASSERT_OKS(ui::URZEDY());
    EXPECT_EQ(live("urzedy", "MIEJSC_US"), (std::vector<std::string>{"A", "B", "C"}));
    // The deleted office stays in the table as a row marked "-", ready to be taken by a later one.
    EXPECT_EQ(rows_with("urzedy", "DEL", "-", false), 1);
}

TEST_F(CatalogueTest, SearchGoesToThePlaceOnTheMiddleRowAndModifyChangesTheRow) {
    // Adding 10 gives the names A11 to A20, all with two digits, so text order equals number
    // order. KRAKOW then has ten offices before it and ten after, enough to scroll the list both
    // ways.
    for (int i = 1; i <= 10; ++i) add_office("A" + std::to_string(i + 10), "US");
    add_office("KRAKOW", "US");
    for (int i = 1; i <= 10; ++i) add_office("Z" + std::to_string(i + 10), "US");
    t.key(K_F10);
    t.then([&] { EXPECT_TRUE(caption_is("S Z U K A N I E")) << t.dump(); });
    t.text("kr");
    t.key(K_ENTER);
    t.then([&] {
        // The list begins on row 8, so row 14 is its seventh line; A20 right above it proves that
        // the neighbours were drawn too.
        EXPECT_EQ(ALLTRIM(t.at(14, 1, 20)), "KRAKOW") << t.dump();
        EXPECT_EQ(ALLTRIM(t.at(13, 1, 20)), "A20");
    });
    t.key('m');
    t.then([&] { EXPECT_TRUE(caption_is("M O D Y F I K A C J A")) << t.dump(); });
    // Enter keeps the place as it is; only the name is cleared and typed anew.
    t.key(K_ENTER);
    t.key(K_CTRL_Y);
    t.text("Pierwszy US");
    t.key(K_ENTER);
    type_office_rest();
    t.key(K_ENTER);
    t.then([&] { EXPECT_EQ(t.at(14, 22, 23), PADR("PIERWSZY US", 23)) << t.dump(); });
    t.key(K_F1);
    t.then([&] {
        EXPECT_TRUE(shows("   [Ins]...................wpisywanie")) << t.dump();
        EXPECT_TRUE(shows("   [↑/↓]...................poprzednia/następna pozycja"));
    });
    t.keys({K_ESC, K_ESC});
    ASSERT_OKS(ui::URZEDY());
    // Index 10 is the eleventh record, KRAKOW's, after the ten A offices. The change went into
    // that row and not into a new one.
    EXPECT_EQ(live("urzedy", "URZAD")[10], "PIERWSZY US");
}

TEST_F(CatalogueTest, AnAuthorityNamedAsADeletedOneIsAcceptedAndOneHeldByADeletedCompanyStays) {
    add_row("organy", {{"DEL", Value("-")}, {"NAZWA_ORG", Value("SAD REJONOWY")}});
    add_row("organy", {{"DEL", Value("+")}, {"NAZWA_ORG", Value("GMINA OPOLE")}});
    // ORGAN 2 is the record number of GMINA OPOLE. The company is marked deleted, yet its
    // reference still blocks the deletion.
    add_row("firma", {{"DEL", Value("-")}, {"SYMBOL", Value("STARA")}, {"ORGAN", Value(2)}});
    t.then([&] {
        EXPECT_TRUE(shows("K A T A L O G   O R G A N Ó W   R E J E S T R O W Y C H")) << t.dump();
        EXPECT_EQ(t.at(8, 9, 11), "GMINA OPOLE");
    });
    t.key(K_DEL);
    t.then([&] { EXPECT_TRUE(shows(" Kasowanie niemożliwe. Są firmy przypisane do tego organu ")) << t.dump(); });
    t.keys({' ', K_INS});
    t.text("GMINA OPOLE");
    t.key(K_ENTER);
    t.then([&] { EXPECT_TRUE(shows("Taki Organ Rejestrowy już istnieje")) << t.dump(); });
    t.keys({' ', K_CTRL_Y});
    // This name exists only on the deleted first row, so it is accepted where GMINA OPOLE was
    // refused.
    t.text("Sad Rejonowy");
    t.key(K_ENTER);
    t.key(K_ESC);
    // The new authority is the last row; deleting it sends the list to its first row.
    t.keys({K_END, K_DEL, 't'});
    t.then([&] { EXPECT_EQ(t.at(8, 9, 11), "GMINA OPOLE") << t.dump(); });
    t.key(K_F1);
    t.then([&] { EXPECT_TRUE(shows("   [Ins]...................dopisanie pozycji")) << t.dump(); });
    t.keys({K_ESC, K_ESC});
    ASSERT_OKS(ui::ORGANY());
    EXPECT_EQ(live("organy", "NAZWA_ORG"), (std::vector<std::string>{"GMINA OPOLE"}));
    // The deleted authority's row was taken by the new one and deleted again.
    EXPECT_EQ(rows_with("organy", "DEL", "-", false), 1);
}

TEST_F(CatalogueTest, ARegisterNamedTwiceIsRefused) {
    // The catalogue is empty, so typing starts without Ins. The second name differs only in letter
    // case and still counts as the same.
    t.text("CEIDG");
    t.key(K_ENTER);
    t.text("ceidg");
    t.key(K_ENTER);
    t.then([&] {
        EXPECT_TRUE(shows("Taki Rejestr już istnieje")) << t.dump();
        EXPECT_TRUE(shows("KATALOG  NAZW  REJESTRÓW  DZIAŁALNOŚCI  GOSPODARCZEJ"));
    });
    // Space closes the message, the first Esc leaves the entry and the second the list.
    t.keys({' ', K_ESC, K_ESC});
    ASSERT_OKS(ui::REJESTRY());
    EXPECT_EQ(live("rejestry", "NAZWA_REJ"), (std::vector<std::string>{"CEIDG"}));
}

TEST_F(CatalogueTest, TheOfficePickerGivesALiveOfficeAndEscWhenThereIsNone) {
    add_office("A", "US A", "-");
    t.then([&] { EXPECT_TRUE(shows(" Brak Urzędów Skarbowych w katalogu ")) << t.dump(); });
    t.key(' ');
    auto none = ui::URZEDY_();
    ASSERT_OKS(none);
    EXPECT_FALSE(*none) << "every office is deleted";
    // The key pressed was a space, but the picker leaves Esc as the last key, so callers can test
    // for a cancelled choice in one way.
    EXPECT_EQ(t.screen().last_key(), K_ESC);

    add_office("B", "US B");
    add_office("C", "US C");
    ASSERT_TRUE(*shell::DOSTEPPRO("URZEDY", "urzedy"));
    // The key is the live mark followed by the place, which puts the table on C before the picker
    // opens.
    ASSERT_OKS(shell::workspace().table("URZEDY")->seek("+C"));
    t.then([&] {
        EXPECT_EQ(t.ch(8, 0), U'░') << t.dump();
        EXPECT_EQ(t.at(9, 1, 30), PADR("B", 20) + " US B     ");
    });
    // From C, the last office, the two Downs have nowhere to go and Up reaches B. The space
    // chooses nothing; Enter takes B, which is record 2.
    t.keys({K_DOWN, K_DOWN, K_UP, ' ', K_ENTER});
    auto chosen = ui::URZEDY_();
    ASSERT_OKS(chosen);
    EXPECT_EQ(*chosen, std::optional<uint32_t>(2u));
    EXPECT_EQ(t.screen().last_key(), K_ENTER);
    // The table is left on the chosen row, so a caller can read its other fields at once.
    EXPECT_EQ(shell::workspace().table("URZEDY")->recno(), 2u);
}

TEST_F(CatalogueTest, TheOwnerPickerListsOnlyTheCurrentCompanysLiveOwners) {
    add_row("spolka", {{"DEL", Value("+")}, {"FIRMA", Value("  1")}, {"NAZ_IMIE", Value("KOWALSKI JAN")}});
    add_row("spolka", {{"DEL", Value("-")}, {"FIRMA", Value("  1")}, {"NAZ_IMIE", Value("NOWAK ADAM")}});
    add_row("spolka", {{"DEL", Value("+")}, {"FIRMA", Value("  1")}, {"NAZ_IMIE", Value("ZIELINSKA EWA")}});
    add_row("spolka", {{"DEL", Value("+")}, {"FIRMA", Value("  2")}, {"NAZ_IMIE", Value("ADAMSKI PIOTR")}});
    data::IDENT_FIR.set("  1");
    ASSERT_TRUE(*shell::DOSTEPPRO("SPOLKA", {}, true, {}, "SPOLKA"));
    // The key joins the live mark and the company number, right-aligned in three columns as in
    // FIRMA.
    ASSERT_OKS(shell::workspace().table("SPOLKA")->seek("+  1"));
    t.then([&] {
        EXPECT_EQ(t.at(11, 24, 30), PADC("KOWALSKI JAN", 30)) << t.dump();
        EXPECT_EQ(t.at(12, 24, 30), PADC("ZIELINSKA EWA", 30));
        EXPECT_FALSE(shows("ADAMSKI")) << "the next company's owner";
        EXPECT_FALSE(shows("NOWAK"));
    });
    t.screen().enable_mouse(true);
    // One more Down than the list can use: the bar has to stop at the second owner and not run on
    // into company 2.
    t.keys({K_DOWN, K_DOWN, K_DOWN});
    t.term().double_click(12, 30);
    auto chosen = ui::WLAS_();
    ASSERT_OKS(chosen);
    EXPECT_EQ(*chosen, std::optional<std::string>("ZIELINSKA EWA"));

    // A company without owners gives no choice at once. No key is queued for this call, so the
    // picker must return without waiting for one.
    data::IDENT_FIR.set("  3");
    auto none = ui::WLAS_();
    ASSERT_OKS(none);
    EXPECT_FALSE(*none);
    EXPECT_EQ(t.screen().last_key(), K_ESC);
}

}  // namespace
}  // namespace tvx::company

// The company list end to end on the headless screen: adding, deleting
// after "TAK", a new company on the deleted one's record, and acceptance
// with the company password.
#include <fstream>

#include "base/xbase.h"
#include "company/ui/company_list.h"
#include "company_fixture.h"
#include "screen/keys.h"

namespace tvx::company {
namespace {

using namespace data;
using ui::FIRMA1;

using namespace screen;
using testing::CompanyTest;
namespace fs = std::filesystem;

class CompanyListTest : public CompanyTest {
protected:
    // The keys of one company's entry: symbol, name, town and the partnership
    // letter; the other fields are left as they are.
    void type_company(std::string_view symbol, std::string_view name, char spolka = 'N') {
        t.text(symbol);
        t.key(K_ENTER);
        t.text(name);
        t.key(K_ENTER);
        t.text("Wroclaw");
        t.key(K_ENTER);
        for (int i = 0; i < 4; ++i) t.key(K_ENTER);  // district, street, house, flat
        t.text("50001");                             // fills the postcode and moves on
        for (int i = 0; i < 4; ++i) t.key(K_ENTER);  // post, phone, fax, country
        t.key(spolka);                               // fills the one-letter field
        t.key(K_ENTER);                              // no start date; the entry ends
    }
    // The symbols shown in the list window.
    std::vector<std::string> listed() {
        std::vector<std::string> out;
        for (int row = 7; row <= 20; ++row) {
            const std::string s = ALLTRIM(t.at(row, 2, 10));
            if (!s.empty()) out.push_back(s);
        }
        return out;
    }
    bool shows(std::string_view text) { return t.find(shell::polish_letters(text)).has_value(); }
};

TEST_F(CompanyListTest, DeletedCompanysRowsStayWithItWhenANewCompanyTakesItsRecord) {
    // An empty list opens the entry at once.
    t.then([&] { EXPECT_NE(t.line(23).find("W P I S Y W A N I E"), std::string::npos) << t.dump(); });
    type_company("abc", "Alfa sp. z o.o.", 'T');
    type_company("def", "Delta");
    t.key(K_ESC);  // adding ends with an empty entry
    t.then([&] {
        EXPECT_EQ(listed(), (std::vector<std::string>{"ABC", "DEF"})) << t.dump();
        EXPECT_TRUE(shows("ALFA SP. Z O.O.")) << t.dump();
        EXPECT_TRUE(shows("Tak"));
        EXPECT_TRUE(shows("[F1]-pomoc"));
        // Meanwhile the company gets rows of its own in other tables.
        add_row("notes", {{"DEL", Value("+")}, {"FIRMA", Value("  1")}, {"NOTATKA", Value("tajne notatki")}});
        add_row("oper", {{"DEL", Value("+")}, {"FIRMA", Value("  1")}, {"MC", Value(" 1")}});
        add_row("kontr", {{"DEL", Value("+")}, {"FIRMA", Value("  1")}, {"NAZWA", Value("KLIENT ALFY")}});
        add_row("spolka", {{"DEL", Value("+")}, {"FIRMA", Value("  1")}, {"NAZ_IMIE", Value("WSPOLNIK")}});
        add_row("edeklar", {{"FIRMA", Value("  1")}, {"RODZAJ", Value("VAT7-21")}});
        fs::create_directories(m_dir / "XML");
        std::ofstream(m_dir / "XML" / "000001.xml") << "<deklaracja/>";
    });
    t.key(K_F1);
    t.then([&] { EXPECT_TRUE(shows("[Ins]...................wpisywanie")) << t.dump(); });
    t.key(K_ESC);
    // Delete the highlighted first company after both questions.
    t.key(K_DEL);
    t.then([&] {
        EXPECT_TRUE(shows("UWAGA! Informacje firmy ABC zostaną zniszczone - czy skasować? (T/N)")) << t.dump();
        EXPECT_NE(t.line(23).find("K A S O W A N I E"), std::string::npos);
    });
    t.key('t');
    t.then([&] { EXPECT_TRUE(shows("Jesteś pewny? (wprowadź \"TAK\")")) << t.dump(); });
    t.text("TAK");
    t.then([&] { EXPECT_EQ(listed(), (std::vector<std::string>{"DEF"})) << t.dump(); });
    // A third company: it takes back the deleted company's record.
    t.key(K_INS);
    type_company("ghi", "Gamma");
    t.key(K_ESC);
    t.then([&] { EXPECT_EQ(listed(), (std::vector<std::string>{"DEF", "GHI"})) << t.dump(); });
    t.key(K_ESC);

    auto chosen = FIRMA1();
    ASSERT_TRUE(chosen.ok()) << chosen.error().message;
    EXPECT_FALSE(*chosen);
    EXPECT_EQ(t.screen().last_key(), K_ESC);
    EXPECT_TRUE(t.term().script_done());
    EXPECT_EQ(shell::workspace().table(), nullptr);  // the list closes its tables

    auto firma = other("firma");
    ASSERT_OKS(firma->go_to(1));
    EXPECT_EQ(firma->text("SYMBOL"), "GHI");
    EXPECT_EQ(firma->text("DEL"), "+");
    EXPECT_EQ(firma->text("NAZWA"), "GAMMA");
    EXPECT_FALSE(firma->logical("SPOLKA"));  // nothing of the old row is left
    EXPECT_EQ(firma->reccount(), 2u);
    // The new company "  1" sees none of the deleted one's rows.
    for (auto table : {"notes", "oper", "kontr", "spolka", "edeklar"})
        EXPECT_EQ(rows_with(table, "FIRMA", "  1"), 0) << table;
    EXPECT_EQ(rows_with("suma_mc", "FIRMA", "  1"), 12);
    EXPECT_EQ(rows_with("suma_mc", "FIRMA", "  2"), 12);
    EXPECT_FALSE(fs::exists(m_dir / "XML" / "000001.xml"));
}

// The name is typed in 36 columns and the post office in 15, whatever
// they hold; the bar over the highlighted symbol is in inverse colours.
TEST_F(CompanyListTest, TheWideFieldsScrollInTheirColumnsAndTheBarIsInverse) {
    const std::string name = "PRZEDSIEBIORSTWO HANDLOWO USLUGOWE ALFA BETA";  // 44 characters
    t.text("abc");
    t.key(K_ENTER);
    t.text(name);
    t.then([&] {
        EXPECT_EQ(t.at(4, 42, 36), name.substr(name.size() - 35) + " ") << t.dump();
        EXPECT_EQ(t.at(4, 78, 2), "  ") << t.dump();
    });
    t.key(K_ENTER);
    for (int i = 0; i < 6; ++i) t.key(K_ENTER);  // town to postcode
    t.text("POCZTA GLOWNA WROC");
    t.then([&] { EXPECT_EQ(t.at(13, 58, 22), "TA GLOWNA WROC        ") << t.dump(); });
    t.key(K_ENTER);
    t.then([&] { EXPECT_EQ(t.at(13, 58, 22), "POCZTA GLOWNA W       ") << t.dump(); });
    for (int i = 0; i < 5; ++i) t.key(K_ENTER);  // phone to start date
    t.key(K_ESC);
    t.then([&] {
        EXPECT_EQ(t.at(7, 2, 3), "ABC") << t.dump();
        EXPECT_EQ(t.attr(7, 2), screen::Attr(screen::kBlack, screen::kLightGrey));
        EXPECT_EQ(t.attr(8, 2), t.attr(8, 5)) << "the other rows keep the list's colour";
        EXPECT_NE(t.attr(8, 2), t.attr(7, 2));
    });
    t.key(K_ESC);
    EXPECT_FALSE(FIRMA1().value_or(true));
    auto firma = other("firma");
    ASSERT_OKS(firma->go_to(1));
    EXPECT_EQ(firma->text("NAZWA"), name);
    EXPECT_EQ(firma->text("POCZTA"), "POCZTA GLOWNA WROC");
}

TEST_F(CompanyListTest, EscInTheFirstEntryLeavesAndADuplicateSymbolIsRefused) {
    t.key(K_ESC);
    EXPECT_FALSE(FIRMA1().value_or(true));
    EXPECT_EQ(t.screen().last_key(), K_ESC);

    type_company("abc", "Alfa");
    t.text("ABC");
    t.key(K_ENTER);
    t.then([&] { EXPECT_TRUE(shows("Taki symbol już istnieje")) << t.dump(); });
    t.key(' ');
    t.keys({K_HOME, K_CTRL_Y});
    t.text("XYZ");
    t.key(K_ENTER);
    for (int i = 0; i < 13; ++i) t.key(K_ENTER);  // the other thirteen fields, ending the entry
    t.key(K_ESC);
    t.then([&] { EXPECT_EQ(listed(), (std::vector<std::string>{"ABC", "XYZ"})) << t.dump(); });
    t.key(K_ESC);
    EXPECT_FALSE(FIRMA1().value_or(true));
    EXPECT_TRUE(t.term().script_done());
}

TEST_F(CompanyListTest, SearchGoesToTheFirstSymbolAtOrAfterTheTextAndModifyChangesTheRow) {
    for (auto symbol : {"ALFA", "DELTA", "OMEGA"})
        add_row("firma",
                {{"DEL", Value("+")}, {"SYMBOL", Value(symbol)}, {"NAZWA", Value(std::string("NAZWA ") + symbol)}});
    t.key(K_F10);
    t.then([&] { EXPECT_NE(t.line(23).find("S Z U K A N I E"), std::string::npos) << t.dump(); });
    t.text("c");  // no "C...": the next symbol after it
    t.key(K_ENTER);
    t.then([&] { EXPECT_TRUE(shows("NAZWA DELTA")) << t.dump(); });
    t.key('m');
    t.then([&] { EXPECT_NE(t.line(23).find("M O D Y F I K A C J A"), std::string::npos) << t.dump(); });
    t.key(K_ENTER);  // the symbol stays: its own is no clash
    t.keys({K_CTRL_Y});
    t.text("nowa nazwa");
    for (int i = 0; i < 13; ++i) t.key(K_ENTER);
    t.then([&] { EXPECT_TRUE(shows("NOWA NAZWA")) << t.dump(); });
    t.key(K_ESC);
    EXPECT_FALSE(FIRMA1().value_or(true));
    EXPECT_TRUE(t.term().script_done());
    auto firma = other("firma");
    ASSERT_OKS(firma->go_to(2));
    EXPECT_EQ(firma->text("NAZWA"), "NOWA NAZWA");
    EXPECT_EQ(firma->text("SYMBOL"), "DELTA");
}

TEST_F(CompanyListTest, AcceptingAsksTheCompanyPasswordAndMakesTheCompanyCurrent) {
    add_row("firma", {{"DEL", Value("+")}, {"SYMBOL", Value("ALFA")}});
    add_row("firma", {{"DEL", Value("+")},
                      {"SYMBOL", Value("BETA")},
                      {"VAT", Value("T")},
                      {"VATOKRES", Value("K")},
                      {"RYCZALT", Value("T")},
                      {"HASLO", Value(*company_password_stored("Tajne1"))}});
    t.key(K_DOWN);
    t.key(K_ENTER);
    t.then([&] { EXPECT_TRUE(shows("Podaj haslo:")) << t.dump(); });
    t.text("zle");
    t.key(K_ENTER);  // wrong: back to the list without a word
    t.then([&] {
        EXPECT_EQ(listed(), (std::vector<std::string>{"ALFA", "BETA"})) << t.dump();
        EXPECT_EQ(IDENT_FIR.get(), "  0");
    });
    t.key(K_ENTER);
    t.text("Tajne1");
    t.then([&] { EXPECT_EQ(t.line(24).find("Tajne1"), std::string::npos) << "no echo"; });
    t.key(K_ENTER);
    auto chosen = FIRMA1();
    ASSERT_TRUE(chosen.ok()) << chosen.error().message;
    EXPECT_TRUE(*chosen);
    EXPECT_EQ(IDENT_FIR.get(), "  2");
    EXPECT_EQ(ZVATFORDR.get(), "7K");
    EXPECT_EQ(t.at(0, 3, 15), shell::polish_letters("VAT-7K Ryczałt "));
    EXPECT_EQ(ALLTRIM(t.line(1)), "BETA");
    EXPECT_EQ(t.colour(1, 38), "W+/N");
    EXPECT_TRUE(shows("Symbol firmy"));
    EXPECT_EQ(shell::workspace().table(), nullptr);

    // A company without a password is accepted at once; an older folder's
    // clear-text password lets its user in and is replaced by its hash.
    {
        auto firma = other("firma");
        ASSERT_OKS(firma->go_to(1));
        ASSERT_TRUE(firma->lock_record(1));
        ASSERT_OKS(firma->put("HASLO", Value("STARE")));
        ASSERT_OKS(firma->commit());
        firma->unlock_all();
    }
    t.key(K_ENTER);
    t.text("STARE");
    t.key(K_ENTER);
    EXPECT_TRUE(FIRMA1().value_or(false));
    EXPECT_EQ(IDENT_FIR.get(), "  1");
    auto firma = other("firma");
    ASSERT_OKS(firma->go_to(1));
    EXPECT_TRUE(company_password_matches(firma->get("HASLO").text(), "STARE"));
    EXPECT_EQ(firma->text("HASLO").find("STARE"), std::string::npos);
}

}  // namespace
}  // namespace tvx::company

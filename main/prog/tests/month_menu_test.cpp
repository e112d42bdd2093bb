// The monthly menu EWID with the rooms' routines plugged in as recorders.
#include "shell/tests/month_fixture.h"

#include <filesystem>

#include "base/helpers.h"
#include "base/memfile.h"
#include "base/xbase.h"
#include "ledger/months.h"
#include "prog/month_menu.h"
#include "screen/keys.h"
#include "shell/form_choices.h"
#include "shell/routine_registry.h"

namespace tvx::prog {
namespace {

using namespace screen;
using namespace shell;
using shell::testing::add_row;
using shell::testing::MonthTest;

// The routines of later rooms, plugged in as recorders: each call is kept
// as "NAME(arg,arg)" with the working month it saw.
class MenuTest : public MonthTest {
protected:
    // The company row feeds the menu's panel (telephone 221234567, invoice number 17). Each
    // recorder holds this test object, which is why TearDown takes them out again.
    void SetUp() override {
        MonthTest::SetUp();
        add_row("FIRMA", {{"DEL", "+"},
                          {"SYMBOL", "ALFA"},
                          {"TEL", "221234567"},
                          {"NIP", "5260250274"},
                          {"NAZWISKO", "Jan Nowak"},
                          {"NR_FAKT", 17},
                          {"NR_RACH", 3}});
        for (const char* name : kRecorded) {
            register_routine(name, [this, n = std::string(name)](std::span<const Value> args) {
                std::string call = n + "(";
                for (size_t i = 0; i < args.size(); ++i) {
                    if (i) call += ",";
                    call += args[i].is_number() ? args[i].number().to_string() : "\"" + args[i].text() + "\"";
                }
                // The month is read while the routine runs, because the working month is blank
                // again once EWID() has returned. Its key is two characters wide, so the space in
                // "KSIEG() 3" comes from the key " 3".
                calls.push_back(call + ")" + working_month().MIESIAC());
                return n == "EDEKCZYKOREKTA" ? Value(1) : Value();
            });
        }
    }
    void TearDown() override {
        // The registry outlives the test while the recorders point into it, so each name is
        // cleared before the fixture is taken down; a name left behind would call into a destroyed
        // object.
        for (const char* name : kRecorded) register_routine(name, nullptr);
        MonthTest::TearDown();
    }
    bool on_screen(std::string_view text) { return t.find(text).has_value(); }
    // The month label under the chooser's bar.
    std::string bar_month() {
        // Finds the bar by colour: the first of these twelve rows whose cell in column 8 is
        // enhanced gives 16 characters from column 7, without trailing blanks. With no bar on the
        // screen the result is empty, so a comparison with a month fails.
        for (int r = 9; r <= 20; ++r)
            if (t.attr(r, 8) == t.screen().enhanced()) return RTRIM(t.at(r, 7, 16));
        return "";
    }

    // SetUp and TearDown both walk this list, so a routine added here is recorded and removed
    // without further change. WYKAZ13 must stay out: the first test needs its notice about a
    // function not yet available.
    static constexpr const char* kRecorded[] = {
        "KSIEG",    "RIZUZI16",   "JPKPKPIRROB",    "EWID_DR16ROB", "P_RYCZ", "P_DOCHOD",          "FAKTURYN",
        "FAKTURY3", "JPK_FA_ROB", "VAT_720",        "JPK_V7_ROB",   "PIT_4R", "REJVAT_ZAK_DRUKUJ", "REJVAT_SP_DRUKUJ",
        "TABAM",    "SPECPLAC",   "EDEKCZYKOREKTA", "VUE_INFO"};
    std::vector<std::string> calls;
};

// Keys and snapshots are queued first and run inside EWID(); hence each screen is copied into a
// string at its moment and compared after the return, when the menu is gone.
TEST_F(MenuTest, LedgerCompanyMonthlyMenuEndToEnd) {
    std::string chooser_bar, title, item7, panel, declarations, notice, first_month;
    // A company without rows: the chooser starts on January.
    t.then([&] { chooser_bar = bar_month(); });
    t.keys({'3', K_ENTER});
    t.then([&] {
        title = t.line(1);
        item7 = t.line(15);
        panel = t.line(3) + "|" + t.line(7);
        first_month = working_month().MC_ROZP();
    });
    t.keys({'E'});
    t.keys({'D', K_ESC});  // D - Wydruk ewidencji, then back
    t.keys({'Z'});         // WYKAZ13 is not plugged in
    t.then([&] { notice = t.line(24); });
    t.keys({K_ENTER});
    t.keys({'K'});              // the booking menu of the ledger room
    t.keys({'L', 'S', K_ESC});  // the month's pay breakdown
    t.keys({'D'});
    t.then([&] { declarations = t.dump(); });
    t.keys({'4', 'E'});       // PIT-4R as an e-declaration
    t.keys({'U', K_ESC});     // VAT-UE: the purpose first
    t.keys({'@', 'T', 'T'});  // closing March
    t.keys({K_ESC, K_ESC});
    EWID();

    EXPECT_EQ(chooser_bar, "1 - Styczeń");
    EXPECT_EQ(LEFT(title, 37), " Miesiąc ewidencyjny MARZEC 2024     ");
    EXPECT_NE(item7.find(" E - Ewidencja-księga podatkowa "), std::string::npos);
    EXPECT_NE(panel.find("Tel.:221234567"), std::string::npos);
    EXPECT_NE(panel.find("Bieżący nr faktury VAT..........   17"), std::string::npos);
    EXPECT_NE(notice.find(" Funkcja nie jest jeszcze dostępna (WYKAZ13) "), std::string::npos);
    EXPECT_NE(declarations.find("J - JPK_V7M  (2)"), std::string::npos);
    EXPECT_NE(declarations.find("├"), std::string::npos);
    // The entries follow the keys: E D, K, L S, 4 E, and U, which gives two, the purpose and then
    // VUE_INFO with the 1 that the recorder answered. The Z item adds none, since its routine is
    // not registered.
    EXPECT_EQ(calls, (std::vector<std::string>{"RIZUZI16() 3", "KSIEG() 3", "SPECPLAC(\" 3\",\" 3\") 3",
                                               "PIT_4R(0,0,1,\"X\") 3", "EDEKCZYKOREKTA(16,2) 3", "VUE_INFO(1) 3"}));
    // No rows: the first month is the chosen one, and it was closed.
    EXPECT_EQ(first_month, " 3");
    EXPECT_TRUE(ledger::month_closed(Month(3)));
    EXPECT_EQ(working_month().MIESIAC(), "  ");
    EXPECT_EQ(LEFT(t.line(1), 37), LEFT(STATUS(), 37));
    EXPECT_EQ(t.term().exhausted_count(), 0);
}

TEST_F(MenuTest, FlatRateCompanyGetsItsItemsAndRefusals) {
    data::ZRYCZALT.set("T");
    data::ZVAT.set("N");
    // Company 1 has rows in February and March, company 2 one in November. The bar must start on
    // 3, the latest month of the working company, and the first month must be 2; counting the
    // other company would give 11.
    add_row("EWID", {{"DEL", "+"}, {"FIRMA", "  1"}, {"MC", " 2"}, {"DZIEN", " 3"}, {"NUMER", "R 1"}});
    add_row("EWID", {{"DEL", "+"}, {"FIRMA", "  1"}, {"MC", " 3"}, {"DZIEN", " 9"}, {"NUMER", "R 2"}});
    add_row("EWID", {{"DEL", "+"}, {"FIRMA", "  2"}, {"MC", "11"}, {"DZIEN", " 9"}, {"NUMER", "R 9"}});
    std::string chooser_bar, item7, refusal_z, refusal_5, invoicing;
    t.then([&] { chooser_bar = bar_month(); });
    t.keys({K_ENTER});
    t.then([&] { item7 = t.line(15); });
    t.keys({'E'});  // the record printout at once
    t.keys({'Z'});
    t.then([&] { refusal_z = t.line(24); });
    t.keys({K_SPACE});
    t.keys({'D', '5'});
    t.then([&] { refusal_5 = t.line(24); });
    t.keys({K_SPACE, K_ESC});
    t.keys({'I', 'D', 'K', K_ESC, K_ESC});  // flat-rate income tax, quarterly
    t.keys({'F'});
    // Typed in small letters throughout, the name shows that only its first letter is raised: "jan
    // kowalski" is kept as "Jan kowalski".
    t.text("jan kowalski");
    t.keys({K_ENTER});
    t.then([&] { invoicing = t.dump(); });
    t.keys({'F', K_ESC});
    t.keys({K_ESC, K_ESC});
    EWID();

    EXPECT_EQ(chooser_bar, "3 - Marzec");
    EXPECT_EQ(working_month().MC_ROZP(), " 2");
    EXPECT_NE(item7.find(" E - Ewidencja przych.i zakupów "), std::string::npos);
    EXPECT_NE(refusal_z.find("UWAGA !!! Funkcja nie jest aktywna dla płatników podatku zryczałtowanego"),
              std::string::npos);
    EXPECT_NE(refusal_5.find("UWAGA !!! Funkcja nie jest aktywna"), std::string::npos);
    EXPECT_NE(invoicing.find("W - Faktury wewnętrzne"), std::string::npos);
    EXPECT_EQ(invoicing.find("JPK_FA"), std::string::npos);  // no SAF-T item without VAT
    EXPECT_EQ(calls, (std::vector<std::string>{"EWID_DR16ROB() 3", "P_RYCZ(\"K\") 3", "FAKTURY3() 3"}));
    // The issuer is kept with its first letter in capitals, in "ewid.mem" too.
    EXPECT_EQ(RTRIM(EWID_WYST.get()), "Jan kowalski");
    auto saved = read_mem_file(folder.path() / "ewid.mem");
    ASSERT_TRUE(saved.ok());
    bool found = false;
    for (const auto& [name, value] : *saved)
        if (name == "EWID_WYST") found = RTRIM(value.text()) == "Jan kowalski";
    EXPECT_TRUE(found);
}

TEST_F(MenuTest, AMonthBeforeTheCurrentOneAsksFirst) {
    add_row("OPER", {{"DEL", "+"}, {"FIRMA", "  1"}, {"MC", " 1"}, {"DZIEN", " 3"}, {"NUMER", "A"}});
    add_row("OPER", {{"DEL", "+"}, {"FIRMA", "  1"}, {"MC", " 5"}, {"DZIEN", " 3"}, {"NUMER", "B"}});
    // The July row is marked deleted, so it must not move the bar: the latest live month is 5 and
    // the earliest 1.
    add_row("OPER", {{"DEL", "-"}, {"FIRMA", "  1"}, {"MC", " 7"}, {"DZIEN", " 3"}, {"NUMER", "C"}});
    std::string start_bar, question, back_bar, title;
    t.then([&] { start_bar = bar_month(); });
    t.keys({'2', K_ENTER});
    t.then([&] { question = t.line(24); });
    t.keys({'N'});
    // N returns to the chooser with the bar on May again, not on the refused February, so 2 has to
    // be typed a second time before T.
    t.then([&] { back_bar = bar_month(); });
    t.keys({'2', K_ENTER, 'T'});
    t.then([&] { title = t.line(1); });
    t.keys({'K', K_ESC, K_ESC});
    EWID();
    EXPECT_EQ(start_bar, "5 - Maj");
    EXPECT_NE(question.find(" UWAGA ! Maj jest aktualnym miesiącem ewidencyjnym, jesteś pewny? (T/N) "),
              std::string::npos);
    EXPECT_EQ(back_bar, "5 - Maj");
    EXPECT_EQ(LEFT(title, 26), " Miesiąc ewidencyjny LUTY ");
    EXPECT_EQ(calls, std::vector<std::string>{"KSIEG() 2"});
    EXPECT_EQ(working_month().MC_ROZP(), " 1");
}

TEST_F(MenuTest, DeclarationItemJFollowsTheVatReturnForm) {
    struct Case {
        const char* form;
        std::vector<int> keys;
        std::vector<std::string> calls;
        const char* vat = "T";
    };
    // The recorded months are 1 because Enter in the chooser takes January, the company having no
    // rows. With form 8, J opens a box where E ends in "8X" and K in "8D"; with 7K, J goes
    // straight to JPK_V7_ROB. A blank item has no letter, so those cases reach it with four downs
    // and Enter.
    const Case cases[] = {
        {"8 ", {'J', 'E', 'J', 'K'}, {"VAT_720(0,0,1,\"8X\") 1", "VAT_720(0,0,1,\"8D\") 1"}},
        {"9M", {'J', 'E'}, {"VAT_720(0,0,1,\"9X\") 1"}},
        {"7K", {'J'}, {"JPK_V7_ROB(15,4) 1"}},
        // A form code none of the four: its item is blank and does nothing.
        {"X ", {K_DOWN, K_DOWN, K_DOWN, K_DOWN, K_ENTER}, {}},
        // A company that is not a VAT payer files VAT-8 or VAT-9M, never JPK_V7:
        // its "J" is blank and asks nothing.
        {"7 ", {K_DOWN, K_DOWN, K_DOWN, K_DOWN, K_ENTER}, {}, "N"},
        {"9M", {'J', 'E'}, {"VAT_720(0,0,1,\"9X\") 1"}, "N"},
    };
    for (const Case& c : cases) {
        calls.clear();
        data::ZVAT.set(c.vat);
        data::ZVATFORDR.set(c.form);
        std::string box, menu_box;
        t.keys({K_ENTER, 'D'});
        // Copied before the case's own keys, so it shows the menu itself; box is copied after each
        // J and keeps the last one.
        t.then([&] { menu_box = t.dump(); });
        for (int k : c.keys) {
            t.key(k);
            if (k == 'J') t.then([&] { box = t.dump(); });
        }
        t.keys({K_ESC, K_ESC, K_ESC});
        EWID();
        EXPECT_EQ(calls, c.calls) << c.form;
        EXPECT_EQ(t.term().exhausted_count(), 0) << c.form;
        // The comparison goes through string_view because == between two char pointers would
        // compare addresses, not the codes.
        if (std::string_view(c.form) == "8 ") {
            EXPECT_NE(menu_box.find("J - VAT-8    (11)"), std::string::npos);
            EXPECT_NE(box.find("K - Czyste kartki"), std::string::npos);
            EXPECT_NE(box.find("E - eDeklaracja"), std::string::npos);
            EXPECT_EQ(box.find("F - Druk na formularzu"), std::string::npos);
        }
        const bool payer = std::string_view(c.vat) == "T";
        // The blank item must neither show a J nor bring up the notice that an item with an
        // unregistered routine gives.
        if (std::string_view(c.form) == "X " || (!payer && std::string_view(c.form) == "7 ")) {
            EXPECT_EQ(menu_box.find("J - "), std::string::npos) << c.form << c.vat;
            EXPECT_FALSE(on_screen("nie jest jeszcze"));
        }
        if (!payer && std::string_view(c.form) == "9M") {
            EXPECT_NE(menu_box.find("J - VAT-9M   (10)"), std::string::npos) << menu_box;
        }
    }
    data::ZVAT.set("T");
    // The month's VAT information of a company that is not a VAT payer is
    // refused as well, not asked.
    calls.clear();
    data::ZVAT.set("N");
    data::ZVATFORDR.set("7 ");
    std::string notice;
    t.keys({K_ENTER, 'I', 'V'});
    t.then([&] { notice = t.dump(); });
    t.keys({K_ESC, K_ESC, K_ESC, K_ESC});
    EWID();
    data::ZVAT.set("T");
    // The streamed text is evaluated only when the check fails, so front() is reached only with at
    // least one call in the list.
    EXPECT_TRUE(calls.empty()) << calls.front();
    EXPECT_NE(notice.find("Firma nie jest płatnikiem VAT"), std::string::npos) << notice;
}

TEST_F(MenuTest, RegisterPrintoutOptionsAreCheckedAndPrinted) {
    // Registers 01 and 05 leave a gap at 03: typing 03 opens the picker on 05, and its Enter
    // therefore takes 05 and not the first register.
    add_row("KAT_ZAK", {{"DEL", "+"}, {"FIRMA", "  1"}, {"SYMB_REJ", "01"}, {"OPIS", "ZAKUPY TOWARÓW"}});
    add_row("KAT_ZAK", {{"DEL", "+"}, {"FIRMA", "  1"}, {"SYMB_REJ", "05"}, {"OPIS", "PALIWO"}});
    std::string heading, sums_hint, kor_hint, reg_hint, picker, line1;
    t.keys({K_ENTER, 'R'});
    t.then([&] { heading = t.dump(); });
    t.key('1');
    t.then([&] { sums_hint = t.line(24); });
    // The refused X leaves the field waiting, so the B after it fills the same field. Had X been
    // taken, the later keys would land one field further on.
    t.keys({'X'});  // refused: only B or N
    t.keys({'B'});
    t.then([&] { kor_hint = t.line(24); });
    t.keys({'R'});
    t.then([&] { reg_hint = t.line(24); });
    t.text("03");  // no such register: the picker opens at the next one
    t.then([&] { picker = t.dump(); });
    t.keys({K_ENTER});
    t.then([&] { line1 = t.line(9); });
    // Item 5: Esc in the fields prints nothing and puts the options back.
    t.keys({'5', 'B', K_ESC});
    t.keys({K_ESC, K_ESC, K_ESC});
    EWID();

    EXPECT_NE(heading.find("Sumy Kor ID StanZap"), std::string::npos);
    EXPECT_NE(heading.find("POD.NALICZONY (zakupy, nabycie, itp)"), std::string::npos);
    EXPECT_NE(heading.find("POD.NALEŻNY (sprzedaż, dostawa, itp)"), std::string::npos);
    EXPECT_NE(heading.find("1 - ŚRODKI TRWAŁE   Nett Nie **"), std::string::npos);
    EXPECT_NE(heading.find("6 - KOREKTY SPRZ.   Nett     **"), std::string::npos);
    EXPECT_NE(sums_hint.find("Wpisz: B - rejestr z kolumną \"SUMA BRUTTO\""), std::string::npos);
    EXPECT_NE(kor_hint.find("R - ZAKUPY z KOREKTAMI"), std::string::npos);
    EXPECT_NE(reg_hint.find("Wpisz: SYMBOL WYBRANEGO REJESTRU lub ** - wszystkie rejestry razem"), std::string::npos);
    EXPECT_NE(picker.find("05 PALIWO"), std::string::npos);
    EXPECT_NE(picker.find("01 ZAKUPY TOWARÓW"), std::string::npos);
    // The row repeats the answers in short: B turned Nett into Brut, R turned Nie into Raz, and 05
    // replaced **.
    EXPECT_NE(line1.find("1 - ŚRODKI TRWAŁE   Brut Raz 05"), std::string::npos);
    // The arguments begin with the item, the company and the month, followed by the answers B, R
    // and 05. Item 5, left with Esc, adds no call.
    EXPECT_EQ(calls, std::vector<std::string>{"REJVAT_ZAK_DRUKUJ(1,\"  1\",\" 1\",\"B\",\"R\",\"05\",\"N\") 1"});
    EXPECT_EQ(VarStore::global().get("EWID_RS1S").text(), "N");
    EXPECT_EQ(t.term().exhausted_count(), 0);
}

}  // namespace
}  // namespace tvx::prog

// Documents typed into the ledger screen on the headless screen, through
// the booking menu, with the month totals checked to the grosz afterwards
// (and the fixture's invariant at the end of every test).
#include <tuple>

#include "ledger/tests/fixture.h"
#include "ledger/ui/ledger_ui.h"
#include "ledger/ui/register_screens.h"
#include "ledger/ui/catalogues.h"
#include "screen/headless.h"
#include "shell/colours.h"
#include "shell/letters.h"
#include "shell/messages.h"
#include "shell/table_access.h"
#include "shell/working_month.h"

namespace tvx::ledger::testing {
namespace {

using namespace screen;

class OperScreenTest : public LedgerTest {
protected:
    void SetUp() override {
        LedgerTest::SetUp();
        m_previous = fs::current_path();
        fs::current_path(dir);
        VarStore& v = VarStore::global();
        v.clear();
        shell::PARAM_DZW.set("N");
        shell::colours_start();
        shell::letters_start();
        shell::COLSTD();
        shell::install_table_notices();
        v.set("IDENT_FIR", Value("  1"));
        shell::working_month().month = Month(3);
        v.set("PARAM_ROK", Value("2024"));
        v.set("PARAM_LP", Value("T"));
        v.set("PARAM_KSLP", Value("1"));
        v.set("PARAM_AUT", Value("T"));
        v.set("ZVAT", Value("T"));
        v.set("ZRYCZALT", Value("N"));
        v.set("PZROZRZAPK", Value("N"));
    }
    void TearDown() override {
        fs::current_path(m_previous);
        LedgerTest::TearDown();
        VarStore::global().clear();
    }

    void keys(std::initializer_list<int> k) { t.keys(k); }
    void type(std::string_view text) { t.text(text); }
    void enter() { t.key(K_ENTER); }
    void enters(int n) {
        for (int i = 0; i < n; ++i) enter();
    }
    // Lets a timed notice on the bottom line run out.
    void wait() { t.term().pause(5000); }

    void run_ksieg() {
        dbf::Workspace screen_ws;
        data::Session session{screen_ws, dir, {}};
        ui::KSIEG(session);
        screen_ws.close_all();
        open();  // the test's own view of the tables, fresh
    }

    // Types the first document of a scenario: a sale of 1000.00 with the
    // description chosen in the picker.
    void type_sale() {
        type("5");
        enter();
        type("FV/1/2024");
        enter();
        type("1234563218");
        enter();
        keys({K_ENTER});  // dismisses " Brak kontrahentów w katalogu "
        type("ALFA SP. Z O.O.");
        enter();
        type("WARSZAWA");
        enter();
        enter();  // the description picker: the first description, passed for its column 7
        type("1000");
        enter();    // non-zero with Enter: the group ends
        enters(3);  // remarks, payment control "N", due date
    }

    screen::TestScreen t;
    fs::path m_previous;
    std::string dump_sales;
};

TEST_F(OperScreenTest, DocumentsTypedThroughTheBookingMenuArePosted) {
    open();
    add_description("Sprzedaż towarów");
    {
        dbf::Table& tr = *b().tresc().value();
        ASSERT_TRUE(tr.go_to(1).ok());
        ASSERT_TRUE(tr.lock_record(1));
        ASSERT_TRUE(tr.put("KOLUMNA", Value("7")).ok());
        ASSERT_TRUE(tr.flush().ok());
        tr.unlock_all();
    }
    ws.close_all();

    enter();  // KSIĘGA
    keys({K_INS});
    t.then([&] { EXPECT_TRUE(t.find("W P I S Y W A N I E")) << t.dump(); });
    type_sale();
    // The next new document follows at once: a purchase with payment control.
    type("10");  // two digits fill the field and move on
    type("FZ/7");
    enters(2);      // number, empty NIP
    keys({K_ESC});  // the contractor picker: a contractor typed by hand
    type("BETA");
    enters(2);      // name, address
    keys({K_ESC});  // the description picker
    enter();        // empty description
    enters(2);      // columns 7 and 8
    type("250.5");  // (a full last decimal would move on by itself)
    enter();
    enters(6);  // 11, 12, 13, 15, 16 description, 16 value
    enter();    // remarks
    type("T");  // one letter fills the field and moves on
    type("14");
    enter();
    enter();  // due date: day 10 + 14
    type("100");
    enter();
    keys({K_ESC});  // the third new document is abandoned
    t.then([&] { EXPECT_EQ(t.at(4, 26, 4), "FZ/7"); });
    keys({K_ESC, K_ESC});  // the screen, the menu
    run_ksieg();

    const Totals m = stored(" 3");
    EXPECT_EQ(m.amounts[0], money("1000.00"));
    EXPECT_EQ(m.amounts[2], money("250.50"));
    EXPECT_EQ(m.pozycje, Decimal(2));
    EXPECT_EQ(stan("Sprzedaż towarów"), money("-1000.00"));
    const Row* sale = row_of("FV/1/2024");
    ASSERT_TRUE(sale);
    EXPECT_EQ(sale->dzien, " 5");
    EXPECT_EQ(sale->lp, Decimal(1));
    EXPECT_EQ(RTRIM(sale->tresc), "Sprzedaż towarów");
    const Row* buy = row_of("FZ/7");
    ASSERT_TRUE(buy);
    EXPECT_EQ(buy->lp, Decimal(2));
    go(buy->recno);
    EXPECT_EQ(b().oper().value()->date("ZAP_DAT"), *Date::from_ymd(2024, 3, 24));
    EXPECT_EQ(b().oper().value()->text("NAZWA"), "BETA");
    const auto s = settlements(buy->rec_no);
    ASSERT_EQ(s.size(), 2u);
    EXPECT_EQ(s[0].kind, "FZ");
    EXPECT_EQ(s[0].amount, money("250.50"));
    EXPECT_EQ(s[1].kind, "ZZ");
    EXPECT_EQ(s[1].amount, money("100.00"));
    // Both contractors went to the catalogue.
    dbf::Table& k = *b().kontr().value();
    ASSERT_TRUE(k.set_order("kontr").ok());
    ASSERT_TRUE(k.seek("+  1ALFA").ok());
    EXPECT_TRUE(k.found());
    EXPECT_EQ(k.text("NR_IDENT"), "1234563218");
    ASSERT_TRUE(k.seek("+  1BETA").ok());
    EXPECT_TRUE(k.found());
}

TEST_F(OperScreenTest, ChangingAndDeletingKeepTheTotals) {
    open();
    post(doc(5, "FV/1", {{7, "100.00"}}));
    post(doc(6, "FV/2", {{8, "40.00"}}));
    ws.close_all();

    enter();  // KSIĘGA; the first row of the month is shown
    t.then([&] { EXPECT_EQ(t.at(4, 26, 4), "FV/1"); });
    keys({'M'});
    enters(4);  // number, NIP, name, address (no catalogue picker: ...)
    enter();    // (the empty catalogue's notice)
    enter();    // description
    type("123.4");
    enter();  // column 7 non-zero: the group ends
    enters(3);
    keys({K_PGDN});  // FV/2
    t.then([&] { EXPECT_EQ(t.at(4, 26, 4), "FV/2"); });
    keys({K_DEL});
    type("T");
    keys({K_ESC, K_ESC});
    run_ksieg();

    EXPECT_EQ(stored(" 3").amounts[0], money("123.40"));
    EXPECT_EQ(stored(" 3").amounts[1], Decimal(0));
    EXPECT_EQ(stored(" 3").pozycje, Decimal(1));
    ASSERT_EQ(rows().size(), 1u);
}

TEST_F(OperScreenTest, TheSumsOfTwoFullColumnsShowWholeAndNoCursorWhileBrowsing) {
    open();
    post(doc(5, "FZ/1", {{10, "99999999.99"}, {11, "99999999.99"}, {12, "5.00"}, {13, "1458.71"}}));
    ws.close_all();
    enter();  // KSIĘGA
    t.then([&] {
        EXPECT_EQ(t.at(13, 62, 12), "199999999.98") << t.dump();
        EXPECT_EQ(t.at(16, 62, 12), "     1463.71") << t.dump();
        EXPECT_EQ(t.screen().cursor_shape(), screen::CursorShape::Hidden);
    });
    keys({K_ESC, K_ESC});
    run_ksieg();
}

// F9 by number: the rows whose number begins with the text first, in
// number order, then the other rows holding it, in the month's order; each
// once, and the other criteria weighed on both.
TEST_F(OperScreenTest, TheCombinedSearchByNumberShowsEachRowHoldingTheNumberOnce) {
    open();
    for (const auto& [day, number, event] :
         std::initializer_list<std::tuple<int, const char*, const char*>>{{3, "AFV/2", "TOWAR"},
                                                                          {4, "fv/21", "TOWAR"},
                                                                          {5, "FV/2", "TOWAR"},
                                                                          {6, "FW/2", "TOWAR"},
                                                                          {7, "FV/20", "TOWAR"},
                                                                          {8, "FV/22", "USLUGA"}})
        post(doc(day, number, {{7, "10.00"}}, event));
    ws.close_all();
    enter();  // KSIĘGA
    keys({K_F9, K_ENTER});
    type("fv/2");
    enters(2);  // number, contractor
    type("tow");
    enters(2);  // event, ordinal
    for (const char* number : {"FV/2 ", "FV/20", "AFV/2", "fv/21"}) {
        t.then([&, number] {
            EXPECT_EQ(t.at(4, 26, 5), number) << t.dump();
            EXPECT_TRUE(t.find("[ Dalsze szukanie ]")) << t.dump();
        });
        enter();
    }
    t.then([&] { EXPECT_TRUE(t.find("KONIEC SZUKANIA")) << t.dump(); });
    wait();
    t.then([&] { EXPECT_EQ(t.at(4, 26, 5), "fv/21") << t.dump(); });  // stays on the last hit
    keys({K_ESC, K_ESC});
    run_ksieg();
}

TEST_F(OperScreenTest, AClosedMonthEndsTheScreenAtOnce) {
    open();
    set_closed(" 3", true);
    ws.close_all();
    enter();
    t.then([&] { EXPECT_TRUE(t.find(shell::polish_letters("Miesiąc jest zamknięty"))); });
    wait();
    keys({K_ESC});
    run_ksieg();
    EXPECT_TRUE(rows().empty());
    set_closed(" 3", false);
}

TEST_F(OperScreenTest, FuelCalculatorFillsTheCostField) {
    enter();
    keys({K_INS});
    type("3");
    enter();
    type("PAL/1");
    enters(2);                       // number, empty NIP
    keys({K_ENTER});                 // the empty catalogue's notice
    enters(3);                       // name, address, description
    enters(2);                       // columns 7, 8
    keys({K_DOWN, K_DOWN, K_DOWN});  // to column 13
    keys({'p'});
    type("100");
    enter();  // net
    enter();  // rate 23
    enter();  // kind 7
    t.then([&] { EXPECT_TRUE(t.find("83.63")); });
    enter();    // "Do księgi" into the field
    enter();    // leaves column 13
    enters(3);  // 15, 16 description, 16 value
    enters(3);  // second group
    keys({K_ESC, K_ESC, K_ESC});
    run_ksieg();
    const Row* r = row_of("PAL/1");
    ASSERT_TRUE(r);
    EXPECT_EQ(r->amounts[5], money("83.63"));
}

TEST_F(OperScreenTest, BufferCopyAndPaste) {
    open();
    post(doc(5, "FV/1", {{7, "10.00"}}, ""));
    ws.close_all();
    enter();
    keys({K_F5});
    wait();
    keys({K_F6});
    t.then([&] { EXPECT_TRUE(t.find(shell::polish_letters("BUFOR DOKUMENTÓW"))); });
    enter();  // the one buffered document
    keys({K_CTRL_Y});
    type("7");
    enter();          // another day for the copy
    enters(2);        // number, NIP
    keys({K_ENTER});  // the empty catalogue's notice
    enters(3);        // name, address, description
    enter();          // column 7 keeps 10.00 and ends the group
    enters(3);
    keys({K_ESC, K_ESC, K_ESC});
    run_ksieg();
    EXPECT_EQ(rows().size(), 2u);
    EXPECT_EQ(stored(" 3").amounts[0], money("20.00"));
}

TEST_F(OperScreenTest, AReservedNumberIsRefusedInTheField) {
    enter();
    keys({K_INS});
    type("4");
    enter();
    type("F-12");
    enter();
    t.then([&] { EXPECT_TRUE(t.find(shell::polish_letters("Symbol dowodu (F-) jest zastrzeżony dla faktur VAT"))); });
    wait();
    keys({K_CTRL_Y});
    type("REM-K");
    enter();
    wait();           // the stock-taking notice
    enters(2);        // NIP, the empty catalogue's notice
    keys({K_ENTER});  // name
    enters(2);        // address, description: stock-taking jumps to column 10
    type("500");
    enter();
    enters(6);
    enters(2);  // remarks; payment control is skipped; due date
    keys({K_ESC, K_ESC, K_ESC});
    run_ksieg();
    const Row* r = row_of("REM-K");
    ASSERT_TRUE(r);
    EXPECT_EQ(r->amounts[2], money("500.00"));
    EXPECT_EQ(stored(" 3").amounts[2], Decimal(0));
}

}  // namespace
}  // namespace tvx::ledger::testing

namespace tvx::ledger::testing {
namespace {

TEST_F(OperScreenTest, SummarySumsMarksAndHealthIncomeFromTheKeys) {
    open();
    post(doc(31, "RS-7", {{7, "1000.00"}}));
    post(doc(31, "WB/1", {{10, "40.40"}, {13, "10.00"}}));
    ws.close_all();
    enter();
    // Number order: RS-7 first.
    keys({K_CTRL_F10});
    t.then([&] { EXPECT_TRUE(t.find(shell::polish_letters("M O D Y F I K A C J A   S U M Y"))); });
    type("555");
    enter();
    keys({'K'});  // a copy of a register row is refused
    t.then([&] {
        EXPECT_TRUE(t.find(shell::polish_letters("Symbole RS- można modyfikować tylko poprzez rejestr sprzedaży")));
    });
    wait();
    keys({K_PGDN, 'F'});
    type("T4");  // one-letter and one-digit fields move on by themselves
    enter();     // the proposed amount: round(40.40 + 10.00)
    keys({'S'});
    type("12.3");
    enter();
    keys({K_ESC, K_ESC});
    run_ksieg();
    EXPECT_EQ(stored(" 3").amounts[0], money("555.00"));
    go(row_of("WB/1")->recno);
    EXPECT_EQ(b().oper().value()->text("IFT2"), "T");
    EXPECT_EQ(b().oper().value()->get("IFT2SEK").text(), "  4");
    EXPECT_EQ(b().oper().value()->number("IFT2KWOT"), Decimal(50));
    EXPECT_EQ(b().oper().value()->number("WARTZUS"), money("12.30"));
}

}  // namespace
}  // namespace tvx::ledger::testing

namespace tvx::ledger::testing {
namespace {

TEST_F(OperScreenTest, TheBookingMenuOpensTheRegisters) {
    register_register_routines();  // as the program does at start
    t.then([&] {
        EXPECT_TRUE(t.find(shell::polish_letters(" SPRZEDAŻ (VAT) ")));
        EXPECT_TRUE(t.find(shell::polish_letters(" ZAKUPY (VAT) ")));
    });
    keys({K_RIGHT, K_ENTER});
    t.then([&] { dump_sales = t.dump(); });
    keys({K_ESC, K_ESC, K_ESC});
    run_ksieg();
    EXPECT_EQ(dump_sales.find(shell::polish_letters("Funkcja nie jest jeszcze dostępna")), std::string::npos)
        << dump_sales;
    EXPECT_NE(dump_sales.find("REJESTR SPRZEDA"), std::string::npos) << dump_sales;
}

}  // namespace
}  // namespace tvx::ledger::testing

// Bills of a company outside VAT and internal invoices through their
// screenless operations: the ledger row, payment states, numbering and the
// counters given back, and what a flat-rate company does not post.
#include "invoices/bills.h"
#include "invoices/internal.h"
#include "invoices/tests/fixture.h"
#include "ledger/errors.h"

namespace tvx::invoices {
namespace {

using namespace testing;

// Runs bills and internal invoices through their save and delete operations on real tables in a
// temporary folder, then reads the rows, month totals and number counters back. Entries are built
// by small helpers, saved through a fixture method that reports a refusal as a test failure, and
// checked by scans of the live rows. The books stay open for a whole test, so the numbers and
// current rows left by one step are what the next one works on.
Line bill_line(const char* text, const char* qty, const char* price, const char* value = nullptr) {
    Line l;
    l.TOWAR = text;
    l.ILOSC = Decimal::parse(qty).value();
    // A line given by its value alone has quantity 0 and no unit; its value must then be passed
    // in, because 0 x 0 would make it 0.
    l.JM = l.ILOSC.is_zero() ? "" : "szt";
    l.CENA = Decimal::parse(price).value();
    l.WARTOSC = value ? Decimal::parse(value).value() : (l.ILOSC * l.CENA).round(2);
    return l;
}

// Bills are dated 10 March 2024: the day is set here, the month and year come from the fixture's
// posting state.
class Bills : public InvoiceFolder {
protected:
    static BillEntry bill(std::vector<Line> lines, int kind = kCash, int term = 0, const char* paid = "0") {
        BillEntry e;
        e.ZRACH = "R";
        e.ZDZIEN = "10";
        e.ZNAZWA = "ODBIORCA";
        e.ZADRES = "ULICA 2";
        e.ZSPOSOB_P = kind;
        e.ZTERMIN_Z = term;
        e.ZKWOTA = Decimal::parse(paid).value();
        e.lines = std::move(lines);
        return e;
    }
    // A refusal is recorded as a failure with its message and an empty Posted comes back, so the
    // test goes on to its next check.
    Posted save(const BillEntry& e) {
        auto r = FAKTURY3_ZAPISZ(books(), e);
        EXPECT_TRUE(r.ok()) << (r.ok() ? "" : r.error().message);
        return r.ok() ? *r : Posted{};
    }
    // Hides the fixture's counter(), which reads NR_FAKT only. It leaves FIRMA on row 1.
    Decimal counter(const char* field) {
        dbf::Table& f = table("FIRMA");
        EXPECT_TRUE(f.go_to(1).ok());
        return f.number(field);
    }
    // The month totals equal the live ledger rows.
    void expect_totals() {
        // Month keys are two characters wide, padded on the left, as the scans compare them. Only
        // February and March are compared.
        for (const char* mc : {" 2", " 3"}) {
            EXPECT_EQ(sum_of("SUMA_MC", mc, "WYR_TOW"), sum_of("OPER", mc, "WYR_TOW")) << mc;
            int rows = 0;
            // The comparison adds 1 for a row of the month and 0 for another.
            each_live("OPER", [&](dbf::Table& t) { rows += PADL(t.text("MC"), 2) == mc; });
            EXPECT_EQ(sum_of("SUMA_MC", mc, "POZYCJE"), Decimal(rows)) << mc;
        }
    }
};

// Two lines with values but no quantities, 100 and 50, must give one ledger row of 150 and move
// the counter from 1 to 2.
TEST_F(Bills, AValueOnlyBillPostsItsTotalInItsLedgerRow) {
    const Posted p = save(bill({bill_line("Usługa księgowa", "0", "0", "100"), bill_line("Dojazd", "0", "0", "50")}));
    EXPECT_EQ(p.NUMER, 1);
    EXPECT_EQ(counter("NR_RACH"), Decimal(2));
    EXPECT_EQ(count_of("OPER", " 3", "S-00001/2024"), 1);
    // count_of has just scanned OPER and left it on its last row, so the reads below take that row
    // without a search.
    dbf::Table& oper = table("OPER");
    EXPECT_EQ(oper.number("WYR_TOW"), Decimal(150));
    EXPECT_EQ(oper.text("TRESC"), "Sprzedaz wg rachunku");
    EXPECT_EQ(oper.text("NAZWA"), "ODBIORCA");
    EXPECT_EQ(oper.number("LP"), Decimal(1));
    EXPECT_EQ(oper.number("ZAPIS"), Decimal(1));
    EXPECT_EQ(sum_of("SUMA_MC", " 3", "WYR_TOW"), Decimal(150));
    // A change rewrites the row and moves the month total by the difference.
    BillEntry e = bill_from_row(books());
    // No record number is passed, so this relies on where the save left the books; the scans since
    // then have moved only FIRMA, OPER and SUMA_MC.
    ASSERT_EQ(e.lines.size(), 2u);
    // 50 becomes 80, so the total goes from 150 to 180. The row count of 1 and the counter still
    // at 2 show that the second save changed the bill and did not add one.
    e.lines[1].WARTOSC = Decimal(80);
    save(e);
    EXPECT_EQ(count_of("OPER", " 3", "S-00001/2024"), 1);
    EXPECT_EQ(sum_of("OPER", " 3", "WYR_TOW", "S-00001/2024"), Decimal(180));
    EXPECT_EQ(counter("NR_RACH"), Decimal(2));
    expect_totals();
}

TEST_F(Bills, PaymentStatesAndTheirLines) {
    // Each bill is worth 2 x 50 = 100. State "1" is cash without a term, "2" a part paid in cash
    // with a term for the rest, "3" the others; a transfer stays "3" even with 100 entered as
    // paid.
    struct Case {
        int kind, term;
        const char* paid;
        const char *state, *line;
    } cases[] = {
        {kTransfer, 14, "0", "3", "Płatne przelewem w ciągu 14 dni"},
        {kTransfer, 7, "100", "3", "Płatne przelewem w ciągu 07 dni"},
        {kCheque, 0, "0", "3", "Zapłacono czekiem"},
        {kCash, 0, "0", "1", "Zapłacono gotówką"},
        {kCash, 7, "0", "3", "Płatne gotówką w terminie 7 dni"},
        {kCash, 7, "40", "2", "Zapłacono 40,00, reszta płatna w terminie 7 dni"},
    };
    // Every case adds a bill to the same books, so n is also the number the bill receives: the
    // first case is S-00001/2024.
    int n = 0;
    for (const Case& c : cases) {
        ++n;
        EXPECT_EQ(payment_line(c.kind, c.term, *Decimal::parse(c.paid)), c.line);
        save(bill({bill_line("Towar", "2", "50")}, c.kind, c.term, c.paid));
        const std::string number = bill_number(n, "2024");
        ASSERT_EQ(count_of("OPER", " 3", number.c_str()), 1) << number;
        each_live("OPER", [&](dbf::Table& t) {
            // Rows of the earlier cases are still live, so the visitor must pick out its own bill.
            if (t.text("NUMER") != number) return;
            EXPECT_EQ(t.text("ZAPLATA"), c.state) << c.line;
            EXPECT_EQ(t.number("KWOTA"), *Decimal::parse(c.paid)) << c.line;
        });
    }
    expect_totals();
}

// The counter goes back only when the deleted bill is the last one. With bills 1 and 2 it stands
// at 3, stays there when bill 1 goes, and drops to 2 when bill 2 goes. It does not fall to 1
// although no bill is left, so the next bill is number 2.
TEST_F(Bills, DeletingTheLastBillGivesItsNumberBack) {
    const Posted first = save(bill({bill_line("a", "1", "10")}));
    const Posted second = save(bill({bill_line("b", "1", "20")}));
    ASSERT_EQ(counter("NR_RACH"), Decimal(3));
    ASSERT_TRUE(FAKTURY3_USUN(books(), first.REC_NO).ok());
    EXPECT_EQ(counter("NR_RACH"), Decimal(3)) << "an earlier bill keeps the counter";
    ASSERT_TRUE(FAKTURY3_USUN(books(), second.REC_NO).ok());
    EXPECT_EQ(counter("NR_RACH"), Decimal(2));
    EXPECT_EQ(sum_of("OPER", " 3", "WYR_TOW"), Decimal(0));
    int lines = 0;
    // Counting the live rows of all months shows that the lines went with their bills.
    each_live("POZYCJE", [&](dbf::Table&) { ++lines; });
    EXPECT_EQ(lines, 0);
    expect_totals();
    // The number given back is the next one's.
    EXPECT_EQ(save(bill({bill_line("c", "1", "5")})).NUMER, 2);
}

TEST_F(Bills, AFlatRateCompanysBillsReachNeitherLedgerNorRecord) {
    // Must come before any other use of books(), which takes the flag only when it opens them.
    books(true);
    const Posted p = save(bill({bill_line("a", "1", "10")}));
    EXPECT_EQ(p.NUMER, 1);
    int rows = 0;
    each_live("EWID", [&](dbf::Table&) { ++rows; });
    EXPECT_EQ(rows, 0);
    EXPECT_EQ(sum_of("SUMA_MC", " 3", "POZYCJE"), Decimal(0));
    // Deleting has to succeed for a bill that posted nothing, too.
    ASSERT_TRUE(FAKTURY3_USUN(books(), p.REC_NO).ok());
}

TEST_F(Bills, RefusalsWriteNothing) {
    // 1000000 x 1000 is out of range for one line, while 2.5 x 0.33 = 0.825 is accepted and rounds
    // up to 0.83.
    EXPECT_FALSE(bill_line_value(Decimal(1000000), Decimal(1000)).ok());
    EXPECT_EQ(*bill_line_value(*Decimal::parse("2.5"), *Decimal::parse("0.33")), *Decimal::parse("0.83"));
    // The two values add up to 1200000000, and the save is refused with the message about the
    // range.
    auto big =
        FAKTURY3_ZAPISZ(books(), bill({bill_line("a", "0", "0", "600000000"), bill_line("b", "0", "0", "600000000")}));
    ASSERT_FALSE(big.ok());
    EXPECT_EQ(big.error().message, " Przekroczony zakres wartości faktury ");
    EXPECT_FALSE(FAKTURY3_ZAPISZ(books(), bill({})).ok());
    // Neither the bill out of range nor the one without lines may use up a number or leave a
    // header.
    EXPECT_EQ(counter("NR_RACH"), Decimal(1));
    int headers = 0;
    each_live("FAKTURY", [&](dbf::Table&) { ++headers; });
    EXPECT_EQ(headers, 0);
}

// ---- internal invoices -----------------------------------------------------

class Internal : public InvoiceFolder {
protected:
    Posted save(const InternalEntry& e) {
        auto r = FAKTURYW_ZAPISZ(books(), e);
        EXPECT_TRUE(r.ok()) << (r.ok() ? "" : r.error().message);
        return r.ok() ? *r : Posted{};
    }
    static InternalEntry entry(int day = 10) {
        InternalEntry e;
        e.ZDZIEN = std::to_string(day);
        // Later than the issue day, 10 March, on purpose: the save has to set it back.
        e.ZDATAS = ymd(2024, 3, 20);
        e.ZNAZWA = "LIEFERANT GMBH";
        e.ZADRES = "BERLIN";
        e.ZNR_IDENT = "DE123456789";
        e.ZUE = "T";
        e.ZKRAJ = "DE";
        e.ZKURS = *Decimal::parse("4.3000");
        return e;
    }
};

TEST_F(Internal, SavedWithItsDefaultsLinesCostsAndNumberGivenBack) {
    const Posted p = save(entry());
    EXPECT_EQ(p.NUMER, 1);
    // Puts FAKTURYW on the saved invoice, which the field reads below depend on.
    ASSERT_TRUE(*find_internal(books(), p.REC_NO));
    dbf::Table& f = table("FAKTURYW");
    EXPECT_EQ(f.date("DATAS"), ymd(2024, 3, 10)) << "a later tax-obligation date is set back";
    EXPECT_EQ(RTRIM(f.text("OPISFAKT")), kInternalSubtitle);
    EXPECT_EQ(RTRIM(f.text("KOMENTARZ")), "Wyl.wg kursu waluty 0,0000 z dnia DD.MM.RRRR. Tabela kursowa");
    // An obligation date before the issue date is kept.
    EXPECT_EQ(obligation_date(ymd(2024, 3, 5), ymd(2024, 3, 10)), ymd(2024, 3, 5));

    InternalLine l{"Maszyna", "28.22", Decimal(2), "szt", *Decimal::parse("100.005"), {}, "23"};
    // Row 0 adds a line; the row number returned is passed again below to change that same line.
    const uint32_t row = *FAKTURYW_POZYCJA(books(), p.REC_NO, 0, l);
    auto lines = internal_lines(books(), p.REC_NO);
    ASSERT_EQ(lines.size(), 1u);
    // 2 x 100.005 = 200.01. With quantity 3 the product is 300.015, stored as 300.02, so the value
    // is worked out anew at each save.
    EXPECT_EQ(lines[0].second.WARTOSC, *Decimal::parse("200.01"));
    l.ILOSC = Decimal(3);
    ASSERT_TRUE(FAKTURYW_POZYCJA(books(), p.REC_NO, row, l).ok());
    EXPECT_EQ(internal_lines(books(), p.REC_NO)[0].second.WARTOSC, *Decimal::parse("300.02"));
    InternalCosts c;
    c.costs[2] = Decimal(100);
    c.OPISFAKT = "Nabycie";
    ASSERT_TRUE(FAKTURYW_KOSZTY(books(), p.REC_NO, c).ok());
    ASSERT_TRUE(*find_internal(books(), p.REC_NO));
    EXPECT_EQ(costs_from_row(books()).costs[2], Decimal(100));

    const Posted second = save(entry(12));
    EXPECT_EQ(second.NUMER, 2);
    // The same rule as for bills: with invoices 1 and 2 the counter is 3, and only deleting number
    // 2 takes it back to 2.
    ASSERT_TRUE(FAKTURYW_USUN(books(), p.REC_NO).ok());
    EXPECT_EQ(table("FIRMA").number("NR_FAKTW"), Decimal(3)) << "an earlier one keeps the counter";
    ASSERT_TRUE(FAKTURYW_USUN(books(), second.REC_NO).ok());
    EXPECT_EQ(table("FIRMA").number("NR_FAKTW"), Decimal(2));
    EXPECT_TRUE(internal_lines(books(), p.REC_NO).empty());
}

}  // namespace
}  // namespace tvx::invoices

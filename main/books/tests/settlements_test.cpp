// The settlements screen's operations and the correction reports: payments
// and invoices typed on the screen, the rows it may delete, the status
// update, and the correction days of unpaid purchases.
#include "books/settlements.h"

#include "books/tests/fixture.h"

namespace tvx::books {
namespace {

using testing::day;
using testing::money;

class SettlementsTest : public testing::BooksTest {
protected:
    // Reads a record back from the table, so the tests check what was stored and not what was
    // passed in. It moves the table's current record to recno.
    RozrRow row(uint32_t recno) {
        EXPECT_TRUE(table("ROZR").go_to(recno).ok());
        return RozrRow::of(table("ROZR"));
    }
};

// The new row takes its kind, side and key from the invoice, and its date, number and amount from
// the payment.
TEST_F(SettlementsTest, APaymentTakesItsInvoicesKeyAndSide) {
    const uint32_t sale = rozr("FS", "1234567890", "FV/1", "1000", day(2024, 3, 1));
    const uint32_t purchase = rozr("FZ", "1234567890", "Z/7", "500", day(2024, 3, 2));
    Payment p;
    p.paid = day(2024, 3, 20);
    p.document = "WB 15";
    p.amount = money("400");
    const RozrRow zs = row(*add_payment(*books, row(sale), p));
    EXPECT_EQ(zs.RODZDOK, "ZS");
    EXPECT_EQ(zs.MNOZNIK, 1);
    // The sign follows the side: a payment for a sale is stored as +400, one for a purchase as
    // -400, each opposite to its invoice. That lets a balance be a plain sum.
    EXPECT_EQ(zs.SPRZEDAZ, money("400"));
    EXPECT_EQ(zs.WYR, "2024-FV/1") << "the invoice's key, not the proof's number";
    EXPECT_EQ(zs.NRDOK, "WB 15");
    EXPECT_EQ(zs.ZRODLO, "R");
    // A payment has no term of its own, so the booking date and the due date are both the day it
    // was paid.
    EXPECT_EQ(zs.DATAKS, p.paid);
    EXPECT_EQ(zs.TERMIN, p.paid);
    const RozrRow zz = row(*add_payment(*books, row(purchase), p));
    EXPECT_EQ(zz.RODZDOK, "ZZ");
    EXPECT_EQ(zz.MNOZNIK, -1);
    EXPECT_EQ(zz.ZAKUP, money("-400"));
    EXPECT_EQ(zz.WYR, "2024-Z/7");
    // The balance is found by tax number and key together: -1000 for the invoice and +400 for the
    // payment leave -600 still to be received.
    const Balance b = *key_balance(*books, "1234567890", "2024-FV/1");
    EXPECT_EQ(b.invoices(), money("-1000"));
    EXPECT_EQ(b.payments(), money("400"));
    EXPECT_EQ(b.total(), money("-600"));
    // zs is itself a payment, so it is refused as something to pay against.
    auto on_payment = add_payment(*books, zs, p);
    ASSERT_FALSE(on_payment.ok());
    EXPECT_EQ(on_payment.error().message, kMsgPaymentOnPayment);
}

TEST_F(SettlementsTest, AnInvoiceTypedOnTheScreen) {
    InvoiceEntry e;
    e.nip = "5260001246";
    e.number = "FV/9";
    e.issued = e.booked = day(2024, 4, 2);
    e.days = 14;
    // The second of April plus 14 days gives the sixteenth; days_to_pay below goes the other way
    // and must return the same 14.
    e.due = due_date(e.issued, e.days);
    e.gross = money("123");
    e.vat = money("23");
    const RozrRow sale = row(*add_invoice(*books, e));
    EXPECT_EQ(sale.RODZDOK, "FS");
    EXPECT_EQ(sale.MNOZNIK, -1);
    EXPECT_EQ(sale.SPRZEDAZ, money("-123"));
    EXPECT_EQ(sale.WYR, "2024-FV/9");
    EXPECT_EQ(sale.TERMIN, day(2024, 4, 16));
    EXPECT_EQ(sale.KWOTAVAT, money("23"));
    EXPECT_EQ(days_to_pay(e.issued, sale.TERMIN), 14);
    // The entry is otherwise unchanged, so the kind, the multiplier and the sign of the 123 depend
    // on this flag alone.
    e.sale = false;
    const RozrRow purchase = row(*add_invoice(*books, e));
    EXPECT_EQ(purchase.RODZDOK, "FZ");
    EXPECT_EQ(purchase.MNOZNIK, 1);
    EXPECT_EQ(purchase.ZAKUP, money("123"));
}

TEST_F(SettlementsTest, OnlyOwnRowsAreDeletedAndTheStatusFollowsTheBalance) {
    const uint32_t invoice = rozr("FS", "1234567890", "FV/1", "500", day(2024, 3, 1));
    const uint32_t other = rozr("FZ", "1234567890", "Z/1", "100", day(2024, 3, 1));
    // Same tax number, document and amount, but another company. Were it counted, the first
    // company's balance would not come to zero and the invoice would not be marked as settled.
    rozr("FS", "1234567890", "FV/1", "500", day(2024, 3, 1), {}, 0, "K", "  2");
    Payment p;
    p.paid = day(2024, 3, 5);
    p.amount = money("500");
    const uint32_t payment = *add_payment(*books, row(invoice), p);

    EXPECT_EQ(*update_status(*books), 2) << "the invoice and its payment; the unpaid purchase stays blank";
    EXPECT_EQ(row(invoice).STATUS, "R");
    EXPECT_EQ(row(payment).STATUS, "R");
    EXPECT_EQ(row(other).STATUS, "");
    EXPECT_EQ(*update_status(*books), 0) << "nothing to change, nothing written";

    // The invoice came in through the fixture and may not be removed here, while the payment typed
    // on the screen may.
    const Status refused = delete_own_row(*books, invoice);
    ASSERT_FALSE(refused.ok());
    EXPECT_EQ(refused.error().message, kMsgOnlyOwnRows);
    ASSERT_TRUE(delete_own_row(*books, payment).ok());
    // With the payment gone the balance is open again, so the invoice loses its mark; that is the
    // one change counted.
    EXPECT_EQ(*update_status(*books), 1);
    EXPECT_EQ(row(invoice).STATUS, "");
    EXPECT_EQ(company_rows(*books)->size(), 2u) << "the other company's row is not the company's";

    // The key is typed with small letters and stored in capitals.
    ASSERT_TRUE(change_key(*books, other, "2024-z/1a").ok());
    EXPECT_EQ(row(other).WYR, "2024-Z/1A");
}

TEST_F(SettlementsTest, CorrectionDaysAndAmounts) {
    const CorrectionParams params;  // 60, 30, 90, 150
    struct Case {
        CorrectionKind kind;
        int days;
        Date payment;  // empty: no payment
        Date asked;
        bool listed;
        Date correction;
        Decimal to_correct, remainder;
    };
    const Date issued = day(2024, 3, 1);
    // With a 30-day term the cost correction falls 30 days after the due date: 31 March + 30 = 30
    // April. With 90 days, over the limit of 60, it is 90 days after issue: 30 May. For VAT it is
    // 150 days after the due date: 28 August. A line is listed from that very day, not the day
    // before. The 400 paid by then lowers the amount to correct to 600; paid later, on 2 May, it
    // leaves 1000 to correct and lowers just the remainder.
    const Case cases[] = {
        {CorrectionKind::Costs, 30, day(2024, 4, 15), day(2024, 4, 29), false, day(2024, 4, 30), {}, {}},
        {CorrectionKind::Costs, 30, day(2024, 4, 15), day(2024, 4, 30), true, day(2024, 4, 30), money("600"),
         money("600")},
        {CorrectionKind::Costs, 30, day(2024, 3, 31), day(2024, 4, 30), true, day(2024, 4, 30), money("600"),
         money("600")},
        {CorrectionKind::Costs, 30, day(2024, 5, 2), day(2024, 5, 31), true, day(2024, 4, 30), money("1000"),
         money("600")},
        {CorrectionKind::Costs, 90, {}, day(2024, 5, 30), true, day(2024, 5, 30), money("1000"), money("1000")},
        {CorrectionKind::Costs, 90, {}, day(2024, 5, 29), false, day(2024, 5, 30), {}, {}},
        {CorrectionKind::Vat, 30, {}, day(2024, 8, 28), true, day(2024, 8, 28), money("1000"), money("1000")},
    };
    for (const Case& c : cases) {
        RozrRow invoice;
        invoice.NIP = "1234567890";
        invoice.WYR = "2024-Z/1";
        invoice.RODZDOK = "FZ";
        invoice.KWOTA = money("1000");
        invoice.DATADOK = issued;
        invoice.DNIPLAT = c.days;
        invoice.TERMIN = issued.add_days(c.days);
        std::vector<RozrRow> rows{invoice};
        if (!c.payment.empty()) {
            // Copied from the invoice so that it has the same tax number and key, by which the two
            // are matched; then it is turned into a payment.
            RozrRow p = invoice;
            p.RODZDOK = "ZZ";
            p.MNOZNIK = -1;
            p.KWOTA = money("400");
            p.DATAKS = c.payment;
            rows.push_back(p);
        }
        const auto lines = correction_lines(rows, c.kind, params, c.asked);
        EXPECT_EQ(correction_day(c.kind, params, issued, invoice.TERMIN, c.days), c.correction) << c.asked.dtoc();
        // Stops the test when the count is wrong, since lines[0] is read below.
        ASSERT_EQ(lines.size(), c.listed ? 1u : 0u) << c.asked.dtoc() << " " << c.days;
        if (!c.listed) continue;
        EXPECT_EQ(lines[0].day, c.correction);
        EXPECT_EQ(lines[0].to_correct(), c.to_correct) << c.payment.dtoc();
        EXPECT_EQ(lines[0].remainder(), c.remainder) << c.payment.dtoc();
    }
}

TEST_F(SettlementsTest, TheCorrectionReportSortsAndPages) {
    std::vector<RozrRow> rows;
    for (int i = 0; i < 5; ++i) {
        RozrRow r;
        r.NIP = "111111111" + std::to_string(i);
        r.WYR = "2024-Z/" + std::to_string(i);
        r.RODZDOK = "FZ";
        r.KWOTA = money("100");
        // The dates fall as the numbers rise, so the input is in reverse order: document 4, issued
        // on 6 January, has to come out first.
        r.DATADOK = day(2024, 1, 10 - i);
        r.TERMIN = r.DATADOK.add_days(7);
        r.DNIPLAT = 7;
        rows.push_back(r);
    }
    const auto lines = correction_lines(rows, CorrectionKind::Costs, {}, day(2024, 12, 31));
    ASSERT_EQ(lines.size(), 5u);
    EXPECT_EQ(lines[0].WYR, "2024-Z/4") << "the earliest correction day first";
    ReportHeader h{"ALFA", "Biuro Rachunkowe", day(2024, 12, 31)};
    const auto text = correction_report(lines, CorrectionKind::Costs, day(2024, 12, 31), h, 18);
    // Two keys (four lines) a page of 18 - 14: three pages.
    int pages = 0;
    for (const auto& l : text) {
        EXPECT_LE(utf8::length(l), 124u) << l;
        // A page is counted by its heading, which must start the line. Five keys at two a page
        // make pages of 2, 2 and 1.
        if (l.find("RAPORT DO KOREKTY KOSZTOW DLA DLUZNIKOW NA DZIEN 2024.12.31   FIRMA: ALFA") == 0) ++pages;
    }
    EXPECT_EQ(pages, 3);
    EXPECT_EQ(text.back(), "Użytkownik programu komputerowego: Biuro Rachunkowe");
    // With nothing to correct there is no report at all, not even a heading.
    EXPECT_TRUE(correction_report({}, CorrectionKind::Vat, day(2024, 12, 31), h, 60).empty());
}

}  // namespace
}  // namespace tvx::books

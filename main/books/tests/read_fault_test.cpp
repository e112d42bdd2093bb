// The data of the statements, registers and totals with every read of
// their tables failing in turn, once and from then on: the whole data or an
// error, never a row twice, a row left out or a walk without end.
#include "base/xbase.h"
#include "books/month_totals.h"
#include "books/registers.h"
#include "books/settlements.h"
#include "books/statements.h"
#include "books/tests/fixture.h"
#include "books/text_registers.h"
#include "books/yearly.h"
#include "dbf/tests/fault_probe.h"

namespace tvx::books {
namespace {

using dbf::testing::dump;
using dbf::testing::probe_reads;
using testing::day;
using testing::money;

// Fills the tables once per test and lets every probed run open them again. The rows share
// contractors, months and document numbers, so the builders have to group, match and look up
// across many records rather than copy single rows.
class ReadFaultTest : public testing::RegisterBooksTest {
protected:
    void SetUp() override {
        RegisterBooksTest::SetUp();
        // The remainders spread 30 rows over seven tax numbers and four months. For i = 8 the tax
        // number ends in 11, the month is 1 and the day is 9. Days stay between 1 and 28, so they
        // exist in February too.
        for (int i = 1; i <= 30; ++i) {
            const std::string n = std::to_string(i);
            const std::string nip = "526-000-12-" + std::to_string(10 + i % 7);
            const int month = 1 + i % 4;
            append("OPER", Record{{"DEL", "+"},
                                  {"FIRMA", "  1"},
                                  {"MC", STR(Decimal(month), 2)},
                                  {"DZIEN", STR(Decimal(1 + i % 28), 2)},
                                  {"NUMER", "F/" + n},
                                  {"NAZWA", "KONTRAHENT " + std::to_string(i % 7)},
                                  {"NR_IDENT", nip},
                                  {"WYR_TOW", money("100.10")},
                                  {"WYDATKI", money("7.01")},
                                  {"TRESC", "Sprzedaż"}});
            sale({{"MC", STR(Decimal(month), 2)},
                  {"NUMER", "S/" + n},
                  {"NR_IDENT", nip},
                  {"WART22", money("200")},
                  {"VAT22", money("46")},
                  {"KOLUMNA", "7"}});
            purchase({{"MC", STR(Decimal(month), 2)},
                      {"NUMER", "Z/" + n},
                      {"NR_IDENT", nip},
                      {"WART22", money("50")},
                      {"VAT22", money("11.50")}});
            // Odd numbers make sales documents and even ones purchases. The settlement below uses
            // the same parity, tax number and document number, so it meets its own invoice.
            rozr(i % 2 ? "FS" : "FZ", nip, "D/" + n, "123.45", day(2024, month, 1 + i % 28), {}, 14);
            // Every third document is paid in part: 123.45 - 23.45 leaves 100.00, so there are
            // partly paid documents beside wholly unpaid ones.
            if (i % 3 == 0) rozr(i % 2 ? "ZS" : "ZZ", nip, "D/" + n, "23.45", day(2024, month, 20));
            // The six entries cover tax numbers ending in 11 to 16. The one ending in 10 has no
            // entry, so builders meet contractors both with and without one.
            if (i % 5 == 0)
                append("KONTR",
                       Record{{"DEL", "+"}, {"FIRMA", "  1"}, {"NAZWA", "KONTRAHENT " + n}, {"NR_IDENT", nip}});
        }
        // One row a month, with a purchase amount equal to the month's number. The twelve add up
        // to 78, so a month skipped or taken twice changes the sum.
        for (int m = 1; m <= 12; ++m)
            append("SUMA_MC", Record{{"DEL", "+"},
                                     {"FIRMA", "  1"},
                                     {"MC", STR(Decimal(m), 2)},
                                     {"WYR_TOW", money("1000")},
                                     {"ZAKUP", money(std::to_string(m))}});
    }
    // Each run reads the files anew.
    ledger::Books& fresh() {
        // The tables are closed before the books are built anew on the same workspace, so nothing
        // read by an earlier run can stand in for a failed read. The returned reference lasts
        // until the next call, which replaces the object.
        ws.close_all();
        books.emplace(ws, dir, ctx);
        return *books;
    }
};

// Starts with the record number, so two rows with equal contents still differ and a repeated or
// missing row shows in the text.
std::string text(const RozrRow& r) {
    return std::to_string(r.recno) + r.NIP + r.WYR + r.RODZDOK + r.KWOTA.to_string() + ";";
}

// Each lambda turns a builder's whole result into one string, or passes its error on through TRY,
// so runs can be compared as text. fresh() is called inside the lambda, which puts the opening of
// the tables under the failing reads as well.
TEST_F(ReadFaultTest, EveryBuilderGivesItsWholeDataOrAnError) {
    probe_reads("OBROTY_DANE", [&]() -> Result<std::string> {
        TurnoverRequest rq;
        rq.kind = TurnoverKind::ByName;
        rq.from = day(2024, 1, 1);
        rq.to = day(2024, 12, 31);
        return dump(Value(TRY(OBROTY_DANE(fresh(), rq, "ALFA", "111"))));
    });
    // Both filters are open, so paid and unpaid documents of both sides are walked and more of the
    // rows end up in the text.
    probe_reads("unpaid_documents", [&]() -> Result<std::string> {
        UnpaidCriteria c;
        c.paid = PaidFilter::Both;
        c.side = SideFilter::Both;
        std::string out;
        for (const UnpaidDocument& d : TRY(unpaid_documents(fresh(), c)))
            out += d.NIP + d.NAZWA + d.WYR + d.left().to_string() + ";";
        return out;
    });
    probe_reads("company_rows", [&]() -> Result<std::string> {
        std::string out;
        for (const RozrRow& r : TRY(company_rows(fresh()))) out += text(r);
        return out;
    });
    // Printout 3 is the one that also asks for settlement balances, so its run brings those into
    // the probe.
    for (int printout : {1, 2, 3}) {
        probe_reads("REJVAT_ZAK_DANE " + std::to_string(printout), [&]() -> Result<std::string> {
            PurchaseRequest rq;
            rq.printout = printout;
            rq.settlements = printout == 3;
            return dump(Value(TRY(REJVAT_ZAK_DANE(fresh(), rq, header))));
        });
    }
    probe_reads("REJVAT_SP_DANE", [&]() -> Result<std::string> {
        return dump(Value(TRY(REJVAT_SP_DANE(fresh(), SalesRequest{}, header))));
    });
    probe_reads("ledger_rows",
                [&]() -> Result<std::string> { return dump(Value(TRY(ledger_rows(fresh(), Month(3))))); });
    probe_reads("month_totals", [&]() -> Result<std::string> {
        std::string out;
        for (const MonthTotal& m : TRY(month_totals(fresh(), Month(1), Month(12), true)))
            out += std::to_string(m.month.number()) + m.P7.to_string() + m.P10.to_string() + m.P16.to_string() + ";";
        return out;
    });
    // The sums are joined with the first and last month, so a wrong range of months shows even
    // where the amounts agree.
    probe_reads("year_income", [&]() -> Result<std::string> {
        const YearIncome y = TRY(year_income(fresh()));
        return y.revenue.to_string() + y.purchases.to_string() + y.opening.to_string() +
               std::to_string(y.first_month.number()) + std::to_string(y.last_month.number());
    });
}

}  // namespace
}  // namespace tvx::books

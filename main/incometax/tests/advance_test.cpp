/*
 * Checks the income-tax advance computation on small owners built in memory, then the reading and
 * writing of its data through real tables. The helpers build on each other: one owner with a
 * scale, then months of revenue, costs and social contributions, which each test alters before
 * handing the whole input to P_DOCHOD_LICZ. The resulting lists are read by a kind of total and a
 * month from 1 to 12. The last test creates two tables in a temporary folder, gathers a ledger
 * year from one, and stores advances in the other and reads them back.
 */
#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>

#include "base/xbase.h"
#include "data/table_maintenance.h"
#include "dbf/dbf.h"
#include "incometax/advance.h"

namespace tvx::incometax {
namespace {

namespace fs = std::filesystem;

// The text must parse, because the result is dereferenced without a check.
Decimal dec(std::string_view t) { return *Decimal::parse(t); }

// One owner at 1/1 from January on the 12 % / 32 % scale with a tax-free
// amount of 3600.
AdvanceInput one_owner() {
    AdvanceInput in;
    in.owner.SPOSOB = "P";
    // Shares are indexed from 0, so January is element 0, while ledger and months use 1 to 12. The
    // eleven blank months take over January's 1/1.
    in.owner.UDZIAL.fill("   /   ");
    in.owner.UDZIAL[0] = "  1/1  ";
    in.owner.PARAM_KW = in.owner.PARAM_KW2 = Decimal(3600);
    // Empty dates leave both rows open at each end, so they are in force in any month. The second
    // bound is the first grosz taxed at 32 %, which puts 120000.01 × 12 % = 14400.0012 of tax
    // below it.
    in.scale = {{Decimal(0), Decimal(12), {}, {}, 1}, {dec("120000.01"), Decimal(32), {}, {}, 2}};
    in.settings.year = 2024;
    in.settings.PARAM_KSKW = "T";
    for (int m = 1; m <= 12; ++m) in.months[static_cast<size_t>(m)].present = true;
    return in;
}

// Sets the three figures of month m, counted from 1. It overwrites these and leaves the other
// fields of the month as they were, so a test can combine it with further deductions.
void month(AdvanceInput& in, int m, const char* revenue, const char* costs, const char* social) {
    in.ledger[static_cast<size_t>(m)].WYR_TOW = dec(revenue);
    in.ledger[static_cast<size_t>(m)].ZAKUP = dec(costs);
    in.months[static_cast<size_t>(m)][In::SKLADKI] = dec(social);
}

// The incomes are 40000, 20000 and 80000 before contributions. Their sum crosses the second
// bracket's bound in March, so one fixture covers both rates.
AdvanceInput first_quarter() {
    AdvanceInput in = one_owner();
    month(in, 1, "60000.00", "20000.00", "1500.00");
    month(in, 2, "30000.00", "10000.00", "1500.00");
    month(in, 3, "100000.00", "20000.00", "1500.00");
    return in;
}

TEST(Advance, MonthlyScaleAdvancesOfTheFirstQuarter) {
    const AdvanceLists a = P_DOCHOD_LICZ(first_quarter());
    struct Expect {
        int month;
        const char *base, *tax, *due, *advance;
    };
    // The bases accumulate: 60000 - 20000 - 1500 = 38500, then 38500 + 18500 = 57000. March's
    // 135500 gives 15499.99 × 32 % + 120000.01 × 12 % = 19359.998, less 3600 = 15759.998. The
    // advance is that tax rounded to a whole amount, 15760, less the 3240 of January and February.
    const Expect expected[] = {{1, "38500", "1020.00", "0", "1020"},
                               {2, "57000", "3240.00", "1020", "2220"},
                               {3, "135500", "15759.998", "3240", "12520"}};
    for (const Expect& e : expected) {
        EXPECT_EQ(a.A_PK7(2, e.month), dec(e.base)) << e.month;
        EXPECT_EQ(a.A_PK8(2, e.month), dec(e.tax)) << e.month;
        EXPECT_EQ(a.A_PK12(2, e.month), dec(e.due)) << e.month;
        EXPECT_EQ(a.A_PK13(2, e.month), dec(e.advance)) << e.month;
        EXPECT_EQ(a.ZALICZKAP[static_cast<size_t>(e.month)], dec(e.advance)) << e.month;
        EXPECT_EQ(a.A_WARTPRZE(2, e.month), dec(e.advance)) << e.month;
    }
    // First index 1 gives the month by itself and 2 the running total from January, so February is
    // 30000 alone and 60000 + 30000 = 90000 together.
    EXPECT_EQ(a.A_GOSPRZY(1, 2), dec("30000.00"));
    EXPECT_EQ(a.A_GOSPRZY(2, 2), dec("90000.00"));
    EXPECT_EQ(a.A_GOSPRZY(3, 1), dec("190000.00"));
    EXPECT_EQ(a.A_ZALIPODP(2, 3), dec("15760"));

    // Without the tax-free amount above the first bracket's rate.
    AdvanceInput n = first_quarter();
    n.settings.PARAM_KSKW = "N";
    const AdvanceLists b = P_DOCHOD_LICZ(n);
    // March is now 3600 higher, and 19360 less the 3240 already due leaves 16120. January's base
    // lies in the first bracket, so its advance stays the same.
    EXPECT_EQ(b.A_PK8(2, 3), dec("19359.998"));
    EXPECT_EQ(b.A_PK13(2, 3), dec("16120"));
    EXPECT_EQ(b.A_PK13(2, 1), dec("1020"));  // the first bracket keeps it
}

TEST(Advance, QuarterlyPayerKeepsTheQuarterInEachMonthCountedOnce) {
    AdvanceInput in = first_quarter();
    in.settings.quarterly = true;
    month(in, 5, "10000.00", "0", "0");
    const AdvanceLists a = P_DOCHOD_LICZ(in);
    // The quarter's whole advance stands in each of its three months, so adding up ZALICZKAP month
    // by month would count it three times.
    for (int m = 1; m <= 3; ++m) EXPECT_EQ(a.ZALICZKAP[static_cast<size_t>(m)], dec("15760")) << m;
    EXPECT_EQ(a.OKRPOD, 3);
    const Decimal q2 = a.A_WARTPRZE(3, 4);
    EXPECT_EQ(q2, dec("3200"));  // 10000 more at 32 %
    EXPECT_EQ(a.ZALICZKAP[6], q2);
    // The running total takes each quarter once: 15760 + 3200 = 18960 in May, and the same in
    // December because the later quarters bring no income.
    EXPECT_EQ(a.A_ZALIPODP(2, 5), dec("15760") + q2);
    EXPECT_EQ(a.A_ZALIPODP(3, 12), dec("15760") + q2);
}

TEST(Advance, LinearRateHasNoTaxFreeAmount) {
    AdvanceInput in = first_quarter();
    in.owner.SPOSOB = "L";
    in.months[1][In::ZDROWIE] = dec("0");
    const AdvanceLists a = P_DOCHOD_LICZ(in);
    EXPECT_EQ(a.A_PK7(2, 1), dec("38500"));
    // 38500 × 19 % = 7315, with no 3600 taken off.
    EXPECT_EQ(a.A_PK13(2, 1), dec("7315"));
    EXPECT_EQ(a.A_PK9(2, 1), Decimal(0));
}

TEST(Advance, ALinearOwnersOtherDeductionsAreLosses) {
    AdvanceInput in = first_quarter();
    in.owner.SPOSOB = "L";
    in.months[1][In::POWODZ] = dec("1000.00");
    const AdvanceLists a = P_DOCHOD_LICZ(in);
    EXPECT_EQ(a.A_P51B(2, 1), dec("1000.00"));
    // The flood deduction comes off before the contributions: 40000 - 1000 = 39000.
    EXPECT_EQ(a.A_PKK7(2, 1), dec("39000.00"));
    EXPECT_EQ(a.A_PK13(2, 1), dec("7125"));  // (39000 - 1500) at 19 %
}

TEST(Advance, SharesOfTheCompanyAndOfOtherBusinesses) {
    AdvanceInput in = one_owner();
    in.owner.UDZIAL.fill("   /   ");
    in.owner.UDZIAL[3] = "  1/1  ";  // a partner from April
    month(in, 2, "5000.00", "0", "0");
    month(in, 4, "7000.00", "0", "0");
    in.months[1][In::G_PRZYCH1] = dec("333.33");
    // Another business has its own share, so its January revenue counts although the owner has no
    // share in the company yet: 333.33 × 1/2 = 166.665, rounded to 166.67.
    in.months[1].G_UDZIAL[0] = " 1/2  ";
    const AdvanceLists a = P_DOCHOD_LICZ(in);
    EXPECT_EQ(a.A_GOSPRZY(1, 1), dec("166.67"));
    // A blank share with no earlier one to take over counts as nothing, so February's 5000 is left
    // out here and in April's running total, 166.67 + 7000 = 7166.67.
    EXPECT_EQ(a.A_GOSPRZY(1, 2), Decimal(0));
    EXPECT_EQ(a.A_GOSPRZY(1, 4), dec("7000.00"));
    EXPECT_EQ(a.A_GOSPRZY(2, 4), dec("7166.67"));
}

TEST(Advance, ExemptIncomeAboveTheIncomeZeroesTheLosses) {
    AdvanceInput in = one_owner();
    month(in, 1, "60000.00", "20000.00", "0");
    in.months[1][In::RENTALIM] = dec("50000.00");
    in.months[1][In::STRATY] = dec("1000.00");
    in.months[1][In::DOCHZWOL] = dec("700.00");
    const AdvanceLists a = P_DOCHOD_LICZ(in);
    // The 50000 is cut to the income of 40000. Nothing then remains for the loss or the other
    // exempt income to reduce, so both come out as 0 instead of making the base negative.
    EXPECT_EQ(a.A_P50(2, 1), dec("40000.00"));
    EXPECT_EQ(a.A_P51(2, 1), Decimal(0));
    EXPECT_EQ(a.A_PKK7(2, 1), Decimal(0));
    EXPECT_EQ(a.A_DOCHZWOL(2, 1), Decimal(0));
}

TEST(Advance, DecemberClosingStockTakingAnsweredNoLeavesTheCosts) {
    AdvanceInput in = one_owner();
    month(in, 12, "50000.00", "20000.00", "0");
    in.ledger[1].opening = true;
    in.ledger[1].opening_value = dec("10000.00");
    in.ledger[12].closing = true;
    in.ledger[12].closing_value = dec("15000.00");
    // Costs are purchases plus opening stock less closing stock: 20000 + 10000 - 15000 = 15000.
    // With the December closing switched off neither stock value enters, which leaves 20000.
    EXPECT_EQ(P_DOCHOD_LICZ(in).A_GOSKOSZ(2, 12), dec("15000.00"));
    in.settings.december_closing = false;
    EXPECT_EQ(P_DOCHOD_LICZ(in).A_GOSKOSZ(2, 12), dec("20000.00"));
}

TEST(Advance, PaymentTitles) {
    // The dashes are dropped and the fields have fixed widths. A year has no period number, so
    // blanks fill its place and the form symbol still starts in the same column.
    EXPECT_EQ(payment_title("123-456-78-90", 2024, TitlePeriod::Month, 3, "PIT5"),
              "1234567890     N   24M03  PIT5    ");
    EXPECT_EQ(payment_title("1234567890", 2024, TitlePeriod::Quarter, 2, "PIT5L"),
              "1234567890     N   24K02  PIT5L   ");
    EXPECT_EQ(payment_title("1234567890", 2024, TitlePeriod::Year, 0, "PIT28"), "1234567890     N   24R    PIT28   ");
}

// The gathering from the tables and the storing of the advances.
TEST(Advance, GatheredFromTheLedgerAndStoredInTheMonths) {
    char tmpl[] = "/tmp/tvx-adv-XXXXXX";
    // mkdtemp writes the final name into its argument, which is why the template is a writable
    // array.
    const fs::path dir = mkdtemp(tmpl);
    ASSERT_TRUE(data::DBFUTWORZTABELE("oper", dir / "oper.dbf").ok());
    ASSERT_TRUE(data::DBFUTWORZTABELE("dane_mc", dir / "dane_mc.dbf").ok());
    {
        auto oper = dbf::Table::open(dir / "oper.dbf");
        ASSERT_TRUE(oper.ok());
        dbf::Table& o = **oper;
        struct Row {
            const char *del, *firma, *mc, *numer, *wyr, *usl, *zak, *zus;
        };
        // Two rows should count for January. The one marked "-" and the one of company 2 carry
        // 999.00, so a wrongly included row would show in the sums. The stock-taking rows use two
        // different lead characters, and both must be recognised.
        const Row rows[] = {{"+", "  1", " 1", "FV/1", "100.00", "50.00", "0", "0"},
                            {"+", "  1", " 1", "FV/2", "0", "20.00", "30.00", "25.00"},
                            {"-", "  1", " 1", "FV/3", "999.00", "0", "0", "0"},
                            {"+", "  2", " 1", "FV/4", "999.00", "0", "0", "0"},
                            {"+", "  1", "12", "\x01REM-P", "0", "0", "400.00", "0"},
                            {"+", "  1", "12", "\xe2\x96\xa0REM-K", "0", "0", "700.00", "0"}};
        ASSERT_TRUE(o.lock_append());
        for (const Row& r : rows) {
            ASSERT_TRUE(o.append_blank().ok());
            ASSERT_TRUE(o.put("DEL", Value(r.del)).ok());
            ASSERT_TRUE(o.put("FIRMA", Value(r.firma)).ok());
            ASSERT_TRUE(o.put("MC", Value(r.mc)).ok());
            ASSERT_TRUE(o.put("NUMER", Value(r.numer)).ok());
            ASSERT_TRUE(o.put("WYR_TOW", Value(dec(r.wyr))).ok());
            ASSERT_TRUE(o.put("USLUGI", Value(dec(r.usl))).ok());
            ASSERT_TRUE(o.put("ZAKUP", Value(dec(r.zak))).ok());
            ASSERT_TRUE(o.put("WARTZUS", Value(dec(r.zus))).ok());
            ASSERT_TRUE(o.flush().ok());
        }
        o.unlock_all();
        const LedgerYear y = *gather_ledger(o, "  1");
        EXPECT_EQ(y[1].WYR_TOW, dec("100.00"));
        EXPECT_EQ(y[1].USLUGI, dec("70.00"));
        // A row's WARTZUS replaces its USLUGI when it is not 0: 50 from the first row and 25 from
        // the second.
        EXPECT_EQ(y[1].USLUGI_ZUS, dec("75.00"));
        EXPECT_EQ(y[1].ZAKUP, dec("30.00"));
        EXPECT_TRUE(y[12].opening && y[12].closing);
        EXPECT_EQ(y[12].closing_value, dec("700.00"));
        EXPECT_EQ(y[12].ZAKUP, Decimal(0));  // stock-taking rows are no purchases
    }
    auto dane = dbf::Table::open(dir / "dane_mc.dbf");
    ASSERT_TRUE(dane.ok());
    dbf::Table& d = **dane;
    ASSERT_TRUE(d.lock_append());
    for (int m = 1; m <= 12; ++m) {
        ASSERT_TRUE(d.append_blank().ok());
        ASSERT_TRUE(d.put("DEL", Value("+")).ok());
        ASSERT_TRUE(d.put("IDENT", Value(owner_ident(7))).ok());
        ASSERT_TRUE(d.put("MC", Value(STR(Decimal(m), 2))).ok());
        // The amount equals the month number, so a row put under the wrong month would show.
        ASSERT_TRUE(d.put("SKLADKI", Value(Decimal(m))).ok());
        ASSERT_TRUE(d.flush().ok());
    }
    d.unlock_all();
    OwnerMonths months = *gather_owner_months(d, 7);
    EXPECT_EQ(months[5][In::SKLADKI], Decimal(5));
    AdvanceLists lists;
    lists.ZALICZKAP[3] = dec("123");
    ASSERT_TRUE(store_advances(d, months, lists).ok());
    // Gathered again from the table, because the stored advances are to be seen there and not in
    // the earlier copy.
    months = *gather_owner_months(d, 7);
    EXPECT_EQ(months[3].ZALICZKAP, dec("123"));
    EXPECT_EQ(months[4].ZALICZKAP, Decimal(0));
    (void)d.close();
    fs::remove_all(dir);
}

}  // namespace
}  // namespace tvx::incometax

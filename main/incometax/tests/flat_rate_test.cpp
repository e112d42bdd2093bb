/*
 * Checks the flat-rate tax, where revenue is split into columns with a rate each. P_RYCZLICZ
 * gathers the revenue, deductions and advances of the chosen period from an owner's months, and
 * ZESTAW_R turns those figures and the rates into the statement. The tests start from one March
 * input and change the period, the share or single amounts. Payment titles and the legend of the
 * rates are checked on their own.
 */
#include <gtest/gtest.h>

#include "base/vars.h"
#include "data/settings.h"
#include "incometax/flat_rate.h"

namespace tvx::incometax {
namespace {

Decimal dec(std::string_view t) { return *Decimal::parse(t); }

// The columns are numbered from 5, so an index is the column number less 5.
constexpr size_t kCol8 = 3, kCol11 = 6;  // USLUGI and HANDEL

// The rates come from an empty store filled by set_missing_file_rates; the amounts below rest on
// 8.5 % for column 8 and 3 % for column 11.
FlatRates part_rates() {
    VarStore store;
    set_missing_file_rates(store);
    return flat_rates(store);
}

FlatInput march(FlatPeriod period) {
    FlatInput in;
    in.UDZIAL.fill("   /   ");
    in.UDZIAL[0] = "  1/1  ";
    in.month = 3;
    in.period = period;
    for (int m = 1; m <= 12; ++m) in.months[static_cast<size_t>(m)].present = true;
    in.totals[3][kCol8] = dec("10000.00");
    in.totals[3][kCol11] = dec("20000.00");
    in.months[3][In::SKLADKI] = dec("1300.00");
    return in;
}

TEST(FlatRate, TheMonthsTaxSplitsTheDeductionsByTheStructure) {
    const FlatRates rates = part_rates();
    const FlatFigures f = P_RYCZLICZ(march(FlatPeriod::Month));
    EXPECT_EQ(f.total_revenue, dec("30000.00"));
    EXPECT_EQ(f.deductions, dec("1300.00"));
    const FlatStatement s = ZESTAW_R(f, rates, FlatPeriod::Month);
    struct Column {
        size_t i;
        const char *structure, *deduction, *taxable, *tax;
    };
    // Column 8 has 10000 / 30000 = 33.33 % of the revenue and so 433.29 of the 1300. The remaining
    // 9566.71 is rounded to 9567 before the rate is applied: 9567 × 8.5 % = 813.195, so 813.20.
    for (const Column& c :
         {Column{kCol8, "33.33", "433.29", "9567", "813.20"}, Column{kCol11, "66.67", "866.71", "19133", "573.99"}}) {
        EXPECT_EQ(s.structure[c.i], dec(c.structure)) << c.i;
        EXPECT_EQ(s.deduction[c.i], dec(c.deduction)) << c.i;
        EXPECT_EQ(s.taxable[c.i], dec(c.taxable)) << c.i;
        EXPECT_EQ(s.tax[c.i], dec(c.tax)) << c.i;
    }
    EXPECT_EQ(s.total_tax, dec("1387.19"));
    EXPECT_EQ(s.WARTPRZEK, dec("1387"));
}

TEST(FlatRate, ReturnsAndLargeDeductionsAndShares) {
    const FlatRates rates = part_rates();
    // A column with returns enters with its sign; deductions above a
    // column's revenue leave it nothing to tax.
    FlatInput in = march(FlatPeriod::Month);
    in.totals[3][kCol8] = dec("100.00");
    in.totals[3][kCol11] = dec("-500.00");
    in.months[3][In::SKLADKI] = dec("1000.00");
    FlatStatement s = ZESTAW_R(P_RYCZLICZ(in), rates, FlatPeriod::Month);
    EXPECT_EQ(s.taxable[kCol11], dec("-500.00"));
    EXPECT_EQ(s.tax[kCol11], dec("-15.00"));
    // A negative column takes no part in sharing out the deductions, so its -500 is taxed whole,
    // at -15.00. The total is then below 0, and the amount to pay stops at 0.
    EXPECT_EQ(s.structure[kCol11], Decimal(0));
    EXPECT_EQ(s.taxable[kCol8], Decimal(0));
    EXPECT_EQ(s.WARTPRZEK, Decimal(0));
    // A half share halves each column before it is rounded.
    in = march(FlatPeriod::Month);
    in.UDZIAL[0] = "  1/2  ";
    in.totals[3][kCol8] = dec("333.33");
    EXPECT_EQ(P_RYCZLICZ(in).revenue[kCol8], dec("166.67"));
}

TEST(FlatRate, QuarterAndYearTakeOffTheAdvancesPaid) {
    const FlatRates rates = part_rates();
    // March's quarter and the year up to March both begin in January, so the two periods must give
    // the same figures: 1000 + 20000 = 21000 in column 11.
    for (FlatPeriod p : {FlatPeriod::Quarter, FlatPeriod::Cumulative}) {
        FlatInput in = march(p);
        in.totals[1][kCol11] = dec("1000.00");
        in.months[2][In::ZALICZKA] = dec("300.00");
        const FlatFigures f = P_RYCZLICZ(in);
        EXPECT_EQ(f.revenue[kCol11], dec("21000.00"));
        const FlatStatement s = ZESTAW_R(f, rates, p);
        EXPECT_EQ(s.WARTPRZEK, (s.total_tax - dec("300.00")).round(0));
        EXPECT_EQ(s.tax_after, s.total_tax.round(0));
    }
    // The health base's revenue stops at the month before.
    FlatInput health = march(FlatPeriod::Cumulative);
    health.for_health = true;
    health.totals[2][kCol8] = dec("500.00");
    // March's 30000 is left out until health_this_month is set, which then gives 30500.
    EXPECT_EQ(P_RYCZLICZ(health).total_revenue, dec("500.00"));
    health.health_this_month = true;
    EXPECT_EQ(P_RYCZLICZ(health).total_revenue, dec("30500.00"));
}

TEST(FlatRate, TitlesAndTheLegend) {
    EXPECT_EQ(flat_title("1234567890", 2024, FlatPeriod::Month, 3), "1234567890     N   24M03  PPE     ");
    // The cumulative period takes the yearly form's symbol in December and PPE in the months
    // before.
    EXPECT_EQ(flat_title("1234567890", 2024, FlatPeriod::Cumulative, 12), "1234567890     N   24R    PIT28   ");
    EXPECT_EQ(flat_title("1234567890", 2024, FlatPeriod::Cumulative, 11), "1234567890     N   24R    PPE     ");
    VarStore store;
    data::settings_set_startup_values(store);
    EXPECT_EQ(TAB_RYCZINFO(flat_rates(store)), "5-17%, 6-15%, 7-14%, 8-8.5%, 9-12%, 10-5.5%, 11-3%, 12-12.5%, 13-10%");
}

}  // namespace
}  // namespace tvx::incometax

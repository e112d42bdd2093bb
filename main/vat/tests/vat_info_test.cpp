// The arithmetic of the VAT information screens.
#include <gtest/gtest.h>

#include "vat/vat_info.h"

namespace tvx::vat {
namespace {

// Checks the VAT screens' calculations on plain values, with no tables: a gross amount split by
// percentages, the year's real ratio with the correction it brings, and the text of the payment
// title. Expected values are exact to the grosz, so a changed rounding rule shows at once.
Decimal d(const char* text) { return *Decimal::parse(text); }

TEST(VatStructure, TheRoundingDifferenceGoesToTheFirstFilledRow) {
    // Each share rounds to 3.33, together 9.99, and the missing 0.01 makes the first row 3.34. Its
    // tax is taken out of the gross: 3.34 * 23 / 123 = 0.62, leaving 2.72 net.
    const StructureSplit s = split_by_structure(d("10.00"), {d("33.33"), d("33.33"), d("33.34"), Decimal(), Decimal()},
                                                {Decimal(23), Decimal(8), Decimal(5)});
    EXPECT_EQ(s.rows[0].gross, d("3.34"));
    EXPECT_EQ(s.rows[1].gross, d("3.33"));
    EXPECT_EQ(s.rows[2].gross, d("3.33"));
    EXPECT_EQ(s.rows[0].vat, d("0.62"));
    EXPECT_EQ(s.rows[0].net, d("2.72"));
    EXPECT_EQ(s.total.gross, d("10.00"));
    // Rows A to C empty: 0.05 + 0.06 is one grosz too many, taken from "0".
    const StructureSplit z = split_by_structure(d("0.10"), {Decimal(), Decimal(), Decimal(), Decimal(45), Decimal(55)},
                                                {Decimal(23), Decimal(8), Decimal(5)});
    EXPECT_EQ(z.rows[3].gross, d("0.04"));
    EXPECT_EQ(z.rows[4].gross, d("0.06"));
    EXPECT_EQ(z.rows[3].vat, Decimal());
    EXPECT_EQ(z.total.gross, d("0.10"));
}

TEST(VatStructure, TheRealStructureOfTheYear) {
    // The ratio is rounded up to a whole percent (80.3 gives 81), but up to 2 it becomes 0 and
    // from 98 it becomes 100. A zero total gives 0 instead of a division.
    for (auto [taxed, total, want] : {std::tuple{"100", "100", 100},
                                      {"1.5", "100", 0},
                                      {"2", "100", 0},
                                      {"80.3", "100", 81},
                                      {"98", "100", 100},
                                      {"50", "0", 0}})
        EXPECT_EQ(real_structure(d(taxed), d(total)), Decimal(want)) << taxed << "/" << total;
    YearStructure y;
    y.ratio = Decimal(80);
    y.taxed[0] = d("803.00");
    y.all[0] = d("1000.00");
    y.mixed_tax[0] = d("100.00");
    y.ratio_tax[0] = d("80.00");
    // 803 of 1000 is 80.3, so 81; 81% of the 100.00 tax is 81.00, one more than the 80.00 already
    // deducted.
    const StructureCorrection c = structure_correction(y, Decimal(), Decimal());
    EXPECT_EQ(c.structure, Decimal(81));
    EXPECT_EQ(c.updated, d("81.00"));
    EXPECT_EQ(c.correction, Decimal(1));
}

TEST(VatPaymentTitle, MonthOrQuarter) {
    // Hyphens are dropped from the number, and the period is a two-digit year, M or K, and a
    // two-digit month or quarter.
    EXPECT_EQ(vat_payment_title("123-456-32-18", 2024, false, 3), "1234563218     N   24M03  VAT7   ");
    EXPECT_EQ(vat_payment_title("1234563218", 2024, true, 2), "1234563218     N   24K02  VAT7   ");
}

}  // namespace
}  // namespace tvx::vat

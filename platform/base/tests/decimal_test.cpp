/*
 * Checks decimal arithmetic through text: literals are parsed, run through one operation and
 * compared as text or as another decimal, so no binary floating point enters an expected value.
 * The cases cover input formats, rounding, comparison and the upper limit of the range. Where a
 * result cannot be held, the tests expect either fewer decimals or std::overflow_error, not a
 * wrapped number.
 */
#include "base/decimal.h"

#include <gtest/gtest.h>

using namespace tvx;

TEST(Decimal, ParseAndFormatAreExact) {
    struct Case {
        const char* in;
        const char* out;
    };
    const Case cases[] = {
        {"0", "0"},
        {"12.50", "12.50"},
        {"-0.01", "-0.01"},
        {" 1,5 ", "1.5"},
        {"+7", "7"},
        {"0.12345678", "0.12345678"},
        {"0.123456785", "0.12345679"},
        {"-0.123456785", "-0.12345679"},
        {"92233720368.54775807", "92233720368.54775807"},
    };
    // ASSERT_TRUE comes first because the parsed result is dereferenced on the next line.
    for (const auto& c : cases) {
        auto d = Decimal::parse(c.in);
        ASSERT_TRUE(d) << c.in;
        EXPECT_EQ(d->to_string(), c.out) << c.in;
    }
    for (const char* bad : {"", " ", "1.2.3", "abc", "-", "1e5", "12a"}) EXPECT_FALSE(Decimal::parse(bad)) << bad;
}

TEST(Decimal, RoundsHalfAwayFromZero) {
    struct Case {
        const char* in;
        int dec;
        const char* out;
    };
    // Ties move away from zero on both sides, so -2.345 gives -2.35. A small negative that rounds
    // to nothing loses its sign: -0.004 prints as 0.00.
    const Case cases[] = {
        {"2.345", 2, "2.35"},    {"-2.345", 2, "-2.35"}, {"0.125", 2, "0.13"},  {"1.5", 0, "2"},  {"-1.5", 0, "-2"},
        {"2.344999", 2, "2.34"}, {"1.005", 2, "1.01"},   {"-0.004", 2, "0.00"}, {"7", 2, "7.00"},
    };
    for (const auto& c : cases) EXPECT_EQ(Decimal::parse(c.in)->round(c.dec).to_string(c.dec), c.out) << c.in;
}

TEST(Decimal, ArithmeticIsExactToTheGrosz) {
    // 0.1 + 0.2 is exactly 0.3, unlike binary floating point.
    EXPECT_EQ("0.1"_dec + "0.2"_dec, "0.3"_dec);
    EXPECT_EQ(("100.00"_dec * "1.23"_dec).round(2) - "100.00"_dec, "23.00"_dec);
    EXPECT_EQ(Decimal::divide("100.00"_dec, "1.23"_dec, 2), "81.30"_dec);
    EXPECT_EQ(Decimal::divide("1"_dec, "3"_dec, 4).to_string(), "0.3333");
    EXPECT_EQ(Decimal::divide("2"_dec, "3"_dec, 4).to_string(), "0.6667");
    EXPECT_EQ(Decimal::divide("-2"_dec, "3"_dec, 4).to_string(), "-0.6667");
    EXPECT_EQ(Decimal::divide("1"_dec, "8"_dec, 2).to_string(), "0.13");
    // Division by zero yields zero and does not throw, so callers get no signal of it.
    EXPECT_EQ("5"_dec / "0"_dec, Decimal(0));
    EXPECT_EQ(("1.5"_dec * "-2.25"_dec).to_string(), "-3.375");
    // Products beyond 8 decimals are rounded, not cut.
    EXPECT_EQ(("0.00000005"_dec * "0.5"_dec).to_string(), "0.00000003");
}

TEST(Decimal, ComparesAcrossScales) {
    EXPECT_EQ("1.50"_dec, "1.5"_dec);
    EXPECT_LT("1.49"_dec, "1.5"_dec);
    EXPECT_GT("-1"_dec, "-1.01"_dec);
    EXPECT_EQ("12.345"_dec.to_cents(), 1235);
    EXPECT_EQ("-12.345"_dec.to_cents(), -1235);
    // to_int cuts towards zero while floor goes down, hence -2 and -3 for the same -2.7.
    EXPECT_EQ("-2.7"_dec.to_int(), -2);
    EXPECT_EQ("-2.7"_dec.floor(), Decimal(-3));
    EXPECT_EQ("2.1"_dec.ceil(), Decimal(3));
}

TEST(Decimal, LargeValuesGiveUpDecimalsNotDigits) {
    const Decimal big = *Decimal::parse("90000000000.12345678");
    // At scale 8 the sum would need the integer 18000000000024691356, above the 64-bit limit of
    // 9223372036854775807.
    const Decimal sum = big + big;  // does not fit at scale 8
    EXPECT_EQ(sum.round(2).to_string(), "180000000000.25");
    EXPECT_THROW(Decimal(9'000'000'000'000'000'000LL) * Decimal(10), std::overflow_error);
    // Grosze of a whole number: the largest that fits, and the first that
    // does not, which must not wrap round to a negative amount.
    EXPECT_EQ(Decimal(92'233'720'368'547'758LL).to_cents(), 9'223'372'036'854'775'800LL);
    EXPECT_EQ("-92233720368547758.0"_dec.to_cents(), -9'223'372'036'854'775'800LL);
    // Times 100 this is 9223372036854775900, just past the limit.
    EXPECT_THROW((void)Decimal(92'233'720'368'547'759LL).to_cents(), std::overflow_error);
    EXPECT_THROW((void)Decimal(-9'000'000'000'000'000'000LL).to_cents(), std::overflow_error);
    EXPECT_THROW((void)"922337203685477581.0"_dec.to_cents(), std::overflow_error);
}

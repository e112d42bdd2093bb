/*
 * Checks dates against the Gregorian calendar, their text forms and their arithmetic, then a
 * timestamp's parts. Impossible dates must come back as failures, while a blank field is a valid
 * empty date.
 */
#include "base/date.h"

#include <gtest/gtest.h>

using namespace tvx;

TEST(Date, ValidatesTheRealCalendar) {
    EXPECT_TRUE(Date::from_ymd(2024, 2, 29));
    EXPECT_FALSE(Date::from_ymd(2023, 2, 29));
    // A century year is a leap year only when 400 divides it, so 1900 fails and 2000 passes.
    EXPECT_FALSE(Date::from_ymd(1900, 2, 29));
    EXPECT_TRUE(Date::from_ymd(2000, 2, 29));
    EXPECT_FALSE(Date::from_ymd(2024, 4, 31));
    EXPECT_FALSE(Date::from_ymd(2024, 13, 1));
    EXPECT_FALSE(Date::from_ymd(2024, 0, 1));
}

TEST(Date, TableAndDisplayForms) {
    const Date d = *Date::from_ymd(2026, 12, 15);
    EXPECT_EQ(d.dtos(), "20261215");
    EXPECT_EQ(d.dtoc(), "2026.12.15");
    EXPECT_EQ(d.dtoc('-'), "2026-12-15");
    EXPECT_EQ(*Date::from_dtos("20261215"), d);
    // Eight blanks succeed and give the empty date, which dtos() writes back as eight blanks.
    EXPECT_TRUE(Date::from_dtos("        ")->empty());
    EXPECT_FALSE(Date::from_dtos("20260230"));
    EXPECT_FALSE(Date::from_dtos("2026121x"));
    EXPECT_EQ(Date().dtos(), std::string(8, ' '));
    EXPECT_EQ(Date().dtoc(), std::string(10, ' '));
    // The field's form written in place is the same, a short year padded.
    for (const Date x : {d, Date(), *Date::from_ymd(5, 3, 1), *Date::from_ymd(9999, 12, 31)}) {
        char out[8];
        x.dtos_into(out);
        // The length is given because the eight characters fill the array with no closing zero.
        EXPECT_EQ(std::string(out, 8), x.dtos());
    }
    EXPECT_EQ(Date::from_ymd(5, 3, 1)->dtos(), "00050301");
}

TEST(Date, Arithmetic) {
    const Date d = *Date::from_ymd(2024, 1, 31);
    // February has no 31st, so the day is cut to the month's last.
    EXPECT_EQ(d.add_months(1), *Date::from_ymd(2024, 2, 29));
    EXPECT_EQ(d.add_days(1), *Date::from_ymd(2024, 2, 1));
    EXPECT_EQ(Date::from_ymd(2023, 2, 10)->end_of_month(), *Date::from_ymd(2023, 2, 28));
    EXPECT_EQ(Date::from_ymd(2026, 12, 13)->dow(), 1);  // a Sunday
    EXPECT_EQ(Date::from_ymd(2026, 12, 15)->dow(), 3);  // a Tuesday
    // 2024 has a 29 February.
    EXPECT_EQ(*Date::from_ymd(2025, 1, 1) - *Date::from_ymd(2024, 1, 1), 366);
    EXPECT_EQ(Date::from_ymd(1999, 12, 31)->year(), 1999);
}

TEST(DateTime, Parts) {
    const DateTime t = *DateTime::from_parts(2026, 3, 4, 13, 5, 9, 250);
    EXPECT_EQ(t.iso(), "2026-03-04T13:05:09");
    // 13:05:09 is 47109 seconds, so 47109250 milliseconds; iso() leaves the 250 out.
    EXPECT_EQ(t.millis(), ((13 * 60 + 5) * 60 + 9) * 1000 + 250);
    EXPECT_FALSE(DateTime::from_parts(2026, 3, 4, 24, 0, 0));
}

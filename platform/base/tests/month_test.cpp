/*
 * Runs tables of keys and numbers through month and span parsing, checking the parts read and the
 * key written back. Input that names no month must give an empty value, not an error. Reading a
 * written key again must give an equal value, even where the starting input was out of range.
 */
#include "base/month.h"
#include "base/month_span.h"

#include <gtest/gtest.h>

using namespace tvx;

TEST(Month, KeysReadAsTheMonthTheyName) {
    struct Case {
        const char* key;
        int number;  // 0: no month
    };
    // One digit may stand alone or after a blank or zero; 13 and 0 fall just outside 1 to 12.
    const Case cases[] = {{" 5", 5}, {"5", 5},  {"05", 5}, {"12", 12}, {"  ", 0},
                          {"", 0},   {"13", 0}, {" 0", 0}, {"-1", 0},  {"ab", 0}};
    for (const Case& c : cases) {
        const Month m = Month::from_key(c.key);
        EXPECT_EQ(m.number(), c.number) << c.key;
        EXPECT_EQ(m.empty(), c.number == 0) << c.key;
        EXPECT_EQ(m.number_or(1), c.number == 0 ? 1 : c.number) << c.key;
    }
}

TEST(Month, KeyQuarterAndNameOfEachMonth) {
    struct Case {
        int number;
        const char* key;
        int quarter;
        const char* name;
    };
    // Names are padded to 11 letters, the length of "Październik"; 13 behaves as 0.
    const Case cases[] = {{1, " 1", 1, "Styczeń    "},  {5, " 5", 2, "Maj        "}, {10, "10", 4, "Październik"},
                          {12, "12", 4, "Grudzień   "}, {0, "  ", 0, "           "}, {13, "  ", 0, "           "}};
    for (const Case& c : cases) {
        const Month m(c.number);
        EXPECT_EQ(m.key(), c.key) << c.number;
        EXPECT_EQ(m.quarter(), c.quarter) << c.number;
        EXPECT_EQ(m.name(), c.name) << c.number;
        EXPECT_EQ(Month::from_key(m.key()), m) << c.number;
    }
}

// The routines called by name take a span as its key: the year must never
// read as a month, nor a month or a blank as the year.
TEST(MonthSpan, KeysReadAsTheYearOrTheMonthTheyName) {
    struct Case {
        const char* key;
        bool year;
        int month;  // 0: no month
        const char* written;
    };
    // Only capital C is the year: "c" becomes a blank span, written back as two blanks.
    const Case cases[] = {{"C", true, 0, "C"},     {" C ", true, 0, "C"},  {" 3", false, 3, " 3"},
                          {"12", false, 12, "12"}, {"  ", false, 0, "  "}, {"c", false, 0, "  "}};
    for (const Case& c : cases) {
        const MonthSpan s = MonthSpan::from_key(c.key);
        EXPECT_EQ(s.whole_year(), c.year) << c.key;
        EXPECT_EQ(s.month(), Month(c.month)) << c.key;
        EXPECT_EQ(s.key(), c.written) << c.key;
        EXPECT_EQ(MonthSpan::from_key(s.key()), s) << c.key;
    }
    // Neither has a month, so equality must also weigh the year flag.
    EXPECT_NE(MonthSpan::year(), MonthSpan(Month()));
}

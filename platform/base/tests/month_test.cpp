#include "base/month.h"

#include <gtest/gtest.h>

using namespace tvx;

TEST(Month, KeysReadAsTheMonthTheyName) {
    struct Case {
        const char* key;
        int number;  // 0: no month
    };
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

// The depreciation plan of a new card as a table of cases, and the plans
// that could never end.
#include "assets/tests/fixture.h"

namespace tvx::assets::testing {
namespace {

// Checks the plan calculation in memory, without tables: a card goes through new_card_plan and
// plan, and the resulting years are compared with amounts worked out beforehand. The expected
// amounts are kept as text and turned into decimals at the comparison, so they must parse. Further
// tests cover the degressive method's turn to straight line, the plans that are refused and the
// card filter.
struct Expected {
    int year;
    std::string umorz_akt, odpis_rok, odpis_sum;
    std::vector<std::string> months;  // MC01 ... MC12
};

// The listed rows may be fewer than count: the degressive case has four years but spells out two.
struct PlanCase {
    const char* name;
    Card card;
    size_t count;  // rows of the whole plan
    std::vector<Expected> rows;
};

// Takes pairs of month number, counted from 1, and amount; months not named stay "0".
std::vector<std::string> months(std::initializer_list<std::pair<int, std::string>> set) {
    std::vector<std::string> m(12, "0");
    for (const auto& [n, v] : set) m[static_cast<size_t>(n - 1)] = v;
    return m;
}
// Both ends of the range are included: every("200", 4) fills April to December, nine months that
// add up to 1,800.00.
std::vector<std::string> every(std::string v, int from = 1, int to = 12) {
    std::vector<std::string> m(12, "0");
    for (int i = from; i <= to; ++i) m[static_cast<size_t>(i - 1)] = v;
    return m;
}

TEST(PlanTest, NewCardPlans) {
    const std::vector<PlanCase> cases = {
        {"straight line from March",
         card(day(2024, 3, 15), "12000", 'L', "20"),
         6,
         {{2024, "0", "1800", "1800", every("200", 4)},
          {2025, "1800", "2400", "4200", every("200")},
          {2026, "4200", "2400", "6600", every("200")},
          {2027, "6600", "2400", "9000", every("200")},
          {2028, "9000", "2400", "11400", every("200")},
          {2029, "11400", "600", "12000", every("200", 1, 3)}}},
        {"the whole value as relief",
         card(day(2024, 3, 15), "12000", 'L', "20", "12000"),
         1,
         {{2024, "0", "12000", "12000", months({{3, "12000"}})}}},
        {"one-off in December",
         card(day(2024, 12, 2), "5000", 'J', "20", "700"),
         2,
         {{2024, "0", "5000", "5000", months({{12, "5000"}})}, {2025, "5000", "0", "5000", every("0")}}},
        {"degressive from January",
         card(day(2024, 1, 10), "10000", 'D', "20", "0", "2"),
         4,
         {{2024, "0", "3666.63", "3666.63", every("333.33", 2)},
          {2025, "3666.63", "2533.32", "6199.95", every("211.11")}}},
    };
    for (const PlanCase& c : cases) {
        SCOPED_TRACE(c.name);
        // For the degressive case, 10,000 x 20 % x 2 is 4,000.00 a year or 333.33 a month. Eleven
        // months from February make 3,666.63, since the rounded monthly amount is what adds up.
        auto rows = plan(new_card_plan(c.card));
        ASSERT_TRUE(rows.ok()) << rows.error().message;
        expect_invariants(*rows, true);
        EXPECT_EQ(rows->size(), c.count);
        for (const Expected& e : c.rows) {
            const PlanRow* r = year_of(*rows, e.year);
            ASSERT_NE(r, nullptr) << e.year;
            SCOPED_TRACE(e.year);
            EXPECT_EQ(r->UMORZ_AKT, money(e.umorz_akt));
            EXPECT_EQ(r->ODPIS_ROK, money(e.odpis_rok));
            EXPECT_EQ(r->ODPIS_SUM, money(e.odpis_sum));
            for (size_t m = 0; m < 12; ++m) EXPECT_EQ(r->MC[m], money(e.months[m])) << "MC" << m + 1;
        }
    }
}

TEST(PlanTest, DegressiveYearsTakeTheWriteOffSoFarAndTurnToStraightLine) {
    auto rows = plan(new_card_plan(card(day(2024, 1, 10), "10000", 'D', "20", "0", "2")));
    ASSERT_TRUE(rows.ok());
    ASSERT_GE(rows->size(), 3u);
    EXPECT_EQ((*rows)[0].LINIOWO, money("2000"));
    EXPECT_EQ((*rows)[0].DEGRES, money("4000"));
    // 40 % of what is left, 10,000.00 - 3,666.63 = 6,333.37, gives 2,533.35.
    EXPECT_EQ((*rows)[1].DEGRES, money("2533.35"));
    // Once the degressive amount falls below the straight-line one, the
    // straight-line amount is written off.
    const PlanRow* straight = nullptr;
    for (const PlanRow& r : *rows)
        if (r.DEGRES < r.LINIOWO) {
            straight = &r;
            break;
        }
    ASSERT_NE(straight, nullptr);
    EXPECT_EQ(straight->MC[0], money("166.67"));
    EXPECT_EQ(rows->back().ODPIS_SUM, money("10000"));
    expect_invariants(*rows, true);
}

TEST(PlanTest, PlansThatWouldNeverEndAreRefused) {
    struct Case {
        const char* name;
        Card card;
        int code;
    };
    // The second case starts at about 0.50 a year and shrinks with the remaining value until a
    // month rounds to 0.00. The third writes off 100.00 a year from 1,000,000.00, which would take
    // some 10,000 years.
    const std::vector<Case> cases = {
        {"a monthly amount of 0.00 at 5 %", card(day(2024, 3, 1), "1", 'L', "5"), kErrEndless},
        {"degressive until the amount rounds away", card(day(2024, 3, 1), "1", 'D', "5", "0", "9.99"), kErrEndless},
        {"a tiny rate that runs past 9999", card(day(2024, 3, 1), "1000000", 'L', "0.01"), kErrPastYear9999},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        auto rows = plan(new_card_plan(c.card));
        ASSERT_FALSE(rows.ok());
        EXPECT_EQ(rows.error().code, c.code);
    }
}

TEST(PlanTest, FilterPassesByKindAndDisposalDates) {
    Record f = KARTST_FILTR_CZYSTY();
    f.set("Rodzaj", "Z");
    f.set("DataLikOd", day(2025, 1, 1));
    Card sold = card(day(2023, 5, 1), "100", 'L', "10");
    // Both dates are set by hand because no card_change runs here to copy the sale date.
    sold.DATA_SPRZ = sold.DATA_LIK = day(2025, 4, 2);
    Card liquidated = card(day(2023, 5, 1), "100", 'L', "10");
    liquidated.DATA_LIK = day(2025, 7, 9);
    Card early = liquidated;
    early.DATA_LIK = day(2024, 12, 31);
    const Card active = card(day(2023, 5, 1), "100", 'L', "10");
    // "Z" lets a sale and a liquidation through alike. The card disposed of on 31 December 2024
    // misses the lower date bound by one day.
    EXPECT_TRUE(filter_passes(f, sold));
    EXPECT_TRUE(filter_passes(f, liquidated));
    EXPECT_FALSE(filter_passes(f, early));
    EXPECT_FALSE(filter_passes(f, active));
    Record text = KARTST_FILTR_CZYSTY();
    text.set("Nazwa", "  ARK  ");
    text.set("KST", "49");
    Card c = active;
    c.KRST = "491";
    // The name filter is trimmed and found inside KOPARKA. KST matches from the start of the
    // symbol, so "49" accepts 491 and rejects 149, which merely contains it.
    EXPECT_TRUE(filter_passes(text, c));
    c.KRST = "149";
    EXPECT_FALSE(filter_passes(text, c));
    EXPECT_TRUE(filter_passes(KARTST_FILTR_CZYSTY(), active));
}

}  // namespace
}  // namespace tvx::assets::testing

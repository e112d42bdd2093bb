/*
 * Checks the fractions that express an owner's part in the company and in other sources: which
 * texts are accepted, how they are normalised and valued, how months follow one another, and
 * whether the owners' shares add up to a whole. Owner shares are seven characters wide and source
 * shares six, with the slash in a fixed place. A year of owner shares is an array of twelve texts
 * with January at 0.
 */
#include <gtest/gtest.h>

#include "incometax/shares.h"

namespace tvx::incometax {
namespace {

TEST(Shares, OwnerShareChecks) {
    struct Case {
        const char* text;
        ShareCheck check;
    };
    // A whole is accepted as 1/1 and nothing as 0/1, so 2/2 and 0/2 are refused although their
    // values are the same.
    const Case cases[] = {{"  2/2  ", ShareCheck::Refused},  {"  1/1  ", ShareCheck::Accepted},
                          {"  0/1  ", ShareCheck::Accepted}, {"  3/2  ", ShareCheck::Over100},
                          {"  0/2  ", ShareCheck::Refused},  {"  1/0  ", ShareCheck::Refused},
                          {"  1/1 2", ShareCheck::Refused},  // a blank inside the denominator
                          {"   /   ", ShareCheck::Accepted}, {"001/003", ShareCheck::Accepted}};
    for (const Case& c : cases) EXPECT_EQ(check_owner_share(c.text), c.check) << c.text;
    EXPECT_EQ(normalize_owner_share("001/003"), "  1/3  ");
    // The numerator is aligned right and the denominator left, which keeps the slash in the fourth
    // place.
    EXPECT_EQ(normalize_owner_share("1  /12 "), "  1/12 ");
    EXPECT_EQ(owner_share_value("  1/2  "), Decimal::from_raw(5, 1));
    EXPECT_EQ(owner_share_value("  1/0  "), Decimal(0));  // imported rubbish counts as nothing
    EXPECT_EQ(owner_share_value("abc/def"), Decimal(0));
}

TEST(Shares, ABlankMonthTakesTheMonthBefore) {
    std::array<std::string, 12> u;
    u.fill("   /   ");
    u[3] = "  1/2  ";
    u[6] = "  1/1  ";
    const auto by_month = owner_shares_by_month(u);
    // Months before the first share have none to take over and become 0/1.
    EXPECT_EQ(by_month[0], "  0/1  ");
    EXPECT_EQ(by_month[2], "  0/1  ");
    EXPECT_EQ(by_month[5], "  1/2  ");
    EXPECT_EQ(by_month[11], "  1/1  ");
}

TEST(Shares, LeavingNeedsWholeSharesFromTheFirstMonthWithOne) {
    std::array<std::string, 12> blank;
    blank.fill("   /   ");
    auto from = [&](int month, const char* share) {
        auto u = blank;
        u[static_cast<size_t>(month - 1)] = share;
        return u;
    };
    EXPECT_EQ(check_share_sums({from(3, "  1/2  "), from(3, "  1/2  ")}), ShareSums::Ok);
    // 1/2 + 1/3 = 5/6 from May on. The months before May, where nobody has a share, are not held
    // against the sum.
    EXPECT_EQ(check_share_sums({from(5, "  1/2  "), from(5, "  1/3  ")}), ShareSums::NotWhole);
    // Three thirds must make exactly one, which a sum of rounded decimals such as 0.3333 would
    // miss.
    EXPECT_EQ(check_share_sums({from(1, "  1/3  "), from(1, "  1/3  "), from(1, "  1/3  ")}), ShareSums::Ok);
    EXPECT_EQ(check_share_sums({blank}), ShareSums::NoShare);
    EXPECT_EQ(check_share_sums({}), ShareSums::Ok);
    // A partner who leaves in July (0/1) and one who takes the whole from then.
    auto leaving = from(1, "  1/2  ");
    // The explicit 0/1 is needed: a blank July would carry the 1/2 on and make the sum 3/2.
    leaving[6] = "  0/1  ";
    auto staying = from(1, "  1/2  ");
    staying[6] = "  1/1  ";
    EXPECT_EQ(check_share_sums({leaving, staying}), ShareSums::Ok);
}

TEST(Shares, SourceShares) {
    struct Case {
        const char* text;
        ShareCheck check;
    };
    const Case cases[] = {{" 2/2  ", ShareCheck::Refused}, {" 1/1  ", ShareCheck::Accepted},
                          {" 3/2  ", ShareCheck::Over100}, {" 0/4  ", ShareCheck::Refused},
                          {" 1/   ", ShareCheck::Refused}, {"01/004", ShareCheck::Accepted}};
    for (const Case& c : cases) EXPECT_EQ(check_source_share(c.text), c.check) << c.text;
    EXPECT_EQ(normalize_source_share("01/004"), " 1/4  ");
    // from_raw takes the digits and the number of decimal places, so 25 and 2 mean 0.25.
    EXPECT_EQ(source_share_value(" 1/4  "), Decimal::from_raw(25, 2));
    EXPECT_EQ(source_share_value(" 1/0  "), Decimal(0));
}

}  // namespace
}  // namespace tvx::incometax

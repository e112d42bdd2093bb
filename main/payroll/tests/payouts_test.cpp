// Payouts and advances of the pay cards: the month lines, the prefill, the
// PIT-4 month a payout sets, and the group payout.
#include <gtest/gtest.h>

#include "base/xbase.h"
#include "payroll/payouts.h"
#include "payroll/persons.h"
#include "payroll/tests/test_support.h"

namespace tvx::payroll {
namespace {

using testing::d;
using testing::memory_table;

Date day(int y, int m, int dd) { return *Date::from_ymd(y, m, dd); }

// An own set of tables for each test. The payment helpers go through the payroll's own functions
// rather than writing rows directly, so the effect on the cards is tested too.
struct Books {
    std::unique_ptr<dbf::Table> prac = memory_table("prac"), etaty = memory_table("etaty"),
                                wyplaty = memory_table("wyplaty"), zaliczki = memory_table("zaliczki");
    // Hands out plain pointers that are valid as long as this object lives.
    PayoutTables tables() { return {prac.get(), etaty.get(), wyplaty.get(), zaliczki.get()}; }

    // A person with its twelve cards; March's card holds `to_pay`.
    std::string person(int rec_no, const char* status, const Decimal& to_pay, const char* active = "T") {
        testing::put_person(*prac, rec_no, "OSOBA" + std::to_string(rec_no), {{"STATUS", status}, {"AKTYWNY", active}});
        for (int m = 1; m <= 12; ++m)
            testing::put_card(*etaty, rec_no, m, {{"DO_WYPLATY", m == 3 ? to_pay : Decimal(0)}});
        return person_ident(rec_no);
    }
    // The cards are passed along with the payment table because saving a payment may also set the
    // card's PIT-4 month.
    void add(dbf::Table& t, const std::string& ident, int month, const Decimal& amount, const Date& on) {
        EXPECT_TRUE(ZAPISZWYP(t, *etaty, 0, {"  1", ident, month, amount, on}).ok());
    }
    // Reads the tables anew on each call, so the result shows the payments made just before. The
    // index is the month number itself, with 3 for March.
    MonthPay month(const std::string& ident, int m) {
        auto y = read_year_pay(*etaty, *wyplaty, *zaliczki, "  1", ident);
        EXPECT_TRUE(y.ok());
        return (*y)[static_cast<size_t>(m)];
    }
};

// The advance of 500 and the payout of 2000 make 2500 paid, and INSWYP offers the missing 500 of
// the 3000. The first payment, on 20 March, sets the PIT-4 month; the payout of 5 April finds it
// set and leaves it.
TEST(Payouts, WhatIsLeftAndThePit4Month) {
    Books b;
    const std::string ident = b.person(1, "E", d("3000.00"));
    b.add(*b.zaliczki, ident, 3, d("500.00"), day(2024, 3, 20));
    b.add(*b.wyplaty, ident, 3, d("2000.00"), day(2024, 4, 5));
    const MonthPay march = b.month(ident, 3);
    EXPECT_EQ(march.paid(), d("2500.00"));
    EXPECT_NE(march.paid(), march.DO_WYPLATY) << "the list shows it in the error colour";
    EXPECT_EQ(INSWYP(march), d("500.00"));
    EXPECT_EQ(march.DO_PIT4, "202403") << "the advance came first";
    EXPECT_EQ(pit4_shown(march.DO_PIT4), "2024.03");

    const std::string other = b.person(2, "E", d("100"));
    b.add(*b.wyplaty, other, 2, d("10"), day(2024, 2, 5));
    b.add(*b.wyplaty, other, 2, d("10"), day(2024, 3, 6));
    EXPECT_EQ(b.month(other, 2).DO_PIT4, "202402") << "a second payout leaves the month";
}

TEST(Payouts, GroupPayoutWays) {
    GroupPayout percent{3, day(2024, 3, 31), "202404", GroupWay::Percent, Decimal(50)};
    EXPECT_EQ(group_amount(percent, d("100.00")), d("50.00"));
    // Half of 0.01 is 0.005, which is rounded up to a full hundredth.
    EXPECT_EQ(group_amount(percent, d("0.01")), d("0.01"));
    GroupPayout amount{3, day(2024, 3, 31), "202404", GroupWay::Amount, Decimal(5000)};
    // The amount is limited to what is left, so 5000 against 1200.00 pays 1200.00. Below, an
    // overpaid card with -5 left gives 0 rather than a negative payout.
    EXPECT_EQ(group_amount(amount, d("1200.00")), d("1200.00"));
    EXPECT_EQ(group_amount(amount, d("-5")), 0);
    // This way needs no figure of its own and pays whatever is left.
    GroupPayout rest{3, day(2024, 3, 31), "202404", GroupWay::Remainder, {}};
    EXPECT_EQ(group_amount(rest, d("10.20")), d("10.20"));

    Books b;
    const std::string paid = b.person(1, "E", d("1200.00"));
    const std::string settled = b.person(2, "U", d("300.00"));
    const std::string contractor = b.person(3, "Z", d("700.00"));
    const std::string hidden = b.person(4, "E", d("700.00"), "N");
    b.add(*b.wyplaty, settled, 3, d("300.00"), day(2024, 3, 28));
    // One of four people is paid: the second has nothing left after 300.00 of 300.00, the third
    // has status Z and the fourth is not active.
    auto n = group_payout(b.tables(), "  1", amount);
    ASSERT_TRUE(n.ok()) << n.error().message;
    EXPECT_EQ(*n, 1);
    EXPECT_EQ(b.month(paid, 3).payouts, d("1200.00"));
    // The PIT-4 month comes from the group order, not from the payment date, which lies in March.
    EXPECT_EQ(b.month(paid, 3).DO_PIT4, "202404");
    EXPECT_EQ(b.month(settled, 3).payouts, d("300.00")) << "nothing left: no row";
    EXPECT_EQ(b.month(settled, 3).DO_PIT4, "202403") << "and the PIT-4 month it had";
    EXPECT_EQ(b.month(contractor, 3).payouts, 0);
    EXPECT_EQ(b.month(hidden, 3).payouts, 0);
}

}  // namespace
}  // namespace tvx::payroll

/*
 * Checks how a month's social and health contributions are computed and how their amounts for tax
 * reach the month in which they are deducted. The first tests call ZROBCOS on plain values: a
 * choice, the row itself, the row of the month before, the settings and the health inputs. The
 * table tests save such rows into an owner's twelve months. After each of them the fixture
 * recomputes every month's deductions from the rows and compares them with the stored SKLADKI and
 * ZDROWIE, so a test may end with a save and still be checked.
 */
#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>

#include "base/xbase.h"
#include "data/table_maintenance.h"
#include "dbf/dbf.h"
#include "incometax/contributions.h"

namespace tvx::incometax {
namespace {

namespace fs = std::filesystem;

Decimal dec(std::string_view t) { return *Decimal::parse(t); }

ContributionSettings settings(int month) {
    ContributionSettings s;
    s.year = 2024;
    s.month = month;
    s.PARAP_P51 = dec("4694.40");
    s.PARAP_P52 = dec("3010");
    // The order is that of Kind, whose value indexes this list: the first four are the social
    // contributions and the fifth is health, which the linear case replaces by 4.9.
    s.rates = {dec("19.52"), dec("8.00"), dec("2.45"), dec("1.67"), dec("9"), dec("2.45"), dec("0.10")};
    s.PARAP_FUZ = dec("9");
    s.PARAP_RPZ = dec("50");
    s.PARAP_PLI = dec("8700");
    s.PARAP_FRP = dec("6221.04");
    s.PARAP_RK2 = dec("60000");
    s.PARAP_RK3 = dec("300000");
    s.PARAP_RS1 = dec("60");
    s.PARAP_RS2 = dec("100");
    s.PARAP_RS3 = dec("180");
    return s;
}

TEST(Contributions, TakenFromTheSettingsAndDeductedNextMonth) {
    const Contributions c = ZROBCOS(2, {}, {}, settings(5), {});
    EXPECT_EQ(c.PODSTAWA, dec("4694.40"));
    // Each is 4694.40 times its rate, rounded to 2 places: 19.52 % gives 916.347, so 916.35, and
    // 1.67 % gives 78.396, so 78.40.
    const char* amounts[] = {"916.35", "375.55", "115.01", "78.40"};
    for (int i = 0; i < 4; ++i) {
        const Contribution& x = c[static_cast<Kind>(i)];
        EXPECT_EQ(x.WAR, dec(amounts[i])) << i;
        EXPECT_EQ(x.WAR5, dec(amounts[i])) << i;
        EXPECT_EQ(x.MC, 6) << i;
    }
    EXPECT_EQ(c[Kind::WFP].WAR, dec("115.01"));
    ContributionSettings same = settings(5);
    same.same_month = true;
    EXPECT_EQ(ZROBCOS(2, {}, {}, same, {})[Kind::WUE].MC, 5);
    // The month after December lies in another year, so the deduction month becomes 0.
    EXPECT_EQ(ZROBCOS(2, {}, {}, settings(12), {})[Kind::WUE].MC, 0);  // deducted nowhere
    // Choice 1 copies the month before, each deduction month one on.
    const Contributions copied = ZROBCOS(1, {}, c, settings(6), {});
    EXPECT_EQ(copied[Kind::WUR].WAR, dec("375.55"));
    EXPECT_EQ(copied[Kind::WUR].MC, 7);
    // Choice 0 leaves the row alone.
    EXPECT_EQ(ZROBCOS(0, c, {}, settings(6), {}), c);
}

TEST(Contributions, HealthBaseAndTheAmountForTax) {
    // Flat-rate, bracket by the year's revenue.
    ContributionSettings flat = settings(3);
    flat.flat_rate = true;
    HealthInputs revenue;
    revenue.flat_revenue = dec("50000");
    Contributions c = ZROBCOS(2, {}, {}, flat, revenue);
    // Revenue of 50000 is within the first limit of 60000, so the base is 60 % of 6221.04 =
    // 3732.62. At 9 % that is 335.94, and half of it, 167.97, counts for tax.
    EXPECT_EQ(c.PODSTZDR, dec("3732.62"));
    EXPECT_EQ(c[Kind::WUZ].WAR, dec("335.94"));
    EXPECT_EQ(c[Kind::WUZ].WAR5, dec("167.97"));
    EXPECT_EQ(c.DOCHODZDR, dec("50000"));

    // Linear: 4.9 % of the income, never below the minimum, and for tax only
    // what the year's limit leaves.
    ContributionSettings linear = settings(3);
    linear.linear = true;
    linear.rates[static_cast<size_t>(Kind::WUZ)] = dec("4.9");
    HealthInputs income;
    income.month_base = dec("10000.00");
    c = ZROBCOS(2, {}, {}, linear, income);
    EXPECT_EQ(c[Kind::WUZ].WAR, dec("490.00"));
    EXPECT_EQ(c[Kind::WUZ].WAR5, dec("490.00"));
    income.earlier_health_for_tax = dec("8500.00");
    // The year's limit of 8700 less the 8500 already used leaves 200 of the 490.
    EXPECT_EQ(ZROBCOS(2, {}, {}, linear, income)[Kind::WUZ].WAR5, dec("200.00"));
    income.month_base = dec("1000.00");
    // 4.9 % of 1000 would be 49, so the minimum applies: 9 % of 3010 = 270.90, not 4.9 % of it.
    EXPECT_EQ(ZROBCOS(2, {}, {}, linear, income)[Kind::WUZ].WAR, dec("270.90"));

    // Scale: the previous month's base, nothing for tax.
    HealthInputs scale;
    scale.month_base = dec("8000.00");
    c = ZROBCOS(2, {}, {}, settings(3), scale);
    EXPECT_EQ(c[Kind::WUZ].WAR, dec("720.00"));
    EXPECT_EQ(c[Kind::WUZ].WAR5, Decimal(0));
    EXPECT_EQ(c.DOCHODZDR, dec("8000.00"));
    ContributionSettings cumulative = settings(3);
    cumulative.health_cumulative = true;
    scale.cumulative_base = dec("20000");
    scale.earlier_dochodzdr = dec("12000");
    // The month's base is the cumulative one less what earlier months used: 20000 - 12000 = 8000.
    EXPECT_EQ(ZROBCOS(2, {}, {}, cumulative, scale).PODSTZDR, dec("8000"));
}

// Each month's SKLADKI and ZDROWIE equal the amounts for tax assigned to it.
class ContributionMoves : public ::testing::Test {
protected:
    void SetUp() override {
        char tmpl[] = "/tmp/tvx-contr-XXXXXX";
        dir = mkdtemp(tmpl);
        ASSERT_TRUE(data::DBFUTWORZTABELE("dane_mc", dir / "dane_mc.dbf").ok());
        auto t = dbf::Table::open(dir / "dane_mc.dbf");
        ASSERT_TRUE(t.ok());
        table = std::move(*t);
        ASSERT_TRUE(table->lock_append());
        // The rows start without amounts, so the stored sums and the recomputed ones agree at 0
        // before the first save.
        for (int m = 1; m <= 12; ++m) {
            ASSERT_TRUE(table->append_blank().ok());
            ASSERT_TRUE(table->put("DEL", Value("+")).ok());
            ASSERT_TRUE(table->put("IDENT", Value(owner_ident(1))).ok());
            ASSERT_TRUE(table->put("MC", Value(STR(Decimal(m), 2))).ok());
            ASSERT_TRUE(table->flush().ok());
        }
        table->unlock_all();
    }
    void TearDown() override {
        // Has to run before the table is released, since it reads the rows through it.
        check_invariant();
        table.reset();
        fs::remove_all(dir);
    }

    // Saves month m the way an edit would. The months are gathered anew because an earlier save
    // may have changed them, and the record must be current before its old contributions are read.
    // The old and new states are both handed over, so that an amount can be taken from its former
    // month and added to its new one.
    void save(int m, const Contributions& after) {
        const OwnerMonths months = *gather_owner_months(*table, 1);
        ASSERT_TRUE(table->go_to(months[static_cast<size_t>(m)].recno).ok());
        const Contributions before = read_contributions(*table);
        ASSERT_TRUE(save_contributions(*table, months[static_cast<size_t>(m)].recno, months, before, after).ok());
    }

    void check_invariant() {
        std::array<Decimal, 13> social{}, health{};
        const OwnerMonths months = *gather_owner_months(*table, 1);
        for (int m = 1; m <= 12; ++m) {
            ASSERT_TRUE(table->go_to(months[static_cast<size_t>(m)].recno).ok());
            const Contributions c = read_contributions(*table);
            for (int k = 0; k < 4; ++k) {
                const Contribution& x = c[static_cast<Kind>(k)];
                // An amount with deduction month 0, as in December's row, belongs to no month and
                // is left out. Element 0 of the sums stays unused.
                if (x.MC >= 1 && x.MC <= 12) social[static_cast<size_t>(x.MC)] += x.WAR5;
            }
            const Contribution& h = c[Kind::WUZ];
            if (h.MC >= 1 && h.MC <= 12) health[static_cast<size_t>(h.MC)] += h.WAR5;
        }
        for (int m = 1; m <= 12; ++m) {
            EXPECT_EQ(months[static_cast<size_t>(m)][In::SKLADKI], social[static_cast<size_t>(m)]) << m;
            EXPECT_EQ(months[static_cast<size_t>(m)][In::ZDROWIE], health[static_cast<size_t>(m)]) << m;
        }
    }

    fs::path dir;
    std::unique_ptr<dbf::Table> table;
};

TEST_F(ContributionMoves, AnAmountMovesWithItsMonth) {
    ContributionSettings flat = settings(3);
    flat.flat_rate = true;
    HealthInputs revenue;
    revenue.flat_revenue = dec("50000");
    Contributions march = ZROBCOS(2, {}, {}, flat, revenue);
    save(3, march);
    save(4, ZROBCOS(2, {}, {}, settings(4), {}));
    const OwnerMonths months = *gather_owner_months(*table, 1);
    // March's four amounts, 916.35 + 375.55 + 115.01 + 78.40 = 1485.31, land in April. April's own
    // row goes to May and must not show here.
    EXPECT_EQ(months[4][In::SKLADKI], march.social_for_tax());
    EXPECT_EQ(months[4][In::ZDROWIE], dec("167.97"));
    // March's retirement amount moved from April to May.
    march[Kind::WUE].MC = 5;
    // April should fall to 1485.31 - 916.35 = 568.96 and May rise by the 916.35. The check at the
    // end of the test confirms both.
    save(3, march);
    save(12, ZROBCOS(2, {}, {}, settings(12), {}));
}

}  // namespace
}  // namespace tvx::incometax

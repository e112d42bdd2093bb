/*
 * Checks an owner's further sources of income and the sums of contributions, on real tables in a
 * temporary folder. The fixture adds one owner through owner_add and gathers that owner's twelve
 * monthly rows, whose record numbers the tests use to reach a month. Names of businesses are kept
 * in the owner's row and their amounts in the monthly rows, so saving the names may have to change
 * both tables.
 */
#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>

#include "base/xbase.h"
#include "data/table_maintenance.h"
#include "dbf/dbf.h"
#include "incometax/contributions.h"
#include "incometax/owners.h"
#include "incometax/sources.h"

namespace tvx::incometax {
namespace {

namespace fs = std::filesystem;

class Sources : public ::testing::Test {
protected:
    void SetUp() override {
        char tmpl[] = "/tmp/tvx-src-XXXXXX";
        dir = mkdtemp(tmpl);
        ASSERT_TRUE(data::DBFUTWORZTABELE("spolka", dir / "spolka.dbf").ok());
        ASSERT_TRUE(data::DBFUTWORZTABELE("dane_mc", dir / "dane_mc.dbf").ok());
        // Moves the table out of the result, so the fixture owns it until TearDown releases it
        // ahead of the folder's removal.
        spolka = std::move(dbf::Table::open(dir / "spolka.dbf").value());
        dane = std::move(dbf::Table::open(dir / "dane_mc.dbf").value());
        owner = *owner_add(*spolka, *dane, "  1", Record{{"NAZ_IMIE", "NOWAK ANNA"}, {"SPOSOB", "P"}});
        months = *gather_owner_months(*dane, owner);
    }
    void TearDown() override {
        spolka.reset();
        dane.reset();
        fs::remove_all(dir);
    }
    fs::path dir;
    std::unique_ptr<dbf::Table> spolka, dane;
    uint32_t owner = 0;
    OwnerMonths months;
};

TEST_F(Sources, ClearingABusinessKindZeroesItsTwelveMonths) {
    SourceNames names;
    // Index 1 is the second business, whose fields end in 2. Kind and place are filled together
    // because one without the other does not agree.
    names.G_RODZAJ[1] = "usługi";
    names.G_MIEJSC[1] = "opole";
    ASSERT_TRUE(save_source_names(*spolka, *dane, owner, names).ok());
    ASSERT_TRUE(spolka->go_to(owner).ok());
    EXPECT_EQ(spolka->text("G_RODZAJ2"), "USŁUGI");
    for (int m = 1; m <= 12; ++m) {
        ASSERT_TRUE(dane->go_to(months[static_cast<size_t>(m)].recno).ok());
        MonthSources s = read_month_sources(*dane);
        // Different amounts in each month and a share other than 1/1 make sure that the later
        // clearing is seen in every row.
        s.business[1] = {Decimal(100 * m), Decimal(10 * m), "01/004"};
        ASSERT_TRUE(save_month_sources(*dane, months[static_cast<size_t>(m)].recno, s).ok());
    }
    ASSERT_TRUE(dane->go_to(months[4].recno).ok());
    EXPECT_EQ(dane->get("G_UDZIAL2").text(), " 1/4  ");
    names.G_RODZAJ[1] = names.G_MIEJSC[1] = "";
    ASSERT_TRUE(save_source_names(*spolka, *dane, owner, names).ok());
    for (int m = 1; m <= 12; ++m) {
        ASSERT_TRUE(dane->go_to(months[static_cast<size_t>(m)].recno).ok());
        EXPECT_EQ(dane->number("G_PRZYCH2"), Decimal(0)) << m;
        EXPECT_EQ(dane->number("G_KOSZTY2"), Decimal(0)) << m;
        // A cleared share goes back to the whole, 1/1, and not to blank or zero.
        EXPECT_EQ(dane->get("G_UDZIAL2").text(), " 1/1  ") << m;
    }
    EXPECT_FALSE(kind_and_place_agree("HANDEL", ""));
    EXPECT_TRUE(kind_and_place_agree("", "  "));
    // Both ways of taxation have five places in all: L uses them for businesses, P for three
    // businesses and two rentals.
    EXPECT_EQ(business_count("L"), 5);
    EXPECT_EQ(rental_count("L"), 0);
    EXPECT_EQ(business_count("P"), 3);
    EXPECT_EQ(rental_count("P"), 2);
}

TEST_F(Sources, TheMonthsContributionSumTakesEveryRowAssignedToIt) {
    // Writes a month's row directly, without adjusting the monthly sums, so that contribution_sums
    // has to work from the rows. The record is locked for the write and unlocked after the flush.
    auto put = [&](int m, const char* wue, int mc, const char* wuz, int mc_wuz) {
        Contributions c;
        c[Kind::WUE].WAR5 = *Decimal::parse(wue);
        c[Kind::WUE].MC = mc;
        c[Kind::WUZ].WAR5 = *Decimal::parse(wuz);
        c[Kind::WUZ].MC = mc_wuz;
        ASSERT_TRUE(dane->go_to(months[static_cast<size_t>(m)].recno).ok() && dane->lock_record(dane->recno()));
        ASSERT_TRUE(put_contributions(*dane, c).ok() && dane->flush().ok());
        dane->unlock_all();
    };
    put(4, "100.00", 5, "20.00", 5);  // April's deducted in May
    put(5, "200.00", 5, "30.00", 6);
    put(6, "400.00", 7, "40.00", 5);
    const ContributionSums may = *contribution_sums(*dane, owner, 5);
    // April's 100 and May's 200 are assigned to May, June's 400 to July.
    EXPECT_EQ(may.SKLADKI, *Decimal::parse("300.00"));
    // April's 20 and June's 40. A later row can point back to May, so the search may not stop at
    // the month itself.
    EXPECT_EQ(may.ZDROWIE, *Decimal::parse("60.00"));
    EXPECT_EQ(income_of(Decimal(100), Decimal(150)), Decimal(0));
    EXPECT_EQ(loss_of(Decimal(100), Decimal(150)), Decimal(50));
}

}  // namespace
}  // namespace tvx::incometax

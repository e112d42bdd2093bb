// Rates in force on a date and the register tax arithmetic.
#include <gtest/gtest.h>

#include <unistd.h>

#include "data/table_maintenance.h"
#include "dbf/dbf.h"
#include "vat/vat_rates.h"

namespace tvx::vat {
namespace {

namespace fs = std::filesystem;

// Checks VAT amounts against hand-worked values and rate lookups against tables built in temporary
// folders. The arithmetic tests need no files. The fixture's tests start from two empty rate
// tables, add rows and look them up by date and, for the Union, by country. The last test reads
// the rows that table creation itself puts into a new folder.
Date ymd(int y, int m, int d) { return *Date::from_ymd(y, m, d); }

TEST(VatMath, RegisterTaxFromNetAndFromGrossToTheGrosz) {
    // Amounts are text so that they parse exactly. Each row is worked both ways, with the amount
    // first as net and then as gross: 0.03 at 23 % gives 0.0069 -> 0.01 tax, and 0.03 / 1.23 =
    // 0.0244 -> 0.02 net.
    struct Case {
        const char* amount;
        int rate;
        const char* vat_from_net;
        const char* net_from_gross;
    } cases[] = {
        {"100.00", 23, "23.00", "81.30"},  // gross 100.00 -> 81.30 net, 18.70 tax
        {"123.00", 23, "28.29", "100.00"},   {"0.01", 23, "0.00", "0.01"},      {"0.03", 23, "0.01", "0.02"},
        {"-100.00", 23, "-23.00", "-81.30"}, {"1000.00", 8, "80.00", "925.93"}, {"99.99", 5, "5.00", "95.23"},
        {"10.00", 0, "0.00", "10.00"},
    };
    for (const auto& c : cases) {
        const Decimal amount = *Decimal::parse(c.amount);
        EXPECT_EQ(vat_from_net(amount, Decimal(c.rate)), *Decimal::parse(c.vat_from_net)) << c.amount;
        EXPECT_EQ(net_from_gross(amount, Decimal(c.rate)), *Decimal::parse(c.net_from_gross)) << c.amount;
    }
    // Tax inside a gross amount is the remainder after the rounded net, so net and tax add up to
    // the gross again.
    EXPECT_EQ(Decimal(100) - net_from_gross(Decimal(100), Decimal(23)), "18.70"_dec);
    // Bills: 123.00 gross at 23 % -> round(23/123, 4) = 0.1870 -> 23.00.
    EXPECT_EQ(bill_vat_from_gross("123.00"_dec, Decimal(23)), "23.00"_dec);
    // 8/108 rounds to 0.0741 first, and 100.00 times that is 7.41.
    EXPECT_EQ(bill_vat_from_gross("100.00"_dec, Decimal(8)), "7.41"_dec);
}

class RateTables : public ::testing::Test {
protected:
    void SetUp() override {
        // mkdtemp writes the unique name over the X's, so the template must be a writable array
        // and not a string literal.
        char tmpl[] = "/tmp/tvx-vat-XXXXXX";
        m_dir = mkdtemp(tmpl);
        ASSERT_TRUE(data::DBFUTWORZTABELE("tab_vat", m_dir / "tab_vat.dbf").ok());
        ASSERT_TRUE(data::DBFUTWORZTABELE("tab_vatue", m_dir / "tab_vatue.dbf").ok());
    }
    void TearDown() override { fs::remove_all(m_dir); }

    std::unique_ptr<dbf::Table> open(const char* file) {
        auto t = dbf::Table::open(m_dir / file, {dbf::Share::Exclusive, dbf::Access::ReadWrite});
        // EXPECT and not ASSERT, because ASSERT cannot be used in a function that returns a value.
        EXPECT_TRUE(t.ok());
        return std::move(t).value();
    }
    static void add(dbf::Table& t, const char* del, Date from, int a, int b, int c, int d, const char* kraj = nullptr) {
        ASSERT_TRUE(t.append_blank().ok());
        ASSERT_TRUE(t.put("DEL", Value(del)).ok());
        // Only the Union's rows pass a country; the domestic rows leave kraj null and the field is
        // not touched.
        if (kraj) {
            ASSERT_TRUE(t.put("KRAJ", Value(kraj)).ok());
        }
        ASSERT_TRUE(t.put("ODDNIA", Value(from)).ok());
        ASSERT_TRUE(t.put("STAWKA_A", Value(a)).ok());
        ASSERT_TRUE(t.put("STAWKA_B", Value(b)).ok());
        ASSERT_TRUE(t.put("STAWKA_C", Value(c)).ok());
        ASSERT_TRUE(t.put("STAWKA_D", Value(d)).ok());
        ASSERT_TRUE(t.flush().ok());
    }

    fs::path m_dir;
};

TEST_F(RateTables, DomesticRatesAreThoseOfTheLatestLiveRowNotAfterTheDate) {
    {
        // Rows go in out of date order, so the lookup cannot rely on the last one appended. The
        // table is closed before the lookup, which gets only the folder.
        auto t = open("tab_vat.dbf");
        add(*t, "+", ymd(2011, 1, 1), 23, 8, 5, 7);
        add(*t, "+", ymd(1993, 7, 5), 22, 7, 3, 12);
        add(*t, "-", ymd(2020, 1, 1), 99, 99, 99, 99);  // a deleted row never counts
        ASSERT_TRUE(t->close().ok());
    }
    // The dates sit on the edges: a row counts from its own day, and 2010-12-31 still has the 1993
    // rates.
    struct Case {
        Date date;
        Rates rates;
    } cases[] = {
        {ymd(1990, 1, 1), {0, 0, 0, 0}},  {ymd(1993, 7, 5), {22, 7, 3, 12}}, {ymd(2010, 12, 31), {22, 7, 3, 12}},
        {ymd(2011, 1, 1), {23, 8, 5, 7}}, {ymd(2024, 6, 30), {23, 8, 5, 7}},
    };
    for (const auto& c : cases) {
        auto r = SPRAWDZVAT(m_dir, c.date);
        ASSERT_TRUE(r.ok());
        EXPECT_EQ(*r, c.rates) << c.date.dtoc();
    }
    // A folder that was never created gives zero rates, not an error.
    EXPECT_EQ(*SPRAWDZVAT(m_dir / "none", ymd(2024, 1, 1)), Rates{});
}

TEST_F(RateTables, EuLookupTakesTheCountrysRowOnTheDateAndZerosBeforeItsFirstRow) {
    auto t = open("tab_vatue.dbf");
    add(*t, "+", ymd(2021, 7, 1), 19, 7, 0, 0, "DE");
    add(*t, "+", ymd(2020, 7, 1), 16, 5, 0, 0, "DE");
    add(*t, "+", ymd(2021, 7, 1), 27, 18, 5, 0, "HU");
    // Gives the caller a known position, compared again after the lookup.
    ASSERT_TRUE(t->go_to(2).ok());
    auto de_2020 = TAB_VATUEZNAJDZ(*t, "DE", ymd(2020, 12, 31));
    ASSERT_TRUE(de_2020.ok());
    EXPECT_EQ(de_2020->get("a").number(), Decimal(16));
    EXPECT_EQ(de_2020->get("b").number(), Decimal(5));
    EXPECT_EQ(t->recno(), 2u);  // the caller's position is kept
    // The country code matches in lower case too.
    EXPECT_EQ(TAB_VATUEZNAJDZ(*t, "de", ymd(2024, 1, 1))->get("a").number(), Decimal(19));
    EXPECT_EQ(TAB_VATUEZNAJDZ(*t, "HU", ymd(2021, 7, 1))->get("c").number(), Decimal(5));
    // One day before the country's first row the lookup still succeeds, with all four rates zero.
    auto before = *TAB_VATUEZNAJDZ(*t, "DE", ymd(2020, 6, 30));
    for (const char* k : {"a", "b", "c", "d"}) EXPECT_TRUE(before.get(k).number().is_zero()) << k;
    EXPECT_TRUE(TAB_VATUEZNAJDZ(*t, "FR", ymd(2024, 1, 1))->get("a").number().is_zero());
}

}  // namespace
}  // namespace tvx::vat

namespace tvx::vat {
namespace {

TEST(FreshFolderRates, ANewFolderHasTheBuiltInRowsAndADateBeforeThemHasNone) {
    char tmpl[] = "/tmp/tvx-vat-fresh-XXXXXX";
    const fs::path dir = mkdtemp(tmpl);
    ASSERT_TRUE(data::DBFUTWORZWSZYSTKO(dir).ok());
    // Two levels: the result tells of a failed read, the optional inside it of a date with no row.
    // Zero rates are not used for that here.
    auto rates = rates_on_date(dir, ymd(2024, 3, 1));
    ASSERT_TRUE(rates.ok() && rates->has_value());
    // The parentheses keep the macro from splitting the braced list at its commas.
    EXPECT_EQ(**rates, (Rates{23, 8, 5, 7}));
    auto before = rates_on_date(dir, ymd(2010, 12, 31));
    ASSERT_TRUE(before.ok());
    EXPECT_FALSE(before->has_value());
    EXPECT_EQ(no_rates_message(ymd(2010, 12, 31)),
              " Brak stawek VAT na dzień 2010.12.31 - uzupełnij tabelę stawek VAT ");
    auto eu = dbf::Table::open(dir / "tab_vatue.dbf");
    ASSERT_TRUE(eu.ok());
    int live = 0;
    // Record numbers start at 1, and deleted rows are still in the count, so DEL is tested on each
    // row.
    for (uint32_t r = 1; r <= (*eu)->reccount(); ++r) {
        ASSERT_TRUE((*eu)->go_to(r).ok());
        live += (*eu)->text("DEL") == "+";
    }
    EXPECT_EQ(live, 28);
    auto de = TAB_VATUEZNAJDZ(**eu, "DE", ymd(2024, 3, 1));
    ASSERT_TRUE(de.ok());
    EXPECT_EQ(de->get("a").number(), Decimal(19));
    // The error_code form does not throw, so a failed clean-up does not fail the test.
    std::error_code ec;
    fs::remove_all(dir, ec);
}

}  // namespace
}  // namespace tvx::vat

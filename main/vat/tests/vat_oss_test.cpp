// The one-stop-shop register's sums and the VIU-DO record.
#include <gtest/gtest.h>

#include "base/helpers.h"
#include "base/tests/testing.h"
#include "base/xbase.h"
#include "data/table_maintenance.h"
#include "dbf/dbf.h"
#include "vat/vat_oss.h"

namespace tvx::vat {
namespace {

// Follows one-stop-shop sales from the entry rules to the quarterly VIU-DO record. The entry
// helpers are checked on plain values; the fixture then writes sales and corrections through the
// module's own row writers, reads them back by month or quarter, and passes both lists to
// viudo_record. The amounts are small enough to add by hand, and rows that must not count are
// mixed in. A last test loads the report templates of the register and its summary.
Decimal d(const char* text) { return *Decimal::parse(text); }

TEST(OssEntry, ProposalsAndChecks) {
    EXPECT_EQ(oss_tax(d("100.00"), Decimal(19)), d("19.00"));
    EXPECT_EQ(oss_pln(d("100.00"), d("4.3215")), d("432.15"));
    // One non-zero reduced rate is proposed outright, while two or more leave the rate empty and
    // are offered as choices.
    const Record only_b{{"a", Decimal(19)}, {"b", Decimal(7)}, {"c", Decimal()}, {"d", Decimal()}};
    EXPECT_EQ(oss_rate_proposal(only_b, "P").rate, Decimal(19));
    EXPECT_EQ(oss_rate_proposal(only_b, "O").rate, Decimal(7));
    const Record two{{"a", Decimal(20)}, {"b", Decimal(10)}, {"c", d("5.5")}, {"d", Decimal()}};
    const RateProposal p = oss_rate_proposal(two, "O");
    EXPECT_FALSE(p.rate);
    ASSERT_EQ(p.choices.size(), 2u);
    // The choice keeps the letter of its field, so c is 'C'; the zero in d is not offered.
    EXPECT_EQ(p.choices[1].first, 'C');
    EXPECT_EQ(p.choices[1].second, d("5.5"));
    // April ends on the 30th, so both neighbours of the valid range are tried; the 29th of
    // February below passes because 2024 is a leap year.
    for (auto [day, ok] : {std::pair{0, false}, {1, true}, {30, true}, {31, false}})
        EXPECT_EQ(oss_day_valid(day, 4, 2024), ok) << day;
    EXPECT_TRUE(oss_day_valid(29, 2, 2024));
    // A returned value means a refusal: section "3" requires the country of the establishment,
    // section "2" must not have one.
    EXPECT_FALSE(oss_establishment_check("3", "DE").has_value());
    EXPECT_TRUE(oss_establishment_check("3", "").has_value());
    EXPECT_TRUE(oss_establishment_check("2", "DE").has_value());
    EXPECT_FALSE(oss_establishment_check("2", "").has_value());
    EXPECT_EQ(viudo_file_base("2024", 2), "VIUDO_2024_2KW");
}

class OssFolder : public ::testing::Test {
protected:
    // The files must exist before the opens below; a failed creation ends SetUp, and the test body
    // is then not run.
    void SetUp() override {
        for (const char* t : {"ossrej", "viudokor"})
            ASSERT_OKS(data::DBFUTWORZTABELE(t, m_dir / (std::string(t) + ".dbf")));
        m_oss = std::move(dbf::Table::open(m_dir / "ossrej.dbf").value());
        m_kor = std::move(dbf::Table::open(m_dir / "viudokor.dbf").value());
    }
    // Net and tax are stored as given, not worked out from the rate, so a test must pass amounts
    // that agree. Each call adds a row with a document number of its own from m_n.
    void sale(int month, const char* country, const char* section, const char* kind, const char* rate, const char* net,
              const char* vat) {
        // KRAJDZ is filled just for section 3, following the establishment rule checked above.
        auto r = oss_write_row(*m_oss, 0,
                               {{"DZIEN", " 5"},
                                {"NRDOK", "F/" + std::to_string(++m_n)},
                                {"KRAJ", country},
                                {"STAWKARD", "P"},
                                {"STAWKA", d(rate)},
                                {"NETTOEUR", d(net)},
                                {"VATEUR", d(vat)},
                                {"RODZDOST", kind},
                                {"SEKCJAC", section},
                                {"KRAJDZ", *section == '3' ? "DE" : ""}},
                               "  1", month);
        ASSERT_TRUE(r.ok()) << r.error().message;
    }

    tvx::testing::TempFolder m_folder{"tvx-vatoss"};
    const std::filesystem::path& m_dir = m_folder.path();
    // Declared after m_folder, so both tables are destroyed before the folder object.
    std::unique_ptr<dbf::Table> m_oss, m_kor;
    int m_n = 0;
};

TEST_F(OssFolder, TheQuartersSectionsAndTheTotal) {
    // The second quarter gets four sales: for DE tax of 19.00 + 38.00 on "T" and 9.50 on "U", for
    // FR 100.00 in section 3.
    sale(4, "DE", "2", "T", "19", "100.00", "19.00");
    sale(5, "DE", "2", "T", "19", "200.00", "38.00");
    sale(5, "DE", "2", "U", "19", "50.00", "9.50");
    sale(6, "FR", "3", "T", "20", "500.00", "100.00");
    sale(7, "FR", "2", "T", "20", "999.00", "199.80");  // the next quarter
    // A correction of an earlier quarter for France and one for Austria,
    // which had no sales.
    ASSERT_TRUE(viudokor_write_row(*m_kor, 0,
                                   {{"KRAJ", "FR"}, {"ROKKOR", "2024"}, {"KWARTKOR", "1"}, {"KWOTA", d("-30.00")}},
                                   "  1", 2)
                    .ok());
    ASSERT_TRUE(viudokor_write_row(
                    *m_kor, 0, {{"KRAJ", "AT"}, {"ROKKOR", "2023"}, {"KWARTKOR", "4"}, {"KWOTA", d("-5.00")}}, "  1", 2)
                    .ok());
    // A deleted row counts nowhere.
    sale(5, "DE", "2", "T", "19", "1000.00", "190.00");
    // The write leaves the table on the row just added, so recno() names it; another move of m_oss
    // in between would delete a different sale.
    ASSERT_OKS(oss_delete_row(*m_oss, m_oss->recno()));

    // With false, month 5 stands for its whole quarter, April to June: four rows. With true below,
    // only the two May rows come back.
    auto rows = REJESTROSSDANE(*m_oss, "  1", 5, false, 2024);
    ASSERT_TRUE(rows.ok());
    ASSERT_EQ(rows->size(), 4u);
    auto month = REJESTROSSDANE(*m_oss, "  1", 5, true, 2024);
    ASSERT_EQ(month->size(), 2u);
    auto kor = OSSKOREKTYVIU_DODANE(*m_kor, "  1", 2);
    ASSERT_TRUE(kor.ok());
    const Record firma{{"Spolka", true}, {"NIP", "1234563218"}, {"PelnaNazwa", "ALFA"}};
    ViudoDialog dialog;
    dialog.filled = *Date::from_ymd(2024, 7, 10);
    const Record r = viudo_record(*rows, *kor, firma, dialog, "2024", 2, "1206");
    const Record& c2 = r.get("sekcja_c2").record();
    ASSERT_EQ(c2.size(), 1u);  // section 3 is not in C.2
    // The section is nested by country, kind and rate, the rate as text with two decimals: "19"
    // written by sale() is found as "19.00". The two "T" sales add up to 19.00 + 38.00 = 57.00.
    EXPECT_EQ(c2.get("DE").record().get("T").record().get("19.00").record().get("vateur").number(), d("57.00"));
    EXPECT_EQ(c2.get("DE").record().get("U").record().get("19.00").record().get("nettoeur").number(), d("50.00"));
    ASSERT_EQ(r.get("sekcja_c3").record().get("FR").list().size(), 1u);
    const Record& c6 = r.get("sekcja_c6").record();
    // The balance of a country joins both sections and its corrections: DE 57.00 + 9.50 = 66.50,
    // FR 100.00 - 30.00 = 70.00, and AT has only its -5.00.
    EXPECT_EQ(c6.get("DE").number(), d("66.50"));
    EXPECT_EQ(c6.get("FR").number(), d("70.00"));
    EXPECT_EQ(c6.get("AT").number(), d("-5.00"));
    // The total is the sum of the balances due: France's correction lowers
    // it, Austria's refund does not.
    EXPECT_EQ(r.get("suma_vat").number(), d("136.50"));
    EXPECT_EQ(r.get("kod_urzedu").text(), "1206");
    EXPECT_EQ(r.get("kwartal").number(), Decimal(2));

    // The May rows share country and rate but differ in kind, "T" and "U", so they stay two
    // summary lines.
    const List summary = REJESTROSSDANESUMRAP(REJESTROSSDANESUM(*month, false));
    ASSERT_EQ(summary.size(), 2u);
    EXPECT_EQ(summary[0].record().get("krajnazwa").text(), KRAJUENAZWA("DE"));
}

}  // namespace
}  // namespace tvx::vat

#include "report/report.h"

namespace tvx::vat {
namespace {

// Only loading is checked, nothing is printed. The files come from the source tree, so
// TVX_SOURCE_DIR must be defined by the build.
TEST(OssTemplates, TheRegisterAndItsSummaryAreTemplatesOfTheReportEngine) {
    for (const char* name : {"ossrej.frf", "osssum.frf"}) {
        auto t = report::load_template(std::filesystem::path(TVX_SOURCE_DIR) / "frf" / name);
        EXPECT_TRUE(t.ok()) << name << ": " << (t.ok() ? "" : t.error().message);
    }
}

}  // namespace
}  // namespace tvx::vat

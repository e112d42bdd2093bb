// The EU sales lists from the registers, and their records.
#include <gtest/gtest.h>

#include "base/tests/testing.h"
#include "base/xbase.h"
#include "data/dictionary.h"
#include "data/table_maintenance.h"
#include "dbf/dbf.h"
#include "edecl/declarations.h"
#include "vat/vat_eu.h"

namespace tvx::vat {
namespace {

Decimal d(const char* text) { return *Decimal::parse(text); }

class EuFolder : public ::testing::Test {
protected:
    void SetUp() override {
        for (const char* t : {"rejs", "rejz"}) {
            ASSERT_OKS(data::DBFUTWORZTABELE(t, m_dir / (std::string(t) + ".dbf")));
            auto opened = dbf::Table::open(m_dir / (std::string(t) + ".dbf"));
            ASSERT_TRUE(opened.ok());
            (std::string(t) == "rejs" ? m_rejs : m_rejz) = std::move(*opened);
        }
    }
    void row(dbf::Table& t, const Record& fields, const char* company = "  1", const char* month = " 3") {
        ASSERT_TRUE(t.lock_append());
        ASSERT_OKS(t.append_blank());
        for (const auto& [name, value] : Record{{"DEL", "+"}, {"FIRMA", company}, {"MC", month}, {"UE", "T"}})
            ASSERT_OKS(t.put(name, value));
        for (const auto& [name, value] : fields) ASSERT_OKS(t.put(name, value));
        ASSERT_OKS(t.flush());
        t.unlock_all();
    }
    EuLists lists() {
        auto l = eu_lists(*m_rejs, *m_rejz, "  1", 3);
        EXPECT_TRUE(l.ok());
        return l.ok() ? *l : EuLists{};
    }

    tvx::testing::TempFolder m_folder{"tvx-vateu"};
    const std::filesystem::path& m_dir = m_folder.path();
    std::unique_ptr<dbf::Table> m_rejs, m_rejz;
};

TEST_F(EuFolder, SalesAndPurchasesFormTheSections) {
    // Goods and services of one sale: one C row and one E row.
    row(*m_rejs, {{"KRAJ", "DE"},
                  {"NR_IDENT", "DE-123456789"},
                  {"WART22", d("100.00")},
                  {"WART00", d("50.00")},
                  {"WART08", d("30.00")}});
    // The same buyer written without the hyphen, or in lower case, is the
    // same row: the list has the country in a column of its own.
    row(*m_rejs, {{"KRAJ", "DE"}, {"NR_IDENT", "DE123456789"}, {"WART00", d("10.00")}});
    row(*m_rejs, {{"KRAJ", "DE"}, {"NR_IDENT", "de 123456789"}, {"WART00", d("1.00")}});
    // Another country's code in front is a number of its own.
    row(*m_rejs, {{"KRAJ", "AT"}, {"NR_IDENT", "DE123456789"}, {"WART00", d("2.00")}});
    // A triangular sale to the first buyer is a row of its own; a second
    // plain sale adds to the first.
    row(*m_rejs, {{"KRAJ", "DE"}, {"NR_IDENT", "123456789"}, {"WART00", d("7.00")}, {"PROCEDUR", "GTU_01,TT_D"}});
    row(*m_rejs, {{"KRAJ", "DE"}, {"NR_IDENT", "DE-123456789"}, {"WART00", d("5.00")}});
    // Not in the lists: a domestic sale, another month, another company.
    row(*m_rejs, {{"UE", "N"}, {"KRAJ", "PL"}, {"WART22", d("999.00")}});
    row(*m_rejs, {{"KRAJ", "DE"}, {"WART22", d("999.00")}}, "  1", " 4");
    row(*m_rejs, {{"KRAJ", "DE"}, {"WART22", d("999.00")}}, "  2");
    // Acquisitions: an invoice marked "WT" with two slots, one not deductible.
    row(*m_rejz, {{"RACH", "F"},
                  {"SEK_CV7", "WT"},
                  {"KRAJ", "FR"},
                  {"NR_IDENT", "FR-999"},
                  {"WART22", d("200.00")},
                  {"ZOM22", "O"},
                  {"WART07", d("20.00")},
                  {"ZOM07", "Z"},
                  {"TROJSTR", "T"}});
    row(*m_rejz, {{"RACH", "F"}, {"SEK_CV7", "IT"}, {"KRAJ", "FR"}, {"WART22", d("500.00")}});
    row(*m_rejz, {{"RACH", "R"}, {"SEK_CV7", "WS"}, {"KRAJ", "FR"}, {"WART22", d("500.00")}});
    const EuLists l = lists();
    ASSERT_EQ(l.goods.size(), 3u);
    EXPECT_EQ(l.goods[0].country, "AT");
    EXPECT_EQ(l.goods[0].number, PADR("DE123456789", 30));
    EXPECT_EQ(l.goods[1].number, PADR("123456789", 30));
    EXPECT_FALSE(l.goods[1].triangular);
    EXPECT_EQ(l.goods[1].value, d("166.00"));
    EXPECT_TRUE(l.goods[2].triangular);
    EXPECT_EQ(l.goods[2].value, d("7.00"));
    ASSERT_EQ(l.services.size(), 1u);
    EXPECT_EQ(l.services[0].value, d("30.00"));
    ASSERT_EQ(l.acquisitions.size(), 1u);
    EXPECT_EQ(l.acquisitions[0].country, "FR");
    EXPECT_EQ(l.acquisitions[0].number, PADR("999", 30));
    EXPECT_EQ(l.acquisitions[0].value, d("220.00"));
    EXPECT_TRUE(l.acquisitions[0].triangular);

    // The correction's record starts with the new values equal to the old ones.
    ReturnIdentity id;
    id.legal = true;
    id.P4 = "1234563218";
    id.P8 = "ALFA SP. Z O.O.";
    const Record k = VATUE4OBLICZ(l, id, "2024", 3);
    ASSERT_EQ(k.get("poz_c").list().size(), 3u);
    for (const char* list : {"poz_c", "poz_d", "poz_e"})
        for (const Value& r : k.get(list).list())
            for (const char* f : {"kraj", "nip", "wartosc", "trojstr"})
                EXPECT_EQ(r.record().get(f), r.record().get(std::string("j") + f)) << list << " " << f;
    EXPECT_TRUE(k.get("poz_f").list().empty());
    EXPECT_EQ(k.get("nazwa").text(), "ALFA SP. Z O.O.");
}

TEST_F(EuFolder, TheTaxYearChoosesTheWriter) {
    row(*m_rejs, {{"KRAJ", "DE"}, {"NR_IDENT", "DE-123456789"}, {"WART00", d("100.00")}});
    ReturnIdentity id;
    id.legal = true;
    id.P4 = "1234563218";
    id.P8 = id.P8N = id.P8NI = "ALFA SP. Z O.O.";
    id.P6A = "1206";
    const EuLists l = lists();
    auto before = edecl::vat_ue_5(VATUE_values(l, {}, id, "2020", 3));
    ASSERT_TRUE(before.ok()) << before.error().message;
    EXPECT_NE(before->find("xmlns=\"http://crd.gov.pl/wzor/2020/07/03/9690/\""), std::string::npos) << *before;
    EXPECT_NE(before->find("wersjaSchemy=\"1-0E\""), std::string::npos);
    auto after = edecl::vat_ue_5(VATUE_values(l, {}, id, "2021", 3));
    ASSERT_TRUE(after.ok()) << after.error().message;
    EXPECT_NE(after->find("<P_Db>123456789</P_Db>"), std::string::npos) << *after;
    EXPECT_NE(after->find("<P_Dc>100</P_Dc>"), std::string::npos) << *after;
    EXPECT_NE(after->find("<Miesiac>3</Miesiac>"), std::string::npos) << *after;
}

}  // namespace
}  // namespace tvx::vat

#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>

#include "base/vars.h"
#include "data/settings.h"
#include "data/table_maintenance.h"
#include "dbf/dbf.h"
#include "incometax/tax_tables.h"

namespace tvx::incometax {
namespace {

namespace fs = std::filesystem;

Decimal dec(std::string_view t) { return *Decimal::parse(t); }

// The built-in 2022 rows of both tables, restored into a folder and read back.
class TaxTables : public ::testing::Test {
protected:
    void SetUp() override {
        char tmpl[] = "/tmp/tvx-taxtab-XXXXXX";
        dir = mkdtemp(tmpl);
        ASSERT_TRUE(data::DBFUTWORZTABELE("tab_doch", dir / "tab_doch.dbf").ok());
        ASSERT_TRUE(data::DBFUTWORZTABELE("tab_dochuks", dir / "tab_dochuks.dbf").ok());
        data::SettingsContext ctx{store, dir, {}, nullptr};
        ASSERT_EQ(*data::DOMPARPRZYWROC_TABDOCH(ctx, true, "2022"), data::RestoreOutcome::Restored);
        ASSERT_EQ(*data::DOMPARPRZYWROC_TABDOCHUKS(ctx, true, "2022"), data::RestoreOutcome::Restored);
        scale = *load_scale(dir);
        relief = *load_relief(dir);
    }
    void TearDown() override { fs::remove_all(dir); }

    VarStore store;
    fs::path dir;
    std::vector<ScaleRow> scale;
    std::vector<ReliefRow> relief;
};

TEST_F(TaxTables, ScaleLookupsKeepToTheRowsOfTheMonth) {
    ASSERT_EQ(scale.size(), 4u);
    const auto september = scale_in_force(scale, 2022, 9);
    ASSERT_EQ(september.size(), 2u);
    struct Case {
        const char* amount;
        Bracket bracket;
    };
    const Case cases[] = {{"50000", {dec("0"), dec("12")}},
                          {"150000", {dec("120000.01"), dec("32")}},
                          {"120000.01", {dec("0"), dec("12")}},  // the bound itself is not above it
                          {"-5", {dec("0"), dec("12")}}};        // below every bound: the first row
    for (const Case& c : cases) EXPECT_EQ(TABDOCHPOBIERZ(scale, dec(c.amount), 2022, 9), c.bracket) << c.amount;
    EXPECT_EQ(TABDOCHPROCENT(september, Decimal(0)), Decimal(12));
    EXPECT_EQ(TABDOCHPROCENT(scale_in_force(scale, 2022, 5), Decimal(0)), Decimal(17));
    EXPECT_EQ(TABDOCHPOBIERZ({}, Decimal(1000)), Bracket{});
    EXPECT_EQ(scale_tax(september, Decimal(135500)), dec("19359.998"));
}

TEST_F(TaxTables, ReliefFollowsTheFormulaOfItsRange) {
    struct Case {
        const char* base;
        const char* relief;
    };
    const Case cases[] = {{"6000", "119.41"}, {"12000", "0"}, {"10000", "494.59"}, {"8549.00", "1121.02"}};
    for (const Case& c : cases) EXPECT_EQ(TABDOCHUKSKWOTA(relief, dec(c.base), 2022, 3), dec(c.relief)) << c.base;
    // Before the rows' valid-from date no relief is in force.
    EXPECT_EQ(TABDOCHUKSKWOTA(relief, Decimal(6000), 2021, 12), Decimal(0));
    // A newer set wins over the older rows once it is in force.
    std::vector<ReliefRow> rows = relief;
    rows.push_back({Decimal(0), Decimal(20000), Decimal(1), Decimal(0), Decimal(1), *Date::from_ymd(2023, 1, 1), 0});
    EXPECT_EQ(TABDOCHUKSKWOTA(rows, Decimal(6000), 2023, 2), Decimal(60));
    EXPECT_EQ(TABDOCHUKSKWOTA(rows, Decimal(6000), 2022, 12), dec("119.41"));
}

TEST_F(TaxTables, ARepeatedBoundOfOneDateIsTold) {
    const Date june = *Date::from_ymd(2022, 6, 1);
    EXPECT_TRUE(scale_row_repeated(scale, june, dec("120000.01"), 0));
    EXPECT_FALSE(scale_row_repeated(scale, june, dec("120000.01"), scale[3].recno));  // the row itself
    EXPECT_FALSE(scale_row_repeated(scale, june, dec("85528"), 0));
    EXPECT_EQ(LINIA2(scale[3]), "120 000,01│  32.00  │2022.06.01│          ");
    // A bound too wide for its column with the groups is closed up, not spilt over.
    ScaleRow wide = scale[3];
    wide.PODSTAWA = dec("1234567.89");
    EXPECT_EQ(LINIA2(wide), "1234567,89│  32.00  │2022.06.01│          ");
}

}  // namespace
}  // namespace tvx::incometax

// The asset screens through the real program: a card typed in the card
// register, a revaluation factor entered in the write-off tables.
#include "prog/tests/prog_fixture.h"

namespace tvx::prog::testing {
namespace {

// Main menu, the first company, "S - Środki trwałe...".
const std::string kToAssets = std::string(kDismissPrintAlert) +
                              "keys ENTER\nkeys HOME ENTER ENTER HOME DOWN DOWN DOWN DOWN DOWN DOWN ENTER\n";
const std::string kLeave = "keys ESC ESC ESC ESC ESC ESC ENTER\n";

// 12,000.00 bought 2024-03-15 at 20 % straight-line.
const std::string kTypeCard =
    "text 20240315\ntext ST/1\nkeys ENTER\ntext koparka\nkeys ENTER\ntext 491\nkeys ENTER\n"
    "text 20\nkeys ENTER\ntext Do robót ziemnych\nkeys ENTER ENTER ENTER\ntext 12000\nkeys ENTER ENTER ENTER\n"
    "keys ENTER ENTER ENTER ENTER ENTER ENTER\n";

struct AmortRow {
    std::string rok;
    Decimal przel, wart_akt, umorz_akt, mc04, odpis_sum;
};

class AssetsProgTest : public ProgTest {
protected:
    std::vector<AmortRow> amort() {
        std::vector<AmortRow> out;
        auto t = dbf::Table::open(file("amort.dbf"));
        EXPECT_TRUE(t.ok());
        if (!t.ok()) return out;
        for ((void)(*t)->go_top(); !(*t)->eof(); (void)(*t)->skip(1)) {
            const dbf::Table& a = **t;
            if (a.deleted() || a.text("DEL") != "+") continue;
            out.push_back({a.text("ROK"), a.number("PRZEL"), a.number("WART_AKT"), a.number("UMORZ_AKT"),
                           a.number("MC04"), a.number("ODPIS_SUM")});
        }
        return out;
    }
};

TEST_F(AssetsProgTest, ACardTypedInTheRegisterGetsItsPlan) {
    make_folder();
    add_company("ALFA");
    const ProgRun r = run(kToAssets + "keys ENTER\ndump entry\n" + kTypeCard + "dump again\nkeys ESC\ndump list\n" +
                          kLeave);
    ASSERT_EQ(r.exit_code, 0) << r.err;
    EXPECT_TRUE(r.dump("entry").has("K A R T O T E K A   Ś R O D K Ó W   T R W A Ł Y C H")) << r.dump("entry").text();
    EXPECT_TRUE(r.dump("entry").has("W P I S Y W A N I E"));
    EXPECT_TRUE(r.dump("again").has("W P I S Y W A N I E")) << "a new entry follows the saved one";
    const Dump& list = r.dump("list");
    EXPECT_EQ(list.at(5, 1, 78),
              "2024.03.15│ST/1      │KOPARKA                                 │491     │ 20.00")
        << list.text();
    EXPECT_TRUE(list.has("Do robót ziemnych"));
    EXPECT_TRUE(list.has("Wart.zak.    12000.00"));
    const auto rows = amort();
    ASSERT_EQ(rows.size(), 6u);
    EXPECT_EQ(rows.front().rok, "2024");
    EXPECT_EQ(rows.front().mc04, Decimal(200));
    EXPECT_EQ(rows.back().rok, "2029");
    EXPECT_EQ(rows.back().umorz_akt, Decimal(11400));
    EXPECT_EQ(rows.back().odpis_sum, Decimal(12000));
}

TEST_F(AssetsProgTest, AFactorEnteredInTheTablesRevaluesTheYear) {
    make_folder();
    add_company("ALFA");
    const ProgRun r = run(kToAssets + "keys ENTER\n" + kTypeCard + "keys ESC ESC\nkeys DOWN ENTER\ndump tables\n"
                          "keys 'M' RIGHT ENTER ENTER\ntext 1.2\nkeys ENTER\n"
                          "dump revalued\n" + kLeave);
    ASSERT_EQ(r.exit_code, 0) << r.err;
    const Dump& tables = r.dump("tables");
    EXPECT_TRUE(tables.has("T A B E L E   A M O R T Y Z A C J I")) << tables.text();
    EXPECT_EQ(tables.at(4, 40, 40), "   2024      2025      2026      2027   ");
    EXPECT_EQ(tables.at(12, 40, 10), "    200.00");
    const auto rows = amort();
    ASSERT_GE(rows.size(), 2u);
    EXPECT_EQ(rows[1].rok, "2025");
    EXPECT_EQ(rows[1].przel, *Decimal::parse("1.2"));
    EXPECT_EQ(rows[1].wart_akt, Decimal(14400));
    EXPECT_EQ(rows[1].umorz_akt, Decimal(2160));
    EXPECT_EQ(r.dump("revalued").at(6, 50, 10), "      1.20") << r.dump("revalued").text();
    EXPECT_EQ(r.dump("revalued").at(9, 50, 10), "    240.00");
}

}  // namespace
}  // namespace tvx::prog::testing

// The month totals statement: the balance of a month, the stock figures of
// a whole year, column 16 from live ledger rows, and the text.
#include "books/month_totals.h"

#include <fstream>
#include <sstream>

#include "base/tests/testing.h"
#include "books/tests/fixture.h"

namespace tvx::books {
namespace {

using testing::money;

// Checks the yearly statement of month totals from stored sums to finished text. The helpers write
// monthly sums to SUMA_MC and single entries to OPER; month_totals combines the two sources, and
// its result goes to the data and text functions. Column 16 and the stock difference come from the
// ledger entries, the other columns from the stored sums.
class MonthTotalsTest : public testing::BooksTest {
protected:
    void month(const char* mc, Record f) {
        f.set("DEL", Value("+"));
        f.set("FIRMA", Value("  1"));
        f.set("MC", Value(mc));
        append("SUMA_MC", f);
    }
    void ledger_row(const char* mc, std::string number, Record f, bool live = true) {
        // A deleted entry stays in the table and is marked only by "*" in its DEL field.
        f.set("DEL", Value(live ? "+" : "*"));
        f.set("FIRMA", Value("  1"));
        f.set("MC", Value(mc));
        f.set("DZIEN", Value(" 1"));
        f.set("NUMER", Value(std::move(number)));
        append("OPER", f);
    }
};

TEST_F(MonthTotalsTest, AMonthsBalanceIsRevenueLessCosts) {
    month(" 3", {{"WYR_TOW", money("1000")}, {"ZAKUP", money("400")}, {"WYDATKI", money("100")}});
    month(" 4", {{"USLUGI", money("50")}});
    month(" 6", {{"WYR_TOW", money("7")}});
    ledger_row(" 3", "FV/1", {{"K16WART", money("30")}});
    ledger_row(" 3", "FV/2", {{"K16WART", money("20")}}, false);
    auto m = month_totals(*books, Month(3), Month(5), false);
    ASSERT_TRUE(m.ok()) << m.error().message;
    // The range includes both ends. May has no sums and gets no element, so March and April are
    // left.
    ASSERT_EQ(m->size(), 2u) << "June is outside the range";
    // 1000 - 400 - 100; the 30 in column 16 is not subtracted.
    EXPECT_EQ((*m)[0].balance(), money("500"));
    EXPECT_EQ((*m)[0].P16, money("30")) << "the deleted row is left out";
    EXPECT_EQ((*m)[1].P9(), money("50"));
    const Record d = SUMA_MC_DANE(*m, CompanyLines{"ALFA", "KRAKÓW ul.KRÓTKA 1", "", ""}, "2024", "Biuro", false);
    EXPECT_EQ(d.get("rem").number(), Decimal());
    EXPECT_EQ(d.get("pozycje").list()[0].record().get("P16").number(), money("30"));
    EXPECT_EQ(d.get("pozycje").list()[0].record().get("P14").number(), money("100"));
    auto none = month_totals(*books, Month(7), Month(12), false);
    // A range without sums is a success with an empty list, not an error.
    ASSERT_TRUE(none.ok());
    EXPECT_TRUE(none->empty());
}

TEST_F(MonthTotalsTest, TheStockDifferenceStandsInTheMonthOfTheClosingRow) {
    // STR pads the month to two characters, the form in which MC is stored.
    for (int mc = 1; mc <= 12; ++mc) month(STR(Decimal(mc), 2).c_str(), {{"WYR_TOW", money("100")}});
    ledger_row(" 1", "\x01REM-P", {{"ZAKUP", money("5000")}});
    // The closing row has a different marker character from the opening one, and both must be
    // recognised. The difference is 6500 - 5000 = 1500.
    ledger_row("12", "■REM-K", {{"ZAKUP", money("6500")}});
    auto m = month_totals(*books, Month(1), Month(12), true);
    ASSERT_TRUE(m.ok()) << m.error().message;
    ASSERT_EQ(m->size(), 12u);
    for (const MonthTotal& t : *m) {
        // The opening row in January gives that month no stock figure; December alone has one.
        EXPECT_EQ(t.RPJest, t.month == Month(12)) << t.month.number();
        EXPECT_EQ(t.RP10, t.month == Month(12) ? money("1500") : Decimal()) << t.month.number();
    }
    // The stock rows are still in the ledger, but the last argument leaves them out.
    auto without = month_totals(*books, Month(1), Month(12), false);
    ASSERT_TRUE(without.ok());
    EXPECT_FALSE(without->back().RPJest);
}

TEST_F(MonthTotalsTest, TheTextHasAMonthsSignedLinesAndTheTotals) {
    month(" 3", {{"WYR_TOW", money("1000")}, {"ZAKUP", money("400")}, {"WYDATKI", money("100")}});
    month(" 4", {{"WYR_TOW", money("2000")}, {"UBOCZNE", money("10")}});
    auto m = month_totals(*books, Month(1), Month(12), false);
    ASSERT_TRUE(m.ok());
    const auto lines = SUMA_MC_TEKST(*m, CompanyLines{"ALFA SP. J.", "KRAKÓW ul.KRÓTKA 1", "", ""}, "2024");
    std::string text;
    for (const std::string& l : lines) {
        // Counted in characters, since frame signs and Polish letters take several bytes in UTF-8.
        EXPECT_LE(utf8::length(l), 123u) << l;
        text += l + "\n";
    }
    EXPECT_NE(text.find("│ Marzec"), std::string::npos) << text;
    EXPECT_NE(text.find("+  1 000,00"), std::string::npos) << text;
    EXPECT_NE(text.find("-    500,00│=    500,00│"), std::string::npos) << text;
    EXPECT_NE(text.find("│R A Z E M    │   3 000,00│"), std::string::npos) << text;
    // UBOCZNE counts among the costs: 3000 - 400 - 100 - 10 = 2490.
    EXPECT_NE(text.find("=  2 490,00│"), std::string::npos) << text;
    const std::filesystem::path golden =
        std::filesystem::path(TVX_SOURCE_DIR) / "main/books/tests/data/text_SUMA_MC.txt";
    // The searches above pin single figures; the golden file holds the whole layout.
    tvx::testing::expect_golden(golden, text);
}

}  // namespace
}  // namespace tvx::books

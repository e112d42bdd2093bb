// The asset screens through the real program: a card typed in the card
// register, a revaluation factor entered in the write-off tables.
#include "prog/tests/prog_fixture.h"

namespace tvx::prog::testing {
namespace {

// Main menu, the first company, "S - Środki trwałe...".
const std::string kToAssets =
    std::string(kDismissPrintAlert) + "keys ENTER\nkeys HOME ENTER ENTER HOME DOWN DOWN DOWN DOWN DOWN DOWN ENTER\n";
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
    // Reads the plan from the table file after the program has ended, so the tests check what was
    // stored and not only what was displayed. Rows marked as deleted, or whose DEL is not "+", are
    // passed over.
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

// 12,000 at 20 % gives 2,400 a year, or 200 a month. Bought in March, the asset is written off
// from April: 9 months in 2024 make 1,800, four full years make 9,600, and the last 600 fall in
// 2029. That gives six rows, 11,400 written off before 2029 and 12,000 at its end.
TEST_F(AssetsProgTest, ACardTypedInTheRegisterGetsItsPlan) {
    make_folder();
    add_company("ALFA");
    const ProgRun r =
        run(kToAssets + "keys ENTER\ndump entry\n" + kTypeCard + "dump again\nkeys ESC\ndump list\n" + kLeave);
    ASSERT_EQ(r.exit_code, 0) << r.err;
    EXPECT_TRUE(r.dump("entry").has("K A R T O T E K A   Ś R O D K Ó W   T R W A Ł Y C H")) << r.dump("entry").text();
    EXPECT_TRUE(r.dump("entry").has("W P I S Y W A N I E"));
    EXPECT_TRUE(r.dump("again").has("W P I S Y W A N I E")) << "a new entry follows the saved one";
    const Dump& list = r.dump("list");
    // The name was typed in small letters and comes back in capitals, while the description
    // checked below keeps its case.
    EXPECT_EQ(list.at(5, 1, 78), "2024.03.15│ST/1      │KOPARKA                                 │491     │ 20.00")
        << list.text();
    EXPECT_TRUE(list.has("Do robót ziemnych"));
    EXPECT_TRUE(list.has("Wart.zak.   12 000,00"));
    const auto rows = amort();
    ASSERT_EQ(rows.size(), 6u);
    EXPECT_EQ(rows.front().rok, "2024");
    EXPECT_EQ(rows.front().mc04, Decimal(200));
    EXPECT_EQ(rows.back().rok, "2029");
    EXPECT_EQ(rows.back().umorz_akt, Decimal(11400));
    EXPECT_EQ(rows.back().odpis_sum, Decimal(12000));
}

// After M, RIGHT moves from 2024 to 2025 and ENTER takes that year; the second ENTER takes the
// first cell, which is the factor.
TEST_F(AssetsProgTest, AFactorEnteredInTheTablesRevaluesTheYear) {
    make_folder();
    add_company("ALFA");
    const ProgRun r = run(kToAssets + "keys ENTER\n" + kTypeCard +
                          "keys ESC ESC\nkeys DOWN ENTER\ndump tables\n"
                          "keys 'M' RIGHT ENTER ENTER\ntext 1.2\nkeys ENTER\n"
                          "dump revalued\n" +
                          kLeave);
    ASSERT_EQ(r.exit_code, 0) << r.err;
    const Dump& tables = r.dump("tables");
    EXPECT_TRUE(tables.has("T A B E L E   A M O R T Y Z A C J I")) << tables.text();
    EXPECT_EQ(tables.at(4, 40, 40), "   2024      2025      2026      2027   ");
    // Row 12 is April, the first month with a write-off, in the column of 2024.
    EXPECT_EQ(tables.at(12, 40, 10), "    200,00");
    const auto rows = amort();
    ASSERT_GE(rows.size(), 2u);
    EXPECT_EQ(rows[1].rok, "2025");
    // The factor multiplies both the value and what was written off before the year: 12,000 x 1.2
    // = 14,400 and 1,800 x 1.2 = 2,160. The new month is 14,400 x 20 % / 12 = 240, checked on the
    // screen below.
    EXPECT_EQ(rows[1].przel, *Decimal::parse("1.2"));
    EXPECT_EQ(rows[1].wart_akt, Decimal(14400));
    EXPECT_EQ(rows[1].umorz_akt, Decimal(2160));
    // Column 50 is the second year shown, 2025; row 6 holds its factor and row 9 its January.
    EXPECT_EQ(r.dump("revalued").at(6, 50, 10), "      1.20") << r.dump("revalued").text();
    EXPECT_EQ(r.dump("revalued").at(9, 50, 10), "    240,00");
}

// Keys the print engine passes over: each call of a report looks at one
// pending key, so a key ahead of the output menu is taken there, and the
// viewer lets the rest by while the lines come in; the next dump then shows
// the viewer waiting with the whole report.
const std::string kLetLinesIn =
    "keys 'z' 'z' 'z' 'z' 'z' 'z' 'z' 'z' 'z' 'z' 'z' 'z' 'z' 'z' 'z' 'z' 'z' 'z' 'z' 'z'\n";

// The order of the scripts matters: the trips pick the car entered before them, and the settlement
// needs the rate, the car and the trips. Each script also starts in the menu where the one before
// it stopped.
TEST_F(AssetsProgTest, ACarARateAndTripsGiveTheSettlement) {
    make_folder();
    add_company("ALFA");
    const std::string rate =
        "keys ENTER\nkeys HOME DOWN ENTER\nkeys HOME DOWN DOWN DOWN DOWN DOWN ENTER\n"
        "text 20240101\ntext 0.8\nkeys ENTER\ntext 1.15\nkeys ENTER ESC ESC ESC\n";
    // No ENTER follows 1600, as the four digits fill the field and the cursor moves on by itself;
    // the same holds for the eight digits of a date.
    const std::string car =
        "keys HOME ENTER ENTER HOME DOWN DOWN DOWN DOWN DOWN DOWN DOWN ENTER DOWN DOWN DOWN ENTER\n"
        "text WA12345\nkeys ENTER\ntext FIAT\nkeys ENTER\ntext 1600\ntext KOWALSKI JAN\n"
        "keys ENTER ESC\ndump car\nkeys ESC ESC\n";
    // Two trips; the car comes from the picker each time.
    const std::string trips =
        "keys HOME ENTER\nkeys '3' ENTER\nkeys HOME DOWN DOWN DOWN ENTER ENTER\n"
        "text 5\nkeys ENTER\ndump picker\nkeys ENTER\ntext 1\nkeys ENTER\ntext Warszawa-Radom\n"
        "keys ENTER\ntext Klient\nkeys ENTER\ntext 100\nkeys ENTER\n"
        "text 6\nkeys ENTER ENTER\ntext 2\nkeys ENTER\ntext Radom-Kielce\nkeys ENTER\n"
        "text Klient\nkeys ENTER\ntext 50\nkeys ENTER ESC\ndump trips\nkeys ESC\n";
    const std::string settle =
        "keys HOME DOWN DOWN ENTER\ntext WA12345\nkeys ENTER\ndump settled\nkeys 'x'\nkeys ESC\n";
    const ProgRun r = run(std::string(kDismissPrintAlert) + rate + car + trips + settle + kLeave);
    ASSERT_EQ(r.exit_code, 0) << r.err;
    EXPECT_EQ(r.dump("car").at(5, 1, 72), " WA12345  │ FIAT                 │ 1600 │ KOWALSKI JAN                  ")
        << r.dump("car").text();
    EXPECT_TRUE(r.dump("picker").has("│ WA12345  │ FIAT")) << r.dump("picker").text();
    const Dump& t = r.dump("trips");
    EXPECT_EQ(RTRIM(t.at(5, 1, 30)), " 5│WA12345 │1 │Warszawa-Radom") << t.text();
    EXPECT_EQ(RTRIM(t.at(6, 1, 30)), " 6│WA12345 │2 │Radom-Kielce");
    const Dump& s = r.dump("settled");
    EXPECT_TRUE(s.has("FIAT do celów służbowych za miesiąc MARZEC.2024")) << s.text();
    // A trip before every rate row takes the earliest: 1.15 a km above 900 cm3.
    EXPECT_EQ(s.at(10, 0, 29), "   3      172.50      172.50 ") << s.text();
    EXPECT_EQ(s.at(11, 0, 10), "   4      ") << "months after the working month stay empty";
}

// The day is checked against the month typed before it: 31 is refused for April 2025 with the
// range 1 to 30, and the 5 typed next is taken.
TEST_F(AssetsProgTest, AnEquipmentItemTypedAndPrintedToTheViewer) {
    make_folder();
    add_company("ALFA");
    const std::string item =
        "text 2025\ntext 4\nkeys ENTER\ntext 31\ndump day\ntext 5\nkeys ENTER\ntext fv/1\nkeys ENTER\n"
        "text biurko\nkeys ENTER\ntext 1000\nkeys ENTER\ntext 12\nkeys ENTER ENTER ENTER ESC\n";
    const ProgRun r = run(std::string(kDismissPrintAlert) +
                          "keys ENTER\nkeys HOME ENTER ENTER HOME DOWN DOWN DOWN DOWN DOWN ENTER\n" + item +
                          "dump list\nkeys ENTER 'z' ENTER\n" + kLetLinesIn + "dump viewer\nkeys ESC\n" + kLeave);
    ASSERT_EQ(r.exit_code, 0) << r.err;
    EXPECT_TRUE(r.dump("day").has("Dzień musi wynosić od 1 do 30")) << r.dump("day").text();
    // The list pads month and day with spaces, while the printout below writes the same date with
    // zeros. The document number is turned into capitals and the name gets a capital first letter.
    EXPECT_EQ(r.dump("list").at(5, 1, 78),
              "2025. 4. 5│FV/1      │Biurko                           │       1 000,00│    12")
        << r.dump("list").text();
    const Dump& v = r.dump("viewer");
    EXPECT_TRUE(v.has("EWIDENCJA WYPOSAŻENIA          FIRMA: ALFA")) << v.text();
    EXPECT_TRUE(v.has("   1│2025.04.05│FV/1      │Biurko")) << v.text();
    EXPECT_TRUE(v.has("R A Z E M  wartość wyposażenia")) << v.text();
}

// Covers the way from Enter in the register to the text report: the first dump catches the choice
// between graphic and text, and RIGHT then moves to the text version.
TEST_F(AssetsProgTest, EnterInTheRegisterPrintsTheTextVersion) {
    make_folder();
    add_company("ALFA");
    // Enter, the text version, the viewer.
    const ProgRun r = run(kToAssets + "keys ENTER\n" + kTypeCard +
                          "keys ESC\nkeys ENTER\ndump choice\n"
                          "keys RIGHT ENTER 'z' ENTER\n" +
                          kLetLinesIn + "dump viewer\nkeys ESC\n" + kLeave);
    ASSERT_EQ(r.exit_code, 0) << r.err;
    EXPECT_TRUE(r.dump("choice").has("[ Graficzny ]")) << r.dump("choice").text();
    const Dump& v = r.dump("viewer");
    // The viewer shows the report's first 80 columns.
    EXPECT_TRUE(v.has("KARTOTEKA SRODKÓW TRWAŁYCH       FIRMA")) << v.text();
    EXPECT_TRUE(v.has("2024.03.15│ST/1      │KOPARKA")) << v.text();
    EXPECT_TRUE(v.has("RAZEM wartosc poczatkowa przed modyfikacjami")) << v.text();
}

}  // namespace
}  // namespace tvx::prog::testing

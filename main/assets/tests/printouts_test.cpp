// The fixed-asset printouts: the text versions against golden files
// (TVX_UPDATE_GOLDEN=1 writes them), the graphic versions' data records.
#include <fstream>
#include <sstream>

#include "base/tests/testing.h"
#include "assets/printouts.h"
#include "assets/tests/fixture.h"

namespace tvx::assets::testing {
namespace {

// Prints cards built through the real card operations and checks the result in two ways: text
// versions line by line or against golden files, graphic versions by the fields and nested lists
// of their data record. The same four cards serve the register, the write-off table and the
// monthly list, so a change to them alters golden files and expected sums together. This header is
// shared by the printouts and so is part of the golden text.
const PrintHeader kHeader{"ALFA", "ALFA SP. J.", "UŻYTKOWNIK"};

void expect_golden(const std::string& name, const std::vector<std::string>& lines) {
    tvx::testing::expect_golden(fs::path(TVX_SOURCE_DIR) / "main/assets/tests/data" / name,
                                tvx::testing::lines_text(lines));
}

// The text has to lie within one line; a phrase broken over two lines is not found.
bool has(const std::vector<std::string>& lines, std::string_view text) {
    for (const auto& l : lines)
        if (l.find(text) != std::string::npos) return true;
    return false;
}

// The members keep the record numbers that four_cards gets from add. They are 0 until it has run,
// so a test that uses them must call it first.
class PrintoutsTest : public AssetsTest {
protected:
    // Four cards: active, with two value changes, liquidated, sold in March 2026.
    void four_cards() {
        Card a = card(day(2024, 3, 15), "12000", 'L', "20");
        a.KRST = "491";
        a.DOWOD_ZAK = "FV/2024/03/0015/KOPARKA";
        active = add(a);
        Card c = card(day(2024, 12, 10), "10000", 'L', "30", "2000");
        c.NAZWA = "KOMPUTER";
        c.NREWID = "ST/2";
        changed = add(c);
        expect_ok(value_change_add(b(), changed, {0, day(2025, 4, 1), money("100"), "DYSK"}));
        // Has to follow the April change, since a new change must be dated later than the latest
        // one.
        expect_ok(value_change_add(b(), changed, {0, day(2025, 8, 1), money("200"), "PAMIĘĆ"}));
        Card l = card(day(2023, 6, 1), "5000", 'L', "10");
        l.NAZWA = "REGAŁ";
        l.NREWID = "ST/3";
        liquidated = add(l);
        // Read back before the edit because card_change takes a whole card, and the stored one
        // holds what card_add filled in. Going through card_change also trims the plan at the
        // disposal.
        l = read(liquidated);
        l.DATA_LIK = day(2025, 10, 31);
        l.NR_LT = "LT/1";
        expect_ok(card_change(b(), liquidated, l));
        Card s = card(day(2024, 1, 5), "8000", 'D', "20", "0", "2");
        s.NAZWA = "SAMOCHÓD";
        s.NREWID = "ST/4";
        sold = add(s);
        s = read(sold);
        s.DATA_SPRZ = day(2026, 3, 20);
        s.VATSPRZ = "O";
        expect_ok(card_change(b(), sold, s));
    }
    uint32_t active = 0, changed = 0, liquidated = 0, sold = 0;
};

TEST_F(PrintoutsTest, TheTextPrintoutsOfFourCards) {
    four_cards();
    auto srodki = SRODKITXT(b(), kHeader);
    ASSERT_TRUE(srodki.ok());
    expect_golden("srodki.txt", *srodki);
    auto table = TABAMWTXT(b(), kHeader, changed);
    ASSERT_TRUE(table.ok());
    expect_golden("tabamw.txt", *table);
    auto march = UMORZTXT(b(), kHeader, Month(3), 2026);
    ASSERT_TRUE(march.ok());
    expect_golden("umorz.txt", *march);
    EXPECT_TRUE(has(*march, "Środek trwały został zbyty dnia........2026.03.20"));
    auto april = UMORZTXT(b(), kHeader, Month(4), 2026);
    ASSERT_TRUE(april.ok());
    EXPECT_FALSE(has(*april, "ST/4")) << "sold in March: not in April";
    // By 2040 the plans of the four cards have ended, and a month without write-offs gives no
    // lines at all, not even a heading.
    EXPECT_TRUE(UMORZTXT(b(), kHeader, Month(4), 2040)->empty());
    auto sold_table = TABAMWTXT(b(), kHeader, sold);
    ASSERT_TRUE(sold_table.ok());
    EXPECT_TRUE(has(*sold_table, " zbycia  "));
    EXPECT_TRUE(
        has(*sold_table, "Środek trwały został zbyty dnia........2026.03.20   Wartość środka nierozliczona ratami: "));
}

TEST_F(PrintoutsTest, TheRegisterSumsFollowTheFilter) {
    four_cards();
    auto all = SRODKIGR(b(), kHeader);
    ASSERT_TRUE(all.ok());
    // The purchase sum covers the two cards still held, 12,000 + 10,000, and the changes of 100 +
    // 200 are summed apart. The liquidated 5,000.00 and the sold 8,000.00 have sums of their own.
    EXPECT_EQ(all->get("SumaPrzed").number(), money("22000"));
    EXPECT_EQ(all->get("SumaMod").number(), money("300"));
    EXPECT_EQ(all->get("SumaZlik").number(), money("5000"));
    EXPECT_EQ(all->get("SumaZbyt").number(), money("8000"));
    EXPECT_EQ(all->get("FR_Dataset").text(), "POZYCJE:MODYFIKACJE");
    const List& pozycje = all->get("pozycje").list();
    ASSERT_EQ(pozycje.size(), 4u);
    // In purchase-date order: the liquidated, the sold, the active, the changed card.
    EXPECT_EQ(pozycje[3].record().get("modyfikacje").list().size(), 2u);
    EXPECT_EQ(pozycje[3].record().get("modyfikacje").list()[1].record().get("OpisMod").text(), "PAMIĘĆ");
    EXPECT_EQ(pozycje[2].record().get("RodzLik").text(), "");
    // For a card still held DataLik carries text in place of a date, so a reader of the record
    // must check the kind before asking for a date.
    EXPECT_TRUE(pozycje[2].record().get("DataLik").is_text());
    EXPECT_EQ(pozycje[0].record().get("RodzLik").text(), "Likwidacja");
    EXPECT_EQ(pozycje[1].record().get("RodzLik").text(), "Zbycie");
    EXPECT_EQ(pozycje[1].record().get("Sposob").text(), "Degresywnie");
    Record only_active = KARTST_FILTR_CZYSTY();
    only_active.set("Rodzaj", "A");
    auto active_only = SRODKIGR(b(), kHeader, &only_active);
    ASSERT_TRUE(active_only.ok());
    // The filter acts on the sums as well as on the list, so leaving out the disposed cards brings
    // their sums to zero.
    EXPECT_EQ(active_only->get("SumaZlik").number(), Decimal(0));
    EXPECT_EQ(active_only->get("SumaZbyt").number(), Decimal(0));
    EXPECT_EQ(active_only->get("pozycje").list().size(), 2u);
    auto text = SRODKITXT(b(), kHeader, &only_active);
    ASSERT_TRUE(text.ok());
    EXPECT_FALSE(has(*text, "REGAŁ"));
}

TEST_F(PrintoutsTest, TheWriteOffTableInBlocksOfSevenYears) {
    // Rate 0 leaves the card without plan rows. The printout still shows the card but no year
    // line, and the data record has an empty list and a value of 0.
    const uint32_t none = add(card(day(2024, 3, 15), "500", 'L', "0"));
    auto lines = TABAMWTXT(b(), kHeader, none);
    ASSERT_TRUE(lines.ok());
    EXPECT_FALSE(has(*lines, "Rok   "));
    EXPECT_TRUE(has(*lines, "KOPARKA"));
    auto data = TABAMWGR(b(), kHeader, none);
    ASSERT_TRUE(data.ok());
    EXPECT_TRUE(data->get("lata").list().empty());
    EXPECT_EQ(data->get("WartAkt").number(), Decimal(0));

    // 12.5 % of 9,000.00 is 1,125.00 a year or 93.75 a month, 96 months in all. Eleven fall in
    // 2024 and 84 in 2025 to 2031, so one is left for January 2032, the ninth row.
    const uint32_t nine = add(card(day(2024, 1, 20), "9000", 'L', "12.5"));
    ASSERT_EQ(rows(nine).size(), 9u);
    lines = TABAMWTXT(b(), kHeader, nine);
    ASSERT_TRUE(lines.ok());
    std::vector<std::string> years;
    for (const auto& l : *lines)
        if (l.rfind("Rok ", 0) == 0) years.push_back(l);
    ASSERT_EQ(years.size(), 2u);
    EXPECT_NE(years[1].find("2031"), std::string::npos);
    EXPECT_NE(years[1].find("2032"), std::string::npos);
    EXPECT_EQ(RTRIM(years[1]).size(), std::string("Rok").size() + 17 + 14 + 6 + 3) << years[1];
    data = TABAMWGR(b(), kHeader, nine);
    ASSERT_TRUE(data.ok());
    const List& lata = data->get("lata").list();
    ASSERT_EQ(lata.size(), 2u);
    EXPECT_EQ(lata[0].record().get("Rok1").number(), Decimal(2024));
    EXPECT_EQ(lata[1].record().get("Rok2").number(), Decimal(2032));
    // The key is "m", the month in two digits and the column within the block, so m012 is January
    // of the second year, 2032.
    EXPECT_EQ(lata[1].record().get("m012").number(), money("93.75"));
    // Columns past the last year are present with zeros, so a block has seven columns even when it
    // holds two years.
    for (int c = 3; c <= 7; ++c) {
        EXPECT_EQ(lata[1].record().get("Rok" + std::to_string(c)).number(), Decimal(0));
        EXPECT_EQ(lata[1].record().get("m12" + std::to_string(c)).number(), Decimal(0));
    }
    EXPECT_EQ(data->get("OdpisSum").number(), money("9000"));

    // A building at 1.5 % runs for 67 years: every block prints.
    const uint32_t building = add(card(day(2024, 6, 1), "100000", 'L', "1.5"));
    // 1,500.00 a year is 125.00 a month, so 800 months are needed from July 2024 and the last row
    // is 2091. Finding that year in the text shows that the final block was printed.
    const int last = rows(building).back().ROK;
    lines = TABAMWTXT(b(), kHeader, building);
    ASSERT_TRUE(lines.ok());
    EXPECT_TRUE(has(*lines, std::to_string(last))) << last;
}

TEST_F(PrintoutsTest, TheMonthsWriteOffsAsData) {
    four_cards();
    auto march = UMORZGR(b(), kHeader, Month(3), 2026);
    ASSERT_TRUE(march.ok());
    EXPECT_EQ(march->get("Okres").text(), "03.2026");
    EXPECT_EQ(march->get("FR_Dataset").text(), "POZYCJE:LIKWIDACJA");
    const List& pozycje = march->get("pozycje").list();
    // The card liquidated in October 2025 is missing. The other three follow by purchase date, so
    // the sold one comes first.
    ASSERT_EQ(pozycje.size(), 3u);
    EXPECT_EQ(pozycje[1].record().get("Nazwa").text(), PADR("KOPARKA", 40)) << "the name as stored";
    const Record& last = pozycje[0].record();
    // The disposal is a nested list in the item, with one record for the card sold in this month.
    ASSERT_EQ(last.get("likwidacja").list().size(), 1u);
    const Record& l = last.get("likwidacja").list()[0].record();
    EXPECT_EQ(l.get("RodzL").text(), "zbyty");
    EXPECT_EQ(l.get("DataL").date(), day(2026, 3, 20));
    const auto sold_rows = rows(sold);
    // The value at disposal is what the trimmed plan left open: the last year's WART_AKT less
    // ODPIS_SUM.
    EXPECT_EQ(l.get("WartL").number(), sold_rows.back().WART_AKT - sold_rows.back().ODPIS_SUM);
    EXPECT_TRUE(UMORZGR(b(), kHeader, Month(4), 2040)->get("pozycje").list().empty());
}

}  // namespace
}  // namespace tvx::assets::testing

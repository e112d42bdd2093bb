// The graphic printouts: the data records of four cards laid out with the
// templates of "frf" and read back from the PDF.
#include <cstdio>
#include <fstream>
#include <sstream>

#include "assets/printouts.h"
#include "assets/tests/fixture.h"
#include "print/graphic_report.h"
#include "print/tests/print_testing.h"
#include "printer/tests/pdf_text.h"

namespace tvx::assets::testing {
namespace {

const PrintHeader kHeader{"ALFA", "ALFA SP. J.", "UŻYTKOWNIK"};

class GraphicTest : public AssetsTest {
protected:
    // The text of the template laid out with the data, as pdftotext reads it.
    std::string rendered(const std::string& frf, const Record& data) {
        // Templates are named without their folder in the tests; it is added here.
        return print::testing::rendered_text("frf/" + frf, data);
    }
};

// Two cards feed all three templates: one that stays active and gets a change of value, and one
// that is sold. Together they bring the change, the sale and the totals into the printouts.
TEST_F(GraphicTest, TheThreeTemplatesPrintTheirData) {
    TVX_NEEDS_PDFTOTEXT();
    Card a = card(day(2024, 3, 15), "12000", 'L', "20");
    const uint32_t active = add(a);
    Card s = card(day(2024, 1, 5), "8000", 'D', "20", "0", "2");
    s.NAZWA = "SAMOCHÓD";
    const uint32_t sold = add(s);
    expect_ok(value_change_add(b(), active, {0, day(2025, 4, 1), money("1500"), "OSPRZĘT"}));
    // The card is read back before the sale is entered, so card_change receives the stored card
    // with only the sale fields altered.
    s = read(sold);
    s.DATA_SPRZ = day(2026, 3, 20);
    s.VATSPRZ = "O";
    expect_ok(card_change(b(), sold, s));

    const std::string cards = rendered("stsrodki.frf", *SRODKIGR(b(), kHeader));
    EXPECT_NE(cards.find("KARTOTEKA ŚRODKÓW TRWAŁYCH"), std::string::npos) << cards;
    EXPECT_NE(cards.find("KOPARKA"), std::string::npos);
    EXPECT_NE(cards.find("OSPRZĘT"), std::string::npos);
    // 12,000 plus the change of 1,500; the 8,000 of the sold card is not part of this sum.
    EXPECT_NE(cards.find("13 500,00"), std::string::npos) << "active values with their changes";
    EXPECT_NE(cards.find("Zbycie"), std::string::npos);

    const std::string table = rendered("sttabam.frf", *TABAMWGR(b(), kHeader, active));
    EXPECT_NE(table.find("TABELA AMORTYZACJI"), std::string::npos) << table;
    // Five years of write-offs starting in April 2024 run into 2029, so that year has to appear in
    // the table.
    EXPECT_NE(table.find("2029"), std::string::npos);
    EXPECT_NE(table.find("OSPRZĘT"), std::string::npos);

    // March 2026 is the month of the sale, so the list should mark the second card as sold.
    const std::string month = rendered("stumorz.frf", *UMORZGR(b(), kHeader, Month(3), 2026));
    EXPECT_NE(month.find("UMORZENIE ŚRODKÓW TRWAŁYCH W MIESIĄCU 03.2026"), std::string::npos) << month;
    EXPECT_NE(month.find("zbyty"), std::string::npos);
    EXPECT_NE(month.find("Suma umorzeń"), std::string::npos);
}

}  // namespace
}  // namespace tvx::assets::testing

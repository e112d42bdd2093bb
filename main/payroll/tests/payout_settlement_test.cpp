// The payout settlement printouts: the rows of a card (advance and payout
// in date order, a payout before an advance of the same day), the card and
// person subtotals, the payouts of a period with a deleted person, the cards
// settled and not settled in PIT-4, and the graphic data.
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>

#include "base/codec.h"
#include "base/xbase.h"
#include "payroll/payout_settlement.h"
#include "payroll/persons.h"
#include "payroll/tests/test_support.h"
#include "print/graphic_report.h"
#include "print/tests/print_testing.h"
#include "printer/tests/pdf_text.h"

namespace tvx::payroll {
namespace {

using testing::d;
using testing::expect_golden;
using testing::memory_table;
using testing::put;
using testing::put_card;
using testing::put_person;

Date day(int y, int m, int dd) { return *Date::from_ymd(y, m, dd); }

// Each test builds its own company in memory, so rows written by one test cannot show up in
// another.
struct Company {
    std::unique_ptr<dbf::Table> prac = memory_table("prac"), etaty = memory_table("etaty"),
                                wyplaty = memory_table("wyplaty"), zaliczki = memory_table("zaliczki");
    // Person 1 alone gets a second first name, which gives the tests both "NOWAK JAN MARIA" and a
    // name of two parts such as "ADAMSKA JAN". Status E is the default; status Z marks the
    // contract workers.
    void person(int n, const char* surname, const char* pesel, const char* status = "E") {
        put_person(*prac, n, surname,
                   {{"ID", n},
                    {"IMIE1", "JAN"},
                    {"IMIE2", n == 1 ? "MARIA" : ""},
                    {"PESEL", pesel},
                    {"STATUS", status},
                    {"AKTYWNY", "T"}});
    }
    // An empty pit4 means the card is not yet settled, which is what ROZLICP4_rows and
    // NIEROZP4_rows divide the cards by.
    void card(int n, int month, const char* owed, const char* tax = "0", const char* pit4 = "", const char* gross = "0",
              const char* zus = "0") {
        put_card(*etaty, n, month,
                 {{"DO_WYPLATY", d(owed)},
                  {"PODATEK", d(tax)},
                  {"DO_PIT4", pit4},
                  {"BRUT_RAZEM", d(gross)},
                  {"WAR_PSUM", d(zus)}});
    }
    // Payouts and advances share one row layout and differ by the table they are put in. MC is the
    // month of the card being paid, two characters wide, and DATA_WYP the day of the payment; the
    // two months may differ, as in a February card paid in March.
    void paid(dbf::Table& t, int n, int month, const Date& when, const char* amount) {
        put(t, {{"DEL", "+"},
                {"FIRMA", "  1"},
                {"IDENT", person_ident(n)},
                {"MC", STR(Decimal(month), 2)},
                {"DATA_WYP", when},
                {"KWOTA", d(amount)}});
    }
    void payout(int n, int month, const Date& when, const char* amount) { paid(*wyplaty, n, month, when, amount); }
    void advance(int n, int month, const Date& when, const char* amount) { paid(*zaliczki, n, month, when, amount); }
    // An empty chosen list takes everybody. The function returns a value, so it can't use ASSERT;
    // it records the failure and hands back no rows instead of dereferencing a failed result.
    std::vector<RobWyp> wyplacon(MonthRange m, const std::vector<int64_t>& chosen = {}) {
        auto rows = WYPLACON_rows(*prac, *etaty, *wyplaty, *zaliczki, "1", m, chosen);
        EXPECT_TRUE(rows.ok());
        return rows.ok() ? *rows : std::vector<RobWyp>{};
    }
};

SettlementHead head(const char* heading) {
    SettlementHead h;
    h.symbol = "ALFA";
    h.heading = heading;
    h.year = 2024;
    h.page_lines = 60;
    h.user = "BIURO RACHUNKOWE";
    return h;
}

// The payout is written first although its date is later, so the rows prove the ordering by date:
// the advance of 10 March comes before the payout of 28 March. The name stands in the first row
// and is left empty in the second.
TEST(PayoutSettlement, AnAdvanceThenAPayoutOfOneCard) {
    Company c;
    c.person(1, "NOWAK", "80010112345");
    c.card(1, 3, "3000", "291", "202403");
    c.payout(1, 3, day(2024, 3, 28), "2000");
    c.advance(1, 3, day(2024, 3, 10), "1000");
    const auto rows = c.wyplacon({3, 3});
    ASSERT_EQ(rows.size(), 2u);
    EXPECT_EQ(rows[0].NAZWISKO, "NOWAK JAN MARIA");
    EXPECT_EQ(rows[0].ZALICZKA, d("1000.00"));
    EXPECT_EQ(rows[0].DATAZALI, day(2024, 3, 10));
    EXPECT_EQ(rows[1].NAZWISKO, "");
    EXPECT_EQ(rows[1].WYPLACONO, d("2000.00"));
    const auto text = WYPLACON_text(rows, head("Rozliczenie wypłat"), {3, 3});
    // The width is measured in characters, since the Polish letters of the heading take more than
    // one byte each.
    for (const std::string& l : text) EXPECT_LE(utf8::length(l), 129u) << l;
    // The advance row leaves 2000.00, the payout row 0.00 with no name.
    EXPECT_EQ(text[6].substr(0, 34), " NOWAK JAN MARIA                  ");
    // The remaining amount runs down the rows: 3000 - 1000 leaves 2000.00 here, and the payout of
    // 2000 leaves 0.00 in the next line.
    EXPECT_EQ(text[6].substr(101, 9), "  2000.00");
    EXPECT_EQ(text[7].substr(0, 46), std::string(46, ' '));
    EXPECT_EQ(text[7].substr(101, 9), "     0.00");
    // The rule leaves the 46 columns of the person blank and fills the other 83, which adds up to
    // the full width of 129.
    EXPECT_EQ(text[8], std::string(46, ' ') + std::string(83, '-'));
    expect_golden(text, "wyplacon_march.txt");
}

TEST(PayoutSettlement, APayoutBeforeAnAdvanceOfTheSameDay) {
    CardOwed card{"NOWAK JAN", "80010112345", " 3", d("500"), d("0"), ""};
    // Rows are ordered by date, and the three payments of 15 March keep the order they were given
    // in: 100, 50, 30. The kind does not decide between equal dates, otherwise both payouts would
    // stand together. Whoever builds the list therefore sets the order within a day.
    const auto rows = card_rows(card, {{day(2024, 3, 15), 'W', d("100"), "    1", " 3"},
                                       {day(2024, 3, 15), 'Z', d("50"), "    1", " 3"},
                                       {day(2024, 3, 1), 'Z', d("20"), "    1", " 3"},
                                       {day(2024, 3, 15), 'W', d("30"), "    1", " 3"}});
    ASSERT_EQ(rows.size(), 4u);
    EXPECT_EQ(rows[0].ZALICZKA, d("20"));
    EXPECT_EQ(rows[0].DOWYPLATY, d("500")) << "the first row carries the card";
    EXPECT_EQ(rows[1].WYPLACONO, d("100"));
    EXPECT_EQ(rows[2].ZALICZKA, d("50")) << "the payouts were appended first";
    EXPECT_EQ(rows[3].WYPLACONO, d("30"));
    // A card without payouts gives its one row.
    EXPECT_EQ(card_rows(card, {}).size(), 1u);
}

// Five rows come out: NOWAK has one for January, two for February (an advance and a payout) and
// one for March, which has no payment, and ADAMSKA has one. The status Z person and the April
// payout add nothing.
TEST(PayoutSettlement, ARangeNamesThePersonOnceWithItsSubtotal) {
    Company c;
    c.person(1, "NOWAK", "80010112345");
    c.person(2, "ADAMSKA", "85020254321");
    c.person(3, "ZIELINSKI", "70010100000", "Z");  // a contract worker has no settlement
    c.card(1, 1, "1000");
    c.card(1, 2, "1100.50", "81", "202402");
    c.card(1, 3, "900");
    c.card(2, 2, "2000");
    c.card(3, 2, "700");
    c.payout(1, 1, day(2024, 1, 31), "1000");
    // The payment is dated in March but belongs to the February card, and with the advance of 500
    // it covers that card's 1100.50 in full. The month of the card, not the date, decides where it
    // is shown.
    c.payout(1, 2, day(2024, 3, 5), "600.50");
    c.advance(1, 2, day(2024, 2, 20), "500");
    // One hundredth short of the 2000 owed, so the smallest remainder shows up in the printout.
    c.payout(2, 2, day(2024, 2, 29), "1999.99");
    c.payout(1, 4, day(2024, 4, 30), "123");  // April lies outside
    const auto rows = c.wyplacon({1, 3});
    ASSERT_EQ(rows.size(), 5u);
    EXPECT_EQ(rows[0].NAZWISKO, "ADAMSKA JAN") << "name order";
    const auto text = WYPLACON_text(rows, head("Rozliczenie wypłat"), {1, 3});
    int names = 0;
    // find returns a position, so it is compared with npos; the resulting true counts as 1.
    for (const std::string& l : text) names += l.find("NOWAK JAN MARIA") != std::string::npos;
    EXPECT_EQ(names, 1) << "the name on the person's first row only";
    expect_golden(text, "wyplacon_1_3.txt");
    // Only the chosen.
    EXPECT_EQ(c.wyplacon({1, 3}, {2}).size(), 1u);
}

// Here the payment date selects the rows, whatever month the card has, and both ends of the period
// belong to it: 31 March is in, 1 April is out. In date order that gives 4420.43, 300, 250 and
// 100, with the payout of 5 March ahead of the advance of the same day.
TEST(PayoutSettlement, ThePayoutsOfAPeriodWithADeletedPerson) {
    Company c;
    c.person(1, "NOWAK", "80010112345");
    c.payout(1, 2, day(2024, 3, 5), "4420.43");
    c.advance(1, 3, day(2024, 3, 5), "300");
    c.payout(1, 3, day(2024, 3, 31), "100");
    c.payout(9, 3, day(2024, 3, 20), "250");  // the person 9 was deleted
    c.payout(1, 3, day(2024, 4, 1), "999");
    auto rows = WYPLDNIA_rows(*c.prac, *c.wyplaty, *c.zaliczki, "1", day(2024, 3, 1), day(2024, 3, 31));
    ASSERT_TRUE(rows.ok());
    ASSERT_EQ(rows->size(), 4u);
    EXPECT_EQ((*rows)[0].MCWYP, " 2") << "the February card paid on 5 March";
    EXPECT_EQ((*rows)[0].WYPLACONO, d("4420.43"));
    EXPECT_EQ((*rows)[1].ZALICZKA, d("300"));
    // A payment whose person is gone is kept with placeholder texts, so that the money paid still
    // appears in the list.
    EXPECT_EQ((*rows)[2].NAZWISKO, kMissingPerson);
    EXPECT_EQ((*rows)[2].PESEL, kMissingPesel);
    const auto text = WYPLDNIA_text(*rows, head("Wypłaty dokonane w okresie"), day(2024, 3, 1), day(2024, 3, 31));
    for (const std::string& l : text) EXPECT_LE(utf8::length(l), 80u) << l;
    expect_golden(text, "wypldnia.txt");
    const Record g = WYPLDNIA_data(*rows, head("Wypłaty dokonane w okresie"), day(2024, 3, 1), day(2024, 3, 31));
    ASSERT_EQ(g.get("wiersze").list().size(), 4u);
    EXPECT_EQ(g.get("wiersze").list()[0].record().get("mcwyp").text(), " 2");
    EXPECT_EQ(g.get("data_od").date(), day(2024, 3, 1));
}

// Cards are chosen by their PIT-4 month, not their own month, so NOWAK's March and April cards
// both appear. ADAMSKA's March card belongs to another settlement, and her April card matches but
// is dropped because all its amounts are zero.
TEST(PayoutSettlement, TheCardsSettledInAprilsPit4) {
    Company c;
    c.person(1, "NOWAK", "80010112345");
    c.person(2, "ADAMSKA", "85020254321");
    c.card(1, 3, "4420.43", "291", "202404", "6000", "822.60");
    c.card(1, 4, "4420.43", "291", "202404", "6000", "822.60");
    c.card(2, 3, "100", "0", "202403", "150", "20");  // settled in March
    c.card(2, 4, "0", "0", "202404", "0", "0");       // nothing to show
    auto rows = ROZLICP4_rows(*c.prac, *c.etaty, "1", "202404");
    ASSERT_TRUE(rows.ok());
    ASSERT_EQ(rows->size(), 2u);
    EXPECT_EQ((*rows)[0].MCWYP, " 3");
    // In this list WYPLACONO is not read from the payments, of which there are none: 6000 - 822.60
    // gives 5177.40.
    EXPECT_EQ((*rows)[0].WYPLACONO, d("5177.40")) << "BRUT_RAZEM - WAR_PSUM";
    const auto text = ROZLICP4_text(*rows, head("Rozliczone w PIT-4"), "202404");
    for (const std::string& l : text) EXPECT_LE(utf8::length(l), 87u) << l;
    expect_golden(text, "rozlicp4.txt");
    const Record g = ROZLICP4_data(*rows, head("Rozliczone w PIT-4"), "202404");
    EXPECT_EQ(g.get("naglowek").text(), "Rozliczone w PIT-4 za 2024.04");
    // These rows come from cards alone and carry no payment date, and an empty date must reach the
    // template as empty text.
    EXPECT_EQ(g.get("wiersze").list()[0].record().get("datawypla").text(), "");
}

// Three rows are expected: two for NOWAK's February card, one for each payment, and one for the
// unpaid card of person 7. The March card has a PIT-4 month and is left out. The card without a
// person comes last.
TEST(PayoutSettlement, TheCardsNotSettledWithADeletedPerson) {
    Company c;
    c.person(1, "NOWAK", "80010112345");
    c.card(1, 2, "3000", "291");
    c.card(1, 3, "3000", "291", "202403");  // settled
    c.card(7, 2, "800");                    // its person was deleted
    c.advance(1, 2, day(2024, 2, 10), "1000");
    c.payout(1, 2, day(2024, 2, 28), "2000");
    auto rows = NIEROZP4_rows(*c.prac, *c.etaty, *c.wyplaty, *c.zaliczki, "1", {1, 3});
    ASSERT_TRUE(rows.ok());
    ASSERT_EQ(rows->size(), 3u);
    EXPECT_EQ((*rows)[2].NAZWISKO, kMissingPerson);
    const auto text = NIEROZP4_text(*rows, head("Nierozliczone w PIT-4"), {1, 3});
    for (const std::string& l : text) EXPECT_LE(utf8::length(l), 129u) << l;
    expect_golden(text, "nierozp4.txt");
}

// March has nothing owed and nothing paid, April has 10 owed. The last argument of WYPLACON_data
// set to true drops the March row, and false keeps both.
TEST(PayoutSettlement, ZeroRowsAreHiddenOnlyInTheGraphicData) {
    Company c;
    c.person(1, "NOWAK", "80010112345");
    c.card(1, 3, "0");
    c.card(1, 4, "10");
    const auto rows = c.wyplacon({3, 4});
    ASSERT_EQ(rows.size(), 2u);
    EXPECT_EQ(WYPLACON_data(rows, head("X"), {3, 4}, true).get("wiersze").list().size(), 1u);
    EXPECT_EQ(WYPLACON_data(rows, head("X"), {3, 4}, false).get("wiersze").list().size(), 2u);
    EXPECT_EQ(WYPLACON_data(rows, head("X"), {3, 4}, false).get("okres").text(), "okres od  3 do  4  2024");
    // A range of one month changes the wording of the period and, two lines below, the template
    // file as well.
    EXPECT_EQ(WYPLACON_data(rows, head("X"), {3, 3}, false).get("okres").text(), "okres:  3.2024");
    EXPECT_EQ(WYPLACON_template({3, 3}), "frf/wyplaconl.frf");
    EXPECT_EQ(WYPLACON_template({3, 4}), "frf/wyplacong.frf");
    // Counts the lines that carry the name. It is printed once for a person, so two cards still
    // give one such line.
    int with_rows = 0;
    for (const std::string& l : WYPLACON_text(rows, head("X"), {3, 4}))
        with_rows += l.find("NOWAK") != std::string::npos;
    EXPECT_EQ(with_rows, 1);
}

// Twelve people with one card each give twelve rows. With eight to a page, the first page is full
// and the remaining four make a second one.
TEST(PayoutSettlement, ThePageHeadingComesAgainByTheLineCount) {
    Company c;
    for (int n = 1; n <= 12; ++n) {
        // The temporary string lives until the end of this statement, so the pointer stays valid
        // throughout the call.
        c.person(n, ("OSOBA" + std::to_string(n)).c_str(), "80010112345");
        c.card(n, 3, "100");
    }
    SettlementHead h = head("Rozliczenie wypłat");
    h.page_lines = 20;  // 14 lines a page, the heading's 6 included
    const auto text = WYPLACON_text(c.wyplacon({3, 3}), h, {3, 3});
    std::vector<std::string> pages;
    // Each page heading starts with the company line and ends in the page number, two characters
    // wide, so collecting the last two characters gives the pages in order.
    for (const std::string& l : text)
        if (l.rfind(" FIRMA: ALFA", 0) == 0) pages.push_back(l.substr(l.size() - 2));
    EXPECT_EQ(pages, (std::vector<std::string>{" 1", " 2"}));
    EXPECT_EQ(text[14].rfind(" FIRMA: ALFA", 0), 0u) << "after 6 heading lines and 8 rows";
}

}  // namespace
}  // namespace tvx::payroll

namespace tvx::payroll {
namespace {

// The text pdftotext reads from a template rendered with its data.
std::string rendered(const char* template_file, const Record& data) {
    return print::testing::rendered_text(template_file, data);
}

TEST(PayoutSettlement, TheTemplatesPrintTheirData) {
    // The rendered text is read back with pdftotext, so this check stands before any rendering.
    TVX_NEEDS_PDFTOTEXT();
    Company c;
    c.person(1, "NOWAK", "80010112345");
    c.card(1, 3, "3000", "291", "202404", "6000", "822.60");
    c.card(1, 4, "10");
    c.advance(1, 3, day(2024, 3, 10), "1000");
    c.payout(1, 3, day(2024, 3, 28), "2000");
    // A single month and a range use two different templates, and both have to print the same
    // person and amounts.
    for (MonthRange m : {MonthRange{3, 3}, MonthRange{3, 4}}) {
        const std::string text =
            rendered(WYPLACON_template(m).c_str(), WYPLACON_data(c.wyplacon(m), head("Rozliczenie wypłat"), m, false));
        EXPECT_NE(text.find("Rozliczenie wypłat"), std::string::npos) << text;
        EXPECT_NE(text.find("NOWAK JAN MARIA"), std::string::npos) << text;
        // The templates write amounts with a space between thousands and a decimal comma, unlike
        // the plain text listings.
        EXPECT_NE(text.find("3 000,00"), std::string::npos) << text;
        // This is the card's DO_PIT4 of 202404 in its dotted form. The period text can't satisfy
        // the search, as it puts the month before the year.
        EXPECT_NE(text.find("2024.04"), std::string::npos) << text;
    }
    auto days = WYPLDNIA_rows(*c.prac, *c.wyplaty, *c.zaliczki, "1", day(2024, 3, 1), day(2024, 3, 31));
    ASSERT_TRUE(days.ok());
    const std::string paid =
        rendered("frf/wypldnia.frf", WYPLDNIA_data(*days, head("Wypłaty dokonane"), day(2024, 3, 1), day(2024, 3, 31)));
    EXPECT_NE(paid.find("Wypłaty dokonane"), std::string::npos) << paid;
    EXPECT_NE(paid.find("2 000,00"), std::string::npos) << paid;
    auto settled = ROZLICP4_rows(*c.prac, *c.etaty, "1", "202404");
    ASSERT_TRUE(settled.ok());
    const std::string pit4 =
        rendered("frf/rozlicp4.frf", ROZLICP4_data(*settled, head("Rozliczone w PIT-4"), "202404"));
    EXPECT_NE(pit4.find("Rozliczone w PIT-4 za 2024.04"), std::string::npos) << pit4;
    EXPECT_NE(pit4.find("5 177,40"), std::string::npos) << pit4;
}

}  // namespace
}  // namespace tvx::payroll

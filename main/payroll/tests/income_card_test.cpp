// The income card: its text form for the year and for a single later month
// (golden files), and the data of its graphic form.
#include <gtest/gtest.h>

#include "base/xbase.h"
#include "payroll/income_card.h"
#include "payroll/tests/test_support.h"

namespace tvx::payroll {
namespace {

using testing::d;

// The company and the person for the heading. Neither record has a NIP, which the graphic data
// must show as empty text, and the leaving date of 31 October agrees with the ten months that
// year() fills.
IncomeCardHeader header() {
    IncomeCardHeader h;
    h.company = Record{
        {"NAZWA", "ALFA SP. J."}, {"MIEJSC", "WROCŁAW"}, {"ULICA", "POLNA"}, {"NR_DOMU", "5"}, {"NR_MIESZK", ""}};
    h.person = Record{{"NAZWISKO", "KOWALSKI"},
                      {"IMIE1", "JAN"},
                      {"IMIE2", "PAWEŁ"},
                      {"PESEL", "80010112345"},
                      {"DATA_UR", Value(*Date::from_ymd(1980, 1, 1))},
                      {"DATA_PRZY", Value(*Date::from_ymd(2024, 1, 1))},
                      {"DATA_ZWOL", Value(*Date::from_ymd(2024, 10, 31))},
                      {"MIEJSC_ZAM", "WROCŁAW"}};
    h.year = 2024;
    h.user = "UŻYTKOWNIK";
    return h;
}

// Ten months of pay, stored under the month number itself, so index 0 is unused. February has a
// card with zero amounts and no payout, which tests that sums pass over it unchanged; November and
// December have no card. A paid month has income 6000 - 822.60 - 250 = 4927.40.
IncomeYear year() {
    IncomeYear y{};
    for (int m = 1; m <= 10; ++m) {
        IncomeMonth& im = y[static_cast<size_t>(m)];
        im.card = true;
        im.c.BRUT_RAZEM = m == 2 ? Decimal(0) : d("6000.00");
        im.c.KOSZT = m == 2 ? Decimal(0) : Decimal(250);
        im.c.WAR_PUE = m == 2 ? Decimal(0) : d("585.60");
        im.c.WAR_PUR = m == 2 ? Decimal(0) : d("90.00");
        im.c.WAR_PUC = m == 2 ? Decimal(0) : d("147.00");
        im.c.DOCHOD = m == 2 ? Decimal(0) : d("4927.40");
        im.c.PODATEK = m == 2 ? Decimal(0) : Decimal(291);
        im.c.WAR_PUZ = m == 2 ? Decimal(0) : d("465.97");
        im.c.KOD_TYTU = "011000";
        // The date falls in the following month, so the loop must stop before December, where m +
        // 1 would be 13.
        im.c.DATA_ZAL = *Date::from_ymd(2024, m + 1, 20);
        if (m != 2) im.first_payout = *Date::from_ymd(2024, m, 28);
    }
    return y;
}

TEST(IncomeCard, TheYearAndALaterMonth) {
    const auto whole = KARTOT_W_text(year(), header(), MonthSpan::year());
    testing::expect_golden(whole, "kartot_w_year.txt");
    // 14 lines of heading, three lines for each of the twelve months, and one closing line.
    EXPECT_EQ(whole.size(), 14u + 12 * 3 + 1);
    const auto march = KARTOT_W_text(year(), header(), Month(3));
    testing::expect_golden(march, "kartot_w_march.txt");
    // A single month ends after its own three lines, without the closing line. The check also
    // guards march[20] below.
    ASSERT_EQ(march.size(), 14u + 3 * 3);
    for (size_t i = 0; i < 14 + 2 * 3; ++i) EXPECT_EQ(march[i], "") << i;
    EXPECT_EQ(march[20], whole[20]) << "March lands where it stands on the card of the year";
    // January and March at 4927.40 each; February adds 0.
    EXPECT_NE(march[20].find("9 854.80"), std::string::npos) << "income from January";
}

TEST(IncomeCard, TheGraphicData) {
    const Record all = KARTOT_W_data(year(), header(), MonthSpan::year());
    // Here an empty flat number leaves no slash after the house number.
    EXPECT_EQ(all.get("firma_adres").text(), "WROCŁAW ul.POLNA 5");
    EXPECT_EQ(all.get("data_zwol").text(), "2024.10.31");
    EXPECT_EQ(all.get("nip").text(), "");
    // The months without a card still get a row in the year form.
    ASSERT_EQ(all.get("wiersze").list().size(), 12u);
    const Record march = KARTOT_W_data(year(), header(), Month(3));
    // The graphic data has no blank rows for the earlier months, yet the running totals below
    // still count from January: the tax is 291 + 0 + 291 = 582.
    ASSERT_EQ(march.get("wiersze").list().size(), 1u);
    const Record& row = march.get("wiersze").list()[0].record();
    EXPECT_EQ(row.get("mc").text(), "Marzec");
    EXPECT_EQ(row.get("dochod_nar").number(), d("9854.80"));
    EXPECT_EQ(row.get("podatek_nar").number(), Decimal(582));
    EXPECT_EQ(row.get("data_wyp").date(), *Date::from_ymd(2024, 3, 28));
}

}  // namespace
}  // namespace tvx::payroll

#include <fstream>
#include <sstream>

#include "print/graphic_report.h"
#include "print/tests/print_testing.h"
#include "printer/tests/pdf_text.h"

namespace tvx::payroll {
namespace {

// year() and header() are visible here because reopening the unnamed namespace in the same
// translation unit continues the same namespace.
TEST(IncomeCard, TheGraphicFormPrintsItsData) {
    TVX_NEEDS_PDFTOTEXT();
    const std::string text =
        print::testing::rendered_text("frf/kartotw.frf", KARTOT_W_data(year(), header(), MonthSpan::year()));
    EXPECT_NE(text.find("KARTA PRZYCHODÓW PRACOWNIKA za rok 2024"), std::string::npos) << text;
    EXPECT_NE(text.find("KOWALSKI JAN PAWEŁ"), std::string::npos);
    EXPECT_NE(text.find("Marzec"), std::string::npos);
    EXPECT_NE(text.find("9 854,80"), std::string::npos) << "income from the start of the year";
    // Nine paid months at 4927.40 make 44346.60.
    EXPECT_NE(text.find("44 346,60"), std::string::npos) << "the year's income";
    EXPECT_NE(text.find("2024.03.28"), std::string::npos) << "the first payout of March";
}

}  // namespace
}  // namespace tvx::payroll

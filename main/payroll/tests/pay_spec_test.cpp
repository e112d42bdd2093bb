// SPECPLAC: the months a person was employed in, the absence text, the
// rates of a single month, and the text with the company totals.
#include <gtest/gtest.h>

#include "base/xbase.h"
#include "payroll/pay_spec.h"
#include "payroll/persons.h"
#include "payroll/tests/test_support.h"

namespace tvx::payroll {
namespace {

using testing::d;
using testing::memory_table;
using testing::put;
using testing::put_card;
using testing::put_person;

// The result of from_ymd is dereferenced unchecked, so the arguments must form a real calendar
// date.
Date day(int y, int m, int dd) { return *Date::from_ymd(y, m, dd); }

struct Company {
    std::unique_ptr<dbf::Table> prac = memory_table("prac"), prac_hz = memory_table("prac_hz"),
                                etaty = memory_table("etaty"), nieobec = memory_table("nieobec");
    // Writes twelve identical cards whatever the hiring dates are, so a sum over months shows how
    // many cards were taken: one gives 6000, three would give 18000. The rates and amounts agree
    // with each other: 9.76% of 6000 is 585.60.
    void person(int n, const char* surname, const Date& hired, const Date& left) {
        put_person(*prac, n, surname,
                   {{"ID", n},
                    {"IMIE1", "JAN"},
                    {"PESEL", "80010112345"},
                    {"STATUS", "E"},
                    {"DATA_PRZY", hired},
                    {"DATA_ZWOL", left}});
        for (int m = 1; m <= 12; ++m)
            put_card(*etaty, n, m,
                     {{"BRUT_ZASAD", d("6000")},
                      {"BRUT_RAZEM", d("6000")},
                      {"WAR_PUE", d("585.60")},
                      {"STAW_PUE", d("9.76")},
                      {"STAW_PODA2", d("12")},
                      {"DOCHODPOD", d("4927")},
                      {"PODATEK", d("291")},
                      {"DO_WYPLATY", d("4420.43")},
                      {"NETTO", d("4420.43")},
                      {"WAR_FUE", d("585.60")},
                      {"WAR_FFP", d("147.00")},
                      {"KOD_KASY", "01R"},
                      {"KOD_TYTU", "011000"}});
    }
};

// The period runs from March to May but the person is employed in April alone, so one card out of
// three may enter the block. The same data is then asked for April by itself, because the texts
// differ between a range and a single month.
TEST(PaySpec, OnlyTheMonthsOfEmploymentAndTheAbsences) {
    Company c;
    c.person(1, "KOWALSKI", day(2024, 4, 1), day(2024, 4, 30));
    // Days 4 to 6 of month 4, both ends counted, make the 3 days of leave expected below as "U=3
    // ".
    put(*c.nieobec, {{"DEL", "+"},
                     {"FIRMA", "  1"},
                     {"IDENT", person_ident(1)},
                     {"MC", " 4"},
                     {"DDOD", 4},
                     {"DDDO", 6},
                     {"PRZYCZYNA", "Urlop"}});
    const SpecPeriod p{3, 5, 2024};
    auto blocks = SPECPLAC_blocks(*c.prac, *c.prac_hz, *c.etaty, *c.nieobec, "1", p);
    ASSERT_TRUE(blocks.ok()) << blocks.error().message;
    ASSERT_EQ(blocks->size(), 1u);
    EXPECT_EQ((*blocks)[0].get("BRUT_ZASAD"), d("6000")) << "April's card only";
    // B4 is the tax rate applied to the tax base: 12% of DOCHODPOD 4927 is 591.24.
    EXPECT_EQ((*blocks)[0].get("B4"), d("591.24"));
    EXPECT_EQ(spec_absence_text((*blocks)[0].absences), "U=3 ");
    EXPECT_EQ(spec_period_text(p), "okres od  3 do  5  2024");
    testing::expect_golden(SPECPLAC_text(*blocks, p, "Lista wypłat", "ALFA"), "specplac_3_5.txt");
    const Record data = SPECPLAC_data(*blocks, p, "Lista wypłat", "ALFA", "UZYTKOWNIK");
    const Record row = data.get("wiersze").list().at(0).record();
    EXPECT_EQ(row.get("wolu").number(), d("3"));
    EXPECT_EQ(row.get("staw_pue").text(), "") << "no rates for a longer period";
    EXPECT_EQ(data.get("szwolstr").text(), "U=3 ");

    // First and last month are equal, which switches the period text to its short form and lets
    // the rate appear as "(9.76%)". The month stays padded to two places, hence the double space
    // before 4.2024.
    const SpecPeriod april{4, 4, 2024};
    blocks = SPECPLAC_blocks(*c.prac, *c.prac_hz, *c.etaty, *c.nieobec, "1", april);
    ASSERT_TRUE(blocks.ok());
    const Record one = SPECPLAC_data(*blocks, april, "Lista wypłat", "ALFA", "UZYTKOWNIK");
    EXPECT_EQ(one.get("wiersze").list().at(0).record().get("staw_pue").text(), "(9.76%)");
    EXPECT_EQ(one.get("okres").text(), "okres:  4.2024");
}

}  // namespace
}  // namespace tvx::payroll

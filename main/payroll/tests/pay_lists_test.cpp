// The pay lists of a month: who LISTAPLA lists, its text with the heading
// repeated by the line count, its graphic data, and LISTAPLM.
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>

#include "base/helpers.h"
#include "base/xbase.h"
#include "payroll/pay_lists.h"
#include "payroll/persons.h"
#include "payroll/tests/test_support.h"
#include "print/graphic_report.h"
#include "print/tests/print_testing.h"
#include "printer/tests/pdf_text.h"

namespace tvx::payroll {
namespace {

using testing::d;
using testing::memory_table;
using testing::put;
using testing::put_card;
using testing::put_person;

Date day(int y, int m, int dd) { return *Date::from_ymd(y, m, dd); }

// The tables of one company. person() also writes a March card, even when the amounts are empty,
// so whether someone is listed depends on status and pay and not on a card being there.
struct Company {
    std::unique_ptr<dbf::Table> prac = memory_table("prac"), prac_hz = memory_table("prac_hz"),
                                etaty = memory_table("etaty"), umowy = memory_table("umowy");
    // The number completes an eleven-digit PESEL, so n has to be a single digit. It is also stored
    // as ID, which LISTAPLA_rows uses to pick chosen persons.
    void person(int n, const char* surname, const char* status, const Date& hired, const Date& left,
                const Record& march) {
        put_person(*prac, n, surname,
                   {{"ID", n},
                    {"IMIE1", "JAN"},
                    {"PESEL", "8001011234" + std::to_string(n)},
                    {"STATUS", status},
                    {"DATA_PRZY", hired},
                    {"DATA_ZWOL", left}});
        put_card(*etaty, n, 3, march);
    }
};

// The month is passed padded to two characters. The fourth value is the number of lines on a page,
// which decides where LISTAPLA_text repeats the heading.
ListHead head(int lines = 60) { return {"ALFA", " 3", "2024", lines, "UZYTKOWNIK"}; }

TEST(PayLists, WhoIsListedAndTheText) {
    Company c;
    // Left in January, paid in March: listed.
    c.person(1, "ADAMSKI", "E", day(2023, 1, 1), day(2024, 1, 31),
             {{"BRUT_RAZEM", d("100.00")}, {"DO_WYPLATY", d("100.00")}});
    // Employed, nothing to pay: listed.
    c.person(2, "BORSUK", "E", day(2024, 1, 1), Date(), {});
    // A contract worker with nothing to pay: not listed.
    c.person(3, "CIESIELSKI", "Z", day(2024, 1, 1), Date(), {});
    c.person(4, "DUDEK", "E", day(2024, 1, 1), Date(),
             {{"BRUT_RAZEM", d("6000.00")},
              {"PODATEK", d("291")},
              {"DOPL_NIEOP", d("50")},
              {"ODL_NIEOP", d("20")},
              {"PRZEL_NAKO", d("4000")},
              {"DO_WYPLATY", d("4450.43")}});
    auto rows = LISTAPLA_rows(*c.prac, *c.prac_hz, *c.etaty, "1", 3, 2024);
    ASSERT_TRUE(rows.ok()) << rows.error().message;
    // The contract worker without pay drops out; the others come back in surname order.
    ASSERT_EQ(rows->size(), 3u);
    EXPECT_EQ((*rows)[0].NAZWISKO, "ADAMSKI");
    EXPECT_EQ((*rows)[1].NAZWISKO, "BORSUK");
    EXPECT_EQ((*rows)[2].NAZWISKO, "DUDEK");
    // 13 lines a page: a new heading after every two persons.
    testing::expect_golden(LISTAPLA_text(*rows, head(13)), "listapla.txt");

    // The last argument limits the list to the given person numbers, here DUDEK alone.
    auto chosen = LISTAPLA_rows(*c.prac, *c.prac_hz, *c.etaty, "1", 3, 2024, {4});
    ASSERT_TRUE(chosen.ok());
    ASSERT_EQ(chosen->size(), 1u);

    const Record data = LISTAPLA_data(*chosen, head());
    const Record row = data.get("wiersze").list().at(0).record();
    // The first four digits stay readable and the remaining seven become stars, so the length of
    // the number does not change.
    EXPECT_EQ(row.get("pesel").text(), "8001*******");
    // The cash part is the payout less the transfer, 4450.43 - 4000, and the amount in words below
    // spells this part and not the full payout.
    EXPECT_EQ(row.get("k8").number(), d("450.43"));
    EXPECT_EQ(row.get("k9").text(), SLOWNIE(d("450.43")));
    EXPECT_EQ(data.get("firma").text(), "ALFA");
}

TEST(PayLists, OtherPayoutsOfTheMonth) {
    Company c;
    c.person(1, "NOWAK", "Z", Date(), Date(), {});
    // The contracts share one signing date in February, so what separates them is the payout date.
    // The one paid on 1 April must drop out, and 2/24 is stored before 1/24 to prove the sorting.
    for (auto [paid, number, gross] : {std::tuple{day(2024, 3, 20), "2/24", "1000.00"},
                                       {day(2024, 3, 5), "1/24", "200.00"},
                                       {day(2024, 4, 1), "3/24", "50.00"}})
        put(*c.umowy, {{"DEL", "+"},
                       {"FIRMA", "  1"},
                       {"IDENT", person_ident(1)},
                       {"NUMER", number},
                       {"DATA_UMOWY", day(2024, 2, 1)},
                       {"DATA_WYP", paid},
                       {"BRUT_RAZEM", d(gross)},
                       {"DO_WYPLATY", d(gross) * d("0.8")}});
    auto rows = LISTAPLM_rows(*c.prac, *c.umowy, "1", 3, 2024);
    ASSERT_TRUE(rows.ok()) << rows.error().message;
    ASSERT_EQ(rows->size(), 2u);
    EXPECT_EQ(ALLTRIM((*rows)[0].NUMER), "1/24") << "in payout-date order";
    testing::expect_golden(LISTAPLM_text(*rows, head()), "listaplm.txt");
    auto none = LISTAPLM_rows(*c.prac, *c.umowy, "1", 5, 2024);
    ASSERT_TRUE(none.ok());
    // A month without payouts gives no text at all, not even a heading.
    EXPECT_TRUE(LISTAPLM_text(*none, head()).empty());
}

TEST(PayLists, TheGraphicFormPrintsItsData) {
    TVX_NEEDS_PDFTOTEXT();
    // The row is filled by hand, so this test covers the data and the form without the tables or
    // the selection of persons.
    ListRow r;
    r.NAZWISKO = "DUDEK";
    r.IMIE1 = "JAN";
    r.PESEL = "80010112344";
    r.BRUT_RAZEM = d("6000.00");
    r.PODATEK = d("291");
    r.PRZEL_NAKO = d("4000");
    r.DO_WYPLATY = d("4420.43");
    const std::string text = print::testing::rendered_text("frf/listaplac.frf", LISTAPLA_data({r}, head()));
    // The padded month " 3" appears without its leading space in the title.
    EXPECT_NE(text.find("Skrócona lista wypłat pracowników etatowych w miesiącu 3.2024"), std::string::npos) << text;
    EXPECT_NE(text.find("DUDEK JAN"), std::string::npos);
    EXPECT_NE(text.find("8001*******"), std::string::npos);
    EXPECT_NE(text.find("6 000,00"), std::string::npos);
    // 4420.43 less the transfer of 4000.
    EXPECT_NE(text.find("420,43"), std::string::npos) << "the cash part";
}

}  // namespace
}  // namespace tvx::payroll

// UMOWYSUM: the persons of a surname prefix, their contracts of the range
// and type in date order, the letters of the titles, and the text.
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>

#include "base/xbase.h"
#include "payroll/contract_summary.h"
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

// Dereferences the result of from_ymd without testing it, so the arguments must form a real
// calendar date.
Date day(int y, int m, int dd) { return *Date::from_ymd(y, m, dd); }

// The two tables that gather_contract_summary reads. A contract belongs to a person through IDENT,
// which contract() builds with person_ident from the same n that person() was given, so use
// matching numbers in both.
struct Contracts {
    std::unique_ptr<dbf::Table> prac = memory_table("prac"), umowy = memory_table("umowy");
    void person(int n, const char* surname, const char* first) { put_person(*prac, n, surname, {{"IMIE1", first}}); }
    // Writes one gross amount to both BRUT_RAZEM and BRUT_ZASAD and derives the payout from it:
    // gross 1000.00 and tax 85 store DO_WYPLATY 915.00. FIRMA is written padded to three
    // characters, while the tests ask for company "1".
    void contract(int n, const char* number, const Date& signed_on, const Date& paid, const char* title,
                  const char* gross, const char* tax) {
        put(*umowy, {{"DEL", "+"},
                     {"FIRMA", "  1"},
                     {"IDENT", person_ident(n)},
                     {"NUMER", number},
                     {"DATA_UMOWY", signed_on},
                     {"DATA_WYP", paid},
                     {"TYTUL", title},
                     {"BRUT_RAZEM", d(gross)},
                     {"BRUT_ZASAD", d(gross)},
                     {"PODATEK", d(tax)},
                     {"DO_WYPLATY", d(gross) - d(tax)},
                     {"WAR_PUE", d("9.76")},
                     {"WAR_FUE", d("9.76")}});
    }
};

// The defaults select the whole of 2024 for an empty surname prefix and type '*'. With dates 1 the
// range is compared with the signing date, with 2 the payout date.
SummaryChoice year(const char* surname = "", char type = '*', int dates = 1) {
    SummaryChoice c;
    c.from = day(2024, 1, 1);
    c.to = day(2024, 12, 31);
    c.surname = surname;
    c.type = type;
    c.dates = dates;
    return c;
}

TEST(ContractSummary, TitlesAndFilters) {
    struct Case {
        const char* tytul;
        const char* letter;
    } cases[] = {{"1", "A"}, {"2", "C"}, {"5", "Z"}, {"8", "R"}, {"10", "O"}, {"0", "O"}, {"11", "D"}, {"", "Z"}};
    // Codes "0" and "10" share the letter O, and an empty title reads as Z, the same as "5".
    for (const Case& c : cases) EXPECT_EQ(UMOWYSUMKODUJTYTUL(c.tytul), c.letter) << c.tytul;
    std::string description, tytul;
    // The description and the title code come back through the reference arguments; the return
    // value tells whether the letter is known.
    EXPECT_TRUE(contract_filter('O', description, tytul));
    EXPECT_EQ(description, "obcokrajowcy");
    EXPECT_EQ(tytul, "10");
    EXPECT_FALSE(contract_filter('X', description, tytul));
}

TEST(ContractSummary, APrefixTheRangeAndTheText) {
    Contracts k;
    k.person(1, "KOWALSKI", "JAN");
    k.person(2, "KOWALCZYK", "ANNA");
    k.person(3, "NOWAK", "PIOTR");
    // Contract 2/24 is stored before 1/24 although it was signed a month later, so the order
    // checked below has to come from sorting, not from the order of the records.
    k.contract(1, "2/24", day(2024, 3, 1), day(2024, 3, 20), "5", "1000.00", "85");
    k.contract(1, "1/24", day(2024, 2, 1), day(2024, 4, 2), "10", "500.00", "100");
    k.contract(2, "3/24", day(2024, 5, 1), day(2024, 5, 30), "11", "800.00", "96");
    k.contract(3, "4/24", day(2024, 5, 1), day(2024, 5, 30), "5", "300.00", "29");
    k.contract(1, "9/23", day(2023, 12, 1), day(2024, 1, 5), "5", "100.00", "9");  // signed before the range

    auto s = gather_contract_summary(*k.prac, *k.umowy, "1", year("KOW"));
    ASSERT_TRUE(s.ok()) << s.error().message;
    // "KOW" matches two of the three surnames, and KOWALCZYK sorts before KOWALSKI although it was
    // added second.
    ASSERT_EQ(s->persons.size(), 2u);
    EXPECT_EQ(s->persons[0].NAZWISKO, "KOWALCZYK");
    const auto& jan = s->persons[1].contracts;
    // Contract 9/23 was paid on 2024-01-05 but signed on 2023-12-01, so by signing date it falls
    // outside the year and two remain.
    ASSERT_EQ(jan.size(), 2u);
    EXPECT_EQ(ALLTRIM(jan[0].NUMER), "1/24") << "contract-date order";
    EXPECT_EQ(jan[0].letter, "O");
    testing::expect_golden(UMOWYSUM_text(*s, year("KOW"), "ALFA"), "umowysum.txt");

    // By payout date the contract of December counts; type O keeps title "10" only.
    s = gather_contract_summary(*k.prac, *k.umowy, "1", year("", '*', 2));
    ASSERT_TRUE(s.ok());
    // The payout dates 2024-01-05, 2024-03-20 and 2024-04-02 lie in the year. Index 1 is still
    // KOWALSKI, because the empty prefix adds NOWAK after him.
    EXPECT_EQ(s->persons[1].contracts.size(), 3u);
    s = gather_contract_summary(*k.prac, *k.umowy, "1", year("", 'O'));
    ASSERT_TRUE(s.ok());
    size_t n = 0;
    // Sums over the persons, so the check holds whether or not a person without a matching
    // contract stays in the list.
    for (const auto& p : s->persons) n += p.contracts.size();
    EXPECT_EQ(n, 1u);
    EXPECT_EQ(s->description, "obcokrajowcy");
    const Record data = UMOWYSUM_data(*s, year("", 'O'), "ALFA");
    // The graphic form gets one flat list of contracts in place of the nesting by person.
    ASSERT_EQ(data.get("umowy").list().size(), 1u);
    EXPECT_EQ(data.get("umowy").list()[0].record().get("typ").text(), "O");
    EXPECT_EQ(data.get("umowy").list()[0].record().get("brut_zasad").number(), d("500.00"));
}

TEST(ContractSummary, TheGraphicFormPrintsItsData) {
    TVX_NEEDS_PDFTOTEXT();
    Contracts k;
    k.person(1, "KOWALSKI", "JAN");
    k.contract(1, "2/24", day(2024, 3, 1), day(2024, 3, 20), "5", "1000.00", "85");
    auto s = gather_contract_summary(*k.prac, *k.umowy, "1", year());
    ASSERT_TRUE(s.ok());
    const std::string text = print::testing::rendered_text("frf/umowy.frf", UMOWYSUM_data(*s, year(), "ALFA"));
    EXPECT_NE(text.find("KOWALSKI JAN"), std::string::npos) << text;
    // The form prints amounts with a space between thousands and a decimal comma.
    EXPECT_NE(text.find("1 000,00"), std::string::npos);
    EXPECT_NE(text.find("Data umowy"), std::string::npos);
    EXPECT_NE(text.find("wszystkie umowy"), std::string::npos);
}

}  // namespace
}  // namespace tvx::payroll

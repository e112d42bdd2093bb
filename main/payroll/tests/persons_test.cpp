// The person tests the payroll asks (age, reliefs, months of employment),
// adding a person with its twelve cards, and the deletion rule.
#include <gtest/gtest.h>

#include "base/xbase.h"
#include "data/dictionary.h"
#include "dbf/dbf.h"
#include "payroll/persons.h"

namespace tvx::payroll {
namespace {

Date day(int y, int m, int d) { return *Date::from_ymd(y, m, d); }

// The relief covers the whole month of the 26th birthday. Born on 15 March 1998, the person has it
// throughout 2023 and until March 2024, and loses it from April.
TEST(Persons, ReliefAges) {
    const Date born = day(1998, 3, 15);
    for (int m = 1; m <= 12; ++m) EXPECT_TRUE(CZYPRACOWPONIZEJ26R(born, m, 2023)) << m;
    for (int m = 1; m <= 12; ++m) EXPECT_EQ(CZYPRACOWPONIZEJ26R(born, m, 2024), m <= 3) << m;
    EXPECT_FALSE(CZYPRACOWPONIZEJ26R(born, 1, 2025));
    EXPECT_FALSE(CZYPRACOWPONIZEJ26R(Date(), 1, 2024)) << "no birth date, no relief";

    // Retirement age is 60 for "K" and 65 for "M", and counts from the month of the birthday
    // whatever the day. A birth in May 1964 gives May 2024 and May 2029.
    const Date may64 = day(1964, 5, 20);
    EXPECT_FALSE(CZYPRACOWEMERYT("K", may64, 4, 2024));
    EXPECT_TRUE(CZYPRACOWEMERYT("K", may64, 5, 2024));
    EXPECT_TRUE(CZYPRACOWEMERYT("K", may64, 1, 2025));
    EXPECT_FALSE(CZYPRACOWEMERYT("M", may64, 12, 2028));
    EXPECT_FALSE(CZYPRACOWEMERYT("M", may64, 4, 2029));
    EXPECT_TRUE(CZYPRACOWEMERYT("M", may64, 5, 2029));
}

// A year is added on the birthday itself. Someone born on 29 February has not reached it on 28
// February, so 2023 still gives 22, and an empty birth date gives 0.
TEST(Persons, AgeInWholeCalendarYears) {
    const Date born = day(2000, 6, 10);
    EXPECT_EQ(age_years(born, day(2024, 6, 9)), 23) << "the day before the birthday";
    EXPECT_EQ(age_years(born, day(2024, 6, 10)), 24);
    EXPECT_EQ(age_years(day(2000, 2, 29), day(2023, 2, 28)), 22);
    EXPECT_EQ(age_years(Date(), day(2024, 1, 1)), 0);
}

// A month counts as soon as one of its days falls within the employment, so hiring on 11 March and
// leaving on 20 June make March and June both active.
TEST(Persons, MonthsOfEmployment) {
    Person p;
    p.DATA_PRZY = day(2024, 3, 11);
    p.DATA_ZWOL = day(2024, 6, 20);
    EXPECT_FALSE(PRAC_HZ_AKTYWNY(p, 2, 2024));
    EXPECT_TRUE(PRAC_HZ_AKTYWNY(p, 3, 2024));
    EXPECT_TRUE(PRAC_HZ_AKTYWNY(p, 6, 2024));
    EXPECT_FALSE(PRAC_HZ_AKTYWNY(p, 7, 2024));

    // The list of earlier periods is searched besides the current hiring date. A period that ended
    // in 2020 gives no month of 2024.
    Person earlier;
    earlier.periods.push_back({day(2019, 1, 1), day(2020, 12, 31)});
    for (int m = 1; m <= 12; ++m) EXPECT_FALSE(PRAC_HZ_AKTYWNY(earlier, m, 2024)) << m;
    earlier.DATA_PRZY = day(2024, 9, 1);
    earlier.periods.push_back({day(2024, 1, 1), day(2024, 2, 29)});
    EXPECT_TRUE(PRAC_HZ_AKTYWNY(earlier, 2, 2024)) << "an earlier period of the year";
    // May lies in the gap between the period that ended in February and the hiring in September.
    EXPECT_FALSE(PRAC_HZ_AKTYWNY(earlier, 5, 2024));
    // No leaving date is set, so the current employment runs on to the end of the year.
    EXPECT_TRUE(PRAC_HZ_AKTYWNY(earlier, 12, 2024));
    Person open_ended;
    open_ended.periods.push_back({day(2024, 1, 1), Date()});
    EXPECT_FALSE(PRAC_HZ_AKTYWNY(open_ended, 5, 2024)) << "a period needs both dates";
}

// Deletion needs a leaving date before the year asked about, or neither date at all. A hiring date
// without a leaving date means the person is still employed, and a contract blocks deletion even
// where the dates would allow it.
TEST(Persons, DeletionRule) {
    struct Case {
        Date hired, left;
        bool contract, deletable;
    };
    const Case cases[] = {
        {day(2020, 1, 1), day(2022, 5, 31), false, true},  {day(2020, 1, 1), day(2022, 5, 31), true, false},
        {Date(), day(2022, 5, 31), false, true},           {Date(), Date(), false, true},
        {Date(), day(2024, 1, 31), false, false},          {day(2020, 1, 1), Date(), false, false},
        {day(2020, 1, 1), day(2024, 1, 31), false, false},
    };
    for (const Case& c : cases) {
        Person p;
        p.DATA_PRZY = c.hired;
        p.DATA_ZWOL = c.left;
        EXPECT_EQ(person_deletable(p, c.contract, 2024), c.deletable) << DTOC(c.hired) << " " << DTOC(c.left);
    }
}

// The table definitions are set up first, because the look-up by alias on the next line depends on
// them.
std::unique_ptr<dbf::Table> memory_table(std::string_view alias) {
    data::DBFINICJUJDANE();
    auto t = dbf::Table::in_memory(data::DBFZNAJDZTABLICE(alias)->structure());
    EXPECT_TRUE(t.ok());
    return std::move(*t);
}

TEST(Persons, AddingGivesTheNextNumberAndTwelveCards) {
    auto prac = memory_table("prac");
    auto etaty = memory_table("etaty");
    // A deleted row of another company holds the number 41. It takes part in the search for the
    // highest number, so the new person gets 42.
    ASSERT_TRUE(prac->append_blank().ok());
    ASSERT_TRUE(prac->put("FIRMA", Value("  2")).ok() && prac->put("REC_NO", Value(41)).ok() &&
                prac->put("DEL", Value("-")).ok());
    std::vector<int> told;
    // The REC_NO of 5 in the given record is overridden by the assigned number, and the company
    // "1" is stored padded to three characters. The callback is called once for each card made.
    auto added = person_add(*prac, *etaty, "1", Record{{"NAZWISKO", "KOWALSKI"}, {"STATUS", "E"}, {"REC_NO", 5}},
                            [&](int m) { told.push_back(m); });
    ASSERT_TRUE(added.ok()) << added.error().message;
    // The value returned is the position of the new row in the table, not the person's number.
    ASSERT_TRUE(prac->go_to(*added).ok());
    EXPECT_EQ(prac->number("REC_NO"), 42) << "past the highest of the whole table, deleted rows included";
    EXPECT_EQ(prac->get("FIRMA").text(), "  1");
    EXPECT_EQ(prac->text("DEL"), "+");
    EXPECT_EQ(told.size(), 12u);
    ASSERT_EQ(etaty->reccount(), 12u);
    // Records are counted from 1 and the cards are appended in month order, so the record number
    // is also the expected month.
    for (uint32_t r = 1; r <= 12; ++r) {
        ASSERT_TRUE(etaty->go_to(r).ok());
        EXPECT_EQ(etaty->get("IDENT").text(), "   42");
        EXPECT_EQ(etaty->get("MC").text(), STR(Decimal(static_cast<long long>(r)), 2));
        EXPECT_EQ(etaty->get("FIRMA").text(), "  1");
    }
}

// Toggling a second time removes the mark: 2, 0, 3 becomes 2, 3 and then 2, 3, 1. The others keep
// their places, and the result follows the order of marking, not of the index.
TEST(Persons, TheChoiceReturnsTheMarkingOrder) {
    MarkOrder m;
    m.toggle(2);
    m.toggle(0);
    m.toggle(3);
    m.toggle(0);
    m.toggle(1);
    EXPECT_EQ(m.chosen(), (std::vector<size_t>{2, 3, 1}));
    EXPECT_TRUE(m.marked(3));
    EXPECT_FALSE(m.marked(0));
}

// A blank or a code without a description gives an empty text, not an error.
TEST(Persons, ForeignIdentifierKinds) {
    EXPECT_EQ(PRACDOKRODZAJSTR("3"), "PASZPORT");
    EXPECT_EQ(PRACDOKRODZAJSTR("9"), "INNY DOKUMENT POTWIERDZAJĄCY TOŻSAMOŚĆ");
    EXPECT_EQ(PRACDOKRODZAJSTR(" "), "");
    EXPECT_EQ(PRACDOKRODZAJSTR("5"), "");
}

}  // namespace
}  // namespace tvx::payroll

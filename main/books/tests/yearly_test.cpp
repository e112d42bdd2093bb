// The yearly income from the ledger, the auxiliary statement of a month and
// the yearly flat-rate summary.
#include "books/yearly.h"

#include "base/vars.h"
#include "books/tests/fixture.h"

namespace tvx::books {
namespace {

using testing::day;
using testing::money;

// Fixture that writes ledger rows to OPER and monthly sums to SUMA_MC for company 1. A test gives
// only the amounts that matter to it.
class YearlyTest : public testing::BooksTest {
protected:
    // Takes the amounts by value and adds the key fields to that copy. The day and the contractor
    // are the same in each row, so rows of one month differ by number and amounts only.
    void oper(int month, std::string number, Record amounts) {
        amounts.set("DEL", Value("+"));
        amounts.set("FIRMA", Value("  1"));
        amounts.set("MC", Value(STR(Decimal(month), 2)));
        amounts.set("DZIEN", Value(" 5"));
        amounts.set("NUMER", Value(number));
        amounts.set("NAZWA", Value("HURTOWNIA BETA"));
        append("OPER", amounts);
    }
    // Adds the stored sums of one month. They are independent of the rows from oper, so a test has
    // to keep the two consistent where it matters.
    void sums(int month, Record amounts) {
        amounts.set("DEL", Value("+"));
        amounts.set("FIRMA", Value("  1"));
        amounts.set("MC", Value(STR(Decimal(month), 2)));
        append("SUMA_MC", amounts);
    }
};

// Costs are the opening stock 5000, purchases 40000, wages 12000, expenses 8000 and depreciation
// 3000, less the closing stock 8000: 60000. Revenue of 60000 + 40000 less these costs leaves an
// income of 40000.
TEST_F(YearlyTest, TheYearsIncomeFromTheLedger) {
    // The two stock-takings use different marker signs in front of the number; both have to be
    // recognised, the January one as opening and the December one as closing.
    oper(1, "\x01REM-P", Record{{"ZAKUP", money("5000")}});
    oper(1, "F/1", Record{{"WYR_TOW", money("100000")}});
    oper(12, "■REM-K", Record{{"ZAKUP", money("8000")}});
    sums(1, Record{{"WYR_TOW", money("60000")}, {"USLUGI", money("40000")}, {"ZAKUP", money("40000")}});
    sums(6, Record{{"WYNAGR_G", money("12000")}, {"WYDATKI", money("8000")}});
    YearIncome y = *year_income(*books);
    // Depreciation is set by the caller after the ledger has been read, and it counts in costs()
    // from then on.
    y.depreciation = money("3000");
    EXPECT_EQ(y.opening, money("5000"));
    EXPECT_EQ(y.closing, money("8000"));
    EXPECT_EQ(y.first_month, Month(1));
    EXPECT_EQ(y.last_month, Month(12));
    EXPECT_EQ(y.costs(), money("60000"));
    EXPECT_EQ(y.income(), money("40000"));
    const auto text =
        ROCZNE_TEKST(y, CompanyLines{"ALFA SP. J.", "KRAKÓW ul.KRÓTKA 1", "ALFA", "111-111-11-11"}, "2024");
    EXPECT_EQ(ALLTRIM(text[0]), "OBLICZENIE DOCHODU W ROKU PODATKOWYM 2024");
    EXPECT_EQ(text.back(), "   Dochód (a-b) " + std::string(44, '.') + "     40 000,00 zł.");
    for (const auto& l : text) EXPECT_LE(utf8::length(l), 80u) << l;
}

// Only the purchase column is chosen, so S/1 with its revenue must stay out. RZ-3 is entered
// before F/1 but is expected after it.
TEST_F(YearlyTest, TheAuxiliaryStatementWithPurchasesOnly) {
    // January already has seven entries, so the first row of March takes ordinal 8.
    sums(1, Record{{"POZYCJE", 7}});
    oper(3, "RZ-3", Record{{"ZAKUP", money("1000")}});
    oper(3, "F/1", Record{{"ZAKUP", money("500")}});
    oper(3, "S/1", Record{{"WYR_TOW", money("100")}});
    AuxiliaryRequest rq;
    rq.month = Month(3);
    rq.year = 2024;
    // The third flag selects purchases. The request at the end of the test sets only the fifth,
    // salaries, for which no row has an amount.
    rq.columns = ChosenColumns{false, false, true, false, false, false};
    rq.first_ordinal = 1;
    rq.symbol = "ALFA";
    rq.user_label = "Biuro";
    rq.now = *DateTime::from_parts(2024, 4, 2, 9, 30, 0);
    const auto text = *WYKAZ13_TEKST(*books, rq);
    EXPECT_EQ(text[0], " Zestawienie pomocnicze za MARZEC.2024 Sporządz.dnia-2024.04.02 godz-09:30");
    int rows = 0;
    for (const auto& l : text) {
        EXPECT_LE(utf8::length(l), 80u) << l;
        if (l.find("HURTOWNIA BETA") != std::string::npos) ++rows;
        EXPECT_EQ(l.find("S/1"), std::string::npos) << "a row without purchases does not print";
    }
    EXPECT_EQ(rows, 2);
    EXPECT_NE(text[6].find("│  8  │ 5│F/1 "), std::string::npos) << text[6] << ": ordinals go on after January's 7";
    EXPECT_NE(text[7].find("│  9  │ 5│RZ-3"), std::string::npos) << text[7];
    // Guards the comparison inside the loop: without it the test would pass even if the line of
    // expenses were missing.
    bool expenses = false;
    for (const auto& l : text)
        if (l.rfind("ROZCHODY", 0) == 0) {
            expenses = true;
            // F/1 with 500 and RZ-3 with 1000 stand in separate columns, followed by their sum of
            // 1500.
            EXPECT_EQ(l, PADR("ROZCHODY", 38) + "        500,00      1 000,00      1 500,00");
        }
    EXPECT_TRUE(expenses);
    rq.columns = ChosenColumns{false, false, false, false, true, false};
    EXPECT_TRUE(WYKAZ13_TEKST(*books, rq)->empty()) << "no salaries, nothing to print";
}

// February is entered before January, yet the months must come out in calendar order. February's
// total is 200 + 30 + 5 = 235.
TEST_F(YearlyTest, TheFlatRateSummaryByMonth) {
    // The rate is stored as a fraction, 0.17, and has to reach the data as 17 and the text as
    // "17.00 %".
    VarStore::global().set("STAW_RY20", Value(*Decimal::parse("0.17")));
    VarStore::global().set("STAW_ORY20", Value("Wolne zawody"));
    sums(2, Record{{"RY20", money("200")}, {"HANDEL", money("30")}, {"RYK09", money("5")}});
    sums(1, Record{{"RY20", money("100")}});
    const auto months = *flat_rate_months(*books);
    ASSERT_EQ(months.size(), 2u);
    EXPECT_EQ(months[0].month, Month(1));
    EXPECT_EQ(months[1].total(), money("235")) << "every flat-rate column, RYK09 too";
    const CompanyLines c{"ALFA SP. J.", "KRAKÓW ul.KRÓTKA 1", "ALFA", ""};
    const Record d = SUMA_MCR_DANE(months, c, "2024");
    EXPECT_EQ(d.get("staw_ry20").number(), Decimal(17));
    EXPECT_EQ(d.get("staw_ory20").text(), "Wolne zawody");
    const List& poz = d.get("poz").list();
    ASSERT_EQ(poz.size(), 2u);
    const Record& feb = poz[1].record();
    EXPECT_EQ(feb.get("k1").text(), "LUTY");
    EXPECT_EQ(feb.get("k5").number(), money("200"));
    EXPECT_EQ(feb.get("k7").number(), money("5"));
    EXPECT_EQ(feb.get("k11").number(), money("30"));
    EXPECT_EQ(feb.get("k14").number(), money("235"));
    const auto text = SUMA_MCRTEKST(months, c, "2024");
    for (const auto& l : text) EXPECT_LE(utf8::length(l), 130u) << l;
    EXPECT_NE(text[6].find("17.00 %"), std::string::npos) << text[6];
    // The heading prints the stored description in lower case and in brackets.
    EXPECT_NE(text[7].find("(wolne zawody)"), std::string::npos) << text[7];
    EXPECT_EQ(text.back().rfind("R A Z E M", 0), 0u);
    // January's 100 and February's 235 make 335.
    EXPECT_NE(text.back().find("335.00"), std::string::npos) << text.back();
    // The variable store is global to the process, so the rates set above would otherwise leak
    // into the tests that run after this one.
    VarStore::global().clear();
}

}  // namespace
}  // namespace tvx::books

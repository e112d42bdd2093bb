// What the payroll's entry screens check as values are typed: a fresh
// folder's tables, a faulty PESEL, dates and amounts refused, and a payout
// outside the tax year asked about.
#include "payroll/ui/tests/payroll_prog_fixture.h"

namespace tvx::prog::testing {
namespace {

TEST_F(PayrollProg, AFreshFolderHasTheBuiltInPayAndIncomeTaxTables) {
    make_folder();
    // Parameters: "Z", "T" the pay-tax table; "T", "T" the scale; "U" the relief.
    const ProgRun r = run(std::string(kDismissPrintAlert) +
                          "keys ENTER 'P' 'Z' 'T'\ndump ppla\nkeys ESC ESC\nkeys 'T' 'T'\ndump scale\nkeys ESC\n"
                          "keys 'U'\ndump relief\nkeys ESC ESC ESC ESC ENTER\n");
    ASSERT_EQ(r.exit_code, 0) << r.err;
    const Dump& ppla = r.dump("ppla");
    EXPECT_TRUE(ppla.has("2022.01.01│  17.00  │    425,00│   Tak    │   Tak    │   Tak    ")) << ppla.text();
    EXPECT_TRUE(ppla.has("2022.06.01│  12.00  │    300,00│   Nie    │   Nie    │   Nie    "));
    EXPECT_TRUE(r.dump("scale").has("120 000,01│  32.00  │2022.06.01│")) << r.dump("scale").text();
    EXPECT_TRUE(r.dump("relief").has("8 549,01")) << r.dump("relief").text();
}

// The pay-tax table's editor: Ins adds lines at the list's foot until Esc,
// M changes the current line and Del deletes it after the question.
TEST_F(PayrollProg, ThePayTaxTableTakesAddedChangedAndDeletedLines) {
    make_folder();
    const ProgRun r = run(std::string(kDismissPrintAlert) +
                          "keys ENTER 'P' 'Z' 'T'\n"
                          "keys INS\ntext 20230101\ntext 18\nkeys ENTER\ntext 100\nkeys ENTER ENTER ENTER ENTER\n"
                          "dump added\nkeys ESC\ndump list\n"
                          "keys 'M' ENTER\ntext 19\nkeys ENTER ENTER ENTER ENTER ENTER\ndump changed\n"
                          "keys DOWN DOWN DEL 'T'\ndump deleted\nkeys ESC ESC ESC ESC ENTER\n");
    ASSERT_EQ(r.exit_code, 0) << r.err;
    EXPECT_TRUE(r.dump("added").has("2023.01.01│  18.00  │    100,00│   Nie    │   Nie    │   Nie    "))
        << r.dump("added").text();
    EXPECT_TRUE(r.dump("list").has("2023.01.01│  18.00  │")) << r.dump("list").text();
    EXPECT_TRUE(r.dump("changed").has("2022.01.01│  19.00  │    425,00│   Tak    │   Tak    │   Tak    "))
        << r.dump("changed").text();
    EXPECT_FALSE(r.dump("deleted").has("2023.01.01")) << r.dump("deleted").text();
    EXPECT_TRUE(r.dump("deleted").has("2022.06.01│  12.00  │    300,00│"));
    auto t = dbf::Table::open(file("tab_pla.dbf"));
    ASSERT_TRUE(t.ok());
    std::vector<std::string> live;
    for ((void)(*t)->go_top(); !(*t)->eof(); (void)(*t)->skip(1))
        if (!(*t)->deleted()) live.push_back(DTOC((*t)->date("DATAOD")) + " " + STR((*t)->number("PODATEK"), 5, 2));
    EXPECT_EQ(live, (std::vector<std::string>{"2022.01.01 19.00", "2022.06.01 12.00"}));
}

// A PESEL with a wrong check digit is warned about and may stay; a birth
// date other than the one a sound PESEL encodes likewise.
TEST_F(PayrollProg, AFaultyPeselIsWarnedAboutAndMayBeKept) {
    make_folder();
    add_company("ALFA");
    add_tax_office();
    auto person = [](const char* surname, const char* pesel, const char* born, const std::string& answers) {
        return "text " + std::string(surname) + "\nkeys ENTER\ntext JAN\nkeys ENTER ENTER 'E' 'M' ENTER\ntext " +
               pesel + "\n" + answers + "keys ENTER ENTER ENTER\ntext " + born + "\n";
    };
    const ProgRun r =
        run(std::string(kDismissPrintAlert) + "keys ENTER\n" + kToCompanyMenu + "keys 'C' 'P'\n" +
            // The wrong check digit: "N" stays in the field, leaving it again asks again, "T" keeps it.
            person("KOWALSKI", "92030734575", "19920307", "dump pesel\nkeys 'N'\ndump stays\nkeys ENTER\nkeys 'T'\n") +
            enters(15) + "keys ENTER ENTER\nkeys 'T'\n" + enters(9) +
            // A sound number, and a birth date it does not encode: kept after the question.
            "keys INS\n" + person("NOWAK", "92030734574", "19920308", "") + "dump born\nkeys 'T'\n" + enters(15) +
            "keys ENTER ENTER\nkeys 'T'\n" + enters(9) + "dump list\nkeys ESC ESC ESC ESC ESC ESC ESC ESC ENTER\n");
    ASSERT_EQ(r.exit_code, 0) << r.err;
    const Dump& pesel = r.dump("pesel");
    EXPECT_NE(pesel.row(24).find("PESEL: błędna cyfra kontrolna. Pozostawić? (T/N)"), std::string::npos)
        << pesel.text();
    const Dump& stays = r.dump("stays");
    EXPECT_EQ(stays.cursor_row, 6) << stays.text();
    EXPECT_EQ(stays.row(24).find("PESEL"), std::string::npos) << stays.text();
    EXPECT_NE(r.dump("born").row(24).find("Data urodzenia inna niż w numerze PESEL (1992.03.07). Pozostawić? (T/N)"),
              std::string::npos)
        << r.dump("born").text();
    EXPECT_TRUE(r.dump("list").has("NOWAK")) << r.dump("list").text();
    auto prac = dbf::Table::open(file("prac.dbf"));
    ASSERT_TRUE(prac.ok());
    std::map<std::string, std::pair<std::string, Date>> kept;
    for ((void)(*prac)->go_top(); !(*prac)->eof(); (void)(*prac)->skip(1))
        kept[RTRIM((*prac)->text("NAZWISKO"))] = {(*prac)->text("PESEL"), (*prac)->date("DATA_UR")};
    EXPECT_EQ(kept["KOWALSKI"].first, "92030734575");
    EXPECT_EQ(kept["NOWAK"].first, "92030734574");
    EXPECT_EQ(kept["NOWAK"].second, *Date::from_ymd(1992, 3, 8));
}

// A negative base pay, a contract ending before it starts and a leaving
// date before the hiring date are refused with their message; nothing of
// them is stored.
TEST_F(PayrollProg, ImpossibleAmountsAndDatesAreRefused) {
    make_folder();
    add_company("ALFA");
    seed_person(dir(), 1, "NOWAK", "U", *Date::from_ymd(2024, 1, 1));
    const ProgRun r =
        run(std::string(kDismissPrintAlert) + "keys ENTER\n" + kToCompanyMenu +
            // "E - Etaty": January's card with the standard values, then -100 as the base pay.
            "keys 'C' 'E'\nkeys ENTER ENTER 'T' ENTER\ntext -100\nkeys ENTER\ndump pay\nkeys ENTER ESC ESC\n"
            "dump card\nkeys ESC ESC\n"
            // M: a leaving date before the hiring date.
            "keys 'M' ENTER\ntext 20231231\ndump left\nkeys ENTER ESC\nkeys ESC ESC\n"
            // "I - Inne wypłaty", "E - Ewidencja": a contract finished before its date.
            "keys 'C' 'I' 'E'\nkeys INS\ntext 20240305\ntext 1\nkeys ENTER\ntext 20240301\ndump term\nkeys ENTER ESC\n"
            "dump contracts\nkeys ESC ESC ESC ESC ESC ESC ESC ESC ENTER\n");
    ASSERT_EQ(r.exit_code, 0) << r.err;
    EXPECT_TRUE(r.dump("pay").has("Płaca zasadnicza nie może być ujemna")) << r.dump("pay").text();
    EXPECT_TRUE(r.dump("left").has("Data zwolnienia nie może być wcześniejsza niż data przyjęcia"))
        << r.dump("left").text();
    EXPECT_TRUE(r.dump("term").has("Termin wykonania nie może być wcześniejszy niż data umowy"))
        << r.dump("term").text();
    EXPECT_EQ(card(1).get("BRUT_ZASAD").number(), Decimal(0));
    EXPECT_GE(card(1).get("DO_WYPLATY").number(), Decimal(0));
    auto prac = dbf::Table::open(file("prac.dbf"));
    ASSERT_TRUE(prac.ok() && (*prac)->go_to(1).ok());
    EXPECT_TRUE((*prac)->date("DATA_ZWOL").empty());
    auto umowy = dbf::Table::open(file("umowy.dbf"));
    ASSERT_TRUE(umowy.ok());
    EXPECT_EQ((*umowy)->reccount(), 0u);
}

// A payout dated in another year than the tax year is asked about, naming
// the PIT-4 month its tax goes to.
TEST_F(PayrollProg, APayoutOutsideTheTaxYearIsAskedAbout) {
    make_folder();
    add_company("ALFA");
    seed_person(dir(), 1, "NOWAK", "U", *Date::from_ymd(2024, 1, 1));
    change("etaty.dbf", 1, {{"DO_WYPLATY", *Decimal::parse("4420.43")}, {"BRUT_RAZEM", Decimal(6000)}});
    const ProgRun r =
        run(std::string(kDismissPrintAlert) + "keys ENTER\n" + kToCompanyMenu +
            // "E - Etaty", W, January, P: a payout on 10 January 2025 refused, then on 31 January 2024.
            "keys 'C' 'E'\nkeys 'W' ENTER 'P' INS\ntext 20250110\ndump payout\nkeys 'N'\nkeys HOME 25\n"
            "text 20240131\nkeys ENTER\ndump paid\nkeys ESC ESC\n"
            // A contract paid out on 10 January 2025, accepted.
            "keys 'I' 'E'\nkeys INS\ntext 20241205\ntext 1\nkeys ENTER ENTER ENTER\ntext 20250110\ndump contract\n"
            "keys 'T'\ntext NOWAK\nkeys ENTER\ntext ANNA\nkeys ENTER ENTER\ntext PROJEKT\nkeys ENTER ENTER\n"
            "keys ESC ESC ESC ESC ESC ESC ESC ESC ENTER\n");
    ASSERT_EQ(r.exit_code, 0) << r.err;
    const std::string question = "Data wypłaty spoza roku 2024: podatek trafi do PIT-4 za 2025.01. Przyjąć? (T/N)";
    EXPECT_NE(r.dump("payout").row(24).find(question), std::string::npos) << r.dump("payout").text();
    EXPECT_TRUE(r.dump("paid").has(" 2024.01.31 │    4 420,43")) << r.dump("paid").text();
    EXPECT_NE(r.dump("contract").row(24).find(question), std::string::npos) << r.dump("contract").text();
    auto wyplaty = dbf::Table::open(file("wyplaty.dbf"));
    ASSERT_TRUE(wyplaty.ok() && (*wyplaty)->reccount() == 1 && (*wyplaty)->go_to(1).ok());
    EXPECT_EQ((*wyplaty)->date("DATA_WYP"), *Date::from_ymd(2024, 1, 31));
    EXPECT_EQ(card(1).get("DO_PIT4").text(), "202401");
    auto umowy = dbf::Table::open(file("umowy.dbf"));
    ASSERT_TRUE(umowy.ok() && (*umowy)->reccount() == 1 && (*umowy)->go_to(1).ok());
    EXPECT_EQ((*umowy)->date("DATA_WYP"), *Date::from_ymd(2025, 1, 10));
}

}  // namespace
}  // namespace tvx::prog::testing

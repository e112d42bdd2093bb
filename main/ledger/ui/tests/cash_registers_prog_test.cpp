// The fiscal cash registers through the real program: a register added in
// "K - Katalogi firmy..." / "F - Kasy fiskalne", and a return typed in the
// monthly menu's record of receipt returns with its VAT proposal and the
// summary.
#include <fstream>
#include <sstream>

#include "prog/tests/prog_fixture.h"

namespace tvx::prog::testing {
namespace {

const std::string kToRegisters = std::string(kDismissPrintAlert) +
                                 "keys ENTER\nkeys HOME ENTER ENTER HOME DOWN DOWN DOWN DOWN DOWN DOWN DOWN "
                                 "ENTER\nkeys HOME DOWN DOWN DOWN DOWN ENTER\n";
const std::string kLeave = "keys ESC ESC ESC ESC ESC ESC ENTER\n";

TEST_F(ProgTest, ACashRegisterAddedToTheCatalogue) {
    make_folder();
    add_company("ALFA");
    const ProgRun r = run(kToRegisters +
                          "dump empty\nkeys 'x'\ntext kasa sklep\nkeys ENTER\ntext BIX 12345\nkeys ENTER\n"
                          "dump active\nkeys ENTER\ntext przy wejściu\nkeys ENTER\nkeys ESC\ndump added\n" +
                          kLeave);
    ASSERT_EQ(r.exit_code, 0) << r.err;
    EXPECT_TRUE(r.dump("empty").has("K A S Y    F I S K A L N E")) << r.dump("empty").text();
    EXPECT_TRUE(r.dump("active").has("T - tak    /    N - nie")) << r.dump("active").text();
    const Dump& added = r.dump("added");
    EXPECT_TRUE(added.has("KASA SKLEP                    │BIX 12345")) << added.text();
    EXPECT_TRUE(added.has("│Tak")) << added.text();
    EXPECT_TRUE(added.has("Opis/uwagi: przy wejściu")) << added.text();
}

TEST_F(ProgTest, AReturnTypedWithItsVatProposalAndTheSummary) {
    make_folder();
    const std::string company = add_company("ALFA");
    {
        auto t = dbf::Table::open(file("kasafisk.dbf"));
        ASSERT_TRUE(t.ok());
        ASSERT_TRUE((*t)->lock_append());
        ASSERT_TRUE((*t)->append_blank().ok());
        for (const auto& [k, v] :
             Record{{"FIRMA", company}, {"NAZWA", "KASA SKLEP"}, {"NUMER", "BIX 1"}, {"AKTYWNY", "T"}})
            ASSERT_TRUE((*t)->put(k, v).ok());
        ASSERT_TRUE((*t)->flush().ok());
        (*t)->unlock_all();
    }
    // The monthly menu of March, "B", "E - Ewidencja zwrotów paragonów", the register.
    const ProgRun r = run(std::string(kDismissPrintAlert) +
                          "keys ENTER\nkeys HOME ENTER\nkeys ENTER\nkeys HOME ENTER\nkeys '3' ENTER\n"
                          "keys HOME DOWN ENTER\npause 50\ndump submenu\nkeys DOWN ENTER\npause 50\ndump chooser\n"
                          "keys ENTER\npause 50\ndump empty\nkeys 'x'\ntext 5\nkeys ENTER\ntext 20240210\nkeys ENTER\n"
                          "text PAR/77\nkeys ENTER\ntext KUBEK\nkeys ENTER\ntext 123\nkeys ENTER\ndump proposal\n"
                          "keys ENTER ENTER ENTER ENTER ENTER ENTER ENTER\ntext 50\nkeys ENTER ENTER\nkeys ESC\n"
                          "dump added\nkeys 'I'\npause 50\ndump info\nkeys ESC ESC\n" +
                          kLeave);
    ASSERT_EQ(r.exit_code, 0) << r.err;
    EXPECT_TRUE(r.dump("chooser").has("Wybierz kasę fiskalną")) << r.dump("chooser").text();
    EXPECT_TRUE(r.dump("empty").has("EWIDENCJA ZWROTÓW I REKLAMACJI")) << r.dump("empty").text();
    // Leaving the 23 % gross proposes its VAT.
    EXPECT_TRUE(r.dump("proposal").has("23%........     123.00        23.00")) << r.dump("proposal").text();
    const Dump& added = r.dump("added");
    EXPECT_TRUE(added.has(" 5 2024.02.10 PAR/77")) << added.text();
    EXPECT_TRUE(added.has("KUBEK                     173,00        23,00")) << added.text();
    EXPECT_TRUE(added.has("Kasa fiskalna: KASA SKLEP")) << added.text();
    EXPECT_TRUE(r.dump("info").has("ZAKUPY DOKONANE W MIESIĄCU Luty 2024")) << r.dump("info").text();
}

// A rate the VAT table has not in force in the month (rate D of 0 from
// 2024) has neither a label nor fields on the entry screen, as the
// printouts leave it out: Enter goes from rate C's VAT to the 0 % gross.
TEST_F(ProgTest, TheReturnsScreenShowsOnlyTheRatesInForce) {
    struct Case {
        const char* name;
        int rate_d;
        const char* enters_to_zero;  // from rate A's VAT to the 0 % gross
        const char* d_label;
    };
    const Case cases[] = {
        {"rate D of 7", 7, "keys ENTER ENTER ENTER ENTER ENTER ENTER ENTER\n", "   7%........"},
        {"rate D not in force", 0, "keys ENTER ENTER ENTER ENTER ENTER\n", "             "},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        std::error_code ec;
        fs::remove_all(dir(), ec);
        fs::create_directories(dir());
        make_folder();
        const std::string company = add_company("ALFA");
        for (const auto& [table, row] : std::initializer_list<std::pair<const char*, Record>>{
                 {"kasafisk.dbf", {{"FIRMA", company}, {"NAZWA", "KASA SKLEP"}, {"NUMER", "BIX 1"}, {"AKTYWNY", "T"}}},
                 {"tab_vat.dbf",
                  {{"DEL", "+"},
                   {"ODDNIA", *Date::from_ymd(2024, 1, 1)},
                   {"STAWKA_A", 23},
                   {"STAWKA_B", 8},
                   {"STAWKA_C", 5},
                   {"STAWKA_D", c.rate_d}}}}) {
            auto t = dbf::Table::open(file(table));
            ASSERT_TRUE(t.ok()) << table;
            ASSERT_TRUE((*t)->lock_append());
            ASSERT_TRUE((*t)->append_blank().ok());
            for (const auto& [k, v] : row) ASSERT_TRUE((*t)->put(k, v).ok()) << k;
            ASSERT_TRUE((*t)->flush().ok());
            (*t)->unlock_all();
        }
        const ProgRun r = run(std::string(kDismissPrintAlert) +
                              "keys ENTER\nkeys HOME ENTER\nkeys ENTER\nkeys HOME ENTER\nkeys '3' ENTER\n"
                              "keys HOME DOWN ENTER\npause 50\nkeys DOWN ENTER\npause 50\nkeys ENTER\npause 50\n"
                              "keys 'x'\ntext 5\nkeys ENTER\ntext 20240210\nkeys ENTER\ntext PAR/77\nkeys ENTER\n"
                              "text KUBEK\nkeys ENTER\ntext 123\nkeys ENTER\ndump entry\n" +
                              c.enters_to_zero + "text 50\nkeys ENTER ENTER\nkeys ESC ESC\n" + kLeave);
        ASSERT_EQ(r.exit_code, 0) << r.err;
        const Dump& entry = r.dump("entry");
        EXPECT_EQ(entry.at(18, 2, 13), "   5%........") << entry.text();
        EXPECT_EQ(entry.at(18, 42, 13), c.d_label) << entry.text();
        auto t = dbf::Table::open(file("ewidzwr.dbf"));
        ASSERT_TRUE(t.ok() && (*t)->go_to(1).ok());
        EXPECT_EQ((*t)->number("BRUTE"), Decimal(50)) << "the amount typed went into the 0 % gross";
        EXPECT_EQ((*t)->number("BRUTD"), Decimal(0));
    }
}

}  // namespace
}  // namespace tvx::prog::testing

namespace tvx::prog::testing {
namespace {

TEST_F(ProgTest, ADailyStatementTypedAndPrintedToAFile) {
    make_folder();
    add_company("ALFA");
    // The monthly menu of March, "B", "Z - Zestawienie zbiorcze": a row at
    // 23 %, then the statement as text to a file.
    const ProgRun r =
        run(std::string(kDismissPrintAlert) +
            "keys ENTER\nkeys HOME ENTER\nkeys ENTER\nkeys HOME ENTER\nkeys '3' ENTER\n"
            "keys HOME DOWN ENTER\npause 50\nkeys ENTER\npause 50\ndump empty\n"
            "keys 'x'\ntext 5\nkeys ENTER\ntext Z/1\nkeys ENTER\ntext P/1\nkeys ENTER\ntext 100\nkeys ENTER\n"
            "text 23\nkeys ENTER\ndump vat\nkeys ENTER\npause 50\nkeys ESC\npause 50\ndump added\n"
            "keys ENTER\ntext SKLEP\nkeys ENTER\npause 50\ndump form\nkeys RIGHT ENTER\npause 50\ndump output\n"
            "keys RIGHT RIGHT ENTER\npause 50\ndump dialog\nkeys ENTER\npause 50\ndump done\n" +
            kLeave);
    ASSERT_EQ(r.exit_code, 0) << r.err;
    // The VAT of the row is proposed from its net and rate.
    EXPECT_TRUE(r.dump("vat").has("│        100.00│23  │         23.00")) << r.dump("vat").text();
    EXPECT_TRUE(r.dump("form").has("[ Graficzny ]  [ Tekstowy ]")) << r.dump("form").text();
    EXPECT_TRUE(r.dump("output").has("RAZEM       netto        100.00  VAT         23.00  brutto        123.00"))
        << r.dump("output").text();
    std::ifstream in(file("raport.txt"), std::ios::binary);
    std::stringstream text;
    text << in.rdbuf();
    // The file is in the printer's letters; its ASCII parts are compared.
    EXPECT_NE(text.str().find(" nr Z/1 z dnia 5.MARZEC.2024"), std::string::npos) << text.str();
    EXPECT_NE(text.str().find("   1|P/1       |   100.00|    23.00|   100.00|    23.00|"), std::string::npos)
        << text.str();
    EXPECT_NE(text.str().find("SKLEP"), std::string::npos);
}

}  // namespace
}  // namespace tvx::prog::testing

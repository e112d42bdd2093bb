// A payment typed on the settlements screen of the real program, with the
// key's balance it leaves.
#include "books_prog_fixture.h"

namespace tvx::prog::testing {
namespace {

TEST_F(BooksProgTest, APaymentTypedOnTheSettlementsScreenLeavesTheBalance) {
    make_folder();
    const std::string key = add_company("ALFA");
    append("rozr.dbf", Record{{"FIRMA", key},
                              {"NIP", "1234567890"},
                              {"WYR", "2024-FV/1"},
                              {"NRDOK", "FV/1"},
                              {"RODZDOK", "FS"},
                              {"MNOZNIK", -1},
                              {"KWOTA", Decimal(1000)},
                              {"ZRODLO", "K"},
                              {"SPRZEDAZ", Decimal(-1000)},
                              {"ROKKS", "2024"},
                              {"DATADOK", *Date::from_ymd(2024, 3, 1)},
                              {"TERMIN", *Date::from_ymd(2024, 3, 31)}});
    const ProgRun r = run(std::string(kDismissPrintAlert) + to_item(0) +
                          "dump list\nkeys INS\ndump box\n"
                          "keys ENTER ENTER\ntext 400\nkeys ENTER ENTER\ndump paid\n" +
                          kLeave);
    ASSERT_EQ(r.exit_code, 0) << r.err;
    const Dump& list = r.dump("list");
    EXPECT_TRUE(list.has(" 1234567890    2024-FV/1       2024.03.31 2024.03.01     -1000.00         0.00"))
        << list.text();
    EXPECT_TRUE(list.has("Saldo.....:    -1000.00")) << list.text();
    EXPECT_TRUE(list.has("( Rozliczone i nierozliczone, Zakupy i sprzedaz )"));
    EXPECT_TRUE(r.dump("box").has("WPROWADZANIE ZAPLATY")) << r.dump("box").text();
    EXPECT_TRUE(r.dump("box").has("Kwota.........:      1000.00")) << r.dump("box").text();
    const Dump& paid = r.dump("paid");
    EXPECT_TRUE(paid.has("Suma wplat:      400.00")) << paid.text();
    EXPECT_TRUE(paid.has("Saldo.....:     -600.00")) << paid.text();
    EXPECT_TRUE(paid.has("ZS-Wplata od kontrahenta")) << paid.text();
    const auto rows = rozr();
    ASSERT_EQ(rows.size(), 2u);
    EXPECT_EQ(rows[1].kind, "ZS");
    EXPECT_EQ(rows[1].wyr, "2024-FV/1");
    EXPECT_EQ(rows[1].source, "R");
    EXPECT_EQ(rows[1].amount, Decimal(400));
    EXPECT_EQ(rows[1].sale, Decimal(400));
}

// The payment box's default number gives way to the first key typed, in
// insert mode too (Ins pressed in the date field before it).
TEST_F(BooksProgTest, ANumberTypedInThePaymentBoxReplacesItsDefault) {
    make_folder();
    const std::string key = add_company("ALFA");
    append("rozr.dbf", Record{{"FIRMA", key},
                              {"NIP", "1234567890"},
                              {"WYR", "2024-FV/1"},
                              {"NRDOK", "FV/1"},
                              {"RODZDOK", "FS"},
                              {"MNOZNIK", -1},
                              {"KWOTA", Decimal(1000)},
                              {"ZRODLO", "K"},
                              {"SPRZEDAZ", Decimal(-1000)},
                              {"ROKKS", "2024"}});
    const ProgRun r = run(std::string(kDismissPrintAlert) + to_item(0) +
                          "keys INS\nkeys INS ENTER\ntext WB/11/1\ndump typed\nkeys ENTER ENTER ENTER\n" + kLeave);
    ASSERT_EQ(r.exit_code, 0) << r.err;
    EXPECT_TRUE(r.dump("typed").has("Dowod wplaty..: WB/11/1 ")) << r.dump("typed").text();
    auto t = dbf::Table::open(file("rozr.dbf"));
    ASSERT_TRUE(t.ok() && (*t)->reccount() == 2 && (*t)->go_to(2).ok());
    EXPECT_EQ((*t)->text("NRDOK"), "WB/11/1");
    EXPECT_EQ((*t)->number("KWOTA"), Decimal(1000));
}

// A payment date whose year was mistyped ("14" over 2024 reads 1424) is
// refused; the year typed again is stored.
TEST_F(BooksProgTest, APaymentDateOfTheYear1424IsRefused) {
    setenv("TVX_TEST_TODAY", "20240515", 1);
    make_folder();
    const std::string key = add_company("ALFA");
    append("rozr.dbf", Record{{"FIRMA", key},
                              {"NIP", "1234567890"},
                              {"WYR", "2024-FV/1"},
                              {"NRDOK", "FV/1"},
                              {"RODZDOK", "FS"},
                              {"MNOZNIK", -1},
                              {"KWOTA", Decimal(1000)},
                              {"ZRODLO", "K"},
                              {"SPRZEDAZ", Decimal(-1000)},
                              {"ROKKS", "2024"}});
    const ProgRun r = run(std::string(kDismissPrintAlert) + to_item(0) +
                          "keys INS\ntext 14\nkeys ENTER\ndump refused\nkeys HOME\ntext 20\nkeys ENTER\ndump next\n"
                          "keys ENTER ENTER ENTER\n" +
                          kLeave);
    unsetenv("TVX_TEST_TODAY");
    ASSERT_EQ(r.exit_code, 0) << r.err;
    const Dump& refused = r.dump("refused");
    EXPECT_NE(refused.row(24).find("Nieprawidłowa data"), std::string::npos) << refused.text();
    EXPECT_TRUE(refused.has("Wplacono dnia.: 1424.05.15")) << refused.text();
    EXPECT_EQ(r.dump("next").cursor_row, 9) << r.dump("next").text();
    auto t = dbf::Table::open(file("rozr.dbf"));
    ASSERT_TRUE(t.ok() && (*t)->reccount() == 2 && (*t)->go_to(2).ok());
    EXPECT_EQ((*t)->date("DATAKS"), *Date::from_ymd(2024, 5, 15));
}

// "F": the box of an invoice keeps its due date between the brackets of
// "Termin zaplaty:    dni (..........)".
TEST_F(BooksProgTest, TheInvoiceBoxShowsTheDueDateInItsBrackets) {
    setenv("TVX_TEST_TODAY", "20240515", 1);
    make_folder();
    const std::string key = add_company("ALFA");
    append("rozr.dbf", Record{{"FIRMA", key},
                              {"NIP", "1234567890"},
                              {"WYR", "2024-FV/1"},
                              {"NRDOK", "FV/1"},
                              {"RODZDOK", "FS"},
                              {"MNOZNIK", -1},
                              {"KWOTA", Decimal(1000)},
                              {"ZRODLO", "K"},
                              {"SPRZEDAZ", Decimal(-1000)},
                              {"ROKKS", "2024"}});
    const ProgRun r = run(std::string(kDismissPrintAlert) + to_item(0) + "keys 'F'\ndump box\nkeys ESC\n" + kLeave);
    unsetenv("TVX_TEST_TODAY");
    ASSERT_EQ(r.exit_code, 0) << r.err;
    const Dump& box = r.dump("box");
    EXPECT_EQ(box.at(10, 10, 35), "Termin zaplaty:   0dni (2024.05.15)") << box.text();
}

}  // namespace
}  // namespace tvx::prog::testing

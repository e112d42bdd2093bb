// The flat-rate record through the real program: a flat-rate company,
// March, "K - KSIĘGOWANIE DOKUMENTÓW", " EWIDENCJA "; the month totals are
// checked against the record rows afterwards.
#include "prog/tests/prog_fixture.h"

namespace tvx::prog::testing {
namespace {

const std::string kToRecord = std::string(kDismissPrintAlert) +
                              "keys ENTER\nkeys HOME ENTER\nkeys ENTER\nkeys HOME ENTER\nkeys '3' ENTER\nkeys 'K'\n";

TEST_F(ProgTest, ARowTypedInTheFlatRateRecordMovesTheMonthTotals) {
    make_folder();
    const std::string company = add_company("ALFA", true);
    const ProgRun r = run(kToRecord +
                          "dump booking\n"
                          "keys ENTER\n"
                          "dump empty\n"
                          "keys INS\n"
                          "keys '5' ENTER ENTER ENTER\n"  // day, revenue date, description
                          "text FV/1/2024\nkeys ENTER\n"
                          "keys ENTER ENTER ENTER\ntext 1000\nkeys DOWN\n"        // columns 5 to 8
                          "keys ENTER ENTER ENTER ENTER\ntext 200\nkeys ENTER\n"  // 9 to 13
                          "dump columns\n"
                          "keys ENTER\n"  // remarks
                          "keys ENTER\n"  // paid
                          "keys ESC\n"
                          "dump posted\n"
                          "keys ESC ESC ESC ESC\nkeys ESC ESC ENTER\n");
    ASSERT_EQ(r.exit_code, 0) << r.err;
    EXPECT_TRUE(r.dump("booking").has(" EWIDENCJA ")) << r.dump("booking").text();
    const Dump& empty = r.dump("empty");
    EXPECT_TRUE(empty.has("(4)  Nr fakt/rach lub dziennego zestawienia sprzedaży")) << empty.text();
    EXPECT_TRUE(empty.has(" (5)  Wartość sprzedazy wg stawki 17.00% (wolne zawody)......")) << empty.text();
    EXPECT_TRUE(empty.has(" (8)  Wartość sprzedazy wg stawki  8.50% (usługi)............"));
    // The two longest labels whole, before their values.
    EXPECT_EQ(RTRIM(empty.row(9)), " (7)  Wartość sprzedazy wg stawki 14.00% (opieka zdr, archit.,proj)")
        << empty.text();
    EXPECT_EQ(RTRIM(empty.row(11)), " (9)  Wartość sprzedazy wg stawki 12.00% (usl.wyd.oprogr.,dor.komp)");
    EXPECT_TRUE(r.dump("columns").has("1200.00")) << r.dump("columns").text();
    const Dump& posted = r.dump("posted");
    EXPECT_EQ(posted.at(6, 56, 9), "FV/1/2024") << posted.text();
    EXPECT_EQ(posted.at(19, 1, 9), "Zapłacone");
    EXPECT_FALSE(posted.has("[ Zapłacone ]")) << "the light bar is gone";

    auto sums = dbf::Table::open(file("suma_mc.dbf"));
    auto ewid = dbf::Table::open(file("ewid.dbf"));
    ASSERT_TRUE(sums.ok() && ewid.ok());
    int rows = 0;
    for ((void)(*ewid)->go_top(); !(*ewid)->eof(); (void)(*ewid)->skip(1))
        if ((*ewid)->text("DEL") == "+" && (*ewid)->get("FIRMA").text() == company) ++rows;
    EXPECT_EQ(rows, 1);
    bool found = false;
    for ((void)(*sums)->go_top(); !(*sums)->eof(); (void)(*sums)->skip(1)) {
        dbf::Table& s = **sums;
        if (s.get("FIRMA").text() != company || s.get("MC").text() != " 3") continue;
        found = true;
        EXPECT_EQ(s.number("USLUGI"), Decimal(1000));
        EXPECT_EQ(s.number("RY10"), Decimal(200));
        EXPECT_EQ(s.number("POZYCJE"), Decimal(1));
    }
    EXPECT_TRUE(found);
}

}  // namespace
}  // namespace tvx::prog::testing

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

// A description picked from the catalogue is passed for the number, its
// column takes the amount, and an amount typed to its last grosz ends the
// group with its Enter; a refused revenue date is told on the message row,
// the hot-key caption left whole; the payment's buttons stand alone.
TEST_F(ProgTest, TheFlatRateEntryTakesAPickedDescriptionAndAnAmountWithGrosze) {
    make_folder();
    const std::string company = add_company("ALFA", true);
    append("tresc.dbf",
           {{"DEL", "+"}, {"FIRMA", company}, {"TRESC", "Usługi remontowe"}, {"RODZAJ", "S"}, {"KOLUMNA", "8"}});
    const ProgRun r = run(kToRecord +
                          "keys ENTER INS\n"
                          "keys '5' ENTER\n"
                          "text 20240231\n"
                          "dump refused\n"
                          "keys 21 ENTER\n"  // Ctrl+U gives the field back empty: the entry day
                          "keys ENTER\n"     // the description picked
                          "text FV/2/2024\nkeys ENTER\n"
                          "text 1000.50\n"
                          "dump typed\n"
                          "keys ENTER\n"
                          "dump remarks\n"
                          "keys ENTER\n"
                          "dump payment\n"
                          "keys ENTER\n"
                          "keys ESC ESC ESC ESC ESC\nkeys ESC ESC ENTER\n");
    ASSERT_EQ(r.exit_code, 0) << r.err;
    const Dump& refused = r.dump("refused");
    EXPECT_NE(refused.row(0).find("Alt+K=kalkul. Alt+N=notes"), std::string::npos) << refused.text();
    EXPECT_NE(refused.row(24).find("Nieprawidłowa data"), std::string::npos) << refused.text();
    const Dump& typed = r.dump("typed");
    EXPECT_EQ(typed.cursor_row, 10) << "the amount waits for its Enter in column 8\n" << typed.text();
    EXPECT_EQ(r.dump("remarks").cursor_row, 18) << "the Enter ended the group\n" << r.dump("remarks").text();
    const Dump& payment = r.dump("payment");
    EXPECT_EQ(RTRIM(payment.row(19)), "          [ Zapłacone ]   [ Częściowo zapłacone ]   [ Niezapłacone ]")
        << "the buttons alone on their row\n"
        << payment.text();

    auto ewid = dbf::Table::open(file("ewid.dbf"));
    ASSERT_TRUE(ewid.ok());
    int rows = 0;
    for ((void)(*ewid)->go_top(); !(*ewid)->eof(); (void)(*ewid)->skip(1)) {
        dbf::Table& e = **ewid;
        if (e.text("DEL") != "+" || e.get("FIRMA").text() != company) continue;
        ++rows;
        EXPECT_EQ(RTRIM(e.text("TRESC")), "Usługi remontowe");
        EXPECT_EQ(RTRIM(e.text("NUMER")), "FV/2/2024");
        EXPECT_EQ(e.number("USLUGI"), Decimal::from_cents(100050));
        EXPECT_EQ(e.get("DATAPRZY").date(), *Date::from_ymd(2024, 3, 5));
    }
    EXPECT_EQ(rows, 1);
}

// The record's SAF-T file has no schema at hand: the printout's "J" says
// so by the file's name before anything is asked or stored.
TEST_F(ProgTest, TheFlatRateSaftFileIsRefusedForItsMissingSchema) {
    make_folder();
    const std::string company = add_company("ALFA", true);
    append("ewid.dbf", {{"DEL", "+"},
                        {"FIRMA", company},
                        {"MC", " 3"},
                        {"DZIEN", " 5"},
                        {"NUMER", "FV/1"},
                        {"USLUGI", Decimal(1000)}});
    const std::string to_printout =
        std::string(kDismissPrintAlert) + "keys ENTER\nkeys HOME ENTER\nkeys ENTER\nkeys HOME ENTER\nkeys '3' ENTER\n";
    const ProgRun r = run(to_printout + "keys 'E'\nkeys 'J'\ndump refused\nkeys ESC ESC ESC ESC ESC ESC ENTER\n");
    ASSERT_EQ(r.exit_code, 0) << r.err;
    const Dump& d = r.dump("refused");
    EXPECT_TRUE(d.has("Brak schematu formularza JPK_EWP (3) w wersji 1-1:")) << d.text();
    EXPECT_TRUE(d.has("plik nie został utworzony")) << d.text();
    EXPECT_FALSE(d.has("schemat.xsd")) << d.text();
    auto t = dbf::Table::open(file("edeklar.dbf"));
    ASSERT_TRUE(t.ok());
    EXPECT_EQ((*t)->reccount(), 0u);
}

}  // namespace
}  // namespace tvx::prog::testing

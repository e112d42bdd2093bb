// A payment typed on the settlements screen of the real program, with the
// key's balance it leaves.
#include <regex>

#include "books_prog_fixture.h"
#include "printer/tests/pdf_text.h"

namespace tvx::prog::testing {
namespace {

TEST_F(BooksProgTest, APaymentTypedOnTheSettlementsScreenLeavesTheBalance) {
    make_folder();
    const std::string key = add_company("ALFA");
    Record sale = unpaid_sale(key);
    sale.set("DATADOK", *Date::from_ymd(2024, 3, 1));
    sale.set("TERMIN", *Date::from_ymd(2024, 3, 31));
    append("rozr.dbf", sale);
    const ProgRun r = run(std::string(kDismissPrintAlert) + to_item(0) +
                          "dump list\nkeys INS\ndump box\n"
                          "keys ENTER ENTER\ntext 400\nkeys ENTER ENTER\ndump paid\n" +
                          kLeave);
    ASSERT_EQ(r.exit_code, 0) << r.err;
    const Dump& list = r.dump("list");
    EXPECT_TRUE(list.has(" 1234567890    2024-FV/1       2024.03.31 2024.03.01    -1 000,00         0,00"))
        << list.text();
    EXPECT_TRUE(list.has("Saldo.....:   -1 000,00")) << list.text();
    EXPECT_TRUE(list.has("( Rozliczone i nierozliczone, Zakupy i sprzedaz )"));
    EXPECT_TRUE(r.dump("box").has("WPROWADZANIE ZAPLATY")) << r.dump("box").text();
    EXPECT_TRUE(r.dump("box").has("Kwota.........:      1000.00")) << r.dump("box").text();
    const Dump& paid = r.dump("paid");
    EXPECT_TRUE(paid.has("Suma wplat:      400,00")) << paid.text();
    EXPECT_TRUE(paid.has("Saldo.....:     -600,00")) << paid.text();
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
    append("rozr.dbf", unpaid_sale(key));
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
    append("rozr.dbf", unpaid_sale(key));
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
    append("rozr.dbf", unpaid_sale(key));
    const ProgRun r = run(std::string(kDismissPrintAlert) + to_item(0) + "keys 'F'\ndump box\nkeys ESC\n" + kLeave);
    unsetenv("TVX_TEST_TODAY");
    ASSERT_EQ(r.exit_code, 0) << r.err;
    const Dump& box = r.dump("box");
    EXPECT_EQ(box.at(10, 10, 35), "Termin zaplaty:   0dni (2024.05.15)") << box.text();
}

// A tax transfer's account is the chosen office's: its income-tax account
// into an empty field of a new transfer, its VAT account over what was typed
// when the transfer is changed; the office shows whole.
TEST_F(BooksProgTest, TheTaxTransferTakesTheOfficesAccount) {
    make_folder();
    add_company("ALFA");
    append("urzedy.dbf", Record{{"DEL", "+"},
                                {"URZAD", "KRAKÓW-PODGÓRZE"},
                                {"MIEJSC_US", "KRAKÓW"},
                                {"ULICA", "WIELICKA"},
                                {"NR_DOMU", "72"},
                                {"KOD_POCZT", "30-552"},
                                {"BANK", "NBP O/O KRAKÓW"},
                                {"KONTODOCH", "12 1010 1270 0000 1111 2222 3333"},
                                {"KONTOVAT", "45 1010 1270 0000 4444 5555 6666"}});
    // The office from the picker, four fields, the account, its menu, then
    // the fourteen fields to the end of the entry.
    const std::string rest =
        "keys ENTER ENTER ENTER ENTER ENTER ENTER ENTER ENTER ENTER ENTER ENTER ENTER ENTER ENTER\n";
    const ProgRun r = run(std::string(kDismissPrintAlert) + to_item(8) +
                          "keys ENTER\nkeys ENTER ENTER ENTER ENTER\nkeys ENTER\ndump menu\nkeys ENTER\n" + rest +
                          "dump new\nkeys 'M'\nkeys ENTER\nkeys ENTER ENTER ENTER ENTER\ntext 99\nkeys ENTER\nkeys "
                          "LEFT ENTER\n" +
                          rest + "dump changed\n" + kLeave);
    ASSERT_EQ(r.exit_code, 0) << r.err;
    EXPECT_TRUE(r.dump("menu").has(" konto podatku dochodowego ")) << r.dump("menu").text();
    EXPECT_TRUE(r.dump("new").has("12 1010 1270 0000 1111 2222 3333")) << r.dump("new").text();
    // The office's town and name whole on a row of their own above the creditor, inside the 80 columns.
    EXPECT_EQ(RTRIM(r.dump("new").row(13)), "Urząd: KRAKÓW               - KRAKÓW-PODGÓRZE") << r.dump("new").text();
    EXPECT_TRUE(r.dump("changed").has("45 1010 1270 0000 4444 5555 6666")) << r.dump("changed").text();
    auto t = dbf::Table::open(file("przelpod.dbf"));
    ASSERT_TRUE(t.ok() && (*t)->reccount() == 1 && (*t)->go_to(1).ok());
    EXPECT_EQ(RTRIM((*t)->text("KONTO_WIE")), "45 1010 1270 0000 4444 5555 6666");
    EXPECT_EQ(RTRIM((*t)->text("NAZWA_WIE")), "URZĄD SKARBOWY KRAKÓW-PODGÓRZE");
}

// Without a print system the "WIN" driver is switched off at start: a
// transfer form and a postal order are not printed, the screen says why and
// offers the PDF, and neither record is marked printed.
TEST_F(BooksProgTest, APrintThatDidNotHappenIsSaidAndNotStored) {
    make_folder();
    const std::string key = add_company("ALFA");
    append("przelewy.dbf", Record{{"DEL", "+"},
                                  {"FIRMA", key},
                                  {"NAZWA_WIE", "HURTOWNIA BETA"},
                                  {"MIEJSC_WIE", "WARSZAWA"},
                                  {"KONTO_WIE", "12 1020 3017 0000 1234 5678 9012"},
                                  {"NAZWA_PLA", "ALFA SP J"},
                                  {"KONTO_PLA", "98 7654 3210 9876 5432 1098 7654"},
                                  {"KWOTA", Decimal::parse("250.50").value()},
                                  {"TRESC", "FAKTURA 7"}});
    const ProgRun r = run(std::string(kDismissPrintAlert) + to_item(7) +
                          "keys 'L'\nkeys ENTER 'D'\ndump form\nkeys 'Z'\ndump saved\nkeys ENTER ESC ESC\n"
                          "dump list\nkeys 'P'\nkeys ENTER\ndump postal\nkeys 'N'\ndump after\n" +
                          kLeave);
    ASSERT_EQ(r.exit_code, 0) << r.err;
    for (const char* label : {"form", "postal"}) {
        const Dump& d = r.dump(label);
        EXPECT_TRUE(d.has("Nie wydrukowano: sterownik wydruku WIN został wyłączony")) << label << "\n" << d.text();
        EXPECT_TRUE(d.has("przy starcie programu, bo system wydruku (CUPS) nie odpowiadał.")) << label << "\n"
                                                                                              << d.text();
        EXPECT_TRUE(d.has("Czy zapisać wydruk do pliku PDF?")) << label << "\n" << d.text();
    }
    EXPECT_TRUE(r.dump("saved").has("Wydruk zapisano w pliku wydruk_")) << r.dump("saved").text();
    for (const char* label : {"list", "after"})
        EXPECT_FALSE(r.dump(label).has("*** drukowano")) << r.dump(label).text();
    int pdfs = 0;
    for (const auto& e : fs::directory_iterator(dir()))
        if (e.path().filename().string().starts_with("wydruk_") && e.path().extension() == ".pdf") {
            ++pdfs;
            EXPECT_EQ(read(e.path().filename().string()).rfind("%PDF", 0), 0u);
        }
    EXPECT_EQ(pdfs, 1);
    auto t = dbf::Table::open(file("przelewy.dbf"));
    ASSERT_TRUE(t.ok() && (*t)->go_to(1).ok());
    EXPECT_EQ(ALLTRIM((*t)->text("DOKUMENT")), "");
}

// A text printout of both halves on the printer, whose default profile
// sends every page as a job of its own, while the "WIN" driver is switched
// off: one question, and the PDF kept holds the whole printout, the left
// half and the right one on its own page; "Nie" keeps no file.  The roads:
// the flat-rate record (the engine's pager) and the sales register (the
// wide printout's halves).
TEST_F(BooksProgTest, APrintoutTheWinDriverDidNotPrintIsKeptWholeAsOnePdf) {
    TVX_NEEDS_PDFTOTEXT();
    const std::string to_march =
        std::string(kDismissPrintAlert) + "keys ENTER\nkeys HOME ENTER\nkeys ENTER\nkeys HOME ENTER\nkeys '3' ENTER\n";
    struct Road {
        const char* name;
        bool flat_rate;
        const char* table;
        Record row;
        // To the end of the printout; a pause before each key the printout
        // waits for, since while it prints it reads the keys typed ahead for Esc.
        std::string keys;
        std::vector<std::string> printed;  // of the left half and of the right one
        const char* pattern;               // "" none
    };
    const Road roads[] = {
        {"the flat-rate record",
         true,
         "ewid.dbf",
         Record{{"DEL", "+"},
                {"FIRMA", "  1"},
                {"MC", " 3"},
                {"DZIEN", " 5"},
                {"NUMER", "FV/7/2024"},
                {"USLUGI", Decimal::parse("1234.56").value()},
                {"LP", Decimal(7)}},
         // "T - Druk tekstowy", "[ Wszystke ]", "[ Drukarka ]", Enter to print, Enter for the right half.
         "keys 'E'\nkeys 'T'\nkeys ENTER\npause 50\nkeys RIGHT ENTER\nkeys ENTER\npause 100\nkeys ENTER\npause 100\n",
         {"FV/7/2024", "Ogółem", "1 234,56"},
         // The row's stored number.
         "(^|\\n) *7\\D{1,3}2024\\.03\\.05"},
        {"the sales register",
         false,
         "rejs.dbf",
         march_sale("  1"),
         // "5", the options, "[ Wszystkie ]", "[ Drukarka ]", Enter to print, Enter for the right half.
         "keys 'R'\nkeys '5'\nkeys ENTER ENTER ENTER ENTER\nkeys ENTER\nkeys ENTER\nkeys ENTER\nkeys ENTER\n"
         "keys ENTER\nkeys ENTER\nkeys ENTER\npause 50\nkeys RIGHT ENTER\nkeys ENTER\npause 100\nkeys ENTER\npause "
         "100\n",
         {"KLIENT", "st.7%"},
         ""},
    };
    auto pdfs = [&] {
        std::vector<fs::path> out;
        for (const auto& e : fs::directory_iterator(dir()))
            if (e.path().filename().string().starts_with("wydruk_")) out.push_back(e.path());
        return out;
    };
    for (const Road& road : roads) {
        SCOPED_TRACE(road.name);
        for (const auto& e : fs::directory_iterator(dir())) fs::remove_all(e.path());
        make_folder();
        add_company("ALFA", road.flat_rate);
        append(road.table, road.row);
        const std::string printed = to_march + road.keys + "dump asked\n";
        const ProgRun no = run(printed + "keys 'N'\ndump after\n" + kLeave);
        ASSERT_EQ(no.exit_code, 0) << no.err;
        EXPECT_TRUE(no.dump("asked").has("Czy zapisać wydruk do pliku PDF?")) << no.dump("asked").text();
        EXPECT_FALSE(no.dump("after").has("Czy zapisać wydruk")) << no.dump("after").text();
        EXPECT_FALSE(no.dump("after").has("Nie wydrukowano")) << no.dump("after").text();
        EXPECT_TRUE(pdfs().empty());

        write("start", "");
        const ProgRun yes = run(printed + "keys 'Z'\ndump saved\nkeys ENTER\ndump after\n" + kLeave);
        ASSERT_EQ(yes.exit_code, 0) << yes.err;
        EXPECT_TRUE(yes.dump("saved").has("Wydruk zapisano w pliku wydruk_")) << yes.dump("saved").text();
        EXPECT_FALSE(yes.dump("after").has("Czy zapisać wydruk")) << "one question for the whole printout\n"
                                                                  << yes.dump("after").text();
        const auto saved = pdfs();
        ASSERT_EQ(saved.size(), 1u);
        const std::string text = printer::testing::pdf_file_text(saved[0].string());
        for (const std::string& t : road.printed) EXPECT_NE(text.find(t), std::string::npos) << t << "\n" << text;
        if (*road.pattern) {
            EXPECT_TRUE(std::regex_search(text, std::regex(road.pattern))) << text;
        }
    }
}

}  // namespace
}  // namespace tvx::prog::testing

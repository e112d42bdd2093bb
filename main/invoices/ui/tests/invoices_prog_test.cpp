// Invoicing through the real program: main menu, company, March,
// "F - Fakturowanie" or "W - Faktury wewnętrzne".  An invoice typed (its
// register row, "RS-7" and the month total checked to the grosz) and printed
// with the dialog; a bill of a company outside VAT (its "S-" row and the
// month total), copied through the buffer and the copy deleted; an internal
// invoice printed to a file.
#include <algorithm>
#include <cstdlib>

#include "prog/tests/prog_fixture.h"

namespace tvx::prog::testing {
namespace {

const std::string kToInvoicing = std::string(kDismissPrintAlert) +
                                 "keys ENTER\nkeys HOME ENTER\nkeys ENTER\nkeys HOME ENTER\nkeys '3' ENTER\n"
                                 "keys 'F'\nkeys ENTER\n";
const std::string kToInvoices = kToInvoicing + "keys ENTER\n";
// Leaves the screen and the menus and ends the program.
const std::string kOut = "keys ESC ESC ESC ESC ESC\nkeys ESC ESC ENTER\n";

// A text printout saved as a file of the data folder, read back.
const std::string kToFile(const char* name) {
    return std::string("pause 100\nkeys RIGHT RIGHT ENTER\nkeys HOME CTRL_Y\ntext ") + name +
           "\nkeys ENTER\npause 100\n";
}

template <class Visit>
void each_live(const fs::path& file, const std::string& company, Visit visit) {
    auto t = dbf::Table::open(file);
    ASSERT_TRUE(t.ok());
    for (uint32_t r = 1; r <= (*t)->reccount(); ++r) {
        ASSERT_TRUE((*t)->go_to(r).ok());
        if ((*t)->deleted() || (*t)->text("DEL") != "+" || (!company.empty() && (*t)->text("FIRMA") != company))
            continue;
        visit(**t);
    }
}

TEST_F(ProgTest, AnInvoiceOfTwoLinesTypedThroughTheProgram) {
    setenv("TVX_TEST_TODAY", "20240305", 1);
    make_folder();
    const std::string company = add_company("ALFA");
    const ProgRun r = run(kToInvoices +
                          "dump empty\n"
                          "keys INS\n"
                          "dump entry\n"
                          // Day, date kind, sale date, NIP.
                          "keys '5' ENTER ENTER ENTER ENTER\n"
                          "keys ENTER\n"  // the empty catalogue's notice
                          "text NABYWCA SP. Z O.O.\nkeys ENTER\ntext ULICA 1\nkeys ENTER\n"
                          // Split, export, EU, country, remarks, order, type, GTU, procedures, invoice type.
                          "keys ENTER ENTER ENTER ENTER ENTER ENTER ENTER\n"
                          "keys ENTER\nkeys ENTER\nkeys ENTER\n"
                          "dump lines\n"
                          // The line editor: two lines in the box, then Esc twice.
                          "keys INS\n"
                          "text Towar A\nkeys ENTER\ntext 10\nkeys ENTER\ntext szt\nkeys ENTER\n"
                          // A price typed to its last decimal moves on to the rate by itself.
                          "text 12.34\nkeys ENTER ENTER\n"
                          "keys INS\ntext Usługa B\nkeys ENTER\ntext 1\nkeys ENTER ENTER\ntext 100\nkeys ENTER\n"
                          "keys '8' 32 ENTER ENTER\n"
                          "dump list\n"
                          "keys ESC\n"
                          "dump pay\n"
                          // Payment control "N".
                          "keys ENTER\n"
                          "dump paid\n"
                          // The next new invoice is given up.
                          "keys ESC\n"
                          "dump posted\n"
                          "keys ESC ESC ESC ESC ESC\n"
                          "keys ESC ESC ENTER\n");
    unsetenv("TVX_TEST_TODAY");
    ASSERT_EQ(r.exit_code, 0) << r.err;
    EXPECT_TRUE(r.dump("entry").has("W P I S Y W A N I E")) << r.dump("entry").text();
    EXPECT_TRUE(r.dump("list").has("Usługa B")) << r.dump("list").text();
    EXPECT_TRUE(r.dump("posted").has("00001")) << r.dump("pay").text() << r.dump("paid").text();

    int rows = 0;
    each_live(file("rejs.dbf"), company, [&](dbf::Table& t) {
        ++rows;
        EXPECT_EQ(t.text("NUMER"), "F-00001/2024");
        EXPECT_EQ(t.text("MC"), " 3");
        EXPECT_EQ(t.number("WART22"), "123.40"_dec);
        EXPECT_EQ(t.number("VAT22"), "28.38"_dec);
        EXPECT_EQ(t.number("WART07"), "100.00"_dec);
        EXPECT_EQ(t.number("VAT07"), "8.00"_dec);
        EXPECT_EQ(t.number("NETTO"), "223.40"_dec);
        EXPECT_EQ(t.text("NAZWA"), "NABYWCA SP. Z O.O.");
    });
    EXPECT_EQ(rows, 1);
    Decimal rs7;
    each_live(file("oper.dbf"), company, [&](dbf::Table& t) {
        if (t.text("NUMER") == "RS-7" && t.text("MC") == " 3") rs7 += t.number("WYR_TOW");
    });
    EXPECT_EQ(rs7, "223.40"_dec);
    Decimal total;
    each_live(file("suma_mc.dbf"), company, [&](dbf::Table& t) {
        if (t.text("MC") == " 3") total += t.number("WYR_TOW");
    });
    EXPECT_EQ(total, "223.40"_dec);
    int invoices = 0;
    each_live(file("faktury.dbf"), company, [&](dbf::Table& t) {
        ++invoices;
        EXPECT_EQ(t.number("NUMER"), Decimal(1));
        EXPECT_EQ(t.text("DZIEN"), " 5");
    });
    EXPECT_EQ(invoices, 1);
    std::vector<std::string> lines;
    each_live(file("pozycje.dbf"), "", [&](dbf::Table& t) { lines.push_back(RTRIM(t.text("TOWAR"))); });
    EXPECT_EQ(lines, (std::vector<std::string>{"Towar A", "Usługa B"}));

    // Printed with the dialog: another recipient, a duplicate.
    write("start", "");
    setenv("TVX_TEST_TODAY", "20240305", 1);
    const ProgRun p = run(kToInvoices +
                          "keys ENTER\ndump dialog\n"
                          "keys CTRL_Y\ntext MAGAZYN ODBIORCY\nkeys ENTER ENTER 'T' ENTER ENTER\n" +
                          kToFile("faktura") + "dump printed\n" + kOut);
    unsetenv("TVX_TEST_TODAY");
    ASSERT_EQ(p.exit_code, 0) << p.err;
    EXPECT_TRUE(p.dump("dialog").has("Duplikat (T/N) ?")) << p.dump("dialog").text();
    EXPECT_TRUE(p.dump("dialog").has("NABYWCA SP. Z O.O.")) << "the buyer is the recipient at first";
    const std::string printed = to_utf8(read("faktura.txt"));
    EXPECT_NE(printed.find("F A K T U R A   Nr  F-00001/2024"), std::string::npos) << printed;
    EXPECT_NE(printed.find("DUPLIKAT-wystawiono dnia 2024.03.05"), std::string::npos) << printed;
    EXPECT_NE(printed.find("ODBIORCA..: MAGAZYN ODBIORCY ULICA 1"), std::string::npos) << printed;
    EXPECT_NE(printed.find("Usługa B"), std::string::npos) << printed;
    EXPECT_NE(printed.find("259,78"), std::string::npos) << printed;
    each_live(file("faktury.dbf"), company, [&](dbf::Table& t) { EXPECT_EQ(t.text("ODBNAZWA"), "MAGAZYN ODBIORCY"); });
}

// Two workstations open a new invoice at once and both are proposed 00001;
// the one posting second is told the number its invoice was stored under.
TEST_F(ProgTest, ANumberAnotherWorkstationTookFirstIsReplacedWithANotice) {
    setenv("TVX_TEST_TODAY", "20240305", 1);
    make_folder();
    const std::string company = add_company("ALFA");
    // Day, date kind, sale date, NIP, the buyer, the header's fields, one
    // line, payment control "N".
    const std::string invoice =
        "keys '5' ENTER ENTER ENTER ENTER\nkeys ENTER\n"
        "text NABYWCA\nkeys ENTER\ntext ULICA 1\nkeys ENTER\n"
        "keys ENTER ENTER ENTER ENTER ENTER ENTER ENTER\nkeys ENTER\nkeys ENTER\nkeys ENTER\n"
        "keys INS\ntext Towar A\nkeys ENTER\ntext 10\nkeys ENTER\ntext szt\nkeys ENTER\n"
        "text 12.34\nkeys ENTER ENTER\nkeys ESC\nkeys ENTER\n";
    const std::string a_open = (root() / "a_open").string(), b_open = (root() / "b_open").string(),
                      a_posted = (root() / "a_posted").string();
    const auto [a, b] =
        run_together(kToInvoices + "keys INS\ndump form\ntell " + a_open + "\nwait " + b_open + "\n" + invoice +
                         "dump next\ntell " + a_posted + "\nkeys ESC\n" + kOut,
                     "wait " + a_open + "\n" + kToInvoices + "keys INS\ndump form\ntell " + b_open + "\nwait " +
                         a_posted + "\n" + invoice + "dump notice\nkeys ENTER\nkeys ESC\n" + kOut);
    unsetenv("TVX_TEST_TODAY");
    ASSERT_EQ(a.exit_code, 0) << a.err;
    ASSERT_EQ(b.exit_code, 0) << b.err;
    EXPECT_TRUE(a.dump("form").has("00001")) << a.dump("form").text();
    EXPECT_TRUE(b.dump("form").has("00001")) << b.dump("form").text();
    EXPECT_FALSE(a.dump("next").has("otrzymała numer")) << a.dump("next").text();
    EXPECT_TRUE(b.dump("notice").has(" Faktura otrzymała numer 00002 ")) << b.dump("notice").text();
    std::vector<Decimal> numbers;
    each_live(file("faktury.dbf"), company, [&](dbf::Table& t) { numbers.push_back(t.number("NUMER")); });
    std::sort(numbers.begin(), numbers.end());
    EXPECT_EQ(numbers, (std::vector<Decimal>{Decimal(1), Decimal(2)}));
}

// A rate that is none of the table's is refused on the line saying which
// are; the rate typed again is taken with its figures.
TEST_F(ProgTest, ARateOutsideTheTableIsRefusedNamingTheRates) {
    setenv("TVX_TEST_TODAY", "20240305", 1);
    make_folder();
    const std::string company = add_company("ALFA");
    const ProgRun r = run(kToInvoices +
                          "keys INS\nkeys '5' ENTER ENTER ENTER ENTER\nkeys ENTER\n"
                          "text NABYWCA SP. Z O.O.\nkeys ENTER\ntext ULICA 1\nkeys ENTER\n"
                          "keys ENTER ENTER ENTER ENTER ENTER ENTER ENTER\nkeys ENTER\nkeys ENTER\nkeys ENTER\n"
                          "keys INS\ntext Towar A\nkeys ENTER\ntext 10\nkeys ENTER\ntext szt\nkeys ENTER\n"
                          "text 12.34\ntext 12\ndump refused\nkeys ENTER\ndump again\n"
                          "keys '8' 32\ndump taken\nkeys ENTER\nkeys ESC\nkeys ENTER\nkeys ESC\n"
                          "keys ESC ESC ESC ESC ESC\nkeys ESC ESC ENTER\n");
    unsetenv("TVX_TEST_TODAY");
    ASSERT_EQ(r.exit_code, 0) << r.err;
    const Dump& refused = r.dump("refused");
    EXPECT_NE(refused.row(24).find("Nieznana stawka VAT. Wpisz: 23, 8, 5, 7, 0, ZW, NP, PN lub PU"), std::string::npos)
        << refused.text();
    // The field stays on the rate, the box on the figures of the rate before.
    EXPECT_EQ(r.dump("again").cursor_row, 11) << r.dump("again").text();
    EXPECT_TRUE(r.dump("again").has("Wartosc VAT        28.38")) << r.dump("again").text();
    const Dump& taken = r.dump("taken");
    EXPECT_TRUE(taken.has("Wartosc VAT         9.87")) << taken.text();
    EXPECT_TRUE(taken.has("Wartosc brutto       133.27")) << taken.text();
    std::vector<std::tuple<std::string, Decimal, Decimal>> lines;
    each_live(file("pozycje.dbf"), "",
              [&](dbf::Table& t) { lines.emplace_back(t.text("VAT"), t.number("VATWART"), t.number("BRUTTO")); });
    ASSERT_EQ(lines.size(), 1u);
    EXPECT_EQ(std::get<0>(lines[0]), "8");
    EXPECT_EQ(std::get<1>(lines[0]), "9.87"_dec);
    EXPECT_EQ(std::get<2>(lines[0]), "133.27"_dec);
    each_live(file("rejs.dbf"), company, [&](dbf::Table& t) {
        EXPECT_EQ(t.number("WART07"), "123.40"_dec);
        EXPECT_EQ(t.number("VAT07"), "9.87"_dec);
    });
}

// A new document in a month other than today's asks naming today's month,
// on the invoices' screen and, the company out of VAT, on the bills'.
TEST_F(ProgTest, ANewDocumentOutsideTodaysMonthAsksNamingIt) {
    setenv("TVX_TEST_TODAY", "20240515", 1);
    make_folder();
    const std::string company = add_company("ALFA");
    append("faktury.dbf", {{"DEL", "+"},
                           {"FIRMA", company},
                           {"REC_NO", 1},
                           {"MC", " 3"},
                           {"DZIEN", " 5"},
                           {"NUMER", 1},
                           {"RACH", "F"},
                           {"NAZWA", "NABYWCA"},
                           {"KOREKTA", "N"}});
    const std::string script = kToInvoices + "keys INS\ndump question\nkeys 'N'\n" + kOut;
    const ProgRun r = run(script);
    change("firma.dbf", 1, {{"VAT", "N"}});
    write("start", "");
    const ProgRun b = run(script);
    unsetenv("TVX_TEST_TODAY");
    for (const ProgRun* run : {&r, &b}) {
        ASSERT_EQ(run->exit_code, 0) << run->err;
        const Dump& q = run->dump("question");
        EXPECT_EQ(ALLTRIM(q.row(24)), "Jest MAJ - jesteś pewny? (T/N)") << q.text();
    }
    EXPECT_TRUE(b.dump("question").has("R A C H U N E K") || b.dump("question").has("Dla  :"))
        << b.dump("question").text();
}

TEST_F(ProgTest, ABillOfACompanyOutsideVatPostsItsLedgerRow) {
    setenv("TVX_TEST_TODAY", "20240305", 1);
    make_folder();
    const std::string company = add_company("BETA", false, "N");
    const ProgRun r = run(kToInvoices +
                          "dump empty\n"
                          "keys INS\n"
                          // Day, name, address.
                          "keys '8' ENTER\ntext Jan Nowak\nkeys ENTER\ndump name\n"
                          "text Kraków, Rynek 1\nkeys ENTER\n"
                          // A value-only bill: the first quantity 0, then the values.
                          "text Usługa księgowa\nkeys ENTER '0' ENTER\ntext 100\nkeys ENTER\n"
                          "text Dojazd\nkeys ENTER\ntext 50\nkeys ENTER\n"
                          "keys ENTER\n"
                          "dump lines\n"
                          // Cash, term 0: paid.
                          "keys ENTER\nkeys ENTER\n"
                          "dump next\n"
                          "keys ESC\n"
                          "dump posted\n"
                          // F5 and Shift+F5 copy the bill (the buffer keeps one copy
                          // of a document), F7 posts the copies as new bills of today
                          // and the screen stands on the last one, which Del deletes.
                          "keys F5\ndump copied\nkeys ESC\n"
                          "keys -14\ndump all\nkeys 'T'\ndump counted\nkeys ESC\n"
                          "keys F7\ndump insert\nkeys 'T'\ndump inserted\n"
                          "keys DEL\ndump delete\nkeys 'T'\ndump deleted\n" +
                          kOut);
    unsetenv("TVX_TEST_TODAY");
    ASSERT_EQ(r.exit_code, 0) << r.err;
    EXPECT_TRUE(r.dump("empty").has("R A C H U N E K") || r.dump("empty").has("F A K T U R A"))
        << r.dump("empty").text();
    EXPECT_TRUE(r.dump("lines").has("Razem                 150.00")) << r.dump("lines").text();
    EXPECT_TRUE(r.dump("posted").has("Zapłacono gotówką")) << r.dump("posted").text() << r.dump("next").text();
    EXPECT_TRUE(r.dump("copied").has("Dokument został skopiowany")) << r.dump("copied").text();
    EXPECT_TRUE(r.dump("all").has("Czy skopiować wszytkie faktury do bufora? (Tak/Nie)")) << r.dump("all").text();
    EXPECT_TRUE(r.dump("counted").has("Skopiowano 1 dokumentów")) << r.dump("counted").text();
    EXPECT_TRUE(r.dump("insert").has("Czy wstawić wsystkie faktury z bufora? (Tak/Nie)")) << r.dump("insert").text();
    EXPECT_TRUE(r.dump("inserted").has("Nr00002   z dnia  5.03.2024")) << r.dump("inserted").text();
    EXPECT_TRUE(r.dump("delete").has("Czy skasować? (T/N)")) << r.dump("delete").text();
    EXPECT_TRUE(r.dump("deleted").has("Nr00001   z dnia  8.03.2024")) << r.dump("deleted").text();
    int rows = 0;
    each_live(file("oper.dbf"), company, [&](dbf::Table& t) {
        ++rows;
        EXPECT_EQ(t.text("NUMER"), "S-00001/2024");
        EXPECT_EQ(t.text("MC"), " 3");
        EXPECT_EQ(t.text("DZIEN"), " 8");
        EXPECT_EQ(t.text("NAZWA"), "JAN NOWAK");
        EXPECT_EQ(t.number("WYR_TOW"), "150.00"_dec);
        EXPECT_EQ(t.text("ZAPLATA"), "1");
    });
    EXPECT_EQ(rows, 1);
    Decimal total;
    each_live(file("suma_mc.dbf"), company, [&](dbf::Table& t) {
        if (t.text("MC") == " 3") total += t.number("WYR_TOW");
    });
    EXPECT_EQ(total, "150.00"_dec);
}

TEST_F(ProgTest, AnInternalInvoicePrintedToAFile) {
    setenv("TVX_TEST_TODAY", "20240305", 1);
    make_folder();
    const std::string company = add_company("GAMMA");
    const ProgRun r = run(kToInvoicing +
                          "keys DOWN ENTER\n"
                          "keys INS\npause 5000\n"
                          "dump entry\n"
                          // Day, obligation date, NIP; the empty catalogue's notice; name, address.
                          "keys ENTER ENTER ENTER\nkeys ENTER\n"
                          "text LIEFERANT GMBH\nkeys ENTER\ntext BERLIN\nkeys ENTER\n"
                          // Export, EU, country, currency, rate, its date, table, "Dotyczy".
                          "keys ENTER 'T'\ntext DE\nkeys ENTER\ntext 4.5\nkeys ENTER ENTER ENTER ENTER\n"
                          "dump lines\n"
                          // One line, then Esc ends the inserts and the editor.
                          "keys INS\ntext Maszyna\nkeys ENTER ENTER\ntext 2\nkeys ENTER\ntext szt\nkeys ENTER\n"
                          "text 100\nkeys ENTER ENTER\n"
                          "keys ESC ESC\n"
                          // Costs: transport 10.
                          "keys ENTER ENTER\ntext 10\nkeys ENTER ENTER ENTER ENTER ENTER ENTER\n"
                          "dump saved\n"
                          "keys ENTER\n" +
                          kToFile("wewn") + "dump printed\n" + kOut);
    unsetenv("TVX_TEST_TODAY");
    ASSERT_EQ(r.exit_code, 0) << r.err;
    EXPECT_TRUE(r.dump("entry").has("Faktura Wew")) << r.dump("entry").text();
    EXPECT_TRUE(r.dump("saved").has("Maszyna")) << r.dump("lines").text() << r.dump("saved").text();
    const std::string printed = to_utf8(read("wewn.txt"));
    EXPECT_NE(printed.find("F A K T U R A   V A T   W E W N Ę T R Z N A   Nr  1/2024"), std::string::npos) << printed;
    EXPECT_NE(printed.find("DOSTAWCA..: LIEFERANT GMBH BERLIN"), std::string::npos) << printed;
    // 2 x 100 EUR at 4.5: 900.00, transport 10.00 on top; VAT 23 % of 910.00.
    EXPECT_NE(printed.find("Transport=10,00"), std::string::npos) << printed;
    EXPECT_NE(printed.find("1 119,30"), std::string::npos) << printed;
    int invoices = 0;
    each_live(file("fakturyw.dbf"), company, [&](dbf::Table& t) {
        ++invoices;
        EXPECT_EQ(t.number("NUMER"), Decimal(1));
        EXPECT_EQ(t.number("TRANSPORT"), "10.00"_dec);
    });
    EXPECT_EQ(invoices, 1);
}

// The day typed on the 5th takes the obligation and exchange-rate dates
// with it, and row 3 keeps a blank between its parts.
TEST_F(ProgTest, AnInternalInvoicesDatesFollowItsTypedDay) {
    setenv("TVX_TEST_TODAY", "20240305", 1);
    make_folder();
    add_company("GAMMA");
    const ProgRun r = run(kToInvoicing + "keys DOWN ENTER\nkeys INS\npause 5000\ntext 20\nkeys ENTER\ndump day\n" +
                          "keys ESC ESC\n" + kOut);
    unsetenv("TVX_TEST_TODAY");
    ASSERT_EQ(r.exit_code, 0) << r.err;
    const Dump& d = r.dump("day");
    EXPECT_EQ(RTRIM(d.row(3)), "Faktura Wew Nr 00001 z dnia 20.03.2024 data powst.obowiazku podatk... 2024.03.20")
        << d.text();
    EXPECT_NE(d.row(7).find("z dn.2024.03.20"), std::string::npos) << d.text();
}

}  // namespace
}  // namespace tvx::prog::testing

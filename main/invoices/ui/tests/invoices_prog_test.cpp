// An invoice typed through the real program: main menu, company, March,
// "F - Fakturowanie"; the register row, "RS-7" and the month total are
// checked to the grosz afterwards.
#include <cstdlib>

#include "prog/tests/prog_fixture.h"

namespace tvx::prog::testing {
namespace {

const std::string kToInvoices = std::string(kDismissPrintAlert) +
                                "keys ENTER\nkeys HOME ENTER\nkeys ENTER\nkeys HOME ENTER\nkeys '3' ENTER\n"
                                "keys 'F'\nkeys ENTER\nkeys ENTER\n";

template <class Visit>
void each_live(const fs::path& file, const std::string& company, Visit visit) {
    auto t = dbf::Table::open(file);
    ASSERT_TRUE(t.ok());
    for (uint32_t r = 1; r <= (*t)->reccount(); ++r) {
        ASSERT_TRUE((*t)->go_to(r).ok());
        if ((*t)->deleted() || (*t)->text("DEL") != "+" || (!company.empty() && (*t)->text("FIRMA") != company)) continue;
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
}

}  // namespace
}  // namespace tvx::prog::testing

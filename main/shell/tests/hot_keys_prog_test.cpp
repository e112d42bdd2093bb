// The calculator inside a ledger entry of the real program: Alt+K, a sum,
// Esc, Shift+F12 puts the total into the amount being typed; Alt+N keeps
// the company's notes.
#include "prog/tests/prog_fixture.h"

namespace tvx::prog::testing {
namespace {

TEST_F(ProgTest, TheCalculatorsTotalGoesIntoTheLedgerAmount) {
    make_folder();
    const std::string company = add_company("ALFA");
    const ProgRun r = run(std::string(kDismissPrintAlert) +
                          "keys ENTER\nkeys HOME ENTER\nkeys ENTER\nkeys HOME ENTER\nkeys '3' ENTER\n"
                          "keys 'K'\nkeys ENTER INS\n"
                          "keys '5' ENTER\ntext FV/1/2024\nkeys ENTER ENTER\n"
                          "keys ENTER\n"  // the empty catalogue's notice
                          "text ALFA\nkeys ENTER ENTER\ntext Sprzedaż\nkeys ENTER\n"
                          // The amount: 600 + 400 on the calculator, then Shift+F12.
                          "keys ALT_K\ntext 600\nkeys '+'\ntext 400\nkeys '='\ndump calculator\n"
                          "keys ESC SH_F12\ndump recalled\nkeys ENTER\n"
                          "keys ENTER ENTER ENTER\n"
                          "keys ESC\n"
                          // The notes of the company, stored with Ctrl+W.
                          "keys ALT_N\ntext Faktury do 10.\nkeys CTRL_W\n"
                          "keys ESC ESC ESC ESC\n"
                          "keys ESC ESC ENTER\n");
    ASSERT_EQ(r.exit_code, 0) << r.err;
    EXPECT_TRUE(r.dump("calculator").has("M4        1 000.0000000")) << r.dump("calculator").text();
    EXPECT_TRUE(r.dump("recalled").has("1000.00")) << r.dump("recalled").text();
    auto oper = dbf::Table::open(file("oper.dbf"));
    ASSERT_TRUE(oper.ok());
    int rows = 0;
    for ((void)(*oper)->go_top(); !(*oper)->eof(); (void)(*oper)->skip(1)) {
        if ((*oper)->text("DEL") != "+" || (*oper)->text("FIRMA") != company) continue;
        ++rows;
        EXPECT_EQ((*oper)->number("WYR_TOW"), Decimal::from_cents(100000));
    }
    EXPECT_EQ(rows, 1);
    auto notes = dbf::Table::open(file("notes.dbf"));
    ASSERT_TRUE(notes.ok());
    int found = 0;
    for ((void)(*notes)->go_top(); !(*notes)->eof(); (void)(*notes)->skip(1))
        if ((*notes)->text("DEL") == "+" && (*notes)->text("FIRMA") == company) {
            ++found;
            EXPECT_EQ((*notes)->text("NOTATKA"), "Faktury do 10.");
        }
    EXPECT_EQ(found, 1);
}

}  // namespace
}  // namespace tvx::prog::testing

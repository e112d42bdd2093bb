// The salary transfers of a month: which cards give a transfer, the
// collective order of a bank, the accounts without check digits, and the
// two printouts.
#include <gtest/gtest.h>

#include "base/xbase.h"
#include "payroll/persons.h"
#include "payroll/tests/test_support.h"
#include "payroll/transfers.h"

namespace tvx::payroll {
namespace {

using testing::d;
using testing::memory_table;
using testing::put;
using testing::put_card;
using testing::put_person;

// One month's persons and cards. Inside this namespace the name hides the payroll's own month
// type, which is why the test spells out tvx::Month.
struct Month {
    std::unique_ptr<dbf::Table> prac = memory_table("prac"), etaty = memory_table("etaty");
    // The bank's name is made from the eight characters after position 3 of the account, so
    // accounts with the same bank code get the same BANK. The account needs at least three
    // characters, or substr throws.
    void person(int n, const char* surname, const char* account, const char* to_pay, const char* transfer) {
        put_person(*prac, n, surname,
                   {{"IMIE1", "JAN"},
                    {"ULICA", "LIPOWA"},
                    {"NR_DOMU", "3"},
                    {"NR_MIESZK", std::to_string(n)},
                    {"KOD_POCZT", "31-001"},
                    {"POCZTA", "KRAKÓW"},
                    {"BANK", "BANK " + std::string(account).substr(3, 8)},
                    {"KONTO", account}});
        put_card(*etaty, n, 3, {{"DO_WYPLATY", d(to_pay)}, {"PRZEL_NAKO", d(transfer)}});
    }
};

TEST(Transfers, TheCardsTheBankAndThePrintouts) {
    Month m;
    m.person(1, "NOWAK", "11 10201026 0000 1111 2222 3333", "4420.43", "4000.00");
    m.person(2, "ADAMSKI", "22 10201026 0000 4444 5555 6666", "3000.00", "1500.50");
    // Blanks stand in for the check digits, so the bank code still begins at the fourth character.
    m.person(3, "ZIELINSKI", "   24902001 0000 7777 8888 9999", "2000.00", "2000.00");
    m.person(4, "BORSUK", "33 10201026 0000 0000 0000 0000", "2500.00", "0");  // no transfer part: not listed
    auto g = gather_transfers(*m.etaty, *m.prac, "1", tvx::Month(3));
    ASSERT_TRUE(g.ok()) << g.error().message;
    EXPECT_TRUE(g->any_card);
    ASSERT_EQ(g->rows.size(), 3u);
    EXPECT_EQ(g->rows[0].NAZWISKO, "ADAMSKI") << "name order";
    EXPECT_EQ(g->rows[0].ADRES, "LIPOWA 3\\2");
    EXPECT_EQ(g->rows[0].bank_code(), "10201026");

    // In name order rows[1] is NOWAK, whose bank ADAMSKI shares: 4000.00 + 1500.50 = 5500.50.
    // ZIELINSKI's 2000.00 belongs to another bank and stays out.
    const TransferRow all = collective_order(g->rows, g->rows[1]);
    EXPECT_EQ(all.NAZWISKO, "Wynagrodzenia wg załączonej listy zbiorczej");
    EXPECT_EQ(all.NRKONTA, "   10201026");
    EXPECT_EQ(all.PRZEL_NAKO, d("5500.50"));
    // The three leading blanks move to the end, so the length does not change; an account with
    // check digits comes back as it is.
    EXPECT_EQ(account_shown("   24902001 0000"), "24902001 0000   ");
    EXPECT_EQ(account_shown("11 1020"), "11 1020");

    std::vector<TransferRow> by_bank = g->rows;
    // Bank 10201026 sorts before 24902001, and names decide within a bank.
    sort_transfers(by_bank, true);
    EXPECT_EQ(by_bank[0].NAZWISKO, "ADAMSKI");
    EXPECT_EQ(by_bank[2].NAZWISKO, "ZIELINSKI");

    testing::expect_golden(PRZELLIS_L(g->rows, "ALFA", tvx::Month(3), "2024", "UZYTKOWNIK"), "przellis_l.txt");
    // No NR_MIESZK is given, so the address ends with the house number and has no backslash.
    const TransferPayer payer = transfer_payer(Record{{"NAZWA", "ALFA SP. Z O.O."},
                                                      {"ULICA", "RYNEK"},
                                                      {"NR_DOMU", "1"},
                                                      {"KOD_P", "31-002"},
                                                      {"POCZTA", "KRAKÓW"},
                                                      {"BANK", "BANK FIRMOWY"},
                                                      {"NR_KONTA", "   10501445 1000"}});
    EXPECT_EQ(payer.ADRES, "RYNEK 1");
    testing::expect_golden(PRZELLIS_Z(rows_of_bank(g->rows, "10201026"), payer), "przellis_z.txt");

    // A month without cards is a successful result with any_card false, not an error.
    auto none = gather_transfers(*m.etaty, *m.prac, "1", tvx::Month(4));
    ASSERT_TRUE(none.ok());
    EXPECT_FALSE(none->any_card);
}

}  // namespace
}  // namespace tvx::payroll

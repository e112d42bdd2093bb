// The payer's returns PIT-4R and PIT-8AR: the monthly computation from the
// cards and contracts, the corrections, the working values and the payer.
#include <gtest/gtest.h>

#include "base/xbase.h"
#include "payroll/payer_returns.h"
#include "payroll/tests/test_support.h"

namespace tvx::payroll {
namespace {

using testing::d;
using testing::memory_table;

// Takes real calendar dates only, since the result of from_ymd is dereferenced without a check.
Date day(int y, int m, int dd) { return *Date::from_ymd(y, m, dd); }
// Column names are built from the row of the form and a two-digit month, so Z1B03 is row 1B in
// March and Z1103 is row 11 in March.
Decimal z(const Record& v, const std::string& name) { return v.get(name).number(); }

Person employee(int64_t rec_no, const char* status, const Date& hired) {
    Person p;
    p.REC_NO = rec_no;
    p.STATUS = status;
    p.DATA_PRZY = hired;
    return p;
}
// The payout is derived from the other amounts: 6000.00 - 822.60 - 291 gives 4886.40. pit4 is the
// year and month the tax is settled in, as "202404", and may differ from the card's own month; an
// empty text leaves it unset.
ReturnCard card(const std::string& ident, int month, const char* gross, const char* contributions, const char* tax,
                const char* pit4) {
    ReturnCard c;
    c.ident = ident;
    c.month = month;
    c.BRUT_RAZEM = d(gross);
    c.WAR_PSUM = d(contributions);
    c.PODATEK = d(tax);
    c.DO_WYPLATY = c.BRUT_RAZEM - c.WAR_PSUM - c.PODATEK;
    c.DO_PIT4 = pit4;
    return c;
}

// A card for March whose tax is settled in April splits between two columns: the person is counted
// in the card's month (Z1A03), the tax lands in the month of DO_PIT4 (Z1B04). Reading both from
// one month would break one half of these checks.
TEST(Pit4R, TheMonthOfTheTaxAndOfTheTaxpayer) {
    ReturnData data;
    data.persons[person_ident(1)] = employee(1, "E", day(2024, 1, 1));
    data.cards.push_back(card(person_ident(1), 3, "6000.00", "822.60", "291", "202404"));
    const Record v = PIT4R_values(PIT4R_months(data, 2024));
    EXPECT_EQ(z(v, "Z1A03"), d("1"));
    EXPECT_EQ(z(v, "Z1B03"), d("0"));
    EXPECT_EQ(z(v, "Z1A04"), d("0"));
    EXPECT_EQ(z(v, "Z1B04"), d("291"));
    EXPECT_EQ(z(v, "Z1304"), d("291"));
}

// Both people have twelve zero cards and were hired on 10 June. Status E is counted from the month
// of hiring, even without any pay, while status Z adds nobody; if it did, June would show 2.
TEST(Pit4R, ZeroCardsCountWhileEmployedButNotForContractWorkers) {
    ReturnData data;
    data.persons[person_ident(1)] = employee(1, "E", day(2024, 6, 10));
    data.persons[person_ident(2)] = employee(2, "Z", day(2024, 6, 10));
    for (int m = 1; m <= 12; ++m)
        for (int who : {1, 2}) data.cards.push_back(card(person_ident(who), m, "0", "0", "0", ""));
    const Record v = PIT4R_values(PIT4R_months(data, 2024));
    EXPECT_EQ(z(v, "Z1A05"), d("0"));
    EXPECT_EQ(z(v, "Z1A06"), d("1"));
    EXPECT_EQ(z(v, "Z1A12"), d("1"));
}

// The contract's tax goes to the month of its payment date, here May, and the title picks the row.
// Titles 8 and 10 stay out of this return altogether; the PIT-8AR test below finds them in its own
// rows.
TEST(Pit4R, ContractTitlesGoToTheirColumns) {
    struct Case {
        const char* title;
        const char* column;  // "" for nowhere
    } cases[] = {{"1", "Z9"}, {"2", "Z2"},  {"3", "Z2"},  {"4", "Z2"},  {"8", ""},
                 {"10", ""},  {"5", "Z10"}, {"6", "Z10"}, {"11", "Z10"}};
    for (const Case& c : cases) {
        ReturnData data;
        data.contracts.push_back({person_ident(1), day(2024, 5, 20), c.title, d("40")});
        const Record v = PIT4R_values(PIT4R_months(data, 2024));
        // All three columns are checked for each title, so a tax put in the wrong one, or in two
        // at once, fails as well.
        for (const char* column : {"Z2", "Z9", "Z10"})
            EXPECT_EQ(z(v, std::string(column) + "05"), std::string(column) == c.column ? d("40") : d("0"))
                << "title " << c.title << " " << column;
        // An empty column name starts with the terminating zero, so titles that belong nowhere
        // expect a total of 0.
        EXPECT_EQ(z(v, "Z1305"), c.column[0] ? d("40") : d("0")) << c.title;
    }
}

// Row 3 adds the card's 291 and the contract's 85 to 376, and with no corrections the same sum
// passes unchanged through rows 11 and 13. The contract's person has no entry in data.persons, and
// the contract counts all the same.
TEST(Pit4R, ACardAndAContractMakeTheTaxToPay) {
    ReturnData data;
    data.persons[person_ident(1)] = employee(1, "E", day(2024, 1, 1));
    data.cards.push_back(card(person_ident(1), 3, "6000.00", "822.60", "291", "202403"));
    data.contracts.push_back({person_ident(2), day(2024, 3, 25), "5", d("85")});
    const Record v = PIT4R_values(PIT4R_months(data, 2024));
    EXPECT_EQ(z(v, "Z1A03"), d("1"));
    EXPECT_EQ(z(v, "Z1B03"), d("291"));
    EXPECT_EQ(z(v, "Z1003"), d("85"));
    EXPECT_EQ(z(v, "Z303"), d("376"));
    EXPECT_EQ(z(v, "Z1103"), d("376"));
    EXPECT_EQ(z(v, "Z1303"), d("376"));
}

// P4POTRAC is a percentage: 0.30% of 10000 is 30, which row 13 takes off the tax in row 11,
// leaving 9970. The corrections are indexed by month, so entry 2 touches February.
TEST(Pit4R, RemunerationAndRefunds) {
    ReturnData data;
    data.contracts.push_back({person_ident(1), day(2024, 2, 1), "5", d("10000")});
    data.corrections[2].recno = 1;
    data.corrections[2].P4POTRAC = d("0.30");
    // PIT4R_months builds the year from the data and PIT4R_values turns it into form columns. A
    // later change to data needs both calls again, as the steps below do.
    Pit4Year y = PIT4R_months(data, 2024);
    Record v = PIT4R_values(y);
    EXPECT_EQ(z(v, "Z1102"), d("10000"));
    EXPECT_EQ(z(v, "Z1202"), d("30"));
    EXPECT_EQ(z(v, "Z1302"), d("9970"));
    EXPECT_EQ(PIT4R_remuneration(y[2], d("0.30")), d("30"));

    // A refund lowers the tax to transfer, as the limited tax and the fund's part do.
    data.corrections[2].P4NADZWR = d("100");
    v = PIT4R_values(PIT4R_months(data, 2024));
    EXPECT_EQ(z(v, "Z702"), d("100"));
    EXPECT_EQ(z(v, "Z1102"), d("9900"));
    // Never below 0.
    data.corrections[2].P4NADZWR = d("20000");
    // A refund of 20000 against a tax of 10000 would give -10000. The floor is applied to row 11,
    // and row 13, taken from it, stays at 0 too.
    v = PIT4R_values(PIT4R_months(data, 2024));
    EXPECT_EQ(z(v, "Z1102"), d("0"));
    EXPECT_EQ(z(v, "Z1302"), d("0"));
}

// The five PIT4RC amounts go in order to rows 4 to 8, each with a different value so that a swap
// shows. Rows 5 and 6 raise the tax to transfer, rows 4, 7 and 8 lower it.
TEST(Pit4R, CardColumnsOfLimitationsAndTheFund) {
    ReturnData data;
    data.persons[person_ident(1)] = employee(1, "E", day(2024, 1, 1));
    ReturnCard c = card(person_ident(1), 1, "6000.00", "822.60", "291", "202401");
    c.PIT4RC = {d("10"), d("20"), d("30"), d("40"), d("50")};
    c.ZUS_PODAT = d("9");
    data.cards.push_back(c);
    const Record v = PIT4R_values(PIT4R_months(data, 2024));
    // ZUS_PODAT is added to the card's tax before it enters the row: 291 + 9 is 300.
    EXPECT_EQ(z(v, "Z1B01"), d("300"));
    EXPECT_EQ(z(v, "Z401"), d("10"));
    EXPECT_EQ(z(v, "Z501"), d("20"));
    EXPECT_EQ(z(v, "Z601"), d("30"));
    EXPECT_EQ(z(v, "Z701"), d("40"));
    EXPECT_EQ(z(v, "Z801"), d("50"));
    // 300 + 20 + 30 - (10 + 40 + 50)
    EXPECT_EQ(z(v, "Z1101"), d("250"));
}

// Row 1 comes from the correction alone (100), row 2 joins title 8 with its correction (24 + 6 =
// 30), and row 6 takes title 10 (60), so row 3 is 190. Title 5 is left out; with its 85 the sum
// would be 275.
TEST(Pit8AR, FlatRateTitlesAndCorrections) {
    ReturnData data;
    data.contracts.push_back({person_ident(1), day(2024, 4, 2), "8", d("24")});
    data.contracts.push_back({person_ident(2), day(2024, 4, 9), "10", d("60")});
    data.contracts.push_back({person_ident(3), day(2024, 4, 9), "5", d("85")});
    data.corrections[4].recno = 1;
    data.corrections[4].P8ZLECRY = d("100");
    data.corrections[4].P8ZLECIN = d("6");
    data.corrections[4].P8POTRAC = d("0.30");
    const Record v = PIT8AR_values(PIT8AR_months(data, 2024));
    EXPECT_EQ(z(v, "Z104"), d("100"));
    EXPECT_EQ(z(v, "Z204"), d("30"));
    EXPECT_EQ(z(v, "Z604"), d("60"));
    EXPECT_EQ(z(v, "Z304"), d("190"));
    // The remuneration is rounded to whole units: 0.30% of 190 is 0.57, which becomes 1 and leaves
    // 189 in row 5.
    EXPECT_EQ(z(v, "Z404"), d("1"));
    EXPECT_EQ(z(v, "Z504"), d("189"));
    EXPECT_EQ(z(v, "Z203"), d("0"));
}

// The tables as the program keeps them: corrections live in SUMA_MC, so a
// recomputation keeps them while the computed columns follow the cards.
TEST(PayerReturns, CorrectionsSurviveARecomputation) {
    auto prac = memory_table("prac"), prac_hz = memory_table("prac_hz"), etaty = memory_table("etaty"),
         umowy = memory_table("umowy"), suma_mc = memory_table("suma_mc");
    // The ASSERT macros return from the function they stand in, so they need a lambda returning
    // void. A failure ends this lambda, not the whole test.
    auto put = [](dbf::Table& t, const Record& r) {
        ASSERT_TRUE(t.append_blank().ok());
        for (const auto& [n, v] : r) ASSERT_TRUE(t.put(n, v).ok());
    };
    // REC_NO and ID differ on purpose of the check: the card below refers to the person by
    // person_ident(1), which matches REC_NO 1 and not ID 7.
    put(*prac,
        {{"DEL", "+"}, {"FIRMA", "  1"}, {"REC_NO", 1}, {"ID", 7}, {"STATUS", "E"}, {"DATA_PRZY", day(2024, 1, 1)}});
    put(*etaty, {{"DEL", "+"},
                 {"FIRMA", "  1"},
                 {"IDENT", person_ident(1)},
                 {"MC", " 3"},
                 {"BRUT_RAZEM", d("6000")},
                 {"WAR_PSUM", d("822.60")},
                 {"PODATEK", d("291")},
                 {"DO_WYPLATY", d("4420.43")},
                 {"DO_PIT4", "202403"}});
    // Same person number, month and PIT-4 month, but company 2. Its tax of 999 must not reach the
    // figures gathered for company 1.
    put(*etaty, {{"DEL", "+"},
                 {"FIRMA", "  2"},
                 {"IDENT", person_ident(1)},
                 {"MC", " 3"},
                 {"PODATEK", d("999")},
                 {"DO_PIT4", "202403"}});
    put(*umowy, {{"DEL", "+"},
                 {"FIRMA", "  1"},
                 {"IDENT", person_ident(2)},
                 {"TYTUL", "5"},
                 {"DATA_WYP", day(2024, 3, 20)},
                 {"PODATEK", d("85")}});
    // The correction row for March adds 9 to the tax and 1 to the number of taxpayers: 291 + 9 =
    // 300 and 1 + 1 = 2. With the contract's 85 the total is 385.
    put(*suma_mc, {{"DEL", "+"}, {"FIRMA", "  1"}, {"MC", " 3"}, {"P4SUM_ZAL", d("9")}, {"P4IL_POD", 1}});
    // Holds plain pointers, so the tables created above must outlive it.
    const ReturnTables t{prac.get(), prac_hz.get(), etaty.get(), umowy.get(), suma_mc.get()};
    auto data = gather_return_data(t, "1");
    ASSERT_TRUE(data.ok()) << data.error().message;
    Record v = PIT4R_values(PIT4R_months(*data, 2024));
    EXPECT_EQ(z(v, "Z1A03"), d("2"));
    EXPECT_EQ(z(v, "Z1B03"), d("300"));
    EXPECT_EQ(z(v, "Z1303"), d("385"));

    // Record 1 is the card of company 1, appended first. Its tax rises from 291 to 300, and the
    // correction of 9 is added once more to the fresh sum, giving 309 and, with the contract, 394.
    // Were the earlier total fed back in, the result would be higher.
    ASSERT_TRUE(etaty->go_to(1).ok());
    ASSERT_TRUE(etaty->put("PODATEK", Value(d("300"))).ok());
    // The gathered data does not follow the table, so it has to be read again after the change.
    data = gather_return_data(t, "1");
    ASSERT_TRUE(data.ok());
    v = PIT4R_values(PIT4R_months(*data, 2024));
    EXPECT_EQ(z(v, "Z1B03"), d("309"));
    EXPECT_EQ(z(v, "Z1303"), d("394"));
}

// The dashes are dropped from the number, which is then padded to 15 characters before the N. The
// year keeps two digits and the month is filled with a zero, so 2024 and 3 become 24M03. The
// spaces are part of the expected text.
TEST(PayerReturns, PaymentTitle) {
    EXPECT_EQ(payer_payment_title("123-456-78-90", 2024, 3, "PIT4R  "), "1234567890     N   24M03  PIT4R  ");
    EXPECT_EQ(payer_payment_title("1234567890", 2024, 11, "PI8AR  "), "1234567890     N   24M11  PI8AR  ");
}

}  // namespace
}  // namespace tvx::payroll

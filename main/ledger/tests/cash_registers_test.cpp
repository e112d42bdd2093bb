// The fiscal cash registers and their receipt returns: the VAT proposal to
// the grosz, the register that keeps its returns, the month's data and the
// summary by month of sale.
#include "ledger/cash_registers.h"

#include <algorithm>
#include <fstream>
#include <sstream>

#include "base/tests/testing.h"
#include "ledger/tests/fixture.h"
#include "printer/tests/pdf_text.h"
#include "report/report.h"
#include "report/tests/test_support.h"

namespace tvx::ledger {
namespace {

using testing::money;

// Adds the register and returns tables to the ledger fixture. The helpers below put rows in
// through the same saving functions the program uses, so a test starts from data those rules have
// accepted.
class CashRegistersTest : public testing::LedgerTest {
protected:
    void SetUp() override {
        LedgerTest::SetUp();
        for (std::string_view alias : {"kasafisk", "ewidzwr"})
            ASSERT_TRUE(data::DBFUTWORZTABELE(alias, dir / (std::string(alias) + ".dbf")).ok());
    }
    // Saves a new register (record number 0 asks for a new row) and returns its ID field, not its
    // record number: returns are linked by ID, while remove_register takes a record number.
    int32_t add_register(std::string name, std::string active = "T") {
        CashRegister r;
        r.NAZWA = std::move(name);
        r.NUMER = "BIX 1234";
        r.AKTYWNY = std::move(active);
        auto at = save_register(b(), r, 0);
        EXPECT_TRUE(at.ok()) << (at.ok() ? "" : at.error().message);
        dbf::Table& t = **b().table("KASAFISK");
        EXPECT_TRUE(t.go_to(*at).ok());
        return static_cast<int32_t>(t.number("ID").to_int());
    }
    // Builds a return without saving it. The day is the day of return within the posting month,
    // while y and m give the month of sale, so the two can differ. The first rate's VAT is worked
    // out at 23 %, and e_gross fills BRUTE, which has no VAT of its own.
    ReturnRow sold(int y, int m, const char* day, const char* a_gross, const char* e_gross = "0") {
        ReturnRow r;
        r.DZIEN = day;
        r.DATASP = *Date::from_ymd(y, m, 10);
        r.NRDOK = "PAR/" + std::to_string(m);
        r.TOWAR = "KUBEK";
        r.BRUT[0] = money(a_gross);
        r.VAT[0] = return_vat(r.BRUT[0], Decimal(23));
        r.BRUTE = money(e_gross);
        return r;
    }
};

TEST_F(CashRegistersTest, TheVatProposalIsRoundedOnceToTheGrosz) {
    // VAT is taken out of the gross: 10.00 x 8 / 108 = 0.7407, so 0.74. Two cases catch a double
    // rounding: 1.31 x 23 / 123 = 0.24495 gives 0.24, but by way of 0.245 it would give 0.25, and
    // 0.08 gives 0.01496, so 0.01 and not 0.02.
    const std::tuple<const char*, int, const char*> cases[] = {
        {"123.00", 23, "23.00"}, {"10.00", 8, "0.74"},      {"1.31", 23, "0.24"},
        {"0.08", 23, "0.01"},    {"-123.00", 23, "-23.00"}, {"50.00", 0, "0.00"},
    };
    for (const auto& [gross, rate, vat] : cases)
        EXPECT_EQ(return_vat(money(gross), Decimal(rate)), money(vat)) << gross << " at " << rate;
}

TEST_F(CashRegistersTest, ARegisterWithReturnsOfAnyMonthStays) {
    const int32_t kept = add_register("KASA 1");
    // The second register is inactive, so the list must leave it out, and it has no returns, so it
    // can be removed later on.
    const int32_t idle = add_register("KASA 2", "N");
    auto list = KASYFISKALNEPOBIERZLISTE(b());
    ASSERT_TRUE(list.ok());
    ASSERT_EQ(list->size(), 1u) << "only active registers";
    EXPECT_EQ(list->front().record().get("nazwa").text(), "KASA 1");
    // A January return; the register is deleted in March.
    ctx.MIESIAC = Month(1);
    open(" 1");
    ASSERT_TRUE(save_return(b(), kept, sold(2024, 1, " 5", "10.00"), 0).ok());
    open(" 3");
    dbf::Table& t = **b().table("KASAFISK");
    // Finds a register's present record number by its ID, or 0 when no row has it. The search
    // moves the table's cursor.
    auto recno_of = [&](int32_t id) {
        for ((void)t.go_top(); !t.eof(); (void)t.skip(1))
            if (t.number("ID").to_int() == id) return t.recno();
        return uint32_t{0};
    };
    // The books now stand in March while the return lies in January, so a check of the open month
    // alone would let the register go.
    const Status refused = remove_register(b(), recno_of(kept));
    ASSERT_FALSE(refused.ok());
    EXPECT_EQ(refused.error().message, kRegisterHasReturns);
    EXPECT_TRUE(remove_register(b(), recno_of(idle)).ok());
    // The refused removal must also have left the row in place.
    EXPECT_EQ(recno_of(kept) != 0, true);
}

TEST_F(CashRegistersTest, TheMonthsReturnsAndTheirSummaryByMonthOfSale) {
    const int32_t id = add_register("KASA SKLEP");
    ctx.MIESIAC = Month(3);
    open(" 3");
    // Saved out of order on purpose, both by day (12, 4, 20) and by month of sale (2, 1, 3), so
    // the two orders checked below can't come from the order of saving.
    ASSERT_TRUE(save_return(b(), id, sold(2024, 2, "12", "100.00", "50.00"), 0).ok());
    ASSERT_TRUE(save_return(b(), id, sold(2024, 1, " 4", "123.00"), 0).ok());
    ASSERT_TRUE(save_return(b(), id, sold(2024, 3, "20", "1.31"), 0).ok());
    auto data = EWIDENCJAZWROTOWPARAGONOWDANE(b(), id);
    ASSERT_TRUE(data.ok()) << data.error().message;
    ASSERT_EQ(data->size(), 3u);
    const Record& first = data->front().record();
    EXPECT_EQ(first.get("dzien").number(), Decimal(4)) << "in day order";
    // The date of return joins the row's day with the posting's month and year: day 4 in March
    // 2024, though the sale was in January.
    EXPECT_EQ(first.get("datazwr").date(), *Date::from_ymd(2024, 3, 4));
    EXPECT_EQ(first.get("vata").number(), money("23.00"));
    std::vector<ReturnRow> rows;
    dbf::Table& z = **b().table("EWIDZWR");
    for ((void)z.go_top(); !z.eof(); (void)z.skip(1)) rows.push_back(return_row(z));
    // Only the February sale has a BRUTE amount, which picks it out whatever order the table
    // gives.
    const auto mixed = std::find_if(rows.begin(), rows.end(), [](const ReturnRow& x) { return !x.BRUTE.is_zero(); });
    ASSERT_NE(mixed, rows.end());
    EXPECT_EQ(mixed->gross(), money("150.00"));
    // 100.00 x 23 / 123 = 18.699, so 18.70; the 50.00 in BRUTE counts in the gross but adds no
    // VAT.
    EXPECT_EQ(mixed->vat(), money("18.70")) << "the 23 % part only";
    CashRegister cash{id, "KASA SKLEP", "BIX 1234", "T", ""};
    const std::string info = EWIDENCJAZWROTOWPARAGONOWINFO(rows, cash, Month(3), "2024", {23, 8, 5, 0});
    const size_t jan = info.find("ZAKUPY DOKONANE W MIESIĄCU Styczeń 2024"),
                 feb = info.find("ZAKUPY DOKONANE W MIESIĄCU Luty 2024"),
                 mar = info.find("ZAKUPY DOKONANE W MIESIĄCU Marzec 2024");
    ASSERT_NE(jan, std::string::npos) << info;
    // The summary goes by month of sale, January to March, although all three returns belong to
    // March.
    EXPECT_LT(jan, feb);
    EXPECT_LT(feb, mar);
    const std::filesystem::path golden =
        std::filesystem::path(TVX_SOURCE_DIR) / "main/ledger/tests/golden/ewidzwr_info.txt";
    tvx::testing::expect_golden(golden, info);
}

TEST_F(CashRegistersTest, TheReturnsTemplateRendersTheMonth) {
    TVX_NEEDS_PDFTOTEXT();
    const int32_t id = add_register("KASA SKLEP");
    ASSERT_TRUE(save_return(b(), id, sold(2024, 2, "12", "100.00", "50.00"), 0).ok());
    auto data = EWIDENCJAZWROTOWPARAGONOWDANE(b(), id);
    ASSERT_TRUE(data.ok());
    Record values{{"miesiac", "Marzec"},        {"rok", "2024"},          {"firma", "ALFA SP. J."},
                  {"kasa_nazwa", "KASA SKLEP"}, {"kasa_nr", "BIX 1234"},  {"stawka_a", Decimal(23)},
                  {"stawka_b", Decimal(8)},     {"stawka_c", Decimal(5)}, {"stawka_d", Decimal(0)},
                  {"pozycje", Value(*data)}};
    // The year has no rate D: its columns are not printed.
    const std::array<bool, 4> shown = returns_rates_shown(*data, {23, 8, 5, 0});
    EXPECT_EQ(shown, (std::array<bool, 4>{true, true, true, false}));
    const char* keys[] = {"pokaz_a", "pokaz_b", "pokaz_c", "pokaz_d"};
    for (size_t i = 0; i < 4; ++i) values.set(keys[i], Value(shown[i]));
    const std::string text =
        report::test::rendered_text(std::filesystem::path(TVX_SOURCE_DIR) / "frf/ewidzwr.frf", values);
    for (const char* expected : {"EWIDENCJA ZWROTÓW I REKLAMACJI - Marzec 2024", "KASA SKLEP", "PAR/2", "100,00",
                                 "18,70", "50,00", "VAT 23%", "Strona 1 z 1"})
        EXPECT_NE(text.find(expected), std::string::npos) << expected << "\n" << text;
    // Looks for the heading of the hidden column, which would read "VAT 0%" if the flag were not
    // heeded.
    EXPECT_EQ(text.find("VAT 0%"), std::string::npos) << text;
    // A slot that holds an amount is shown even when its rate is not in force.
    List held = *data;
    // The record is changed as a copy and put back in the copied list, so *data stays without a
    // rate D amount for the last check.
    Record first = held.front().record();
    first.set("brutd", Value(money("7.00")));
    held.front() = Value(first);
    EXPECT_TRUE(returns_rates_shown(held, {23, 8, 5, 0})[3]);
    // The other way round: no amount in the slot, but a rate of 7 in force is enough to show it.
    EXPECT_TRUE(returns_rates_shown(*data, {23, 8, 5, 7})[3]);
}

}  // namespace
}  // namespace tvx::ledger

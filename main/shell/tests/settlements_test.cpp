/*
 * Checks how settlement rows are written to ROZR and removed from it. Each test opens ROZR and
 * selects its area, hands ROZRAPP a RozrRow built by row(), then reads the result through that
 * handle or as a list from live_rows(). Company and year are not part of the RozrRow: they come
 * from IDENT_FIR and PARAM_ROK at the moment of the call, so a test changes those two settings to
 * write for another company or year. ROZRDEL removes by source and record number within the same
 * two settings.
 */
#include "month_fixture.h"

#include "base/xbase.h"
#include "shell/settlements.h"

namespace tvx::shell {
namespace {

using testing::field_of;
using testing::MonthTest;

class SettlementsTest : public MonthTest {
protected:
    // The VAT is 23 % in whole cents, the remainder cut off: 10000 gives 2300, read back as 23.00.
    // The due date lies 14 days after the document date, in step with days_to_pay.
    static RozrRow row(std::string source, std::string kind, int64_t recno, int64_t cents,
                       std::string number = "FV 1/24") {
        RozrRow r;
        r.source = std::move(source);
        r.kind = std::move(kind);
        r.nip = "5260250274";
        r.number = std::move(number);
        r.booked = *Date::from_ymd(2024, 3, 5);
        r.document = *Date::from_ymd(2024, 3, 4);
        r.due = *Date::from_ymd(2024, 3, 18);
        r.days_to_pay = 14;
        r.source_record = recno;
        r.amount = Decimal::from_cents(cents);
        r.text = "Towar";
        r.vat = Decimal::from_cents(cents * 23 / 100);
        return r;
    }
    // The live rows of ROZR in record order: kind, MNOZNIK, SPRZEDAZ, ZAKUP.
    std::vector<std::string> live_rows() {
        auto t = tables::open_table("ROZR", "rozr");
        std::vector<std::string> out;
        // Order 0 is the order of writing, so expected lists follow the sequence of the ROZRAPP
        // calls. The loop tests no mark itself: removed rows have to be passed over by go_top and
        // skip.
        EXPECT_TRUE(t->set_order(0).ok());
        for ((void)t->go_top(); !t->eof(); (void)t->skip(1))
            out.push_back(t->text("RODZDOK") + " " + t->number("MNOZNIK").to_string() + " " +
                          t->number("SPRZEDAZ").to_string() + " " + t->number("ZAKUP").to_string() + " " +
                          t->text("ZRODLO") + STR(t->number("RECNOZROD"), 3));
        return out;
    }
};

TEST_F(SettlementsTest, RowsCarryTheKindsMultiplierAndSide) {
    auto rozr = tables::open_table("ROZR");
    ASSERT_TRUE(rozr);
    workspace().select(rozr.alias());
    struct Case {
        const char* kind;
        int multiplier;
        const char* sale;
        const char* purchase;
    };
    // KWOTA keeps the plain amount, while the side column holds amount times MNOZNIK: for FS,
    // 100.00 * -1 puts -100.00 in SPRZEDAZ and leaves ZAKUP at 0.00.
    const Case cases[] = {{"FS", -1, "-100.00", "0.00"},
                          {"ZS", 1, "100.00", "0.00"},
                          {"FZ", 1, "0.00", "100.00"},
                          {"ZZ", -1, "0.00", "-100.00"}};
    for (const Case& c : cases) {
        ASSERT_TRUE(ROZRAPP(row("K", c.kind, 7, 10000)).ok()) << c.kind;
        EXPECT_EQ(rozr->number("MNOZNIK"), Decimal(c.multiplier)) << c.kind;
        EXPECT_EQ(rozr->number("SPRZEDAZ").to_string(2), c.sale) << c.kind;
        EXPECT_EQ(rozr->number("ZAKUP").to_string(2), c.purchase) << c.kind;
        EXPECT_EQ(rozr->number("KWOTA").to_string(2), "100.00");
        EXPECT_FALSE(rozr->is_locked(rozr->recno()));  // written and unlocked
    }
    // The rest of the row: company, year, the key WYR and the document's data.
    EXPECT_EQ(rozr->get("FIRMA").text(), "  1");
    // The handle still stands on the last row of the loop, the one of kind ZZ.
    EXPECT_EQ(rozr->text("ROKKS"), "2024");
    EXPECT_EQ(rozr->text("WYR"), "2024-FV 1/24");
    EXPECT_EQ(rozr->text("NRDOK"), "FV 1/24");
    EXPECT_EQ(rozr->text("NIP"), "5260250274");
    EXPECT_EQ(rozr->text("ZRODLO"), "K");
    EXPECT_EQ(rozr->number("RECNOZROD"), Decimal(7));
    EXPECT_EQ(rozr->date("TERMIN"), *Date::from_ymd(2024, 3, 18));
    EXPECT_EQ(rozr->number("DNIPLAT"), Decimal(14));
    EXPECT_EQ(rozr->number("KWOTAVAT").to_string(2), "23.00");
    EXPECT_EQ(rozr->text("UWAGI"), "Towar");
    // Grosze are kept exactly; a third decimal is rounded half away from zero.
    RozrRow odd = row("S", "FS", 8, 0);
    // 1234.565 rounds to 1234.57 and the FS multiplier then makes it negative.
    odd.amount = Decimal::parse("1234.565").value();
    ASSERT_TRUE(ROZRAPP(odd).ok());
    EXPECT_EQ(rozr->number("SPRZEDAZ").to_string(2), "-1234.57");
}

TEST_F(SettlementsTest, ARowThatCannotBeWrittenWholeDoesNotStand) {
    auto rozr = tables::open_table("ROZR");
    workspace().select(rozr.alias());
    RozrRow bad = row("K", "FZ", 3, 10000);
    bad.days_to_pay = 1000;  // DNIPLAT holds three digits
    // The failure must leave neither a visible row nor a record lock; the good row written next is
    // then the only one listed.
    EXPECT_FALSE(ROZRAPP(bad).ok());
    EXPECT_TRUE(live_rows().empty());
    EXPECT_FALSE(rozr->is_locked(rozr->recno()));
    ASSERT_TRUE(ROZRAPP(row("K", "FZ", 3, 10000)).ok());
    EXPECT_EQ(live_rows(), std::vector<std::string>{"FZ 1 0.00 100.00 K  3"});
}

TEST_F(SettlementsTest, RemovingASourceRowsSettlementsLeavesEveryOtherRow) {
    auto rozr = tables::open_table("ROZR");
    workspace().select(rozr.alias());
    ASSERT_TRUE(ROZRAPP(row("K", "FS", 5, 10000)).ok());
    ASSERT_TRUE(ROZRAPP(row("K", "ZS", 5, 4000)).ok());
    ASSERT_TRUE(ROZRAPP(row("K", "FS", 15, 20000)).ok());  // another ledger row
    ASSERT_TRUE(ROZRAPP(row("S", "FS", 5, 30000)).ok());   // the same number, another source
    data::IDENT_FIR.set("  2");
    ASSERT_TRUE(ROZRAPP(row("K", "FS", 5, 50000)).ok());  // another company
    data::IDENT_FIR.set("  1");
    data::PARAM_ROK.set("2023");
    ASSERT_TRUE(ROZRAPP(row("K", "FS", 5, 60000)).ok());  // another year
    // Both settings are back at company 1 and 2024 before ROZRDEL, which takes its scope from
    // them.
    data::PARAM_ROK.set("2024");

    const int order = rozr->order();
    ASSERT_TRUE(ROZRDEL("K", 5).ok());
    EXPECT_EQ(rozr->order(), order);
    // The amounts tell the survivors apart: 500.00 belongs to company 2 and 600.00 to 2023, though
    // both read "K  5" like the two rows removed.
    EXPECT_EQ(live_rows(), (std::vector<std::string>{"FS -1 -200.00 0.00 K 15", "FS -1 -300.00 0.00 S  5",
                                                     "FS -1 -500.00 0.00 K  5", "FS -1 -600.00 0.00 K  5"}));
    // No rows for the source row: nothing changes, and that is no failure.
    ASSERT_TRUE(ROZRDEL("Z", 99).ok());
    EXPECT_EQ(live_rows().size(), 4u);
    // The table lock was let go: another workstation can lock the table.
    auto other = dbf::Table::open(rozr->path());
    ASSERT_TRUE(other.ok());
    EXPECT_TRUE((*other)->lock_table());
}

}  // namespace
}  // namespace tvx::shell

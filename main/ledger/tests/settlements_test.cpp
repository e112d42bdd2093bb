// The settlements rows every posting writes and removes (ROZR), one row at a
// time inside a posting.
#include "fixture.h"
#include "ledger/settlements.h"

namespace tvx::ledger::testing {
namespace {

class SettlementsTest : public LedgerTest {
protected:
    static SettlementRow row(std::string source, std::string kind, long long recno, int64_t cents,
                             std::string number = "FV 1/24") {
        SettlementRow r;
        r.ZRODLO = std::move(source);
        r.RODZDOK = std::move(kind);
        r.NIP = "5260250274";
        r.NRDOK = std::move(number);
        r.DATAKS = *Date::from_ymd(2024, 3, 5);
        r.DATADOK = *Date::from_ymd(2024, 3, 4);
        r.TERMIN = *Date::from_ymd(2024, 3, 18);
        r.DNIPLAT = 14;
        r.RECNOZROD = Decimal(recno);
        r.KWOTA = Decimal::from_cents(cents);
        r.UWAGI = "Towar";
        r.KWOTAVAT = Decimal::from_cents(cents * 23 / 100);
        return r;
    }
    // One row added in a posting of its own.
    Status add(const SettlementRow& r) {
        Posting p(b());
        TRYV(ROZRAPP(p, r));
        return p.commit();
    }
    Status remove(std::string_view source, long long recno) {
        Posting p(b());
        TRYV(ROZRDEL(p, source, Decimal(recno)));
        return p.commit();
    }
    // The live rows of ROZR in record order: kind, MNOZNIK, SPRZEDAZ, ZAKUP,
    // the source and its row.
    std::vector<std::string> live_rows() {
        dbf::Table& rz = *b().rozr().value();
        std::vector<std::string> out;
        for (uint32_t n = 1; n <= rz.reccount(); ++n) {
            EXPECT_TRUE(rz.go_to(n).ok());
            if (rz.deleted()) continue;
            out.push_back(rz.text("RODZDOK") + " " + rz.number("MNOZNIK").to_string() + " " +
                          rz.number("SPRZEDAZ").to_string(2) + " " + rz.number("ZAKUP").to_string(2) + " " +
                          rz.text("ZRODLO") + STR(rz.number("RECNOZROD"), 3));
        }
        return out;
    }
};

TEST_F(SettlementsTest, RowsCarryTheKindsMultiplierAndSide) {
    open();
    struct Case {
        const char* kind;
        int multiplier;
        const char* sale;
        const char* purchase;
    };
    const Case cases[] = {{"FS", -1, "-100.00", "0.00"},
                          {"ZS", 1, "100.00", "0.00"},
                          {"FZ", 1, "0.00", "100.00"},
                          {"ZZ", -1, "0.00", "-100.00"}};
    dbf::Table& rz = *b().rozr().value();
    for (const Case& c : cases) {
        ASSERT_TRUE(add(row("K", c.kind, 7, 10000)).ok()) << c.kind;
        ASSERT_TRUE(rz.go_to(rz.reccount()).ok());
        EXPECT_EQ(rz.number("MNOZNIK"), Decimal(c.multiplier)) << c.kind;
        EXPECT_EQ(rz.number("SPRZEDAZ").to_string(2), c.sale) << c.kind;
        EXPECT_EQ(rz.number("ZAKUP").to_string(2), c.purchase) << c.kind;
        EXPECT_EQ(rz.number("KWOTA").to_string(2), "100.00");
        EXPECT_FALSE(rz.is_locked(rz.recno()));  // written and unlocked
    }
    // The rest of the row: company, year, the key WYR and the document's data.
    EXPECT_EQ(rz.get("FIRMA").text(), "  1");
    EXPECT_EQ(rz.text("ROKKS"), "2024");
    EXPECT_EQ(rz.text("WYR"), "2024-FV 1/24");
    EXPECT_EQ(rz.text("NRDOK"), "FV 1/24");
    EXPECT_EQ(rz.text("NIP"), "5260250274");
    EXPECT_EQ(rz.text("ZRODLO"), "K");
    EXPECT_EQ(rz.number("RECNOZROD"), Decimal(7));
    EXPECT_EQ(rz.date("DATAKS"), *Date::from_ymd(2024, 3, 5));
    EXPECT_EQ(rz.date("DATADOK"), *Date::from_ymd(2024, 3, 4));
    EXPECT_EQ(rz.date("TERMIN"), *Date::from_ymd(2024, 3, 18));
    EXPECT_EQ(rz.number("DNIPLAT"), Decimal(14));
    EXPECT_EQ(rz.number("KWOTAVAT").to_string(2), "23.00");
    EXPECT_EQ(rz.text("UWAGI"), "Towar");
    // Grosze are kept exactly; a third decimal is rounded half away from zero.
    SettlementRow odd = row("S", "FS", 8, 0);
    odd.KWOTA = Decimal::parse("1234.565").value();
    ASSERT_TRUE(add(odd).ok());
    ASSERT_TRUE(rz.go_to(rz.reccount()).ok());
    EXPECT_EQ(rz.number("SPRZEDAZ").to_string(2), "-1234.57");
}

TEST_F(SettlementsTest, ARowThatCannotBeWrittenWholeDoesNotStand) {
    open();
    SettlementRow bad = row("K", "FZ", 3, 10000);
    bad.DNIPLAT = 1000;  // DNIPLAT holds three digits
    EXPECT_FALSE(add(bad).ok());
    EXPECT_TRUE(live_rows().empty());
    ASSERT_TRUE(add(row("K", "FZ", 3, 10000)).ok());
    EXPECT_EQ(live_rows(), std::vector<std::string>{"FZ 1 0.00 100.00 K  3"});
}

TEST_F(SettlementsTest, RemovingASourceRowsSettlementsLeavesEveryOtherRow) {
    open();
    ASSERT_TRUE(add(row("K", "FS", 5, 10000)).ok());
    ASSERT_TRUE(add(row("K", "ZS", 5, 4000)).ok());
    ASSERT_TRUE(add(row("K", "FS", 15, 20000)).ok());  // another ledger row
    ASSERT_TRUE(add(row("S", "FS", 5, 30000)).ok());   // the same number, another source
    ctx.IDENT_FIR = "  2";
    open();
    ASSERT_TRUE(add(row("K", "FS", 5, 50000)).ok());  // another company
    ctx.IDENT_FIR = "  1";
    ctx.PARAM_ROK = "2023";
    open();
    ASSERT_TRUE(add(row("K", "FS", 5, 60000)).ok());  // another year
    ctx.PARAM_ROK = "2024";
    open();

    ASSERT_TRUE(remove("K", 5).ok());
    EXPECT_EQ(live_rows(), (std::vector<std::string>{"FS -1 -200.00 0.00 K 15", "FS -1 -300.00 0.00 S  5",
                                                     "FS -1 -500.00 0.00 K  5", "FS -1 -600.00 0.00 K  5"}));
    // No rows for the source row: nothing changes, and that is no failure.
    ASSERT_TRUE(remove("Z", 99).ok());
    EXPECT_EQ(live_rows().size(), 4u);
    // The table lock was let go: another workstation can lock the table.
    auto other = dbf::Table::open(b().rozr().value()->path());
    ASSERT_TRUE(other.ok());
    EXPECT_TRUE((*other)->lock_table());
}

}  // namespace
}  // namespace tvx::ledger::testing

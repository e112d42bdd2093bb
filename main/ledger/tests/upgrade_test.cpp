// Folders written with the narrow fields (REJZID of 5 digits, settlement
// keys of 13 and 15 characters) are widened by the structure upgrade with
// their rows kept, and the posting then writes whole values.
#include "fixture.h"
#include "ledger/settlements.h"

namespace tvx::ledger::testing {
namespace {

// Works on a copy, so the current structure is left alone. Fields not named in widths keep their
// width, and a name in widths that matches no field is passed over without notice.
dbf::Structure narrowed(const dbf::Structure& s, const std::map<std::string, int>& widths) {
    dbf::Structure out = s;
    for (auto& f : out)
        if (auto it = widths.find(f.name); it != widths.end()) f.width = it->second;
    return out;
}

TEST(LedgerUpgrade, NarrowFieldsAreWidenedWithTheirRowsKept) {
    char tmpl[] = "/tmp/tvx-ledger-up-XXXXXX";
    const fs::path dir = mkdtemp(tmpl);
    ASSERT_TRUE(dbf::Table::create(dir / "oper.dbf", narrowed(data::AOPERDBF(), {{"REJZID", 5}})).ok());
    ASSERT_TRUE(dbf::Table::create(dir / "rozr.dbf", narrowed(data::AROZRDBF(), {{"NIP", 13}, {"WYR", 15}})).ok());
    {
        // Both tables are opened exclusively, so the rows are written without record locks. The
        // block closes them at its end, before the upgrade needs the files.
        auto o = dbf::Table::open(dir / "oper.dbf", {dbf::Share::Exclusive});
        ASSERT_TRUE(o.ok());
        ASSERT_TRUE((*o)->append_blank().ok());
        ASSERT_TRUE((*o)->put("DEL", Value("+")).ok());
        ASSERT_TRUE((*o)->put("NUMER", Value("RZ-FZ/1")).ok());
        // The largest value five digits can hold, so the old field is full before it is widened.
        ASSERT_TRUE((*o)->put("REJZID", Value(99999)).ok());
        ASSERT_TRUE((*o)->commit().ok());
        auto r = dbf::Table::open(dir / "rozr.dbf", {dbf::Share::Exclusive});
        ASSERT_TRUE(r.ok());
        ASSERT_TRUE((*r)->append_blank().ok());
        ASSERT_TRUE((*r)->put("WYR", Value("2024-FV/1")).ok());
        ASSERT_TRUE((*r)->put("NIP", Value("1234563218")).ok());
        ASSERT_TRUE((*r)->commit().ok());
    }
    ASSERT_TRUE(data::upgrade_structure(dir).ok());
    auto o = dbf::Table::open(dir / "oper.dbf");
    ASSERT_TRUE(o.ok());
    EXPECT_TRUE(data::structure_matches(*data::DBFZNAJDZTABLICE("oper"), (*o)->structure()));
    ASSERT_TRUE((*o)->go_to(1).ok());
    EXPECT_EQ((*o)->number("REJZID"), Decimal(99999));
    // A record number past 99999 now fits.
    ASSERT_TRUE((*o)->lock_record(1));
    EXPECT_TRUE((*o)->put("REJZID", Value(123456)).ok());
    ASSERT_TRUE((*o)->flush().ok());
    auto r = dbf::Table::open(dir / "rozr.dbf");
    ASSERT_TRUE(r.ok());
    ASSERT_TRUE((*r)->go_to(1).ok());
    EXPECT_EQ((*r)->text("WYR"), "2024-FV/1");
    EXPECT_EQ((*r)->text("NIP"), "1234563218");
    (*o)->unlock_all();
    // Closes the tables before their folder is removed.
    o->reset();
    r->reset();
    std::error_code ec;
    fs::remove_all(dir, ec);
}

// Covers a leading zero, a day aligned to the left, two days already right and a blank one, which
// must stay blank and not become a zero.
TEST(LedgerUpgrade, DaysKeptWithALeadingZeroAreRewrittenRightAligned) {
    char tmpl[] = "/tmp/tvx-ledger-days-XXXXXX";
    const fs::path dir = mkdtemp(tmpl);
    const char* days[] = {"05", "7 ", " 9", "31", "  "};
    for (const char* alias : {"oper", "rejs"}) {
        ASSERT_TRUE(data::DBFUTWORZTABELE(alias, dir / (std::string(alias) + ".dbf")).ok());
        auto t = dbf::Table::open(dir / (std::string(alias) + ".dbf"), {dbf::Share::Exclusive});
        ASSERT_TRUE(t.ok());
        for (const char* d : days) {
            ASSERT_TRUE((*t)->append_blank().ok());
            ASSERT_TRUE((*t)->put("DEL", Value("+")).ok());
            ASSERT_TRUE((*t)->put("FIRMA", Value("  1")).ok());
            ASSERT_TRUE((*t)->put("MC", Value(" 3")).ok());
            ASSERT_TRUE((*t)->put("DZIEN", Value(d)).ok());
        }
        ASSERT_TRUE((*t)->commit().ok());
    }
    ASSERT_TRUE(data::upgrade_structure(dir).ok());
    const char* wanted[] = {" 5", " 7", " 9", "31", "  "};
    for (const char* alias : {"oper", "rejs"}) {
        auto t = dbf::Table::open(dir / (std::string(alias) + ".dbf"));
        ASSERT_TRUE(t.ok());
        // Record numbers start at 1 and wanted at 0, hence r - 1. The raw field is compared, so
        // the padding counts: "05" and "5 " would both fail against " 5".
        for (uint32_t r = 1; r <= 5; ++r) {
            ASSERT_TRUE((*t)->go_to(r).ok());
            EXPECT_EQ(std::string((*t)->raw((*t)->field_index("DZIEN"))), wanted[r - 1]) << alias << " " << r;
        }
        // The day order finds the rewritten day.
        ASSERT_TRUE(data::SETIND(**t, alias, {}).ok());
        // The key is DEL "+", FIRMA "  1", MC " 3" and DZIEN " 5" put together. Only the first
        // record can answer it, and only once its "05" has become " 5" in the index too.
        ASSERT_TRUE((*t)->seek("+  1 3 5").ok());
        EXPECT_TRUE((*t)->found()) << alias;
    }
    std::error_code ec;
    fs::remove_all(dir, ec);
}

// Both values are longer than the narrow fields held. The number has 25 characters, and with
// "2024-" before it WYR needs 30, where 15 were kept; the tax number has 14, one more than the old
// 13. A cut value would still look plausible, so both are compared whole.
TEST_F(LedgerTest, LongNumbersAndForeignTaxNumbersReachTheSettlementsWhole) {
    open();
    OperEntry e = doc(3, "FV/2024/03/000123/KOREKTA", {{7, "10.00"}});
    e.ZNR_IDENT = "NL123456789B01";
    e.ZROZRZAPK = "T";
    go(post(e));
    // The settlement is looked up by the REC_NO of the ledger row that is current after the
    // posting, so nothing may move oper between the two.
    const auto rows = settlements(b().oper().value()->number("REC_NO"));
    ASSERT_EQ(rows.size(), 1u);
    EXPECT_EQ(rows[0].wyr, "2024-FV/2024/03/000123/KOREKTA");
    EXPECT_EQ(rows[0].nip, "NL123456789B01");
}

}  // namespace
}  // namespace tvx::ledger::testing

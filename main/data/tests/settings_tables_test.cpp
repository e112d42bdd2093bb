/*
 * Restores the tax tables from the built-in set of a year and reads them back with a separate open
 * of the file. A test usually creates a table with junk rows, runs the restore, and compares the
 * live rows with the set's rows cut to the same fields. The flag of a restore decides who opens
 * the table: with true the restore does it, with false it uses the table the caller holds in the
 * context's workspace. Locked tables and a failed write must leave the old rows in place. The last
 * test follows the lookup that reads the pay tax table through a cache in the variable store.
 */
#include <gtest/gtest.h>

#include <map>

#include "base/files.h"
#include "base/memfile.h"
#include "data/dictionary.h"
#include "data/settings.h"
#include "data/settings_error.h"
#include "dbf/dbf.h"
#include "settings_fixture.h"

using namespace tvx;
using namespace tvx::data;
namespace fs = std::filesystem;

namespace {

using Fixture = test::RestoreFixture;
using test::set_of;
using test::ymd;

using dbf::FieldType;

// The layouts of the four tax tables, as the dictionary gives them.
const dbf::Structure& layout(std::string_view alias) {
    // Run before every lookup, so no test relies on an earlier one having prepared the dictionary.
    DBFINICJUJDANE();
    const Entry* e = DBFZNAJDZTABLICE(alias);
    EXPECT_NE(e, nullptr) << alias;
    // Static because the function returns a reference; a local structure would be gone by the time
    // the caller used it.
    static const dbf::Structure kNone;
    return e ? e->structure() : kNone;
}

// Creates a table holding `old_rows` rows of nonsense.
void make_table(const fs::path& file, const dbf::Structure& s, int old_rows) {
    // A fatal check leaves only this helper, not the test that called it, so the test then goes on
    // with a table that may be missing or half filled.
    ASSERT_TRUE(dbf::Table::create(file, s).ok());
    auto t = dbf::Table::open(file, {dbf::Share::Exclusive, dbf::Access::ReadWrite});
    ASSERT_TRUE(t.ok());
    for (int i = 0; i < old_rows; ++i) {
        ASSERT_TRUE((*t)->append_blank().ok());
        // The value follows the type of the field at index 1, because the tables need not have the
        // same type there. Numeric fields get 1, 2, 3 and so on, which tells the old rows apart.
        Value v = s[1].type == FieldType::Date   ? Value(ymd(1999, 1, 1))
                  : s[1].type == FieldType::Char ? Value("+")
                                                 : Value(Decimal(i + 1));
        ASSERT_TRUE((*t)->put(1, v).ok());
        ASSERT_TRUE((*t)->flush().ok());
    }
    ASSERT_TRUE((*t)->close().ok());
}

// The live rows of a table, each as a record of the named fields.
std::vector<Record> live_rows(const fs::path& file, const std::vector<std::string>& fields) {
    // The loop does not look at delete marks itself; it relies on go_top() and skip() to pass over
    // marked rows.
    std::vector<Record> out;
    auto t = dbf::Table::open(file, {dbf::Share::Shared, dbf::Access::ReadOnly});
    EXPECT_TRUE(t.ok()) << file;
    if (!t.ok()) return out;
    EXPECT_TRUE((*t)->go_top().ok());
    while (!(*t)->eof()) {
        Record r;
        for (const auto& f : fields) r.set(f, (*t)->get(f));
        out.push_back(std::move(r));
        // Leaving the loop matters: after a failed skip the end of the table might never be
        // reached.
        if (!(*t)->skip().ok()) {
            ADD_FAILURE() << "skip failed in " << file;
            break;
        }
    }
    (void)(*t)->close();
    return out;
}

// The set's rows cut to the named fields, as the table keeps them.
std::vector<Record> set_rows(const char* year, const char* key, const std::vector<std::string>& fields) {
    std::vector<Record> out;
    // Cut to the same fields as live_rows(), so that the two lists can be compared with a plain
    // equality, order of rows included.
    for (const auto& v : set_of(year).get(key).list()) {
        Record r;
        for (const auto& f : fields) r.set(f, v.record().get(f));
        out.push_back(std::move(r));
    }
    return out;
}

}  // namespace

TEST(SettingsTables, EmptyYearOrYearWithoutTheTableDoesNothing) {
    Fixture fx;
    // Tells the two quiet outcomes apart: NoSet when the year is empty or unknown, NotInSet below
    // when the year has a set without this table.
    for (const char* year : {"", "2024"}) {
        EXPECT_EQ(*DOMPARPRZYWROC_TABDOCH(fx.ctx, true, year), RestoreOutcome::NoSet) << year;
        EXPECT_EQ(*DOMPARPRZYWROC_TABVATUE(fx.ctx, true, year), RestoreOutcome::NoSet) << year;
    }
    for (const char* year : {"2020", "2021"}) {
        EXPECT_EQ(*DOMPARPRZYWROC_TABDOCHUKS(fx.ctx, true, year), RestoreOutcome::NotInSet) << year;
        EXPECT_EQ(*DOMPARPRZYWROC_TABPLA(fx.ctx, true, year), RestoreOutcome::NotInSet) << year;
    }
    EXPECT_EQ(*DOMPARPRZYWROC_TABVATUE(fx.ctx, true, "2020"), RestoreOutcome::NotInSet);
    EXPECT_TRUE(fs::is_empty(fx.dir.path())) << "no table opened or created";
}

TEST(SettingsTables, IncomeTaxScaleOf2022LeavesExactlyFourRows) {
    Fixture fx;
    // Seven old rows are more than the four of the set, so a restore that only wrote over the
    // first ones would leave three behind.
    make_table(fx.dir / "tab_doch.dbf", layout("tab_doch"), 7);
    ASSERT_EQ(*DOMPARPRZYWROC_TABDOCH(fx.ctx, true, "2022"), RestoreOutcome::Restored);
    const std::vector<std::string> fields = {"PODSTAWA", "PROCENT", "DATAOD", "DATADO"};
    EXPECT_EQ(live_rows(fx.dir / "tab_doch.dbf", fields), set_rows("2022", "tab_doch", fields));

    // The index file was kept current: a shared reader finds the second
    // period's rows without rebuilding it.
    const auto stamp = fs::last_write_time(fx.dir / "tab_doch.cdx");
    auto idx = dbf::Table::open(fx.dir / "tab_doch.dbf");
    ASSERT_TRUE(idx.ok());
    // Attaches the index the restore left on disk. If the restore had not updated it, the search
    // below would miss the new rows.
    ASSERT_TRUE((*idx)->attach_index(DBFZNAJDZTABLICE("tab_doch")->indexes[0].def()).ok());
    ASSERT_TRUE((*idx)->set_order(1).ok());
    // The key is the start date written as year, month and day. 20220601 opens the second period,
    // whose first row has the rate of 12.
    auto sk = (*idx)->seek("20220601");
    ASSERT_TRUE(sk.ok()) << sk.error().message;
    EXPECT_TRUE((*idx)->found());
    EXPECT_EQ((*idx)->get("PROCENT").number(), Decimal(12));
    ASSERT_TRUE((*idx)->close().ok());
    // An unchanged time shows that the index was only read here, not rebuilt to make the search
    // work.
    EXPECT_EQ(fs::last_write_time(fx.dir / "tab_doch.cdx"), stamp);

    // The old rows carry the delete mark until the next reindex packs them.
    auto t = dbf::Table::open(fx.dir / "tab_doch.dbf", {dbf::Share::Exclusive, dbf::Access::ReadWrite});
    ASSERT_TRUE(t.ok());
    ASSERT_TRUE((*t)->pack().ok());
    // reccount() includes rows with a delete mark, so it can be 4 only once the pack has removed
    // the old ones.
    EXPECT_EQ((*t)->reccount(), 4u);
    ASSERT_TRUE((*t)->close().ok());

    // Restoring twice gives the same four rows.
    ASSERT_EQ(*DOMPARPRZYWROC_TABDOCH(fx.ctx, true, "2022"), RestoreOutcome::Restored);
    EXPECT_EQ(live_rows(fx.dir / "tab_doch.dbf", fields).size(), 4u);
}

TEST(SettingsTables, OlderScaleKeepsBaseRateAndDates) {
    Fixture fx;
    // No old rows: the restore must also work on a table with nothing to remove.
    make_table(fx.dir / "tab_doch.dbf", layout("tab_doch"), 0);
    ASSERT_EQ(*DOMPARPRZYWROC_TABDOCH(fx.ctx, true, "2021"), RestoreOutcome::Restored);
    const std::vector<std::string> fields = {"PODSTAWA", "PROCENT", "DATAOD", "DATADO"};
    auto rows = live_rows(fx.dir / "tab_doch.dbf", fields);
    // Compares all five rows in order; the checks after it pin the last one to literal values, so
    // a mistake in the set itself would show too.
    EXPECT_EQ(rows, set_rows("2021", "tab_doch", fields));
    ASSERT_EQ(rows.size(), 5u);
    EXPECT_EQ(rows[4].get("PODSTAWA").number(), "127001.00"_dec);
    EXPECT_EQ(rows[4].get("DATADO").date(), ymd(2021, 12, 31));
}

TEST(SettingsTables, ReliefPayTaxAndEuRates) {
    Fixture fx;
    make_table(fx.dir / "tab_dochuks.dbf", layout("tab_dochuks"), 2);
    make_table(fx.dir / "TAB_VATUE.DBF", layout("tab_vatue"), 3);  // found whatever its case
    ASSERT_EQ(*DOMPARPRZYWROC_TABDOCHUKS(fx.ctx, true, "2022"), RestoreOutcome::Restored);
    ASSERT_EQ(*DOMPARPRZYWROC_TABVATUE(fx.ctx, true, "2022"), RestoreOutcome::Restored);

    const std::vector<std::string> uks = {"PODSTOD", "PODSTDO", "PROCENT", "MNOZNIK", "KWOTA", "DATAOD"};
    EXPECT_EQ(live_rows(fx.dir / "tab_dochuks.dbf", uks), set_rows("2022", "tab_dochuks", uks));

    const std::vector<std::string> vat = {"KRAJ", "ODDNIA", "STAWKA_A", "STAWKA_B", "STAWKA_C", "STAWKA_D"};
    auto rows = live_rows(fx.dir / "TAB_VATUE.DBF", vat);
    EXPECT_EQ(rows, set_rows("2022", "tab_vatue", vat));
    EXPECT_EQ(rows.size(), 28u);
    // IE has two rows, so a country alone does not identify a row, and a restore that kept one row
    // per country would lose one.
    EXPECT_EQ(std::count_if(rows.begin(), rows.end(), [](const Record& r) { return r.get("KRAJ").text() == "IE"; }), 2);
    // DEL is not among the fields compared above, so it is checked separately: each live row must
    // carry "+".
    for (const auto& r : live_rows(fx.dir / "TAB_VATUE.DBF", {"DEL"})) EXPECT_EQ(r.get("DEL").text(), "+");
    // Where file names are case sensitive, a second tab_vatue.dbf must not appear. Where they are
    // not, both names exist but mean one file, which equivalent() lets through.
    EXPECT_FALSE(fs::exists(fx.dir / "tab_vatue.dbf") &&
                 !fs::equivalent(fx.dir / "tab_vatue.dbf", fx.dir / "TAB_VATUE.DBF"));
}

TEST(SettingsTables, PayTaxTableOpenByTheCaller) {
    Fixture fx;
    make_table(fx.dir / "tab_pla.dbf", layout("tab_pla"), 4);
    dbf::Workspace ws;
    auto t = dbf::Table::open(fx.dir / "tab_pla.dbf");  // shared, as the screen has it
    ASSERT_TRUE(t.ok());
    // The workspace takes over the table, so `t` must not be used after this. The restore finds
    // the table by its alias.
    ws.use(1, std::move(*t), "TAB_PLA");
    fx.ctx.workspace = &ws;
    // Plants a cached row, so that the emptied list afterwards can only come from the restore.
    fx.store.set("PARAM_PPLA_TAB", List{Value(Record{{"podatek", 17}})});

    ASSERT_EQ(*DOMPARPRZYWROC_TABPLA(fx.ctx, false, "2022"), RestoreOutcome::Restored);
    EXPECT_TRUE(fx.store.get("PARAM_PPLA_TAB").list().empty()) << "the next lookup reads the table";
    EXPECT_NE(ws.table("TAB_PLA"), nullptr) << "the caller's table stays open";
    // The workspace closes its table first, so the rows are then read from the file by a fresh
    // open.
    ws.close_all();
    const std::vector<std::string> f = {"DATAOD", "ODLICZ", "PODATEK", "OBNIZZUS", "AKTUKS", "AKTPTERM"};
    EXPECT_EQ(live_rows(fx.dir / "tab_pla.dbf", f), set_rows("2022", "tab_pla", f));

    // With false and no workspace there is no table to use, and the restore reports an error
    // instead of opening the file by itself.
    fx.ctx.workspace = nullptr;
    auto r = DOMPARPRZYWROC_TABPLA(fx.ctx, false, "2022");
    ASSERT_FALSE(r.ok()) << "the caller said it has the table open";
    EXPECT_EQ(r.error().code, kErrSettingsTable);
}

TEST(SettingsTables, BusyTableIsAnErrorAndKeepsItsRows) {
    Fixture fx;
    make_table(fx.dir / "tab_doch.dbf", layout("tab_doch"), 3);
    const std::vector<std::string> fields = {"PODSTAWA"};
    // Taken before the other open, and compared at the very end, so it covers both refused
    // restores.
    auto before = live_rows(fx.dir / "tab_doch.dbf", fields);

    // Another workstation holds the table open: the exclusive open fails.
    auto other = dbf::Table::open(fx.dir / "tab_doch.dbf");
    ASSERT_TRUE(other.ok());
    // With true the restore needs the table for itself, which the other open, still held,
    // prevents.
    auto r = DOMPARPRZYWROC_TABDOCH(fx.ctx, true, "2022");
    EXPECT_FALSE(r.ok());

    // Open shared by this screen while the other holds a record lock: the
    // table lock is refused.
    dbf::Workspace ws;
    auto mine = dbf::Table::open(fx.dir / "tab_doch.dbf");
    ASSERT_TRUE(mine.ok());
    ws.use(1, std::move(*mine), "TAB_DOCH");
    fx.ctx.workspace = &ws;
    // A lock on a single record is enough: a table lock cannot be had while someone else holds any
    // part of the table.
    ASSERT_TRUE((*other)->lock_record(1));
    int waited = 0;
    // Tries the lock once and hands back the answer, so the refusal reaches the restore at once.
    // The count of 1 shows that the restore asked through this callback and did not ask again.
    fx.ctx.ui.lock_table = [&](dbf::Table& t, std::string_view alias) {
        ++waited;
        EXPECT_EQ(alias, "TAB_DOCH");
        return t.lock_table();
    };
    r = DOMPARPRZYWROC_TABDOCH(fx.ctx, false, "2022");
    ASSERT_FALSE(r.ok());
    EXPECT_EQ(r.error().code, kErrSettingsTable);
    EXPECT_EQ(waited, 1);
    (*other)->unlock_all();
    // Both opens are given up before the last reading, which then sees what is in the file itself.
    ws.close_all();
    (void)(*other)->close();
    EXPECT_EQ(live_rows(fx.dir / "tab_doch.dbf", fields), before);
}

TEST(SettingsTables, FailurePartWayKeepsTheOldRows) {
    Fixture fx;
    // A table whose base field is too narrow for 120000.01: the second row
    // of the 2022 scale cannot be written.
    dbf::Structure narrow = layout("tab_doch");
    // 120000.01 takes nine characters and only six are left, while the old rows with 1, 2 and 3
    // still fit.
    narrow[1].width = 6;
    make_table(fx.dir / "tab_doch.dbf", narrow, 3);
    const std::vector<std::string> fields = {"PODSTAWA", "PROCENT", "DATAOD", "DATADO"};
    auto before = live_rows(fx.dir / "tab_doch.dbf", fields);
    ASSERT_EQ(before.size(), 3u);

    auto r = DOMPARPRZYWROC_TABDOCH(fx.ctx, true, "2022");
    ASSERT_FALSE(r.ok());
    EXPECT_EQ(r.error().code, dbf::kErrLimits) << r.error().message;
    // The error comes after the first new row was accepted, so this checks both that the old rows
    // are live and that the new row is not.
    EXPECT_EQ(live_rows(fx.dir / "tab_doch.dbf", fields), before);
}

TEST(SettingsTables, PayTaxLookupByDate) {
    Fixture fx;
    make_table(fx.dir / "tab_pla.dbf", layout("tab_pla"), 0);
    ASSERT_EQ(*DOMPARPRZYWROC_TABPLA(fx.ctx, true, "2022"), RestoreOutcome::Restored);
    // Yields an empty value when the lookup fails, so that the checks below go on after the
    // recorded failure.
    auto at = [&](const char* name, int y, int m, int d) {
        auto v = PARAM_PPLA_PARAM(fx.store, fx.ctx.folder, name, ymd(y, m, d));
        EXPECT_TRUE(v.ok());
        return v.ok() ? *v : Value();
    };
    // The row that applies is the latest one starting on or before the date. 31 May 2022 still
    // falls under the row with 17, while 1 June starts the row with 12.
    EXPECT_EQ(at("podatek", 2022, 5, 31).number(), Decimal(17));
    EXPECT_EQ(at("odlicz", 2022, 5, 31).number(), Decimal(425));
    EXPECT_TRUE(at("obnizzus", 2022, 5, 31).logical());
    EXPECT_EQ(at("podatek", 2022, 6, 1).number(), Decimal(12));
    // The last row has no end: a date in 2024 still gets the row of June 2022.
    EXPECT_FALSE(at("aktuks", 2024, 1, 1).logical());
    // A date before the first row gives an empty value, not an error.
    EXPECT_TRUE(at("podatek", 2021, 12, 31).is_nil());

    // The cache is read once; a change of the table is seen after it is emptied.
    {
        auto t = dbf::Table::open(fx.dir / "tab_pla.dbf");
        // The table is open shared, so the append lock has to be taken before the blank row is
        // added; the chain stops at the first step that fails.
        ASSERT_TRUE(t.ok() && (*t)->lock_append() && (*t)->append_blank().ok());
        ASSERT_TRUE((*t)->put("DATAOD", Value(ymd(2024, 1, 1))).ok() && (*t)->put("PODATEK", Value(10)).ok());
        ASSERT_TRUE((*t)->close().ok());
    }
    // Still 12, since the cached rows do not include the new one. After the cache is emptied the
    // same date gives 10.
    EXPECT_EQ(at("podatek", 2024, 2, 1).number(), Decimal(12));
    pay_tax_cache_clear(fx.store);
    EXPECT_EQ(at("podatek", 2024, 2, 1).number(), Decimal(10));
    // The new row starts on 1 January 2024 and must not reach back to the day before.
    EXPECT_EQ(at("podatek", 2023, 12, 31).number(), Decimal(12));
}

// Creation of a data folder, its reindex and the structure upgrade.
#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <fstream>
#include <map>
#include <set>

#include "data/dictionary.h"
#include "data/dictionary_internal.h"
#include "data/maintenance_internal.h"
#include "data/table_maintenance.h"

namespace tvx::data {
namespace {

namespace fs = std::filesystem;

// Runs the folder routines on real table files in a temporary directory: creating every table,
// reindexing them, and upgrading an old structure through the "TYM" staging folder. DataFolder
// gives a test an empty directory and a workspace, and Upgrade adds a "tresckor" table in an older
// structure. A test fills tables through open and add, lets the handles go, runs a routine and
// reopens the files to see what reached the disk. The interrupt hook and the deleted-record filter
// live outside the fixture, so a test that changes them has to put them back.
template <class T>
::testing::AssertionResult ok(const Result<T>& r) {
    if (r.ok()) return ::testing::AssertionSuccess();
    return ::testing::AssertionFailure() << r.error().message;
}

class DataFolder : public ::testing::Test {
protected:
    void SetUp() override {
        static std::atomic<int> n{0};
        // The process id keeps parallel test runs apart and the counter keeps the tests of one run
        // apart, so the first test gets a name ending in "-0" and the next one in "-1".
        m_dir = fs::temp_directory_path() / ("tvx-data-" + std::to_string(getpid()) + "-" + std::to_string(n++));
        // A process id can come round again, so a folder left by a run that died is cleared first.
        fs::remove_all(m_dir);
        fs::create_directories(m_dir);
    }
    void TearDown() override {
        // The hook outlives the test that set it, and its lambda refers to that test's local
        // variables, so it is emptied here.
        detail::set_upgrade_interrupt({});
        m_ws.close_all();
        fs::remove_all(m_dir);
    }

    // Exclusive is the default, so another handle on the same file has to be released first. A
    // failed open is recorded and gives null, without ending the test.
    std::unique_ptr<dbf::Table> open(const std::string& file, dbf::Share share = dbf::Share::Exclusive) {
        auto t = dbf::Table::open(m_dir / file, {share, dbf::Access::ReadWrite});
        EXPECT_TRUE(t.ok()) << (t.ok() ? "" : t.error().message);
        return t.ok() ? std::move(t).value() : nullptr;
    }

    // Appends a row with the given fields.
    static void add(dbf::Table& t, std::initializer_list<std::pair<const char*, Value>> fields) {
        // A failed ASSERT returns from this helper alone; the calling test carries on with the
        // failure recorded.
        ASSERT_TRUE(ok(t.append_blank()));
        for (const auto& [name, value] : fields) ASSERT_TRUE(t.put(name, value).ok()) << name;
        ASSERT_TRUE(ok(t.flush()));
    }

    // Looks only at the folder itself, not at "TYM" inside it, and compares the extension with its
    // letter case, so "OPER.DBF" does not count as ".dbf".
    std::set<std::string> files_with(std::string_view ext) const {
        std::set<std::string> out;
        for (const auto& f : fs::directory_iterator(m_dir))
            if (f.path().extension() == ext) out.insert(f.path().filename().string());
        return out;
    }

    fs::path m_dir;
    // Builders open their tables here through a Session, and a table can stay open after the call;
    // close_all comes before the files are opened again directly.
    dbf::Workspace m_ws;
};

TEST_F(DataFolder, CreateAllMakesEveryTableWithItsFieldsAndKeepsExistingOnes) {
    std::vector<std::string> seen;
    // The empty second argument puts the tables into the folder itself, where "TYM" would put them
    // into the staging subfolder. The callback receives a position counted from 1 and the total.
    ASSERT_TRUE(DBFUTWORZWSZYSTKO(m_dir, "", [&](const Entry& e, int n, int count) {
                    seen.push_back(std::string(e.alias) + " " + std::to_string(n) + "/" + std::to_string(count));
                }).ok());
    ASSERT_EQ(seen.size(), 64u);
    EXPECT_EQ(seen.front(), "amort 1/64");
    EXPECT_EQ(seen.back(), "zaliczki 64/64");
    EXPECT_EQ(files_with(".dbf").size(), 64u);
    EXPECT_EQ(files_with(".fpt"), (std::set<std::string>{"notes.fpt", "tresckor.fpt"}));
    for (const Entry& e : TABLICEDBF()) {
        auto t = open(std::string(e.file), dbf::Share::Shared);
        ASSERT_NE(t, nullptr);
        EXPECT_TRUE(structure_matches(e, t->structure())) << e.alias;
        // Only the tax tables start with rows: the domestic VAT rates in
        // force since 2011, and the EU countries' VAT rates, the pay-tax
        // table, the income-tax scale and the relief of the 2022 set.
        const std::map<std::string_view, uint32_t> built_in = {
            {"tab_vat", 1}, {"tab_vatue", 28}, {"tab_pla", 2}, {"tab_doch", 4}, {"tab_dochuks", 2}};
        const auto it = built_in.find(e.alias);
        EXPECT_EQ(t->reccount(), it == built_in.end() ? 0u : it->second) << e.alias;
    }
    EXPECT_TRUE(files_with(".cdx").empty()) << "a new folder is indexed whole at its first start";
    {
        // The block closes the exclusive handle before the second create-all. The row is the
        // witness: a table made afresh would have 0 records instead of 1.
        auto firma = open("firma.dbf");
        add(*firma, {{"DEL", "+"}, {"SYMBOL", "ALFA"}});
    }
    ASSERT_TRUE(ok(DBFUTWORZWSZYSTKO(m_dir)));
    EXPECT_EQ(open("firma.dbf")->reccount(), 1u);
    for (const auto& f : fs::directory_iterator(m_dir)) EXPECT_FALSE(f.is_directory()) << f.path();
}

TEST_F(DataFolder, CreateOneTable) {
    EXPECT_EQ(DBFUTWORZTABELE("nosuch", m_dir / "nosuch.dbf").error().code, kErrUnknownTable);
    // The name is given in capitals on purpose: the lookup ignores letter case. The second attempt
    // below shows that an existing file is refused, not overwritten.
    ASSERT_TRUE(ok(DBFUTWORZTABELE("KONTR", m_dir / "kontr.dbf")));
    EXPECT_TRUE(structure_matches(*DBFZNAJDZTABLICE("kontr"), open("kontr.dbf")->structure()));
    EXPECT_EQ(DBFUTWORZTABELE("kontr", m_dir / "kontr.dbf").error().code, dbf::kErrExists);
}

TEST_F(DataFolder, ALedgerTableWhoseHeaderLengthIsOneOffIsRefused) {
    ASSERT_TRUE(ok(DBFUTWORZTABELE("oper", m_dir / "oper.dbf")));
    {
        auto oper = open("oper.dbf");
        add(*oper, {{"DEL", "+"}, {"FIRMA", "  1"}, {"NUMER", "FV/1/2024"}});
        add(*oper, {{"DEL", "+"}, {"FIRMA", "  1"}, {"NUMER", "FV/2/2024"}});
    }
    std::string bytes;
    {
        std::ifstream in(m_dir / "oper.dbf", std::ios::binary);
        bytes.assign(std::istreambuf_iterator<char>(in), {});
    }
    // Bytes 8 and 9 of a DBF header hold the header length, low byte first, so this makes the
    // stated length disagree with the real one while the rows stay untouched.
    bytes[8] = static_cast<char>(bytes[8] + 1);
    // The stream is a temporary, so it is flushed and closed at the end of this statement, before
    // the table is opened.
    std::ofstream(m_dir / "oper.dbf", std::ios::binary | std::ios::trunc) << bytes;
    auto t = dbf::Table::open(m_dir / "oper.dbf", {dbf::Share::Shared});
    ASSERT_FALSE(t.ok());
    EXPECT_EQ(t.error().code, dbf::kErrCorrupt);
    EXPECT_NE(t.error().message.find("Plik oper.dbf jest uszkodzony lub ma nieznany format"), std::string::npos)
        << t.error().message;
}

TEST(IndeksPostep, LineOfRow24) {
    const std::string line = indeks_postep_text(*DBFZNAJDZTABLICE("amort"), 1, 55);
    // One leading blank plus the text makes 36 characters, so the last letter sits at index 35 and
    // blanks fill the line up to 80.
    EXPECT_EQ(line.substr(0, 36), " Indeksowanie zbioru: 1 z 55 - amort");
    EXPECT_EQ(line.size(), 80u);
    EXPECT_EQ(line.find_last_not_of(' '), 35u);
}

TEST_F(DataFolder, ReindexOfAWholeFolder) {
    ASSERT_TRUE(ok(DBFUTWORZWSZYSTKO(m_dir)));
    {
        auto oper = open("oper.dbf");
        // Four rows go in, A to D. C is removed by the pack, which leaves A, B and D as records 1
        // to 3, and the blank DEL of B becomes "-".
        add(*oper, {{"DEL", "+"}, {"FIRMA", "  1"}, {"MC", " 1"}, {"DZIEN", " 2"}, {"NUMER", "A"}});
        add(*oper, {{"DEL", " "}, {"FIRMA", "  1"}, {"MC", " 1"}, {"DZIEN", " 3"}, {"NUMER", "B"}});
        add(*oper, {{"DEL", "+"}, {"FIRMA", "  1"}, {"MC", " 1"}, {"DZIEN", " 4"}, {"NUMER", "C"}});
        ASSERT_TRUE(ok(oper->delete_record()));  // the delete mark: gone after the pack
        add(*oper, {{"DEL", "+"}, {"FIRMA", "  1"}, {"MC", " 2"}, {"DZIEN", " 1"}, {"NUMER", "D"}});
        // Rows of the never-packed tables keep their record numbers, even
        // those with the delete mark.
        for (const Entry& e : TABLICEDBF()) {
            if (!e.has_builder || e.pack != Pack::Never) continue;
            auto t = open(std::string(e.file));
            // Of the two rows the first gets the delete mark, so a pack would leave one record and
            // the count of 2 checked at the end would fail.
            add(*t, {{"DEL", "+"}});
            ASSERT_TRUE(ok(t->delete_record()));
            add(*t, {{"DEL", "+"}});
        }
    }
    std::vector<std::string> seen;
    Session session{m_ws, m_dir, {}};
    ASSERT_TRUE(DBFUTWORZINDEKSY(session, [&](const Entry& e, int n, int count) {
                    seen.push_back(std::string(e.alias) + " " + std::to_string(n) + "/" + std::to_string(count));
                }).ok());
    // The progress total covers the 55 tables that are reindexed, not the 64 that were created.
    ASSERT_EQ(seen.size(), 55u);
    EXPECT_EQ(seen.front(), "amort 1/55");
    EXPECT_EQ(seen.back(), "zaliczki 55/55");
    // There are more index files than reindexed tables, so a table can have several.
    EXPECT_EQ(files_with(".cdx").size(), 106u);
    ASSERT_NE(m_ws.table(), nullptr);  // the last builder leaves its table open
    EXPECT_EQ(m_ws.alias(m_ws.current()), "ZALICZKI");
    m_ws.close_all();

    auto oper = open("oper.dbf", dbf::Share::Shared);
    EXPECT_EQ(oper->reccount(), 3u);
    ASSERT_TRUE(ok(SETIND(*oper, "oper", {})));
    EXPECT_EQ(oper->index_count(), 6);
    // A search for the live rows of company 1 in month 1 sees only "A".
    ASSERT_TRUE(ok(oper->seek("+  1 1")));
    ASSERT_TRUE(oper->found());
    EXPECT_EQ(oper->text("NUMER"), "A");
    ASSERT_TRUE(ok(oper->skip()));
    EXPECT_EQ(oper->text("MC"), " 2");
    // Packing keeps the order of the remaining rows, so B is still record 2.
    ASSERT_TRUE(ok(oper->go_to(2)));
    EXPECT_EQ(oper->text("DEL"), "-");  // the blank DEL of "B"

    int never_packed = 0;
    for (const Entry& e : TABLICEDBF()) {
        if (!e.has_builder || e.pack != Pack::Never) continue;
        ++never_packed;
        EXPECT_EQ(open(std::string(e.file), dbf::Share::Shared)->reccount(), 2u) << e.alias;
    }
    EXPECT_EQ(never_packed, 8);
}

TEST_F(DataFolder, TablesAreFoundWhateverTheirLetterCase) {
    ASSERT_TRUE(ok(DBFUTWORZWSZYSTKO(m_dir)));
    // The memo file of "notes" is renamed together with its table, since the two belong together.
    for (const char* name : {"oper.dbf", "notes.dbf", "notes.fpt"})
        fs::rename(m_dir / name, m_dir / detail::upper(name));
    Session session{m_ws, m_dir, {}};
    ASSERT_TRUE(ok(DBFIDXOPER(session)));
    ASSERT_TRUE(ok(DBFIDXNOTES(session)));
    m_ws.close_all();
    // create-all keeps them rather than making second copies
    ASSERT_TRUE(ok(DBFUTWORZWSZYSTKO(m_dir)));
    // This relies on a file system that tells letter case apart; elsewhere "oper.dbf" would be
    // found as "OPER.DBF".
    EXPECT_FALSE(fs::exists(m_dir / "oper.dbf"));
    EXPECT_TRUE(fs::exists(m_dir / "OPER.DBF"));
}

TEST_F(DataFolder, ReindexWaitsForATableHeldElsewhere) {
    ASSERT_TRUE(ok(DBFUTWORZWSZYSTKO(m_dir)));
    auto held = open("amort.dbf", dbf::Share::Shared);
    int asked = 0;
    // The callback is asked each time the table cannot be had: true means try again, false means
    // give up with kErrBusy. Here the first try again fails, and the second follows the release,
    // so it is asked twice.
    Session session{m_ws, m_dir, [&](std::string_view table) {
                        EXPECT_EQ(table, "AMORT");
                        if (++asked == 2) held.reset();  // the other workstation lets go
                        return true;
                    }};
    ASSERT_TRUE(ok(DBFIDXAMORT(session)));
    EXPECT_EQ(asked, 2);

    // The reindex may have left the table open in the workspace, which would get in the way of the
    // new shared handle.
    m_ws.close_all();
    auto again = open("amort.dbf", dbf::Share::Shared);
    Session giving_up{m_ws, m_dir, [](std::string_view) { return false; }};
    EXPECT_EQ(DBFIDXAMORT(giving_up).error().code, dbf::kErrBusy);
}

// The structure of TRESCKOR before ID2 existed, with a field since dropped.
dbf::Structure old_tresckor() {
    using T = dbf::FieldType;
    return {{"ID", T::AutoInc, 4, 0},
            {"SYMBOL", T::Char, 16, 0},
            {"ID1", T::Numeric, 6, 0},
            {"STARE", T::Char, 5, 0},
            {"TRESC", T::Memo, 4, 0}};
}

// Starts each test with "tresckor" as the only table: four rows in an old structure, with a gap in
// the IDs and one row marked as deleted. An upgrade must carry all of that over.
class Upgrade : public DataFolder {
protected:
    void SetUp() override {
        DataFolder::SetUp();
        ASSERT_TRUE(ok(dbf::Table::create(m_dir / "tresckor.dbf", old_tresckor())));
        auto t = open("tresckor.dbf");
        for (int i = 1; i <= 5; ++i) add(*t, {{"SYMBOL", "VAT-7"}, {"ID1", i}, {"STARE", "x"}, {"TRESC", memo(i)}});
        // IDs 1, 3, 4, 5 in records 1 to 4, and record 4 carries the delete mark.
        ASSERT_TRUE(ok(t->go_to(2)));
        // Dropping ID 2 leaves a gap, so a copy that numbered the rows again as 1 to 4 would be
        // noticed.
        ASSERT_TRUE(ok(t->delete_record()));
        ASSERT_TRUE(ok(t->pack()));
        // Record 3, the row with ID 4, gets the delete mark, and expect_rows_kept looks for it
        // there.
        ASSERT_TRUE(ok(t->go_to(3)));
        ASSERT_TRUE(ok(t->delete_record()));
        ASSERT_TRUE(ok(t->flush()));
    }

    // The text and its length differ for each row, from 300 to 1500 trailing letters, so swapped
    // or shortened memos show up. The Polish letters check that the encoding survives.
    static std::string memo(int i) {
        return "Uzasadnienie korekty nr " + std::to_string(i) + ": zażółć gęślą jaźń " + std::string(i * 300, 'x');
    }

    // The rows the old table had, whatever its structure now.
    void expect_rows_kept(dbf::Table& t) {
        ASSERT_EQ(t.reccount(), 4u);
        const int ids[] = {1, 3, 4, 5};
        // The filter is switched off while the rows are read one by one, because record 3 carries
        // the delete mark.
        dbf::set_deleted_filter(false);
        for (uint32_t rec = 1; rec <= 4; ++rec) {
            SCOPED_TRACE(rec);
            ASSERT_TRUE(ok(t.go_to(rec)));
            const int id = ids[rec - 1];
            EXPECT_EQ(t.number("ID"), Decimal(id));
            EXPECT_EQ(t.number("ID1"), Decimal(id));
            EXPECT_EQ(t.get("TRESC").text(), memo(id));
            EXPECT_EQ(t.deleted(), rec == 3);
        }
        dbf::set_deleted_filter(true);
    }

    // The staging copy of TRESCKOR alone, as create-all with "TYM" makes it.
    void stage_tresckor() {
        std::error_code ec;
        // DBFUTWORZTABELE refuses an existing file, so staging files left by an earlier attempt
        // have to go first.
        fs::remove(m_dir / "TYM" / "tresckor.dbf", ec);
        fs::remove(m_dir / "TYM" / "tresckor.fpt", ec);
        fs::create_directories(m_dir / "TYM");
        ASSERT_TRUE(ok(DBFUTWORZTABELE("tresckor", m_dir / "TYM" / "tresckor.dbf")));
    }

    bool upgraded(dbf::Table& t) { return structure_matches(*DBFZNAJDZTABLICE("tresckor"), t.structure()); }
};

TEST_F(Upgrade, FromFewerFieldsKeepsRowsIdsAndMemosAndCreatesNewTables) {
    const auto before = files_with(".dbf");
    ASSERT_TRUE(ok(upgrade_structure(m_dir)));
    // Only "tresckor" was there at the start; the upgrade has added the other 63 tables.
    EXPECT_EQ(files_with(".dbf").size(), 64u);
    auto t = open("tresckor.dbf");
    EXPECT_TRUE(upgraded(*t));
    expect_rows_kept(*t);
    ASSERT_TRUE(ok(t->go_to(1)));
    EXPECT_EQ(t->number("ID2"), Decimal(0));
    EXPECT_EQ(t->field_index("STARE"), -1);
    add(*t, {{"SYMBOL", "PIT-4R"}});
    EXPECT_EQ(t->number("ID"), Decimal(6));  // the counter moved past the kept IDs
    EXPECT_FALSE(fs::exists(m_dir / "TYM"));

    // The exclusive handle must be released before the second run needs the table.
    t.reset();
    // A second run finds nothing to change and leaves the tables alone.
    struct stat st_before {
    }, st_after{};
    // The inode number identifies the file itself: a table replaced by a new copy would have
    // another one, even with equal contents.
    ASSERT_EQ(::stat((m_dir / "firma.dbf").c_str(), &st_before), 0);
    ASSERT_TRUE(ok(upgrade_structure(m_dir)));
    ASSERT_EQ(::stat((m_dir / "firma.dbf").c_str(), &st_after), 0);
    EXPECT_EQ(st_before.st_ino, st_after.st_ino);
}

TEST_F(Upgrade, AnOldTableInCapitalsIsReplacedByOneSpelledAsTheSystemDoes) {
    fs::rename(m_dir / "tresckor.dbf", m_dir / "TRESCKOR.DBF");
    fs::rename(m_dir / "tresckor.fpt", m_dir / "TRESCKOR.FPT");
    {
        auto t = open("TRESCKOR.DBF");
        // Gives the old table an index file too, so that all three of its files are in capitals
        // when the upgrade has to remove them.
        ASSERT_TRUE(ok(t->create_index(DBFZNAJDZTABLICE("tresckor")->indexes[0].def())));
    }
    fs::rename(m_dir / "tresckor.cdx", m_dir / "TRESCKOR.CDX");
    ASSERT_TRUE(ok(upgrade_structure(m_dir)));
    for (const char* gone : {"TRESCKOR.DBF", "TRESCKOR.FPT", "TRESCKOR.CDX"}) EXPECT_FALSE(fs::exists(m_dir / gone));
    auto t = open("tresckor.dbf");
    EXPECT_TRUE(upgraded(*t));
    expect_rows_kept(*t);
}

TEST_F(Upgrade, TheStagedRoutinesAsTheirOwnSteps) {
    ASSERT_TRUE(ok(DBFUTWORZWSZYSTKO(m_dir, "TYM")));
    EXPECT_EQ(fs::exists(m_dir / "TYM" / "tresckor.dbf"), true);
    ASSERT_TRUE(ok(DBFIMPORTUJDANETYM(m_dir)));
    EXPECT_EQ(files_with(".dbf").size(), 64u);
    auto t = open("tresckor.dbf");
    EXPECT_TRUE(upgraded(*t));
    expect_rows_kept(*t);
}

// Every step at which an upgrade can stop: before each file moves and
// before the commit.  Afterwards the folder holds one whole table: the old
// one, or the new one when every new file had arrived.
TEST_F(Upgrade, AnInterruptedUpgradeLeavesTheOldTableUsable) {
    // These are the names the upgrade passes to the hook, in working order. The new memo file
    // arrives before its table.
    const char* points[] = {
        "copy", "journal", "old tresckor.dbf", "old tresckor.fpt", "new tresckor.fpt", "new tresckor.dbf", "commit"};
    for (const char* point : points) {
        SCOPED_TRACE(point);
        // The fixture is rebuilt by hand for every point, so each interruption starts from a new
        // folder with the old table.
        TearDown();
        SetUp();
        detail::set_upgrade_interrupt([&](std::string_view p) { return p == point; });
        stage_tresckor();
        EXPECT_EQ(DBFIMPORTUJDANETYM(m_dir).error().code, kErrUpgrade);
        // The hook is cleared before the recovery, so that nothing can stop the recovery itself.
        detail::set_upgrade_interrupt({});
        ASSERT_TRUE(ok(recover_interrupted_upgrade(m_dir)));
        {
            auto t = open("tresckor.dbf");
            ASSERT_NE(t, nullptr);
            // Only at "commit" are all the new files in place, so the recovery keeps them. At "new
            // tresckor.dbf" the memo has arrived but its table has not, so the old pair comes
            // back.
            EXPECT_EQ(upgraded(*t), std::string_view(point) == "commit");
            expect_rows_kept(*t);
        }
        // The next attempt finishes the job.
        stage_tresckor();
        ASSERT_TRUE(ok(DBFIMPORTUJDANETYM(m_dir)));
        auto t = open("tresckor.dbf");
        EXPECT_TRUE(upgraded(*t));
        expect_rows_kept(*t);
    }
}

TEST_F(Upgrade, AFailedCopyLeavesTheOldTableAsItWas) {
    // A staging table that is not empty would double the rows: refused.
    stage_tresckor();
    {
        auto staged = open("TYM/tresckor.dbf");
        add(*staged, {{"SYMBOL", "obcy"}});
    }
    // One row already staged plus the four old ones would give five, so the import stops before it
    // touches the old table.
    EXPECT_EQ(DBFIMPORTUJDANETYM(m_dir).error().code, kErrUpgrade);
    auto t = open("tresckor.dbf");
    EXPECT_FALSE(upgraded(*t));
    expect_rows_kept(*t);
}

}  // namespace
}  // namespace tvx::data

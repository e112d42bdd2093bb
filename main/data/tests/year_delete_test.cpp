// The year's deletion on a small data folder: what each table keeps, the
// shares carried into January, the counters of deleted companies, the pay
// cards behind a deleted row, the document numbers that go on, every other
// table byte for byte; and a table held by another process, which leaves
// every file as it was.
#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <fstream>
#include <map>
#include <set>

#include "base/tests/testing.h"
#include "data/table_maintenance.h"
#include "data/year_delete.h"
#include "dbf/dbf.h"

namespace tvx::data {
namespace {

namespace fs = std::filesystem;
using Row = std::map<std::string, Value>;

// Gives each test its own temporary folder with a full set of tables and a few rows chosen so that
// each rule of the deletion shows. The helpers open a table only for the length of a call, so the
// fixture itself holds none when the deletion asks for them.
class YearDeleteTest : public ::testing::Test {
protected:
    // The tests find rows by position, so the order of the add() calls matters. A "-" in DEL marks
    // a deleted row, "+" a live one.
    void SetUp() override {
        ASSERT_TRUE(DBFUTWORZWSZYSTKO(dir.path()).ok());
        add("firma", {{"DEL", Value("+")},
                      {"NR_FAKT", Value(Decimal(57))},
                      {"NR_FAKTW", Value(Decimal(3))},
                      {"NR_RACH", Value(Decimal(12))},
                      {"LICZBA", Value(Decimal(40))}});
        add("firma", {{"DEL", Value("-")}, {"NR_FAKT", Value(Decimal(9))}, {"LICZBA", Value(Decimal(5))}});
        // The first owner holds 1/2 in January, 1/3 from March and 2/3 from September, so 2/3 must
        // be carried over. The map is then reused with months 3 and 9 blanked, which leaves the
        // second owner only January's 1/1.
        std::map<std::string, Value> owner{{"DEL", Value("+")}, {"UDZIAL1", Value(" 1/2   ")}};
        for (int m = 2; m <= 12; ++m) owner["UDZIAL" + std::to_string(m)] = Value("   /   ");
        owner["UDZIAL3"] = Value(" 1/3   ");
        owner["UDZIAL9"] = Value(" 2/3   ");
        add("spolka", owner);
        owner["UDZIAL3"] = owner["UDZIAL9"] = Value("   /   ");
        owner["UDZIAL1"] = Value(" 1/1   ");
        add("spolka", owner);
        // The deleted card comes first on purpose: a pass that stopped at it would leave the two
        // live cards with their pay.
        add("etaty", {{"DEL", Value("-")}, {"IDENT", Value("00001")}, {"BRUT_ZASAD", Value(Decimal(1000))}});
        add("etaty", {{"DEL", Value("+")}, {"IDENT", Value("00002")}, {"BRUT_ZASAD", Value(Decimal(2000))}});
        add("etaty", {{"DEL", Value("+")}, {"IDENT", Value("00003")}, {"BRUT_ZASAD", Value(Decimal(3000))}});
        add("suma_mc",
            {{"DEL", Value("+")}, {"FIRMA", Value("  1")}, {"MC", Value(" 3")}, {"HANDEL", Value(Decimal(100))}});
        add("dane_mc", {{"DEL", Value("+")},
                        {"IDENT", Value("00001")},
                        {"G_PRZYCH1", Value(Decimal(5))},
                        {"G_UDZIAL1", Value(" 1/2  ")}});
        add("tresc", {{"DEL", Value("+")}, {"TRESC", Value("Zakup towaru")}, {"STAN", Value(Decimal(17))}});
        add("oper", {{"DEL", Value("+")}, {"NUMER", Value("FV/1")}});
        // No ID is put here; the table numbers the rows itself, and the test of the deletion
        // relies on three numbers being used up.
        for (int i = 0; i < 3; ++i) add("edeklar", {{"RODZAJ", Value("VAT-7")}});
        add("kontr", {{"DEL", Value("+")}, {"NAZWA", Value("Dostawca")}});
        fs::create_directories(dir.path() / "XML");
        std::ofstream(dir.path() / "XML" / "000001.xml") << "<a/>";
    }

    // A failed ASSERT leaves only this helper, not SetUp, so the steps after it still run and may
    // report further failures.
    void add(const std::string& table, const Row& fields) {
        auto t = dbf::Table::open(dir.path() / (table + ".dbf"), {dbf::Share::Exclusive});
        ASSERT_TRUE(t.ok()) << t.error().message;
        ASSERT_TRUE((*t)->append_blank().ok());
        for (const auto& [name, value] : fields) ASSERT_TRUE((*t)->put(name, value).ok()) << table << "." << name;
        ASSERT_TRUE((*t)->sync().ok());
    }
    // Walks by record number, so element 0 is record 1 and rows with "-" in DEL are returned too.
    // An empty result means the table has no records at all.
    std::vector<Row> rows(const std::string& table, const std::vector<std::string>& fields) {
        std::vector<Row> out;
        auto t = dbf::Table::open(dir.path() / (table + ".dbf"), {dbf::Share::Shared, dbf::Access::ReadOnly});
        EXPECT_TRUE(t.ok());
        for (uint32_t r = 1; r <= (*t)->reccount(); ++r) {
            EXPECT_TRUE((*t)->go_to(r).ok());
            Row row;
            for (const auto& f : fields) row[f] = (*t)->get(f);
            out.push_back(row);
        }
        return out;
    }
    // Maps relative path to content, subfolders included, so comparing two snapshots shows files
    // added, removed or changed.
    std::map<std::string, std::string> files() {
        std::map<std::string, std::string> out;
        for (const auto& e : fs::recursive_directory_iterator(dir.path()))
            if (e.is_regular_file())
                out[fs::relative(e.path(), dir.path()).string()] = tvx::testing::file_bytes(e.path());
        return out;
    }

    tvx::testing::TempFolder dir{"tvx-kasow"};
};

TEST_F(YearDeleteTest, TheYearsDocumentsGoAndTheCompaniesStay) {
    const auto before = files();
    ASSERT_TRUE(delete_year_tables(dir.path()).ok());
    // Both companies are checked, the deleted one too: its NR_FAKT goes from 9 to 1, and counters
    // never filled in also become 1.
    for (const auto& row : rows("firma", {"NR_FAKT", "NR_FAKTW", "NR_RACH", "LICZBA"}))
        for (const auto& [name, value] : row) EXPECT_EQ(value.number(), Decimal(1)) << name << " of every company";
    const auto owners = rows("spolka", {"UDZIAL1", "UDZIAL2", "UDZIAL9", "UDZIAL12"});
    EXPECT_EQ(owners[0].at("UDZIAL1").text(), " 2/3   ") << "the share in force at the year's end";
    EXPECT_EQ(owners[1].at("UDZIAL1").text(), " 1/1   ") << "no later share: month 1 kept";
    for (const auto& o : owners)
        for (const char* m : {"UDZIAL2", "UDZIAL9", "UDZIAL12"}) EXPECT_EQ(o.at(m).text(), "   /   ");
    const auto cards = rows("etaty", {"IDENT", "BRUT_ZASAD"});
    EXPECT_EQ(cards[0].at("BRUT_ZASAD").number(), Decimal(1000)) << "the deleted card is left to the reindex";
    EXPECT_EQ(cards[1].at("BRUT_ZASAD").number(), Decimal(0));
    EXPECT_EQ(cards[2].at("BRUT_ZASAD").number(), Decimal(0)) << "past the deleted first row";
    EXPECT_EQ(cards[2].at("IDENT").text(), "00003");
    const auto totals = rows("suma_mc", {"FIRMA", "MC", "HANDEL"});
    EXPECT_EQ(totals[0].at("MC").text(), " 3");
    EXPECT_EQ(totals[0].at("HANDEL").number(), Decimal(0));
    const auto months = rows("dane_mc", {"IDENT", "G_PRZYCH1", "G_UDZIAL1", "G_UDZIAL2", "N_UDZIAL1", "N_UDZIAL2"});
    EXPECT_EQ(months[0].at("IDENT").text(), "00001");
    EXPECT_EQ(months[0].at("G_PRZYCH1").number(), Decimal(0));
    // All four shares become a whole, including the 1/2 stored in G_UDZIAL1 and those left unset.
    // The text here is six characters wide, against seven in spolka.
    for (const char* f : {"G_UDZIAL1", "G_UDZIAL2", "N_UDZIAL1", "N_UDZIAL2"})
        EXPECT_EQ(months[0].at(f).text(), " 1/1  ");
    EXPECT_EQ(rows("tresc", {"STAN"})[0].at("STAN").number(), Decimal(0));
    EXPECT_TRUE(rows("oper", {"NUMER"}).empty());
    EXPECT_TRUE(rows("edeklar", {"ID"}).empty());
    // A new stored document never takes an old one's file name.
    add("edeklar", {{"RODZAJ", Value("VAT-7")}});
    // Emptying the table must not restart its numbering: three rows were added before, so the next
    // one gets 4, not 1.
    EXPECT_EQ(rows("edeklar", {"ID"})[0].at("ID").number(), Decimal(4));

    const auto after = files();
    // Index files are left to the reindex that follows.
    const std::set<std::string> treated{"oper",     "ewid",    "suma_mc", "faktury",  "fakturyw", "pozycje", "pozycjew",
                                        "tresc",    "firma",   "dane_mc", "spolka",   "rejs",     "rejz",    "dzienne",
                                        "etaty",    "nieobec", "wyplaty", "zaliczki", "umowy",    "ewidpoj", "rachpoj",
                                        "tresckor", "edeklar", "vat7zd",  "ewidzwr",  "ossrej",   "viudokor"};
    int untouched = 0;
    for (const auto& [name, bytes] : before) {
        const fs::path p(name);
        // The stem drops the extension, so one name in the set covers both a table and its memo
        // file. The XML document matches no name and must therefore survive this step.
        if (treated.count(p.stem().string()) || p.extension() == ".cdx") continue;
        EXPECT_EQ(after.at(name), bytes) << name << " untouched";
        ++untouched;
    }
    // Guards the loop itself: if the snapshot were nearly empty or the skip too wide, the
    // comparisons would pass without checking anything.
    EXPECT_GT(untouched, 30);
    // Stored documents go in this separate call, which empties the XML folder but leaves the
    // folder in place.
    ASSERT_TRUE(delete_stored_files(dir.path()).ok());
    EXPECT_TRUE(fs::is_empty(dir.path() / "XML"));
}

// Index 0 is January and 11 December. The latest month with a share wins, so November's 1/3 beats
// February's 1/2, and the text comes back with its own padding. A month counts as empty with or
// without the slash.
TEST(YearShares, JanuaryTakesTheLatestShareHeld) {
    std::array<std::string, 12> s;
    s.fill("   /   ");
    s[0] = " 1/4   ";
    EXPECT_EQ(share_carried_into_january(s), " 1/4   ");
    s[1] = " 1/2   ";
    s[10] = "  1/3  ";
    EXPECT_EQ(share_carried_into_january(s), "  1/3  ");
    s[11] = "       ";
    EXPECT_EQ(share_carried_into_january(s), "  1/3  ") << "a blank month holds none";
}

// A forked child keeps etaty open while the parent tries the deletion, since the hold has to come
// from another process. One pipe reports that the table is open, the other tells the child to
// leave.
TEST_F(YearDeleteTest, ATableOpenInAnotherProcessChangesNothing) {
    int ready[2], done[2];
    ASSERT_EQ(::pipe(ready), 0);
    ASSERT_EQ(::pipe(done), 0);
    const pid_t child = ::fork();
    ASSERT_GE(child, 0);
    // The child stays blocked on the second pipe with the table open, then ends through _exit, so
    // it runs neither the remaining tests nor the destructors of its copy of the fixture.
    if (child == 0) {
        auto t = dbf::Table::open(dir.path() / "etaty.dbf");
        char c = t.ok() ? 'y' : 'n';
        (void)!::write(ready[1], &c, 1);
        (void)!::read(done[0], &c, 1);
        ::_exit(0);
    }
    char c = 0;
    // Blocks until the child has tried its open; without this the deletion could run before the
    // table is held.
    ASSERT_EQ(::read(ready[0], &c, 1), 1);
    ASSERT_EQ(c, 'y');
    const auto before = files();
    std::vector<std::string> waited;
    YearDeleteHooks hooks;
    // True asks for another try and false gives up. The first call returns true (1 < 2) and the
    // second false, hence ETATY twice in the list.
    hooks.wait = [&](const std::string& table) {
        waited.push_back(table);
        return waited.size() < 2;
    };
    const Status s = delete_year_tables(dir.path(), hooks);
    ASSERT_FALSE(s.ok());
    EXPECT_EQ(s.error().code, kErrYearDeleteTable);
    EXPECT_NE(s.error().message.find("ETATY"), std::string::npos) << s.error().message;
    EXPECT_EQ(waited, (std::vector<std::string>{"ETATY", "ETATY"}));
    EXPECT_EQ(files(), before) << "nothing changed before every table was held";
    // Once the other workstation has gone, the deletion goes through.
    (void)!::write(done[1], "x", 1);
    // Waits for the child to end, because its hold on the table is certain to be gone only then.
    int status = 0;
    ::waitpid(child, &status, 0);
    // The hook now has two entries, so any further wait would return false; this run passes only
    // if no table makes it wait.
    EXPECT_TRUE(delete_year_tables(dir.path(), hooks).ok());
    EXPECT_TRUE(rows("oper", {"NUMER"}).empty());
}

}  // namespace
}  // namespace tvx::data

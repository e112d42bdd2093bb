// RIZUZI_PRZENUMERUJ over small books: each case lays out rows with wrong
// ordinals and the ordinals every row must hold afterwards.
#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <map>
#include <string>
#include <vector>

#include "base/files.h"
#include "base/xbase.h"
#include "data/table_maintenance.h"
#include "dbf/dbf.h"
#include "ledger/renumber.h"

namespace tvx::ledger {
namespace {

namespace fs = std::filesystem;

// One firma record as a case needs it: liczba is the first ordinal, and rodznrks says how long the
// count runs. With "R" it runs on through the year; with "M" it starts afresh each month, and
// liczba then applies to the first month alone: {5, "M"} gives 5, 6, 7 in January and 1, 2 in
// February.
struct Company {
    int liczba;
    const char* rodznrks;
};

// The text fields are written as they stand, so firma, mc and dzien must be padded on the left to
// the width of the keys: "  1", " 2", " 9". A row whose del is "-" takes no ordinal and keeps the
// one it has, so its lp_before and lp_after are equal.
struct Row {
    const char* book;  // "oper" or "ewid"
    const char* firma;
    const char* mc;
    const char* dzien;
    const char* numer;
    int lp_before;
    int lp_after;
    const char* del = "+";
};

class Renumbering : public ::testing::Test {
protected:
    void SetUp() override {
        char tmpl[] = "/tmp/tvx-renumber-XXXXXX";
        // mkdtemp writes the final name into its argument, so tmpl has to be a writable array and
        // not a pointer to a literal.
        dir = mkdtemp(tmpl);
        for (const char* alias : {"firma", "suma_mc", "oper", "ewid"})
            ASSERT_TRUE(data::DBFUTWORZTABELE(alias, dir / (std::string(alias) + ".dbf")).ok());
    }
    void TearDown() override {
        // With an error code, remove_all reports a failure instead of throwing, so a folder that
        // cannot be removed does not fail the test.
        std::error_code ec;
        fs::remove_all(dir, ec);
    }

    std::unique_ptr<dbf::Table> open(const char* alias) {
        auto t = dbf::Table::open(dir / (std::string(alias) + ".dbf"));
        EXPECT_TRUE(t.ok()) << alias;
        return t.ok() ? std::move(*t) : nullptr;
    }
    // Opens the table anew for each record and closes it on return, so no handle or lock of the
    // layout is left when the renumbering opens the books.
    void append(const char* alias, const Record& fields) {
        auto t = open(alias);
        ASSERT_TRUE(t->lock_append());
        ASSERT_TRUE(t->append_blank().ok());
        for (const auto& [name, value] : fields) ASSERT_TRUE(t->put(name, value).ok()) << name;
        ASSERT_TRUE(t->flush().ok());
        t->unlock_all();
    }
    // Companies are numbered by their place in the list: the first gets the key "  1", the second
    // "  2", and Row::firma must use these keys. Each company also gets twelve suma_mc rows, one a
    // month. An entry of closed is the company key followed by the month, five characters in all:
    // "  2 1" shuts January of the second company.
    void lay_out(const std::vector<Company>& companies, const std::vector<Row>& rows,
                 const std::vector<std::string>& closed = {}) {
        int n = 0;
        for (const Company& c : companies) {
            append(
                "firma",
                {{"DEL", "+"}, {"SYMBOL", "F" + std::to_string(++n)}, {"LICZBA", c.liczba}, {"RODZNRKS", c.rodznrks}});
            const std::string key = STR(Decimal(n), 3);
            for (int m = 1; m <= 12; ++m) {
                const std::string mc = STR(Decimal(m), 2);
                const bool shut = std::find(closed.begin(), closed.end(), key + mc) != closed.end();
                append("suma_mc", {{"DEL", "+"}, {"FIRMA", key}, {"MC", mc}, {"ZAMEK", shut}});
            }
        }
        for (const Row& r : rows)
            append(r.book, {{"DEL", r.del},
                            {"FIRMA", r.firma},
                            {"MC", r.mc},
                            {"DZIEN", r.dzien},
                            {"NUMER", r.numer},
                            {"LP", r.lp_before}});
    }
    // The ordinals in the order the rows were laid out (each book by record number).
    std::vector<int> ordinals(const std::vector<Row>& rows) {
        // Rows of both books may be mixed in one list, so each book counts its own records from 1.
        // With the list oper, oper, ewid, the third row is read from record 1 of ewid, not record
        // 3.
        std::map<std::string, uint32_t> next{{"oper", 1}, {"ewid", 1}};
        std::vector<int> out;
        for (const Row& r : rows) {
            auto t = open(r.book);
            EXPECT_TRUE(t->go_to(next[r.book]++).ok());
            out.push_back(static_cast<int>(t->number("LP").to_int()));
        }
        return out;
    }
    static std::vector<int> expected(const std::vector<Row>& rows) {
        std::vector<int> out;
        for (const Row& r : rows) out.push_back(r.lp_after);
        return out;
    }

    fs::path dir;
};

// Runs with no company chosen, so all the companies laid out are renumbered. Rows are laid out
// away from their walk order, so an ordinal given by record number would show up as a mismatch.
TEST_F(Renumbering, EveryCompanyFromItsFirstOrdinalInWalkOrder) {
    struct Case {
        const char* name;
        const char* kslp;
        std::vector<Company> companies;
        std::vector<Row> rows;
        std::vector<std::string> closed;
    };
    // In the first case the number "Z" of day 2 comes before "A" of day 10: the day decides before
    // the number. In the closed-month case January keeps 7 and 9 with the gap between them, and
    // February of the yearly company takes 9 + 1 = 10, while the monthly company begins February
    // at 1.
    const std::vector<Case> cases = {
        {"monthly from 5",
         "1",
         {{5, "M"}},
         {{"oper", "  1", " 2", " 3", "B", 9, 1},
          {"oper", "  1", " 1", "10", "A", 0, 6},
          {"oper", "  1", " 1", " 2", "Z", 0, 5},
          {"oper", "  1", " 2", " 9", "C", 0, 2},
          {"oper", "  1", " 1", "31", "A", 3, 7}}},
        {"yearly",
         "1",
         {{1, "R"}},
         {{"oper", "  1", " 3", " 1", "X", 0, 3},
          {"oper", "  1", " 1", " 5", "X", 0, 1},
          {"oper", "  1", " 2", " 5", "X", 0, 2},
          {"oper", "  1", " 2", " 6", "X", 7, 7, "-"}}},
        {"two interleaved companies",
         "1",
         {{1, "R"}, {101, "R"}},
         {{"oper", "  2", " 1", " 1", "A", 0, 101},
          {"oper", "  1", " 1", " 1", "A", 0, 1},
          {"oper", "  2", " 1", " 2", "A", 0, 102},
          {"oper", "  1", " 1", " 2", "A", 0, 2}}},
        {"the record starts again at the company's first ordinal",
         "1",
         {{10, "R"}},
         {{"oper", "  1", " 1", " 1", "A", 0, 10},
          {"oper", "  1", " 1", " 2", "A", 0, 11},
          {"ewid", "  1", " 1", " 1", "A", 0, 10},
          {"ewid", "  1", " 1", " 3", "A", 0, 11}}},
        {"ordinal order walks by month, day and number",
         "3",
         {{1, "R"}},
         {{"oper", "  1", " 1", " 4", "B", 1, 3},
          {"oper", "  1", " 1", " 4", "A", 2, 2},
          {"oper", "  1", " 1", " 1", "Z", 3, 1}}},
        {"a closed January keeps its ordinals, February goes on after them",
         "1",
         {{1, "R"}, {1, "M"}},
         {{"oper", "  1", " 1", " 1", "A", 7, 7},
          {"oper", "  1", " 1", " 2", "A", 9, 9},
          {"oper", "  1", " 2", " 1", "A", 0, 10},
          {"oper", "  2", " 1", " 1", "A", 4, 4},
          {"oper", "  2", " 2", " 1", "A", 0, 1}},
         {"  1 1", "  2 1"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // The fixture has already made one folder before the test body runs. Replacing it here
        // gives each case empty tables; otherwise records of earlier cases would shift the record
        // numbers that ordinals() counts on.
        TearDown();
        SetUp();
        lay_out(c.companies, c.rows, c.closed);
        RenumberOptions o;
        o.PARAM_KSLP = c.kslp;
        ASSERT_TRUE(RIZUZI_PRZENUMERUJ(dir, o).ok());
        EXPECT_EQ(ordinals(c.rows), expected(c.rows));
    }
}

// The firma table holds 1 as the first ordinal of both companies, so 101 and 102 can come only
// from the options. The row of company "  2" must stay at 1, though it lies between the two rows
// being renumbered.
TEST_F(Renumbering, OneCompanyWithTheValuesBeingSavedAndASecondRunWritesNothing) {
    const std::vector<Row> rows = {{"oper", "  1", " 1", " 1", "A", 1, 101},
                                   {"oper", "  2", " 1", " 1", "A", 1, 1},
                                   {"oper", "  1", " 2", " 1", "A", 2, 102},
                                   {"ewid", "  1", " 1", " 1", "A", 1, 101}};
    lay_out({{1, "R"}, {1, "R"}}, rows);
    RenumberOptions o;
    o.company = "  1";
    o.LICZBA = Decimal(101);
    o.RODZNRKS = "R";
    std::vector<std::string> books;
    // The view is copied into a string, since the list is compared after the run has ended.
    o.progress = [&](std::string_view book) { books.emplace_back(book); };
    ASSERT_TRUE(RIZUZI_PRZENUMERUJ(dir, o).ok());
    EXPECT_EQ(ordinals(rows), expected(rows));
    EXPECT_EQ(books, (std::vector<std::string>{"OPER", "EWID"}));
    const auto before = read_file(dir / "oper.dbf");
    ASSERT_TRUE(RIZUZI_PRZENUMERUJ(dir, o).ok());
    // The two fallbacks differ on purpose: if both reads failed, "" against "-" would still fail
    // the comparison instead of passing for two equal files.
    EXPECT_EQ(read_file(dir / "oper.dbf").value_or(""), before.value_or("-"));
}

// The lp_after values are not used here; the whole files are compared byte by byte instead.
TEST_F(Renumbering, ABusyRecordLeavesBothBooksAsTheyWere) {
    const std::vector<Row> rows = {{"oper", "  1", " 1", " 1", "A", 5, 0}, {"ewid", "  1", " 1", " 1", "A", 5, 0}};
    lay_out({{1, "R"}}, rows);
    // A run over a company without rows builds the index files, so that
    // opening the books changes nothing afterwards.
    RenumberOptions none;
    none.company = "999";
    ASSERT_TRUE(RIZUZI_PRZENUMERUJ(dir, none).ok());
    const auto oper = read_file(dir / "oper.dbf"), ewid = read_file(dir / "ewid.dbf");
    auto held = open("ewid");
    // Only ewid is held, through a second handle, while oper stays free. An unchanged oper
    // therefore shows that a lock refused in one book keeps the new ordinals out of the other as
    // well.
    ASSERT_TRUE(held->lock_table());
    RenumberOptions o;
    int asked = 0;
    // True means try again and false means give up: the first call makes asked 1 and goes on, the
    // second makes it 2 and ends the run with an error.
    o.waits.lock = [&](std::string_view) { return ++asked < 2; };  // the user gives up at the second notice
    const Status done = RIZUZI_PRZENUMERUJ(dir, o);
    EXPECT_FALSE(done.ok());
    EXPECT_EQ(asked, 2);
    EXPECT_EQ(read_file(dir / "oper.dbf").value_or(""), oper.value_or("-"));
    EXPECT_EQ(read_file(dir / "ewid.dbf").value_or(""), ewid.value_or("-"));
    held->unlock_all();
}

}  // namespace
}  // namespace tvx::ledger

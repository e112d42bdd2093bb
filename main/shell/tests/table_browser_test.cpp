/*
 * Runs the table browser on a real table file with a scripted user. Each browsing test queues
 * keys, typed text and check callbacks on t, then calls QXBROWSE, which works through them in
 * order. Checks written above that call therefore run while the browser is on screen, and checks
 * below it see what was left in the table. A script has to end with Esc, or the browser would not
 * return.
 */
#include "dbf/dbf.h"
#include "fixture.h"
#include "shell/table_browser.h"

namespace tvx::shell {
namespace {

using namespace screen;
using testing::ShellTest;
using namespace tvx::literals;

class BrowseTest : public ShellTest {
protected:
    void SetUp() override {
        ShellTest::SetUp();
        dbf::Structure s = {{"ID", dbf::FieldType::AutoInc, 4, 0},
                            {"NAZWA", dbf::FieldType::Char, 20, 0},
                            {"KWOTA", dbf::FieldType::Numeric, 10, 2}};
        ASSERT_TRUE(dbf::Table::create("kontr.dbf", s).ok());
        table = open_shared();
    }
    // Each call gives a separate handle on the same file, so a second one can play another
    // workstation whose locks compete with the first. EXPECT is used because ASSERT cannot return
    // from a function that gives back a value.
    std::unique_ptr<dbf::Table> open_shared() {
        auto t = dbf::Table::open("kontr.dbf");
        EXPECT_TRUE(t.ok());
        return t.ok() ? std::move(*t) : nullptr;
    }
    // The append lock must be held before the blank row is added. The row is flushed before the
    // locks go, and no lock of the setup is left to be mistaken for one the browser took.
    void add(const std::string& name, Decimal amount) {
        ASSERT_TRUE(table->lock_append());
        ASSERT_TRUE(table->append_blank().ok());
        ASSERT_TRUE(table->put("NAZWA", Value(name)).ok());
        ASSERT_TRUE(table->put("KWOTA", Value(amount)).ok());
        ASSERT_TRUE(table->flush().ok());
        table->unlock_all();
    }
    std::vector<BrowseColumn> columns() { return {{"NAZWA", "Nazwa", 0, ""}, {"KWOTA", "Kwota", 0, "@E 999 999.99"}}; }

    std::unique_ptr<dbf::Table> table;
};

TEST_F(BrowseTest, NoTableNoBrowser) { EXPECT_FALSE(QXBROWSE(nullptr, columns())); }

TEST_F(BrowseTest, EmptyTableShowsBrakAndOpensTheAppendRow) {
    int created = 0;
    BrowseOptions o;
    o.new_record = [&](dbf::Table&) { ++created; };
    t.then([&] {
        EXPECT_TRUE(t.find("<brak>"));
        // The frame corners follow the window passed to QXBROWSE below: rows 1 to 24, columns 0 to
        // 79.
        EXPECT_EQ(t.at(1, 0, 2), "╒═");
        EXPECT_EQ(t.ch(1, 79), U'╕');
        EXPECT_EQ(t.ch(3, 0), U'╞');
        EXPECT_EQ(t.ch(24, 0), U'╘');
        EXPECT_TRUE(t.find("Nazwa"));
    });
    t.text("Kowalski");
    t.keys({K_ENTER, K_ESC});
    EXPECT_TRUE(QXBROWSE(table.get(), columns(), 1, 0, 24, 79, o));
    // One row entered means one call of the hook, although the browser opened on an empty table.
    EXPECT_EQ(created, 1);
    EXPECT_EQ(table->reccount(), 1u);
    ASSERT_TRUE(table->go_top().ok());
    EXPECT_EQ(table->text("NAZWA"), "Kowalski");
    EXPECT_FALSE(table->is_locked(1));  // the append lock was given back
}

// The status line and the captions are the program's words: with the letter
// option off (the fixture's) a deleted row says "<Usuniety>", while its name
// is shown as stored.
TEST_F(BrowseTest, TheStatusGoesWithTheLetterOptionAndTheDataIsShownAsStored) {
    add("Żółw", 10);
    // The filter is a program-wide setting, so it is saved here and put back after browsing; left
    // changed, it would leak into later tests.
    const bool filter = dbf::deleted_filter();
    dbf::set_deleted_filter(false);
    std::vector<BrowseColumn> c = columns();
    c[0].caption = "Nazwa dłużnika";
    // Up brings the cursor back to the only record whether or not Del moved it on.
    t.keys({K_DEL, K_UP});
    t.then([&] {
        EXPECT_TRUE(t.find("Rekord 1/1<Usuniety>"));
        EXPECT_TRUE(t.find("Nazwa dluznika"));
        EXPECT_TRUE(t.find("Żółw"));
    });
    t.keys({K_ESC});
    QXBROWSE(table.get(), c, 1, 0, 24, 79);
    dbf::set_deleted_filter(filter);
}

TEST_F(BrowseTest, EditsLockTheirRecordAndWaitForAnotherUsersLock) {
    add("Alfa", 10);
    add("Beta", 20);
    auto other = open_shared();
    ASSERT_TRUE(other->go_to(2).ok());
    ASSERT_TRUE(other->lock_record(2));  // another workstation edits "Beta"
    std::vector<std::string> calls;
    BrowseOptions o;
    o.before_edit = [&](dbf::Table&, int c) { calls.push_back("before " + std::to_string(c)); };
    o.after_edit = [&](dbf::Table& tb, int) { calls.push_back("after " + tb.text("NAZWA")); };
    t.then([&] {
        EXPECT_TRUE(t.find("Rekord 1/2"));
        EXPECT_EQ(t.find("Alfa")->row, 6);
        EXPECT_EQ(t.find("Beta")->row, 7);
    });
    t.keys({K_DOWN, K_RIGHT});
    t.text("5");  // the edit begins: the row is locked first, and is held elsewhere
    t.then([&] {
        EXPECT_TRUE(t.find("rekord chwilowo nie może być zablokowany") ||
                    t.find("rekord chwilowo nie moze byc zablokowany"));
        // The lock is released from inside the script, while the notice still waits, so the next
        // key makes the retry succeed.
        other->unlock_all();
    });
    t.keys({K_SPACE});  // tried again: locked now, the typed digit in the cell
    t.text("5");
    t.then([&] { EXPECT_FALSE(other->lock_record(2)) << "held for the whole edit"; });
    t.keys({K_ENTER, K_ESC});
    EXPECT_TRUE(QXBROWSE(table.get(), columns(), 1, 0, 24, 79, o));
    ASSERT_TRUE(other->go_to(2).ok());
    // The 5 typed before the wait and the 5 typed after it make 55 in place of 20. Reading through
    // the second handle shows that the value reached the file.
    EXPECT_EQ(other->number("KWOTA"), Decimal(55));
    // Columns are counted from 1 here, so KWOTA is 2. The refused lock does not make either hook
    // run twice.
    EXPECT_EQ(calls, (std::vector<std::string>{"before 2", "after Beta"}));
    EXPECT_FALSE(table->is_locked(2));
}

TEST_F(BrowseTest, DelMarksAndRecallsWhenDeletedRowsShow) {
    add("Alfa", 10);
    add("Beta", 20);
    const bool filter = dbf::deleted_filter();
    dbf::set_deleted_filter(false);
    int before = 0, after = 0;
    BrowseOptions o;
    o.before_delete = [&](dbf::Table&) { ++before; };
    o.after_delete = [&](dbf::Table&) { ++after; };
    t.keys({K_DEL, K_UP});
    t.then([&] { EXPECT_TRUE(t.find("<Usuni")); });
    t.keys({K_DEL, K_UP, K_ESC});
    QXBROWSE(table.get(), columns(), 1, 0, 24, 79, o);
    dbf::set_deleted_filter(filter);
    ASSERT_TRUE(table->go_to(1).ok());
    EXPECT_FALSE(table->deleted());  // recalled by the second Del
    // Two presses of Del but one call of each hook: recalling a row does not run them.
    EXPECT_EQ(before, 1);
    EXPECT_EQ(after, 1);
}

TEST_F(BrowseTest, DownPastTheLastRowOpensTheAppendRow) {
    add("Alfa", 10);
    t.keys({K_DOWN});
    t.then([&] {
        EXPECT_TRUE(t.find("<nowy>"));
        // The append row counts as position 2 while the table still holds 1 record; nothing is
        // appended until something is typed.
        EXPECT_TRUE(t.find("Rekord 2/1"));
    });
    t.keys({K_UP});
    t.then([&] { EXPECT_FALSE(t.find("<nowy>")); });
    // The second Down is pressed on the still empty append row and must not add a record: the
    // final count is 2, Alfa and Gamma.
    t.keys({K_DOWN, K_DOWN});
    t.text("Gamma");
    t.keys({K_UP, K_ESC});  // the entry ends with Up, and the move goes on
    EXPECT_TRUE(QXBROWSE(table.get(), columns(), 1, 0, 24, 79));
    EXPECT_EQ(table->reccount(), 2u);
    ASSERT_TRUE(table->go_to(2).ok());
    EXPECT_EQ(table->text("NAZWA"), "Gamma");
}

}  // namespace
}  // namespace tvx::shell

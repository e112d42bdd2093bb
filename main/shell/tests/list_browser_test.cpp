/*
 * Drives the list routines WYBOR, DISP and STER and checks painted rows, the highlighted row, the
 * returned screen row and the source's current key. A typical test fills a ListScreen through
 * open() or company(), queues keys, clicks and t.then callbacks, and calls the routine last, which
 * then works through that queue. The queueing order is therefore the scenario: a callback sees the
 * screen as the keys before it left it. ListTest reads rows from memory, while TableListTest puts
 * an indexed dbf table behind the same ListScreen.
 */
#include "fixture.h"
#include "dbf/dbf.h"
#include "shell/list_browser.h"

namespace tvx::shell {
namespace {

using namespace screen;
using testing::ShellTest;

// A company's rows in a table of several companies: keys "B001" ... and
// rows of the companies before and after it.
std::vector<std::string> keys_of(int rows, bool neighbours = true) {
    std::vector<std::string> keys;
    if (neighbours)
        for (int i = 1; i <= 3; ++i) keys.push_back("A" + std::to_string(100 + i));
    for (int i = 1; i <= rows; ++i) {
        char k[8];
        // Zero padding makes text order equal to number order up to 999 rows, which the bounds and
        // seeks rely on: "B002" sorts before "B010".
        std::snprintf(k, sizeof k, "B%03d", i);
        keys.push_back(k);
    }
    if (neighbours)
        for (int i = 1; i <= 3; ++i) keys.push_back("C" + std::to_string(100 + i));
    return keys;
}

// Holds one source and one list screen per test. The callbacks reach the source through this->src,
// but ls.source is a plain pointer, so replacing src means setting ls.source again, as open()
// does.
class ListTest : public ShellTest {
protected:
    // Call this before queueing checks. The text takes columns 2 to 30, so the marker columns 1
    // and 31 lie just outside it. ESC lists exit keys as decimal codes, among them 13 for Enter,
    // 27 for Esc and 48 for '0'.
    void open(int rows, std::string invers = "N/W") {
        src = std::make_unique<MemorySource>(keys_of(rows));
        ls.ROW_G = 3;
        ls.ROW_D = 12;  // ten rows
        ls.COL_L = 2;
        ls.COL_P = 30;
        ls.CURS_L = 1;
        ls.CURS_P = 31;
        ls.INVERS = std::move(invers);
        ls.ESC = "13,27,22,7,48";
        // TOP and BOT report that the current row has left the company: "A103" < "B" and "C101" >=
        // "C" are both true, while B rows satisfy neither. STOP and SBOT are the matching seek
        // keys for the two ends.
        ls.TOP = [this] { return src->key() < "B"; };
        ls.BOT = [this] { return src->key() >= "C"; };
        ls.STOP = "B";
        ls.SBOT = "C";
        ls.PROC = [this] {
            // Counts the lines built, so a test can tell a full repaint from a single line or from
            // none.
            ++built;
            return "Wiersz " + src->key();
        };
        ls.source = src.get();
        src->seek("B");
    }
    // The key shown on a screen row ("B007"), "" for an empty row.
    std::string shown(int row) {
        // Eleven columns hold the 7 characters of "Wiersz " and a 4-character key, so "Wiersz
        // B007" gives "B007". rfind with position 0 tests the prefix only.
        std::string l = t.at(row, 2, 11);
        return l.rfind("Wiersz ", 0) == 0 ? l.substr(7, 4) : "";
    }
    // The highlighted row of the window.
    int bar() {
        // Recognises the bar by the colour "N/W" in column 4, so it works only while INVERS has
        // that value; otherwise the result is -1.
        for (int r = ls.ROW_G; r <= ls.ROW_D; ++r)
            if (t.colour(r, 4) == "N/W") return r;
        return -1;
    }

    std::unique_ptr<MemorySource> src;
    ListScreen ls;
    int built = 0;
};

// With no B rows between the neighbours WYBOR gives -1 at once. Of the two queued keys it takes
// only 'x', which is why 'y' is still there afterwards.
TEST_F(ListTest, EmptyListReturnsMinusOneWithoutWaiting) {
    src = std::make_unique<MemorySource>(keys_of(0));
    open(0);
    t.keys({'x', 'y'});
    EXPECT_EQ(WYBOR(ls, 3), -1);
    EXPECT_EQ(t.screen().inkey(), 'y');  // one pending key was dropped
    MemorySource none({});
    ls.source = &none;
    // The bounds read src, not the source now attached, so they have to go before the wholly empty
    // source is tried.
    ls.TOP = ls.BOT = nullptr;
    EXPECT_EQ(WYBOR(ls, 3), -1);
}

TEST_F(ListTest, FirstPaintFillsTheWindowAndExitKeysReturnTheRow) {
    open(25);
    t.then([&] {
        EXPECT_EQ(shown(3), "B001");
        EXPECT_EQ(shown(12), "B010");
        EXPECT_EQ(bar(), 3);
        EXPECT_EQ(t.colour(4, 4), "GR/N");
    });
    // Two steps down from row 3 end on row 5, the row WYBOR returns, with B003 current.
    t.keys({K_DOWN, K_DOWN, K_ENTER});
    EXPECT_EQ(WYBOR(ls, 3), 5);
    EXPECT_EQ(src->key(), "B003");
    EXPECT_EQ(t.screen().last_key(), K_ENTER);
    EXPECT_TRUE(ls.DISP);
    t.keys({'0'});  // "0" is an exit key here (add), tested before the digit moves
    EXPECT_EQ(WYBOR(ls, 5), 5);
}

// Each step continues from the position the previous one left, so the table's order matters. '3'
// pages from B002 to B011 on row 3, '8' then scrolls back one row to B010, and '9' stops at B001
// because fewer than ten rows lie above.
TEST_F(ListTest, DigitKeysActAsAKeypad) {
    open(25);
    t.screen().enable_mouse(true);
    struct Step {
        int key;
        const char* current;
        int row;
    } steps[] = {
        {'2', "B002", 4},          {'3', "B011", 3},         {'8', "B010", 3},  // at the top row the window scrolls
        {'9', "B001", 3},          {'1', "B025", 12},        {'7', "B001", 3},   {K_PGDN, "B011", 3},
        {K_PGUP, "B001", 3},       {K_END, "B025", 12},      {K_UP, "B024", 11}, {K_HOME, "B001", 3},
        {K_MWBACKWARD, "B002", 4}, {K_MWFORWARD, "B001", 3},
    };
    for (const Step& st : steps) {
        t.key(st.key);
        // The step is captured by copy, so each callback carries its own expectation until WYBOR
        // runs it, after this loop has ended.
        t.then([&, st] {
            EXPECT_EQ(src->key(), st.current) << "after key " << st.key;
            EXPECT_EQ(bar(), st.row) << "after key " << st.key;
            EXPECT_EQ(shown(st.row), st.current) << "after key " << st.key;
        });
    }
    t.key(K_ESC);
    WYBOR(ls, 3);
    EXPECT_EQ(src->key(), "B001");
}

TEST_F(ListTest, PgDnOnTheLastPageAndDownOnTheLastRowDoNothing) {
    open(15);
    t.keys({K_PGDN});
    t.then([&] {
        // The first row below the window goes to the top where possible; the
        // window stays full, so it stands lower.
        EXPECT_EQ(src->key(), "B011");
        EXPECT_EQ(shown(3), "B006");
        EXPECT_EQ(shown(12), "B015");
        // With 15 rows the last full window starts at B006 on row 3, so B011 stands five rows
        // lower, on row 8.
        EXPECT_EQ(bar(), 8);
    });
    t.keys({K_PGDN, K_END});
    t.then([&] { EXPECT_EQ(src->key(), "B015"); });
    // Already on the last row, so neither the row, the bar nor the window may change.
    t.keys({K_DOWN, K_DOWN, K_PGDN});
    t.then([&] {
        EXPECT_EQ(src->key(), "B015");
        EXPECT_EQ(bar(), 12);
        EXPECT_EQ(shown(12), "B015");
    });
    t.keys({K_ESC});
    EXPECT_EQ(WYBOR(ls, 3), 12);
}

// Four rows fill only rows 3 to 6 of the window. Moving up from B001 must not reach A103, and
// moving down from B004 must not reach C101.
TEST_F(ListTest, BoundsKeepTheListInsideTheCompanysRows) {
    open(4);
    t.then([&] {
        EXPECT_EQ(shown(3), "B001");
        EXPECT_EQ(shown(6), "B004");
        EXPECT_EQ(shown(7), "");  // background below the last row
    });
    t.keys({K_UP, K_PGUP, K_END, K_DOWN, K_PGDN});
    t.then([&] {
        EXPECT_EQ(src->key(), "B004");
        EXPECT_EQ(bar(), 6);
    });
    t.keys({K_ESC});
    WYBOR(ls, 3);
}

TEST_F(ListTest, HomeOnTheFirstRowDoesNotRepaint) {
    open(25);
    t.keys({K_HOME});
    int before = 0;
    // The count is taken after the first paint and the first Home, so an increase could come only
    // from the second Home.
    t.then([&] { before = built; });
    t.keys({K_HOME});
    t.then([&] { EXPECT_EQ(built, before); });
    t.keys({K_ESC});
    WYBOR(ls, 3);
}

// With an empty INVERS the current row is shown by arrows in columns CURS_L and CURS_P instead of
// by colour. Moving down has to blank the old arrow as well as draw the new one.
TEST_F(ListTest, MarkersWhenThereIsNoHighlightColour) {
    open(25, "");
    t.then([&] {
        EXPECT_EQ(t.ch(3, 1), U'►');
        EXPECT_EQ(t.ch(3, 31), U'◄');
        EXPECT_EQ(t.colour(3, 4), "GR/N");  // the row keeps its colour
    });
    t.keys({K_DOWN});
    t.then([&] {
        EXPECT_EQ(t.ch(3, 1), U' ');
        EXPECT_EQ(t.ch(4, 1), U'►');
        EXPECT_EQ(t.ch(4, 31), U'◄');
    });
    t.keys({K_ESC});
    WYBOR(ls, 3);
}

TEST_F(ListTest, MouseClicksPickARowAndDoubleClickCanExit) {
    open(5);
    t.screen().enable_mouse(true);
    // Replaces the exit list from open(), so Enter no longer ends the list; the script ends with a
    // double click, and WYBOR returns its row 4.
    ls.ESC = "27,1006";
    // Row 5 is the third row of a window starting at 3, hence B003. The five rows end on row 7, so
    // the click on row 9 hits background.
    t.term().click(5, 10);
    t.then([&] { EXPECT_EQ(src->key(), "B003"); });
    t.term().click(9, 10);  // below the last row: refused
    t.then([&] { EXPECT_EQ(src->key(), "B003"); });
    t.term().double_click(4, 12);
    EXPECT_EQ(WYBOR(ls, 3), 4);
    EXPECT_EQ(src->key(), "B002");
}

// The routine also runs once for the starting row, which puts B001 first; leaving with Esc adds no
// entry.
TEST_F(ListTest, AfterMoveRoutineRunsOnEveryMove) {
    open(25);
    std::vector<std::string> seen;
    ls.PROC_SPE = [&] { seen.push_back(src->key()); };
    t.keys({K_DOWN, K_PGDN, K_ESC});
    WYBOR(ls, 3);
    EXPECT_EQ(seen, (std::vector<std::string>{"B001", "B002", "B011"}));
}

TEST_F(ListTest, DispWithoutRepaintRebuildsOnlyTheCurrentLine) {
    open(25);
    t.keys({K_ESC});
    WYBOR(ls, 3);
    // WYBOR leaves this flag set on exit, so it is cleared by hand to ask for the one-line
    // rebuild.
    ls.DISP = false;
    built = 0;
    EXPECT_EQ(DISP(ls, 3), 3);
    EXPECT_EQ(built, 1);
}

// STER moves record by record for a card view: '3' goes from B001 to B002, not a page on. A
// refused move returns false and does not call PROC, so five calls give three displays.
TEST_F(ListTest, SterMovesTheCardWithinTheBounds) {
    open(3);
    int shows = 0;
    ls.PROC = [&] {
        ++shows;
        return std::string();
    };
    EXPECT_FALSE(STER(ls, K_PGUP));
    EXPECT_TRUE(STER(ls, '3'));
    EXPECT_EQ(src->key(), "B002");
    EXPECT_TRUE(STER(ls, K_END));
    EXPECT_EQ(src->key(), "B003");
    EXPECT_FALSE(STER(ls, K_PGDN));
    EXPECT_TRUE(STER(ls, '7'));
    EXPECT_EQ(src->key(), "B001");
    EXPECT_EQ(shows, 3);
}

}  // namespace
}  // namespace tvx::shell

namespace tvx::shell {
namespace {

// The rows of one company in a shared table, as a list screen shows them:
// an index on DEL + FIRMA + NAZWA and bounds on both.
class TableListTest : public ListTest {
protected:
    void SetUp() override {
        ListTest::SetUp();
        dbf::Structure s = {{"ID", dbf::FieldType::AutoInc, 4, 0},
                            {"DEL", dbf::FieldType::Char, 1, 0},
                            {"FIRMA", dbf::FieldType::Char, 3, 0},
                            {"NAZWA", dbf::FieldType::Char, 10, 0}};
        ASSERT_TRUE(dbf::Table::create("oper.dbf", s).ok());
        // This local t hides the fixture's terminal of the same name for the rest of SetUp.
        auto t = dbf::Table::open("oper.dbf");
        ASSERT_TRUE(t.ok());
        table = std::move(*t);
        ASSERT_TRUE(table->lock_table());
        auto add = [&](const char* del, const char* firma, const std::string& name) {
            ASSERT_TRUE(table->append_blank().ok());
            ASSERT_TRUE(table->put("DEL", Value(del)).ok());
            ASSERT_TRUE(table->put("FIRMA", Value(firma)).ok());
            ASSERT_TRUE(table->put("NAZWA", Value(name)).ok());
        };
        // Odd numbers go to company "  2" and even ones to "  1", so company 2 owns 15 rows, Dok
        // 101, 103 and so on to Dok 129, interleaved in the file with the other company's.
        for (int i = 1; i <= 30; ++i) add("+", i % 2 ? "  2" : "  1", "Dok " + std::to_string(100 + i));
        add("-", "  2", "Dok 000");  // a deleted row of the company sorts elsewhere
        add("+", "  3", "Dok 999");
        ASSERT_TRUE(table->flush().ok());
        table->unlock_all();
        // Fields 1 to 3 skip ID and have fixed widths 1, 3 and 10, so "+  2" is a prefix of each
        // live key of company 2, and the index gathers its scattered rows in name order.
        ASSERT_TRUE(table
                        ->attach_index({"oper",
                                        [](const dbf::Table& tb) {
                                            return std::string(tb.raw(1)) + std::string(tb.raw(2)) +
                                                   std::string(tb.raw(3));
                                        },
                                        {}})
                        .ok());
        tsrc = std::make_unique<TableSource>(*table);
    }
    // Needs the table and source from SetUp. One test, "not a live row of this company", serves
    // both bounds, since it holds beyond either end.
    void company(const std::string& firma) {
        ls.ROW_G = 3;
        ls.ROW_D = 12;
        ls.COL_L = 2;
        ls.COL_P = 30;
        ls.INVERS = "N/W";
        ls.ESC = "13,27";
        ls.TOP = ls.BOT = [this, firma] { return table->text("DEL") != "+" || table->get("FIRMA").text() != firma; };
        ls.STOP = "+" + firma;
        // The block character sorts after the letters and digits used in the names, so this key
        // lies beyond the company's last row.
        ls.SBOT = "+" + firma + "■";
        ls.PROC = [this] { return "Wiersz " + table->text("NAZWA"); };
        ls.source = tsrc.get();
        ls.CLS = {};
        tsrc->seek(ls.STOP);
    }

    // Declared before tsrc, which was built on *table, so the source is destroyed first.
    std::unique_ptr<dbf::Table> table;
    std::unique_ptr<TableSource> tsrc;
};

TEST_F(TableListTest, ACompanyWithoutRowsGivesMinusOne) {
    company("  4");
    EXPECT_EQ(WYBOR(ls, 3), -1);
}

// The tenth odd name is Dok 119, on row 12. PgDn makes the eleventh, Dok 121, current, and the
// last ten rows, Dok 111 to 129, fill the window.
TEST_F(TableListTest, PagesThroughOneCompanysRows) {
    company("  2");
    t.then([&] {
        EXPECT_EQ(t.at(3, 2, 14), "Wiersz Dok 101");
        EXPECT_EQ(t.at(12, 2, 14), "Wiersz Dok 119");
    });
    t.keys({K_PGDN});
    t.then([&] {
        EXPECT_EQ(table->text("NAZWA"), "Dok 121");
        EXPECT_EQ(t.at(12, 2, 14), "Wiersz Dok 129");  // 15 rows: the window stays full
    });
    t.keys({K_PGDN, K_END, K_DOWN});
    t.then([&] { EXPECT_EQ(table->text("NAZWA"), "Dok 129"); });
    t.keys({K_HOME, K_UP, K_ENTER});
    EXPECT_EQ(WYBOR(ls, 3), 3);
    EXPECT_EQ(table->text("NAZWA"), "Dok 101");
}

}  // namespace
}  // namespace tvx::shell

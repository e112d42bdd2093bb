/*
 * Drives a browsing screen with queued keys and checks which handler each key reaches: on a row,
 * on an empty list and on a row that cannot be read. A subclass overrides the handlers to write a
 * log, and the tests compare the whole log, so order and silence both count. The last two tests
 * try the row list and the window stepping by themselves, with no browse running.
 */
#include <set>

#include "fixture.h"
#include "screen/keys.h"
#include "shell/browse_screen.h"

namespace tvx::shell {
namespace {

using namespace screen;
using testing::ShellTest;

// A browse that writes down what reached it.
class Recorder : public BrowseScreen {
public:
    std::vector<std::string> log;
    bool rows = true;                 // the list has rows
    bool readable = true;             // the row shown can be read
    std::set<int> taken_empty{K_F1};  // the keys an empty list takes
    std::set<int> own{};              // the screen's own keys
    Result<bool> opening = true;
    // Starts as a visible shape, so finding Hidden later proves that the wait was reached with the
    // cursor off.
    CursorShape waiting = CursorShape::Underline;  // the cursor while a key is awaited

protected:
    Result<bool> open() override { return opening; }
    bool has_rows() override { return rows; }
    bool at_row() override { return rows && readable; }
    void show_row() override { current().say(0, 0, "WIERSZ"); }
    void step(Step s) override {
        // The names are picked by the enum's number, so their order must follow that of Step.
        static const char* const kNames[] = {"previous", "next", "first", "last"};
        log.push_back(std::string("step ") + kNames[static_cast<int>(s)]);
    }
    int wait_key() override {
        waiting = current().cursor_shape();
        return BrowseScreen::wait_key();
    }
    bool taken_when_empty(int key) const override { return taken_empty.count(key) > 0; }
    // Returning true ends the handling of the key; false passes it on to the shared keys.
    bool own_key(int key, bool on_row) override {
        if (!own.count(key)) return false;
        log.push_back(std::string("own ") + (on_row ? "on row" : "no row"));
        return true;
    }
    void insert() override { log.push_back("insert"); }
    void modify() override { log.push_back("modify"); }
    void copy() override { log.push_back("copy"); }
    void remove() override { log.push_back("remove"); }
    void print() override { log.push_back("print"); }
    void to_buffer() override { log.push_back("to_buffer"); }
    void all_to_buffer() override { log.push_back("all_to_buffer"); }
    void from_buffer() override { log.push_back("from_buffer"); }
    void all_from_buffer() override { log.push_back("all_from_buffer"); }
    void search() override { log.push_back("search"); }
    void find_day() override { log.push_back("find_day"); }
    void help() override { log.push_back("help"); }
};

// A second code that must reach find_day just as K_F10 does.
constexpr int kF10Alt = 247;

class BrowseScreenTest : public ShellTest {
protected:
    std::vector<std::string> run(Recorder& r, std::initializer_list<int> keys) {
        t.keys(keys);
        // Esc is queued after the test's keys because the browse would otherwise go on waiting for
        // one.
        t.key(K_ESC);
        EXPECT_TRUE(r.run().ok());
        return r.log;
    }
};

TEST_F(BrowseScreenTest, EachKeyReachesItsHandlerOnARow) {
    Recorder r;
    const std::vector<std::string> expected = {
        "insert",          "insert",     "modify",   "modify",    "copy",          "copy",
        "remove",          "remove",     "print",    "to_buffer", "all_to_buffer", "from_buffer",
        "all_from_buffer", "search",     "find_day", "find_day",  "help",          "step previous",
        "step next",       "step first", "step last"};
    // Of these 24 keys, 'x', '9' and K_UP must leave no trace, which gives the 21 entries
    // expected.
    EXPECT_EQ(run(r, {K_INS, '0',  'M',   'm',     'K',  'k',    K_DEL,  '.',    K_ENTER, K_F5, K_SH_F5, K_F6,
                      K_F7,  K_F9, K_F10, kF10Alt, K_F1, K_PGUP, K_PGDN, K_HOME, K_END,   'x',  '9',     K_UP}),
              expected);
}

TEST_F(BrowseScreenTest, AnEmptyListStartsAnEntryOnEveryKeyButThoseItTakes) {
    Recorder r;
    r.rows = false;
    r.taken_empty = {K_F1, K_F6};
    const std::vector<std::string> expected = {"insert", "insert", "help", "from_buffer", "insert"};
    // F1 and F6 are taken by the empty list and keep their own work; M, PgDn and 'x' turn into an
    // insert.
    EXPECT_EQ(run(r, {'M', K_PGDN, K_F1, K_F6, 'x'}), expected);
}

TEST_F(BrowseScreenTest, TheKeysThatNeedARowDoNothingWhenItCannotBeRead) {
    Recorder r;
    r.readable = false;
    r.own = {'W'};
    const std::vector<std::string> expected = {"own no row",      "insert", "from_buffer",
                                               "all_from_buffer", "help",   "step next"};
    // Eight of the 14 keys are silent: M, K, Del, Enter, F5, Shift+F5, F9 and F10. The other six
    // work without the current row, and the own key is told that there is none.
    EXPECT_EQ(run(r, {'W', 'M', 'K', K_DEL, K_ENTER, K_F5, K_SH_F5, K_F9, K_F10, K_INS, K_F6, K_F7, K_F1, K_PGDN}),
              expected);
}

TEST_F(BrowseScreenTest, TheScreensOwnKeysComeBeforeTheSharedOnes) {
    Recorder r;
    r.own = {'M', K_PGDN};
    const std::vector<std::string> expected = {"own on row", "own on row", "copy"};
    // PgDn leaves no step in the log because the own key used it up; K is not claimed and still
    // copies.
    EXPECT_EQ(run(r, {'M', K_PGDN, 'K'}), expected);
}

TEST_F(BrowseScreenTest, TheScreenAndTheCursorComeBackAsTheyWereFound) {
    t.screen().say(0, 0, "EKRAN");
    t.screen().set_cursor_shape(CursorShape::Underline);
    Recorder r;
    t.then([&] { EXPECT_EQ(t.at(0, 0, 6), "WIERSZ"); });
    run(r, {});
    EXPECT_EQ(r.waiting, CursorShape::Hidden);
    // WIERSZ is one letter longer than EKRAN, so the blank in the sixth cell shows that its last
    // letter is gone too.
    EXPECT_EQ(t.at(0, 0, 6), "EKRAN ");
    EXPECT_EQ(t.screen().cursor_shape(), CursorShape::Underline);

    // A screen that ends at once never shows a row; one that cannot open says why.
    Recorder closed;
    // Opening with false is a quiet end and counts as success; only an Error makes run() fail.
    closed.opening = false;
    EXPECT_TRUE(closed.run().ok());
    EXPECT_EQ(t.at(0, 0, 6), "EKRAN ");
    Recorder failed;
    failed.opening = Error(1, "Nie można otworzyć zbioru");
    EXPECT_FALSE(failed.run().ok());
}

TEST_F(BrowseScreenTest, ARowListStepsWithinItsEndsAndKeepsItsPlaceWhenReadAgain) {
    RowList list;
    list.step(Step::Last);
    EXPECT_EQ(list.at(), 0u);
    list.assign({11, 12, 13});
    list.step(Step::Previous);
    EXPECT_EQ(list.current(), 11u);
    list.step(Step::Last);
    list.step(Step::Next);
    // Last goes to 13 and Next has nowhere further to go.
    EXPECT_EQ(list.current(), 13u);
    list.assign({11, 12});  // the last row deleted
    // The place was index 2, which no longer exists in two rows, so it falls back to index 1.
    EXPECT_EQ(list.current(), 12u);
    list.assign({});
    EXPECT_EQ(list.at(), 0u);
    list.assign({21, 22, 23});
    EXPECT_EQ(list.index_of(23), 2u);
    EXPECT_FALSE(list.index_of(24));
}

TEST(ListWindow, TheCursorKeysStayInsideTheRows) {
    struct Case {
        size_t at;
        int key;
        size_t moved;
    };
    // Ten rows in a window of three.
    const Case cases[] = {{0, K_UP, 0},   {4, K_UP, 3},   {9, K_DOWN, 9}, {4, K_DOWN, 5}, {2, K_PGUP, 0},
                          {7, K_PGUP, 4}, {8, K_PGDN, 9}, {4, K_PGDN, 7}, {5, K_HOME, 0}, {5, K_END, 9}};
    // A page is the window's height: PgUp from 7 gives 4, while from 2 it stops at 0, and PgDn
    // from 8 stops at 9.
    for (const Case& c : cases) {
        size_t at = c.at;
        EXPECT_TRUE(step_window(c.key, at, 10, 3));
        EXPECT_EQ(at, c.moved) << "key " << c.key << " from row " << c.at;
    }
    size_t at = 0;
    EXPECT_FALSE(step_window('M', at, 10, 3));
    // With no rows End must give 0; count minus one would wrap round in a size_t.
    EXPECT_TRUE(step_window(K_END, at, 0, 3));
    EXPECT_EQ(at, 0u);
}

}  // namespace
}  // namespace tvx::shell

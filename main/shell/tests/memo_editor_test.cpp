#include "shell/memo_editor.h"

#include "fixture.h"
#include "screen/get.h"

namespace tvx::shell {
namespace {

using namespace screen;
using testing::ShellTest;

// A window of 3 rows by 10 columns at row 5, column 20.
std::optional<std::string> edit(std::string_view text) { return MEMOEDIT(text, 5, 20, 7, 29); }

TEST_F(ShellTest, MemoEditWrapsAtWordsAsTheUserTypes) {
    set_insert_mode(true);
    t.text("Ala ma kota i psa");
    t.then([&] {
        // Wrapped at the last blank within the 10 columns.
        EXPECT_EQ(t.at(5, 20, 10), "Ala ma    ");
        // The paragraph's last row keeps a column for the cursor behind it.
        EXPECT_EQ(t.at(6, 20, 10), "kota i    ");
        EXPECT_EQ(t.at(7, 20, 10), "psa       ");
        EXPECT_EQ(t.term().cursor_row(), 7);
        EXPECT_EQ(t.term().cursor_col(), 23);
        EXPECT_EQ(t.at(5, 19, 1), " ") << "nothing is written outside the window";
    });
    t.keys({K_HOME, K_UP, K_UP, K_RIGHT, K_RIGHT, K_RIGHT, K_ENTER, K_ALT_W});
    EXPECT_EQ(edit(""), "Ala\r\n ma kota i psa");
}

TEST_F(ShellTest, MemoEditKeepsLineEndsAndAWordLongerThanTheRowIsCut) {
    set_insert_mode(true);
    t.then([&] {
        EXPECT_EQ(t.at(5, 20, 10), "Pierwsza  ");
        EXPECT_EQ(t.at(6, 20, 10), "druga     ");
    });
    t.keys({K_CTRL_PGDN, K_ENTER});
    t.text("Konstantynopolitańczyk");
    t.then([&] {
        // The window scrolled to the cursor.
        EXPECT_EQ(t.at(5, 20, 10), "Konstantyn");
        EXPECT_EQ(t.at(6, 20, 10), "opolitańcz");
        EXPECT_EQ(t.at(7, 20, 10), "yk        ");
    });
    t.keys({K_CTRL_W});
    EXPECT_EQ(edit("Pierwsza\r\ndruga"), "Pierwsza\r\ndruga\r\nKonstantynopolitańczyk");
}

TEST_F(ShellTest, MemoEditEditingKeysAndEscape) {
    set_insert_mode(false);
    // Overwrite mode replaces, but never the line's end; BS and Del remove;
    // Ctrl+Y removes the row.
    t.text("XY");
    t.keys({K_END, 'z', K_HOME, K_DOWN, K_CTRL_Y, K_CTRL_PGUP, K_DEL, K_ALT_W});
    EXPECT_EQ(edit("abc\r\ndef\r\nghi"), "Ycz\r\nghi");
    t.text("zmiana");
    t.key(K_ESC);
    EXPECT_EQ(edit("tekst"), std::nullopt);
}

}  // namespace
}  // namespace tvx::shell

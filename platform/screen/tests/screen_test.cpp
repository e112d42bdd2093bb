/*
 * Drives a Screen on a headless terminal and reads back its cells, colours, cursor and keys. Keys,
 * clicks, pauses and checks are queued first as a script, and the script is played when the screen
 * reads a key, so queueing has to come before the read that uses it. Keys pushed into the screen
 * itself form a separate queue that is emptied before the script. Time is virtual.
 */
#include <gtest/gtest.h>

#include "screen/headless.h"

namespace tvx::screen {
namespace {

TEST(Screen, SayWritesCharactersAndMovesTheCursor) {
    TestScreen t;
    Screen& s = t.screen();
    s.set_colour("GR+/N");
    s.say(3, 10, "Zażółć gęślą jaźń");
    EXPECT_EQ(t.at(3, 10, 17), "Zażółć gęślą jaźń");
    EXPECT_EQ(s.col(), 27);  // characters, not bytes
    EXPECT_EQ(t.colour(3, 12), "GR+/N");
    // Columns 75 to 79 take five of the ten characters; the rest must not wrap, so row 1 is
    // checked to be blank.
    s.say(0, 75, "abcdefghij");  // clipped at the right edge
    EXPECT_EQ(t.at(0, 75, 5), "abcde");
    EXPECT_EQ(t.line(1), std::string(80, ' '));
}

TEST(Screen, BoxesSaveAndRestore) {
    TestScreen t;
    Screen& s = t.screen();
    s.say(5, 5, "tło");
    Region saved = s.save(4, 4, 8, 20);
    // The space added after the frame characters fills the inside of the box.
    s.box(4, 4, 8, 20, std::string(kBoxDouble) + " ", Attr(kWhite, kBlue));
    EXPECT_EQ(t.at(4, 4, 17), "╔═══════════════╗");
    EXPECT_EQ(t.at(6, 4, 17), "║               ║");
    EXPECT_EQ(t.at(8, 4, 17), "╚═══════════════╝");
    EXPECT_EQ(t.colour(6, 10), "W+/B");
    s.restore(saved);
    EXPECT_EQ(t.at(5, 5, 3), "tło");
    EXPECT_EQ(t.ch(4, 4), U' ');
    // The text was one row and one column inside the region, so with the corner at 10,0 it lands
    // at 11,1.
    s.restore(saved, 10, 0);  // at another place
    EXPECT_EQ(t.at(11, 1, 3), "tło");
}

TEST(Screen, ARegionPutBackOverAnEdgeKeepsOnlyItsPartOnTheScreen) {
    // A 4x6 region of letters, each cell its own, put back hanging over each
    // edge and corner (and wholly off): every cell on the screen comes from
    // the region or stays as it was.
    TestScreen t;
    Screen& s = t.screen();
    // Column 0 tells the row, 'a' to 'd'; columns 1 to 5 read "bcdef" in each row and tell the
    // column.
    for (int r = 0; r < 4; ++r) s.say(r, 0, std::string(1, static_cast<char>('a' + r)) + "bcdef");
    const Region saved = s.save(0, 0, 3, 5);
    // With -2,-3 the screen's cell 0,0 shows the region's row 2, column 3, a 'd'. The last two
    // places, 25,0 and 0,80, lie just past the last row and column, so nothing may be drawn.
    for (auto [top, left] : {std::pair{-2, -3}, {23, 77}, {22, -4}, {-3, 76}, {10, -5}, {-1, 30}, {25, 0}, {0, 80}}) {
        // Without this, letters left by the previous placement would be taken for wrongly drawn
        // cells.
        s.clear_all();
        s.restore(saved, top, left);
        for (int r = 0; r < kRows; ++r)
            for (int c = 0; c < kCols; ++c) {
                const int rr = r - top, rc = c - left;
                const bool from_region = rr >= 0 && rr < 4 && rc >= 0 && rc < 6;
                const char32_t want = from_region ? (rc == 0 ? U'a' + rr : U'a' + rc) : U' ';
                ASSERT_EQ(t.ch(r, c), want) << "at " << top << "," << left << ": cell " << r << "," << c;
            }
    }
}

TEST(Screen, ScrollMovesLinesAndBlanksTheRest) {
    TestScreen t;
    Screen& s = t.screen();
    for (int r = 0; r < 5; ++r) s.say(r, 0, std::string(1, static_cast<char>('a' + r)));
    s.scroll(0, 0, 4, 10, 1);
    EXPECT_EQ(t.at(0, 0, 1), "b");
    EXPECT_EQ(t.at(3, 0, 1), "e");
    EXPECT_EQ(t.at(4, 0, 1), " ");
    // A negative count moves lines down: b, c, d, e, blank becomes blank, blank, b, c, d, and e is
    // lost.
    s.scroll(0, 0, 4, 10, -2);
    EXPECT_EQ(t.at(0, 0, 1), " ");
    EXPECT_EQ(t.at(2, 0, 1), "b");
}

TEST(Screen, SetColourReturnsThePreviousSpec) {
    TestScreen t;
    // The old spec comes back with all five entries written out, so passing it to set_colour again
    // restores it whole.
    std::string old = t.screen().set_colour("GR/N,N/G,GR/N,GR/N,N/W");
    EXPECT_EQ(old, "W/N,N/W,N/N,N/N,N/W");
    EXPECT_EQ(t.screen().set_colour(old), "GR/N,N/G,GR/N,GR/N,N/W");
}

TEST(Screen, TypeaheadComesBeforeTypedKeys) {
    TestScreen t;
    Screen& s = t.screen();
    // Queued first but read last, since both pushed entries go ahead of the script.
    t.keys({K_DOWN});
    s.push_key(K_ENTER);
    s.push_text("ż");
    EXPECT_EQ(s.inkey(kWaitForever), K_ENTER);
    EXPECT_EQ(s.inkey(kWaitForever), char_key(U'ż'));
    EXPECT_EQ(s.inkey(kWaitForever), K_DOWN);
    EXPECT_EQ(s.last_key(), K_DOWN);
    s.push_key(K_ESC);
    s.clear_typeahead();
    EXPECT_EQ(s.inkey(), 0);
}

TEST(Screen, TimedWaitsRunOnTheVirtualClockAndCallTheIdleHook) {
    TestScreen t;
    Screen& s = t.screen();
    int idle = 0;
    s.set_idle([&] { ++idle; });
    int64_t start = s.now_ms();
    EXPECT_EQ(s.inkey(2000), 0);
    EXPECT_GE(s.now_ms() - start, 2000);
    // The hook has to run repeatedly during the wait, not just once at its start or end.
    EXPECT_GT(idle, 10);
    // The key comes 300 ms into a wait of 1000, so inkey returns it before the time runs out.
    t.term().pause(300);
    t.key('x');
    EXPECT_EQ(s.inkey(1000), 'x');
}

TEST(Screen, HotKeysRunInWaitStatesAndCanBeRebound) {
    TestScreen t;
    Screen& s = t.screen();
    int calc = 0, other = 0;
    s.set_key(K_ALT_K, [&] {
        ++calc;
        // While the handler runs, its own key is returned by read_key like any other; calling the
        // handler again here would recurse without end. calc therefore stays at 1.
        t.screen().push_key(K_ALT_K);  // pressed again inside: not re-entered
        EXPECT_EQ(t.screen().read_key(), K_ALT_K);
    });
    t.keys({K_ALT_K, 'a'});
    EXPECT_EQ(s.read_key(), 'a');
    EXPECT_EQ(calc, 1);
    // The replaced handler is kept so that it can be bound again below, where calc goes from 1 to
    // 2.
    auto previous = s.set_key(K_ALT_K, [&] { ++other; });
    t.keys({K_ALT_K, 'b'});
    EXPECT_EQ(s.read_key(), 'b');
    EXPECT_EQ(other, 1);
    {
        // Takes the key over for this block only: other goes from 1 to 11 here, then to 12 through
        // the outer binding once the block ends.
        ScopedKey own(s, K_ALT_K, [&] { other += 10; });
        t.keys({K_ALT_K, 'c'});
        EXPECT_EQ(s.read_key(), 'c');
    }
    EXPECT_EQ(other, 11);
    t.keys({K_ALT_K, 'd'});
    EXPECT_EQ(s.read_key(), 'd');
    EXPECT_EQ(other, 12);  // the screen's own binding is back
    s.set_key(K_ALT_K, previous);
    t.keys({K_ALT_K, 'e'});
    EXPECT_EQ(s.read_key(), 'e');
    EXPECT_EQ(calc, 2);
    s.set_key(K_ALT_K, nullptr);
    t.keys({K_ALT_K});
    EXPECT_EQ(s.inkey(kWaitForever), K_ALT_K);  // plain INKEY is no wait state
}

TEST(Screen, MouseEventsOnlyOnceEnabled) {
    TestScreen t;
    Screen& s = t.screen();
    // With the mouse off the click gives no key, so 'z' is the first thing read.
    t.term().click(5, 7);
    t.key('z');
    EXPECT_EQ(s.inkey(kWaitForever), 'z');
    s.enable_mouse(true);
    t.term().double_click(6, 8);
    EXPECT_EQ(s.inkey(kWaitForever), K_LBUTTONDOWN);
    EXPECT_EQ(s.inkey(kWaitForever), K_LBUTTONUP);
    EXPECT_EQ(s.inkey(kWaitForever), K_LDBLCLK);
    EXPECT_EQ(s.mouse_row(), 6);
    EXPECT_EQ(s.mouse_col(), 8);
}

TEST(Screen, TonesAreRecordedAndTitleAndClipboardReachTheBackend) {
    TestScreen t;
    t.screen().tone(700, 1);
    t.screen().tone(500, 4);
    ASSERT_EQ(t.tones().size(), 2u);
    EXPECT_EQ(t.tones()[0].frequency_hz, 700);
    // The 4 passed to tone is recorded as 220 ms, so the backend is given milliseconds and not the
    // caller's units.
    EXPECT_EQ(t.tones()[1].duration_ms, 220);
    t.screen().set_title("Talvorex 24.0");
    EXPECT_EQ(t.term().title(), "Talvorex 24.0");
    t.screen().set_clipboard("tekst");
    EXPECT_EQ(t.screen().clipboard(), "tekst");
}

TEST(Screen, ChecksInTheScriptSeeTheScreenWhileTheProgramWaits) {
    TestScreen t;
    Screen& s = t.screen();
    bool seen = false;
    // Queued before "Czekam" is drawn, yet run only once inkey waits, when the text is already
    // there.
    t.then([&] {
        seen = true;
        EXPECT_TRUE(t.find("Czekam"));
        EXPECT_EQ(t.find("Czekam")->col, 3);
    });
    t.key(K_ENTER);
    s.say(2, 3, "Czekam");
    EXPECT_EQ(s.inkey(kWaitForever), K_ENTER);
    // Had the check never run, its expectations would have passed unnoticed.
    EXPECT_TRUE(seen);
}

}  // namespace
}  // namespace tvx::screen

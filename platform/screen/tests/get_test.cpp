#include <gtest/gtest.h>

#include "screen/get.h"
#include "screen/headless.h"
#include "screen/picture.h"

namespace tvx::screen {
namespace {

using namespace tvx::literals;

TEST(Picture, FormatsLikeTransform) {
    struct Case {
        Value value;
        const char* picture;
        const char* shown;
    } cases[] = {
        {"1234567.5"_dec, "@E 999 999 999.99", "  1 234 567,50"},
        {"-12.5"_dec, "@E 999 999 999.99", "        -12,50"},
        {"0.5"_dec, "999.99", "  0.50"},
        {Decimal(0), "@Z 999.99", "      "},
        {"1234.5"_dec, "9,999.99", "1,234.50"},
        {"34.5"_dec, "9,999.99", "   34.50"},
        {"123456"_dec, "9,999.99", "*,***.**"},
        {"12"_dec, "", "        12"},
        {"kowalski", "@!", "KOWALSKI"},
        {"łódź", "@!", "ŁÓDŹ"},
        {"12345", "@R 99-999", "12-345"},
        {*Date::from_ymd(2024, 3, 9), "", "2024.03.09"},
        {Date(), "", "          "},
        {true, "", "T"},
        {false, "Y", "N"},
    };
    for (const auto& c : cases) EXPECT_EQ(format_text(c.value, c.picture), c.shown) << c.picture;
}

struct Form {
    TestScreen t;
    GetList gets;
};

TEST(Get, NumericFieldStartsFreshAndTakesTheDecimalComma) {
    Form f;
    Value amount = "12.00"_dec;
    f.gets.add(5, 10, amount, "@E 999 999.99");
    f.t.text("1234,5");
    f.t.key(K_ENTER);
    ReadResult r = read(f.gets);
    EXPECT_TRUE(r.updated);
    EXPECT_FALSE(r.escaped);
    EXPECT_EQ(amount.number(), "1234.50"_dec);
    EXPECT_EQ(f.t.at(5, 10, 10), "  1 234,50");
}

TEST(Get, ADigitMoreThanTheWholePartHoldsIsRefusedWithATone) {
    Form f;
    Value amount = Decimal(0);
    Value other = Decimal(0);
    f.gets.add(5, 10, amount, "@Z 99999999.99");
    f.gets.add(6, 10, other, "99999999.99");
    f.t.text("999999999.99");  // nine digits for a whole part of eight; full, it moves on
    f.t.text("12345678.5");    // a full whole part and then the point
    f.t.key(K_ENTER);
    (void)read(f.gets);
    EXPECT_EQ(amount.number(), "99999999.99"_dec);
    EXPECT_EQ(f.t.tones().size(), 1u);
    EXPECT_EQ(other.number(), "12345678.50"_dec);
}

// Typed to its end a field goes on to the next one, unless it waits for
// the Enter (confirm): then a key more stays in it, and its check sees the
// Enter that leaves it.
TEST(Get, AFieldTypedToItsEndMovesOnUnlessItWaitsForEnter) {
    struct Case {
        bool confirm;
        int cursor_row_after_typing;
        Decimal amount, other;
        int key_seen_by_check;
    };
    for (const Case& c :
         {Case{false, 6, "1000.50"_dec, Decimal(5), '0'}, Case{true, 5, "1000.55"_dec, Decimal(0), K_ENTER}}) {
        SCOPED_TRACE(c.confirm);
        Form f;
        Value amount = Decimal(0);
        Value other = Decimal(0);
        Get& g = f.gets.add(5, 10, amount, "@Z 99999999.99");
        if (c.confirm) g.confirm();
        f.gets.add(6, 10, other, "@Z 99999999.99");
        int row = -1, seen = -1;
        g.valid([&](Get&) {
            seen = f.t.screen().last_key();
            return true;
        });
        f.t.text("1000.50");
        f.t.then([&] { row = f.t.term().cursor_row(); });
        f.t.text("5");  // the last grosz again, or the next field's first digit
        f.t.key(K_ENTER);
        if (c.confirm) f.t.key(K_ENTER);
        read(f.gets);
        EXPECT_EQ(row, c.cursor_row_after_typing);
        EXPECT_EQ(amount.number(), c.amount);
        EXPECT_EQ(other.number(), c.other);
        EXPECT_EQ(seen, c.key_seen_by_check);
        EXPECT_TRUE(f.t.term().script_done());
    }
}

// The refusal of a date stands on the message row, leaving row 0 whole.
TEST(Get, ARefusedDateIsToldOnTheMessageRow) {
    Form f;
    f.t.screen().say(0, 54, "Alt+K=kalkul. Alt+N=notes");
    Value d = *Date::from_ymd(2024, 1, 31);
    f.gets.add(5, 0, d);
    f.t.text("20240231");
    std::string top, bottom;
    f.t.then([&] {
        top = f.t.line(0);
        bottom = f.t.line(24);
    });
    f.t.key(K_ESC);
    read(f.gets);
    EXPECT_NE(top.find("Alt+K=kalkul. Alt+N=notes"), std::string::npos) << top;
    EXPECT_NE(bottom.find("Nieprawidłowa data"), std::string::npos) << bottom;
    EXPECT_EQ(f.t.line(24).find("Nieprawidłowa data"), std::string::npos) << "gone with the next key";
}

TEST(Get, TextFieldsUpperCaseAndOverwrite) {
    Form f;
    Value name = "abc       ";
    Value code = "xy";
    f.gets.add(1, 0, name, "@!");
    f.gets.add(2, 0, code, "@K");
    f.t.keys({K_RIGHT});
    f.t.text("xy");
    f.t.key(K_ENTER);
    f.t.text("q");
    f.t.key(K_ENTER);
    read(f.gets);
    EXPECT_EQ(name.text(), "AXY       ");
    EXPECT_EQ(code.text(), "q ");  // "@K": the first key clears the field
}

TEST(Get, AScrollingFieldShowsItsWindowAndKeepsTheCursorInIt) {
    Form f;
    Value path = std::string("C:\\deklaracje\\") + std::string(20, ' ');
    f.gets.add(3, 10, path, "@S8");
    f.t.then([&] {
        EXPECT_EQ(f.t.at(3, 10, 9), "C:\\dekla ") << "eight columns, nothing beyond";
        EXPECT_EQ(f.t.term().cursor_col(), 10);
    });
    f.t.keys({K_END});
    f.t.then([&] {
        // End stands behind the text: the window follows it.
        EXPECT_EQ(f.t.at(3, 10, 8), "aracje\\ ");
        EXPECT_EQ(f.t.term().cursor_col(), 17);
    });
    f.t.keys({K_HOME});
    f.t.text("D:");
    f.t.key(K_ENTER);
    read(f.gets);
    EXPECT_EQ(path.text(), std::string("D:\\deklaracje\\") + std::string(20, ' '));
    EXPECT_EQ(f.t.at(3, 10, 9), "D:\\dekla ");
}

TEST(Get, InsertModeShiftsAndBackspaceDeletes) {
    Form f;
    Value v = "abc ";
    f.gets.add(0, 0, v);
    bool old = set_insert_mode(false);
    f.t.keys({K_INS, 'X', K_END, K_BS, K_ENTER});
    read(f.gets);
    set_insert_mode(old);
    // The last place falls off when inserting; End on a full field stands on
    // its last place, and BS removes the character before it.
    EXPECT_EQ(v.text(), "Xac ");
}

// "@S<n>": a wide field in n columns, scrolled under the cursor while it is
// edited and shown from its start otherwise; nothing past the n columns.
TEST(Get, AScrollingFieldShowsItsColumnsOnly) {
    Form f;
    Value name = std::string(12, ' ');
    f.gets.add(0, 2, name, "@!S5");
    f.t.screen().say(0, 7, "|");
    f.t.text("abcdefg");
    f.t.then([&] {
        EXPECT_EQ(f.t.at(0, 2, 6), "DEFG |");
        EXPECT_EQ(f.t.term().cursor_col(), 6);
    });
    f.t.keys({K_HOME});
    f.t.then([&] { EXPECT_EQ(f.t.at(0, 2, 6), "ABCDE|"); });
    f.t.key(K_ENTER);
    read(f.gets);
    EXPECT_EQ(name.text(), "ABCDEFG     ");
    EXPECT_EQ(f.t.at(0, 2, 6), "ABCDE|");
}

TEST(Get, EscAbandonsTheFieldBeingEdited) {
    Form f;
    Value a = "aaa", b = "bbb";
    f.gets.add(0, 0, a);
    f.gets.add(1, 0, b);
    f.t.text("xxx");  // typed past the end: on to the next field
    f.t.text("yy");
    f.t.key(K_ESC);
    ReadResult r = read(f.gets);
    EXPECT_TRUE(r.escaped);
    EXPECT_EQ(a.text(), "xxx");
    EXPECT_EQ(b.text(), "bbb");
}

TEST(Get, CursorKeysMoveBetweenFieldsAndStayAtTheEdges) {
    Form f;
    Value a = "a  ", b = "b  ", c = "c  ";
    f.gets.add(0, 0, a);
    f.gets.add(1, 0, b);
    f.gets.add(2, 0, c);
    // Up on the first stays; Down on the last stays; Enter on the last ends.
    f.t.keys({K_UP, 'A', K_DOWN, K_DOWN, K_DOWN, 'C', K_UP, 'B', K_DOWN, K_ENTER});
    read(f.gets);
    EXPECT_EQ(a.text(), "A  ");
    EXPECT_EQ(b.text(), "B  ");
    EXPECT_EQ(c.text(), "C  ");
}

TEST(Get, WhenSkipsAndValidHolds) {
    Form f;
    Value a = "T", b = "x", c = 0;
    f.gets.add(0, 0, a, "!").valid([](Get& g) { return g.value().text() == "T" || g.value().text() == "N"; });
    f.gets.add(1, 0, b).when([&](Get&) { return a.text() == "N"; });
    f.gets.add(2, 0, c, "99");
    f.t.text("Q");  // refused by VALID: still in the first field
    f.t.keys({K_HOME});
    f.t.text("T");
    f.t.text("42");
    f.t.key(K_ENTER);
    ReadResult r = read(f.gets);
    EXPECT_FALSE(r.escaped);
    EXPECT_EQ(a.text(), "T");
    EXPECT_EQ(b.text(), "x");
    EXPECT_EQ(c.number(), Decimal(42));
}

TEST(Get, DatesAndLogicals) {
    Form f;
    Value d = *Date::from_ymd(2024, 1, 31);
    Value l = false;
    f.gets.add(0, 0, d);
    f.gets.add(1, 0, l);
    f.t.text("20240231");  // 31 February: refused, the field stays
    f.t.then([&] { EXPECT_TRUE(f.t.find("Nieprawidłowa data")); });
    f.t.keys({K_HOME});
    f.t.text("20240229");
    f.t.text("t");
    read(f.gets);
    EXPECT_EQ(d.date(), *Date::from_ymd(2024, 2, 29));
    EXPECT_TRUE(l.logical());
    EXPECT_FALSE(f.t.find("Nieprawidłowa data"));
}

// A typed year outside 1900 to 2099 is refused as a bad date; a date the
// field was given passes untouched.
TEST(Get, ATypedYearOutsideTheProgramsYearsIsRefused) {
    for (const auto& [typed, taken] : {std::pair{"18991231", false},
                                       {"19000101", true},
                                       {"20991231", true},
                                       {"21000101", false},
                                       {"14240515", false}}) {
        SCOPED_TRACE(typed);
        Form f;
        Value d = *Date::from_ymd(2024, 5, 15);
        f.gets.add(0, 0, d);
        f.t.text(typed);
        bool refused = false;
        f.t.then([&] { refused = f.t.find("Nieprawidłowa data").has_value(); });
        f.t.key(K_ESC);
        read(f.gets);
        EXPECT_EQ(refused, !taken);
    }
    Form f;
    Value old = *Date::from_ymd(1850, 1, 1);
    f.gets.add(0, 0, old);
    f.t.key(K_ENTER);
    read(f.gets);
    EXPECT_FALSE(f.t.find("Nieprawidłowa data"));
    EXPECT_EQ(old.date(), *Date::from_ymd(1850, 1, 1));
}

TEST(Get, HotKeysReachTheActiveField) {
    Form f;
    Value amount = Decimal(0);
    Value when = Date();
    Decimal memory = "99.50"_dec;
    f.t.screen().set_key(K_SH_F9, [&] {
        Get* g = active_get();
        if (g && g->is_numeric()) g->set_value(memory);
    });
    f.gets.add(0, 0, amount, "999.99");
    f.gets.add(1, 0, when);
    f.t.keys({K_SH_F9, K_ENTER, K_SH_F9, K_ENTER});
    read(f.gets);
    EXPECT_EQ(amount.number(), memory);
    EXPECT_TRUE(when.date().empty());  // not a numeric field: nothing happens
    f.t.screen().set_key(K_SH_F9, nullptr);
}

// A check that fills the field (an account picked from a list) leaves the
// variable holding what it put there, whether or not anything was typed.
TEST(Get, AValueACheckPutsInTheFieldIsKept) {
    for (bool typed : {false, true}) {
        SCOPED_TRACE(typed);
        Form f;
        Value account = "    ", next = "  ";
        f.gets.add(0, 0, account).valid([](Get& g) {
            g.set_value(Value("1234"));
            return true;
        });
        f.gets.add(1, 0, next);
        if (typed) f.t.key('9');
        f.t.keys({K_ENTER, K_ENTER});
        read(f.gets);
        EXPECT_EQ(account.text(), "1234");
    }
}

TEST(Get, PageKeysEndTheEntryUnlessSwitchedOff) {
    Form f;
    Value a = "a  ", b = "b  ";
    f.gets.add(0, 0, a);
    f.gets.add(1, 0, b);
    f.t.keys({K_PGDN, 'x', K_ENTER, 'y', K_ENTER});
    read(f.gets, ReadOptions{.page_keys_end = false});
    EXPECT_EQ(a.text(), "x  ");
    EXPECT_EQ(b.text(), "y  ");
    f.t.keys({'z', K_PGDN});
    read(f.gets);
    EXPECT_EQ(a.text(), "z  ");
    EXPECT_EQ(b.text(), "y  ");
}

}  // namespace
}  // namespace tvx::screen

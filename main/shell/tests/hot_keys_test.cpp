// The calculator (its arithmetic, its window, the memory keys in entry
// fields, the tape printout) and the company notes on a real data folder.
#include <sys/wait.h>
#include <unistd.h>

#include "base/xbase.h"
#include "data/company.h"
#include "data/table_maintenance.h"
#include "fixture.h"
#include "screen/get.h"
#include "screen/keys.h"
#include "shell/hot_keys.h"
#include "shell/table_access.h"

namespace tvx::shell {
namespace {

using namespace screen;
namespace fs = std::filesystem;

// Gives each test a calculator at rest: memories at zero, "+" waiting, and a tape of one zero
// line. These are program-wide variables, so whatever a test leaves in them would change the sums
// of the next.
class HotKeysTest : public testing::ShellTest {
protected:
    void SetUp() override {
        ShellTest::SetUp();
        for (const NumVar* m : {&MEMKALK1, &MEMKALK2, &MEMKALK3, &MEMKALK4}) m->set(Decimal(0));
        POPOP.set("+");
        TASMA.set(Value(List{Value("  " + tape_amount(Decimal(0)))}));
        LPTASMY.set(Decimal(1));
        HOTKEYS();
    }
    std::vector<std::string> tape() {
        std::vector<std::string> out;
        for (const Value& v : TASMA.get().list()) out.push_back(v.text());
        return out;
    }
    // The keys of one typed number and an operator.
    void type(std::string_view number, int op) {
        t.text(std::string(number));
        t.key(op);
    }
};

TEST_F(HotKeysTest, TheArithmeticOfTheTape) {
    struct Case {
        std::vector<std::pair<std::string, char>> keys;
        std::string total;
        std::string last_line;
    };
    // Each pair is a number and the key pressed after it, and the sums run from left to right
    // without precedence: 7 - 2.5 * 2 is (7 - 2.5) * 2 = 9. Carriage return works as "=", and 1 /
    // 3 keeps eight decimal places.
    const std::vector<Case> cases{
        {{{"10", '+'}, {"5", '='}}, "15", "= " + tape_amount(Decimal(15))},
        {{{"10", '+'}, {"5", '+'}, {"0", 'C'}}, "0", "C " + tape_amount(Decimal(0))},
        {{{"1", '/'}, {"3", '\r'}}, "0.33333333", "= " + tape_amount(*Decimal::parse("0.33333333"))},
        {{{"7", '-'}, {"2.5", '*'}, {"2", '='}}, "9", "= " + tape_amount(Decimal(9))},
    };
    for (const Case& c : cases) {
        // Runs the set-up again so that no total or tape carries over from the case before.
        SetUp();
        for (const auto& [number, key] : c.keys) EXPECT_FALSE(calculator_key(key, *Decimal::parse(number)).refused);
        EXPECT_EQ(MEMKALK4.get(), *Decimal::parse(c.total)) << c.last_line;
        const std::vector<std::string> lines = tape();
        ASSERT_GE(lines.size(), 2u);
        // The result is the last line but one, because an empty line closes a finished sum.
        EXPECT_EQ(lines[lines.size() - 2], c.last_line);
        EXPECT_EQ(lines.back(), "");
        // With "+" waiting again, the next number is added to the total.
        EXPECT_EQ(POPOP.get(), "+");
    }
    // A result past 10 whole digits is refused and the total kept.
    SetUp();
    EXPECT_FALSE(calculator_key('*', Decimal(1000000)).refused);
    const size_t before = tape().size();
    // The product would have 13 whole digits. The refusal must leave both the total and the length
    // of the tape untouched.
    EXPECT_TRUE(calculator_key('=', Decimal(1000000)).refused);
    EXPECT_EQ(MEMKALK4.get(), Decimal(1000000));
    EXPECT_EQ(tape().size(), before);
}

TEST_F(HotKeysTest, TheWindowKeepsItsTapeAndTheMemoriesReachTheFields) {
    // The amount is a zero with two decimals. All the keys are queued first, and the read()
    // further down plays them.
    Value amount = Decimal::from_raw(0, 2), when = *Date::from_ymd(2024, 3, 5);
    GetList gets;
    gets.add(5, 10, amount, "999999999.99");
    gets.add(6, 10, when, "@D");
    t.key(K_ALT_K);
    type("10", '+');
    type("5", '=');
    t.then([&] {
        EXPECT_EQ(t.at(0, 52, 1), "┌") << "the cursor is left of column 26";
        EXPECT_EQ(t.at(12, 53, 23), "= " + tape_amount(Decimal(15)));
        EXPECT_EQ(t.at(18, 53, 23), "M4" + tape_amount(Decimal(15)));
        EXPECT_TRUE(t.find("║ D - druk tasmy    ESC ║")) << "a program text, its letters as the setting says";
    });
    t.keys({K_ESC});
    t.then([&] { EXPECT_EQ(t.at(0, 52, 1), " ") << "the screen is back"; });
    // Opened again: the same tape.
    t.key(K_ALT_K);
    t.then([&] { EXPECT_EQ(t.at(12, 53, 23), "= " + tape_amount(Decimal(15))); });
    t.keys({K_ESC, K_SH_F12});
    // The total is put into the field right-aligned over its 12 places.
    t.then([&] { EXPECT_EQ(t.at(5, 10, 12), "       15.00"); });
    // In the date field the memory key does nothing; Shift+F9 puts 0.
    t.keys({K_ENTER, K_SH_F12});
    t.then([&] { EXPECT_EQ(t.at(6, 10, 10), "2024.03.05"); });
    // Up goes back from the date to the amount.
    t.keys({K_UP, K_SH_F9, K_ESC});
    (void)read(gets);
    // Esc left the entry: the field shows 0 though the variable was not stored.
    EXPECT_EQ(t.tones().size(), 0u);
}

TEST_F(HotKeysTest, TheWindowStandsAwayFromTheCursor) {
    // The window takes about a third of the 80 columns and goes where the cursor is not: a cursor
    // at 10 puts it at 52, at 30 it goes to 0, and at 60 to 26.
    for (const auto& [col, at] : std::vector<std::pair<int, int>>{{10, 52}, {30, 0}, {60, 26}}) {
        Value n = Decimal(0);
        GetList gets;
        gets.add(5, col, n, "9999");
        t.key(K_ALT_K);
        t.then([&, at = at, col = col] {
            EXPECT_EQ(t.at(0, at, 1), "┌") << col;
            EXPECT_EQ(t.at(24, at, 1), "╚") << col;
        });
        // The first Esc closes the calculator, the second leaves the entry.
        t.keys({K_ESC, K_ESC});
        (void)read(gets);
    }
}

TEST_F(HotKeysTest, TheTapeGoesToThePrinterOrThreeBellsSound) {
    std::vector<std::string> printed;
    bool ready = true;
    // Stands in for the printer: it keeps the lines it is given, or answers false when not ready,
    // which the calculator must tell with three tones.
    set_tape_printer([&](const std::vector<std::string>& lines) {
        if (ready) printed = lines;
        return ready;
    });
    Value n = Decimal(0);
    GetList gets;
    gets.add(5, 10, n, "9999");
    t.key(K_ALT_K);
    type("10", '+');
    type("5", '=');
    t.key('D');
    t.then([&] {
        EXPECT_EQ(printed, tape());
        EXPECT_EQ(t.tones().size(), 0u);
        ready = false;
    });
    t.key('d');
    t.then([&] { EXPECT_EQ(t.tones().size(), 3u) << "no printer"; });
    // 1000000 * 1000000: refused with bells, the total kept.
    type("1000000", '*');
    type("1000000", '=');
    t.then([&] {
        // Three tones from the missing printer and three from the refused product.
        EXPECT_EQ(t.tones().size(), 6u);
        // The first 1000000 was added to the 15 already there, as "+" was waiting; the
        // multiplication that followed was refused, so 1000015 stays.
        EXPECT_EQ(MEMKALK4.get(), Decimal(1000015));
    });
    t.key('U');
    t.then([&] {
        EXPECT_EQ(t.at(0, 52, 25), polish_letters("┌───DŁUGOŚĆ TAŚMY=  6───┐"));
        // U leaves a single line on the tape, carrying the running total, and the total itself is
        // not lost.
        EXPECT_EQ(tape(), std::vector<std::string>{"  " + tape_amount(Decimal(1000015))});
    });
    t.keys({K_ESC, K_ESC});
    (void)read(gets);
    // The printer function refers to local variables of this test, so it must be taken away before
    // they go out of scope.
    set_tape_printer({});
}

class NotesTest : public HotKeysTest {
protected:
    void SetUp() override {
        HotKeysTest::SetUp();
        // Open tables are closed before the data folder changes, here and in TearDown, so that
        // none stays open on the old folder.
        CLOSE_();
        set_data_folder(folder.path());
        ASSERT_OKS(data::DBFUTWORZTABELE("notes", folder.path() / "notes.dbf"));
        data::IDENT_FIR.set("  1");
    }
    void TearDown() override {
        CLOSE_();
        set_data_folder({});
        HotKeysTest::TearDown();
    }
    // The live rows: company and text.
    std::vector<std::pair<std::string, std::string>> rows() {
        std::vector<std::pair<std::string, std::string>> out;
        auto n = dbf::Table::open(folder.path() / "notes.dbf", {dbf::Share::Shared, dbf::Access::ReadOnly});
        EXPECT_TRUE(n.ok());
        // Record numbers start at 1. The test of n.ok() keeps a failed open from being
        // dereferenced, as EXPECT_TRUE does not stop the function.
        for (uint32_t r = 1; n.ok() && r <= (*n)->reccount(); ++r) {
            EXPECT_TRUE((*n)->go_to(r).ok());
            if ((*n)->text("DEL") == "+") out.emplace_back((*n)->text("FIRMA"), (*n)->text("NOTATKA"));
        }
        return out;
    }
};

TEST_F(NotesTest, CtrlWStoresTheNotesEscLeavesThem) {
    t.key(K_ALT_N);
    t.then([&] {
        EXPECT_TRUE(t.find("NOTATKI"));
        EXPECT_TRUE(t.find("CTRL+W-zapis"));
        EXPECT_TRUE(t.find("ESC-rezygnacja"));
    });
    t.text("Zadzwonić do klienta");
    t.key(K_CTRL_W);
    t.key(K_ALT_N);
    t.text("XYZ");
    // One Esc drops the notes with XYZ in them, the other leaves the entry field.
    t.keys({K_ESC, K_ESC});
    Value n = Decimal(0);
    GetList gets;
    gets.add(5, 10, n, "9999");
    (void)read(gets);
    using Rows = std::vector<std::pair<std::string, std::string>>;
    EXPECT_EQ(rows(), (Rows{{"  1", "Zadzwonić do klienta"}}));
    // Shown for the company list: the text, and a row for a company without one.
    NOTES(false, "  1");
    EXPECT_TRUE(t.find("Zadzwonić do klienta"));
    NOTES(false, "  2");
    EXPECT_EQ(rows(), (Rows{{"  1", "Zadzwonić do klienta"}, {"  2", ""}}));
    // The second call finds the row made by the first, so the count stays at two.
    NOTES(false, "  2");
    EXPECT_EQ(rows().size(), 2u);
}

TEST_F(NotesTest, TwoProcessesMakeOneRow) {
    // Either process may meet the other's append lock and show the wait
    // notice, which tries again after a key: each has keys for a few.
    t.keys({K_ENTER, K_ENTER, K_ENTER, K_ENTER, K_ENTER, K_ENTER});
    int go[2];
    // The child waits on the pipe until the parent is about to call NOTES too, which makes the two
    // calls likely to overlap. The keys were queued before the fork, so each process has its own
    // copy of them.
    ASSERT_EQ(pipe(go), 0);
    const pid_t child = fork();
    if (child == 0) {
        char c;
        (void)!::read(go[0], &c, 1);
        NOTES(false, "  3");
        // Leaves at once, without the fixture's tear-down, which would otherwise run in the child
        // as well on the folder the parent still uses.
        _exit(0);
    }
    (void)!::write(go[1], "x", 1);
    NOTES(false, "  3");
    int status = 0;
    waitpid(child, &status, 0);
    EXPECT_EQ(WEXITSTATUS(status), 0);
    // Both processes asked for company 3, and only one of them may have added its row.
    EXPECT_EQ(rows().size(), 1u);
}

}  // namespace
}  // namespace tvx::shell

#include "base/xbase.h"
#include "fixture.h"
#include "screen/get.h"
#include "shell/array_editor.h"

namespace tvx::shell {
namespace {

using namespace screen;
using testing::ShellTest;
using namespace tvx::literals;

// Rows of a name and an amount.
List rows(int n) {
    List l;
    for (int i = 1; i <= n; ++i)
        l.push_back(Value(List{Value("Pozycja " + std::to_string(i)), Value(Decimal(i * 10))}));
    return l;
}

std::vector<AreditColumn> columns() {
    return {
        {"Nazwa", [](const List& l, int e) { return l[static_cast<size_t>(e - 1)].list()[0].text(); }},
        {"Kwota", [](const List& l,
                     int e) { return TRANSFORM(l[static_cast<size_t>(e - 1)].list()[1].number(), "@E 99 999.99"); }},
    };
}

// Edits a cell in an entry field at its place on the screen.
void edit_cell(AreditGrid& g, List& l, int column, int element) {
    Value& v = l[static_cast<size_t>(element - 1)].list()[static_cast<size_t>(column - 1)];
    GetList gets;
    gets.add(g.row, g.col, v, column == 2 ? "@E 99 999.99" : "");
    read(gets);
}

TEST_F(ShellTest, ArrayEditorDrawsItsGrid) {
    List l = rows(3);
    AreditOptions o;
    o.colour_callbacks = {nullptr, nullptr};
    o.footers = {"Razem", "60,00"};
    t.then([&] {
        EXPECT_EQ(t.at(2, 5, 1), "┌");
        EXPECT_EQ(t.at(3, 6, 21), "Nazwa     │ Kwota    ");
        EXPECT_EQ(t.at(4, 6, 21), "══════════╤══════════");
        EXPECT_EQ(t.at(5, 6, 21), "Pozycja 1 │     10,00");
        EXPECT_EQ(t.at(7, 6, 21), "Pozycja 3 │     30,00");
        EXPECT_EQ(t.at(13, 6, 21), "══════════╧══════════");
        EXPECT_EQ(t.at(14, 6, 21), "Razem     │ 60,00    ");
        EXPECT_EQ(t.ch(5, 50), U'▲');  // the vertical bar on the right border
        EXPECT_EQ(t.ch(15, 6), U'◄');  // the horizontal bar on the bottom border
    });
    t.keys({K_DOWN, K_ENTER});
    EXPECT_EQ(QX_AREDIT(2, 5, 15, 50, l, 1, columns(), o), 2);  // without an edit callback Enter ends
    EXPECT_FALSE(t.find("Pozycja 1"));

    o.footers = {"Razem"};  // fewer footers than colour callbacks: none shown
    t.then([&] { EXPECT_FALSE(t.find("Razem")); });
    t.keys({K_ESC});
    EXPECT_EQ(QX_AREDIT(2, 5, 15, 50, l, 3, columns(), o), 3);
}

TEST_F(ShellTest, ArrayEditorTypingStartsEditingAndMovesAcrossTheRow) {
    List l = rows(2);
    AreditOptions o;
    o.edit = edit_cell;
    t.keys({K_RIGHT});
    t.text("75");  // a digit in the numeric column starts the entry with that digit
    t.keys({K_ENTER});
    t.then([&] { EXPECT_EQ(t.colour(7, 6), pair_text(t.screen().enhanced())); });  // first column of the next row
    t.keys({K_ESC});
    EXPECT_EQ(QX_AREDIT(3, 5, 15, 50, l, 1, columns(), o), 2);
    EXPECT_EQ(l[0].list()[1].number(), Decimal(75));
}

TEST_F(ShellTest, ArrayEditorDeletesInsertsAndRunsItsKeys) {
    List l = rows(1);
    t.keys({K_DEL});
    EXPECT_EQ(QX_AREDIT(3, 5, 15, 50, l, 1, columns()), 0);  // the only element deleted
    EXPECT_TRUE(l.empty());

    l = rows(3);
    AreditOptions o;
    o.insert = [](int, List& list) { list.push_back(Value(List{Value("Nowa"), Value(Decimal(0))})); };
    int seen = 0;
    o.keys = {{{'x', 'X'}, [&](int& e, List&, AreditGrid& g, bool& exit) {
                   seen = e * 10 + g.column;
                   exit = true;
               }}};
    t.keys({K_INS, 'X'});
    EXPECT_EQ(QX_AREDIT(3, 5, 15, 50, l, 1, columns(), o), 4);
    EXPECT_EQ(seen, 41);
    EXPECT_EQ(l.size(), 4u);
    t.keys({K_CTRL_PGUP, K_DEL, K_ESC});
    EXPECT_EQ(QX_AREDIT(3, 5, 15, 50, l, 3, columns(), o), 1);
    EXPECT_EQ(l[0].list()[0].text(), "Pozycja 2");
}

}  // namespace
}  // namespace tvx::shell

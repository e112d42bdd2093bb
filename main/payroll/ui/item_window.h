// The small windows of the pay card's and the contract's computation menus:
// labels, edited values bound to the entry record, and values shown beside
// them that follow every field exit.
#pragma once

#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include "base/decimal.h"
#include "screen/colour.h"

namespace tvx::payroll::ui {

// One edited value of a window; its label ends one column before it.
struct Field {
    std::string label;
    Decimal* number = nullptr;
    std::string* text = nullptr;
    std::string picture;
    std::string letters;  // a one-letter switch
    std::string hint;
    std::function<bool()> editable;  // empty: always
    // The refusal of a number typed (empty: taken); the field keeps the
    // cursor, whichever key left it, and the entry keeps its old value.
    std::function<std::string(const Decimal&)> refusal;
    int row = 0, col = 0;  // of the value
};
// A value shown in a window, redrawn after every field exit.
struct Shown {
    int row = 0, col = 0;
    std::function<std::string()> text;
    std::function<screen::Attr()> attr;  // empty: bright white
};

class Window {
public:
    Window(int top, int left, int bottom, int right, std::string title)
        : m_top(top), m_left(left), m_bottom(bottom), m_right(right), m_title(std::move(title)) {}

    void label(int row, int col, std::string text) { m_labels.push_back({row, col, std::move(text)}); }
    void field(Field f) { m_fields.push_back(std::move(f)); }
    void shown(Shown s) { m_shown.push_back(std::move(s)); }

    // Edits the fields; `recompute` runs after every field exit.  False after Esc.
    bool run(const std::function<void()>& recompute);

private:
    void paint();
    struct Label {
        int row, col;
        std::string text;
    };
    int m_top, m_left, m_bottom, m_right;
    std::string m_title;
    std::vector<Label> m_labels;
    std::vector<Field> m_fields;
    std::vector<Shown> m_shown;
};

// The PPK fields of a participant over rows 6 to 14 of a window from column
// 16: participation, the four rates (editable only while participating)
// with their amounts, and the employer's part added to the taxable base.
struct PpkFields {
    std::string* PPK;
    Decimal *PPKZS1, *PPKZK1, *PPKZS2, *PPKZK2, *PPKPS1, *PPKPK1, *PPKPS2, *PPKPK2, *PPKPPM;
};
void add_ppk_fields(Window& w, const PpkFields& f);
template <class Entry>
PpkFields ppk_fields(Entry& z) {
    return {&z.PPK, &z.PPKZS1, &z.PPKZK1, &z.PPKZS2, &z.PPKZK2, &z.PPKPS1, &z.PPKPK1, &z.PPKPS2, &z.PPKPK2, &z.PPKPPM};
}

// The lines of a contributions window (the pay card's and the contract's):
// each contribution's label, rate, the amount computed (bright while the
// accounted amount agrees with it, else in the error colour), its A/R
// switch where it has one, and the amount accounted.
struct ContributionLine {
    const char* label;
    Decimal *rate, *computed, *accounted;
    std::string* switch_ = nullptr;  // null: none
};
// The columns of the lines' parts and the pictures of their values.
struct ContributionLayout {
    int label, rate, computed, switch_, accounted;
    std::string rate_picture, amount_picture, switch_hint;
};
// Lays the lines out from `row` down and "Razem" below them; returns the
// row of "Razem", where each window shows its own sums.
int add_contribution_lines(Window& w, int row, const ContributionLayout& at,
                           const std::vector<ContributionLine>& lines);

// Bright white, and the error colour, on the current background.
screen::Attr bright();
screen::Attr error_attr();
// An amount as the windows show it: 10 columns, 2 decimals.
std::string money(const Decimal& v);
// The program's label at (row, col) and after it a value in bright white,
// shown as stored (a value of the program's words is built by shell::line).
void labelled(int row, int col, std::string_view label, std::string_view value);
// A person's "T"/"N" switch as such a value: "Tak" or "Nie".
std::string yes_no(std::string_view flag);

}  // namespace tvx::payroll::ui

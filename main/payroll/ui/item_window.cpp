/*
 * Builds and runs small entry windows over a record owned by the caller. Labels, edited fields and
 * shown values are queued on a Window first, by the two builders here or by other callers; run()
 * then draws them and reads the fields as one GET list. An accepted field exit assigns the value
 * through its pointer, calls the caller's recompute, redraws the other fields and repaints the
 * shown values. The pointers queued must therefore stay valid until run() returns.
 */
#include "payroll/ui/item_window.h"

#include "base/codec.h"
#include "base/xbase.h"
#include "payroll/ui/common.h"
#include "screen/get.h"
#include "screen/keys.h"
#include "screen/screen.h"
#include "shell/colours.h"
#include "shell/messages.h"
#include "shell/say.h"
#include "shell/screen_guards.h"
#include "shell/table_access.h"

namespace tvx::payroll::ui {

using namespace screen;

namespace {

// "@S20" gives 20, a plain picture its own length, so "99.99" gives 5. Digits must follow "@S",
// since std::stoi throws without them.
int width_of(const std::string& picture) {
    if (picture.starts_with("@S")) return std::stoi(picture.substr(2));
    return static_cast<int>(utf8::length(picture));
}

}  // namespace

Attr bright() { return Attr(kWhite, current().standard().bg()); }

Attr error_attr() {
    // A copy, so the screen's own colours stay unchanged.
    ColourSpec spec = current().colours();
    spec.apply(shell::CCOLERR.get());
    return spec.standard();
}

std::string money(const Decimal& v) { return STR(v, 10, 2); }

void labelled(int row, int col, std::string_view label, std::string_view value) {
    shell::say(row, col, label);
    // The offset counts characters, not bytes, because Polish letters take two bytes in UTF-8 but
    // one column.
    current().write(row, col + static_cast<int>(utf8::length(label)), value, bright());
}

std::string yes_no(std::string_view flag) { return shell::line(shell::Words{flag == "T" ? "Tak" : "Nie"}); }

bool Window::run(const std::function<void()>& recompute) {
    Screen& s = current();
    shell::ScopedRegion under(m_top, m_left, m_bottom, m_right);
    s.box(m_top, m_left, m_bottom, m_right, kBoxDouble);
    s.clear(m_top + 1, m_left + 1, m_bottom - 1, m_right - 1);
    shell::say(m_top, m_left + 2, " " + m_title + " ");
    for (const auto& l : m_labels) shell::say(l.row, l.col, l.text);
    // A 19-character label for a value at column 60 starts at 40 and ends at 58, leaving column 59
    // blank.
    for (const Field& f : m_fields)
        if (!f.label.empty()) shell::say(f.row, f.col - static_cast<int>(utf8::length(f.label)) - 1, f.label);
    GetList gets;
    // The callbacks keep references to the elements of m_fields, so no field may be added while
    // the window runs.
    for (Field& f : m_fields) {
        Get& g = f.number ? gets.add(
                                f.row, f.col, [&f] { return Value(*f.number); },
                                [&f](const Value& v) { *f.number = v.number(); }, f.picture)
                          : gets.add(
                                f.row, f.col,
                                [&f] {
                                    // Text is padded to the field's width so that there is room to
                                    // type; the setter trims it again.
                                    const int w = f.letters.empty() ? width_of(f.picture) : 1;
                                    return Value(PADR(*f.text, w));
                                },
                                [&f](const Value& v) { *f.text = ALLTRIM(v.text()); }, f.picture);
        g.when([&f](Get&) {
            if (!f.hint.empty()) hint(f.hint);
            return !f.editable || f.editable();
        });
        g.valid([this, &f, &gets, &recompute](Get& x) {
            if (f.number && f.refusal) {
                if (const std::string why = f.refusal(x.value().number()); !why.empty()) {
                    shell::KOMUN(why);
                    return false;
                }
            }
            if (!f.letters.empty()) {
                const std::string l = ALLTRIM(x.value().text());
                // Leaving with the up arrow skips the letter check; other keys need exactly one
                // character out of f.letters.
                if (current().last_key() != K_UP && (l.size() != 1 || f.letters.find(l[0]) == std::string::npos))
                    return false;
            }
            // Assigned after the checks, so a refused value never reaches the record, and before
            // recompute, which then finds the new one there.
            x.assign();
            if (!f.hint.empty()) hint("");
            recompute();
            for (size_t i = 0; i < gets.size(); ++i)
                if (&gets[i] != &x) gets[i].display();
            paint();
            return true;
        });
    }
    paint();
    const ReadResult r = shell::READ_(gets);
    hint("");
    under.restore();
    // Escape rolls nothing back: values assigned at earlier exits stay in the record, so a caller
    // that must discard them edits a copy.
    return !r.escaped;
}

int add_contribution_lines(Window& w, int row, const ContributionLayout& at,
                           const std::vector<ContributionLine>& lines) {
    for (const ContributionLine& l : lines) {
        w.label(row, at.label, l.label);
        w.field({.number = l.rate, .picture = at.rate_picture, .row = row, .col = at.rate});
        // The closures below outlive this loop, so they capture the pointers and not the reference
        // l.
        Decimal* computed = l.computed;
        Decimal* accounted = l.accounted;
        w.shown({row, at.computed, [computed] { return money(*computed); },
                 [computed, accounted] { return *computed == *accounted ? bright() : error_attr(); }});
        if (l.switch_)
            w.field({.text = l.switch_,
                     .picture = "!",
                     .letters = "AR",
                     .hint = at.switch_hint,
                     .row = row,
                     .col = at.switch_});
        w.field({.number = l.accounted, .picture = at.amount_picture, .row = row, .col = at.accounted});
        ++row;
    }
    // Three lines from row 5 fill rows 5 to 7 and put this at 8.
    w.label(row, at.label, "Razem");
    return row;
}

void add_ppk_fields(Window& w, const PpkFields& f) {
    std::string* ppk = f.PPK;
    // Asked at field entry, so switching PPK to T opens the rates at once.
    auto participating = [ppk] { return *ppk == "T"; };
    auto amount = [](const Decimal* v) { return [v] { return money(*v); }; };
    w.field({.label = "Uczestnik PPK (T/N)", .text = f.PPK, .picture = "!", .letters = "TN", .row = 6, .col = 60});
    w.label(8, 18, "                          stawka      kwota");
    const struct {
        const char* label;
        Decimal *rate, *value;
    } lines[] = {{"Pracownik - podstawowa", f.PPKZS1, f.PPKZK1},
                 {"Pracownik - dodatkowa", f.PPKZS2, f.PPKZK2},
                 {"Pracodawca - podstawowa", f.PPKPS1, f.PPKPK1},
                 {"Pracodawca - dodatkowa", f.PPKPS2, f.PPKPK2}};
    int row = 9;
    for (const auto& l : lines) {
        w.field(
            {.label = l.label, .number = l.rate, .picture = "99.99", .editable = participating, .row = row, .col = 46});
        w.shown({row, 55, amount(l.value)});
        ++row;
    }
    w.field({.label = "Dolicz do podstawy opodat.", .number = f.PPKPPM, .picture = "99999.99", .row = 14, .col = 57});
}

void Window::paint() {
    for (const Shown& sh : m_shown) current().write(sh.row, sh.col, sh.text(), sh.attr ? sh.attr() : bright());
}

}  // namespace tvx::payroll::ui

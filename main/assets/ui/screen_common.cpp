/*
 * Helpers for the asset screens: a progress callback that writes to the hint line, the cleared
 * frame with its headings, and an input field over part of a longer text.
 */
#include "assets/ui/screen_common.h"

#include "base/xbase.h"
#include "screen/screen.h"

namespace tvx::assets::ui {

Progress progress_line() {
    return [](std::string_view line) { hint(line); };
}

void frame(std::string_view title, std::initializer_list<Heading> heads) {
    auto& s = screen::current();
    s.clear(2, 0, 24, screen::kCols - 1);
    say(1, 47, "[F1]-pomoc");
    center(2, title);
    for (const Heading& h : heads) say(h.row, h.col, h.text);
}

// Both lambdas hold a reference to text, so it has to live as long as the list of fields.
screen::Get& add_shown(screen::GetList& gets, int row, int col, std::string& text, int shown) {
    return gets.add(
        row, col, [&text, shown] { return Value(PADR(LEFT(text, shown), shown)); },
        [&text, shown](const Value& v) {
            // With 10 columns shown of a 25-character text, accepting the field unchanged leaves
            // all 25 in place; any change replaces the whole text with what was typed.
            if (RTRIM(v.text()) != RTRIM(LEFT(text, shown))) text = RTRIM(v.text());
        });
}

}  // namespace tvx::assets::ui

/*
 * Lays out a message box from the widths of its text and buttons, draws it once, then loops on
 * keys until one picks a button or Esc. The measuring comes first because the box size, the text
 * rows and the button columns all derive from it. Only the button row is redrawn in the loop, to
 * move the highlight.
 */
#include "shell/alert.h"

#include <algorithm>

#include "base/codec.h"
#include "base/xbase.h"
#include "screen/screen.h"
#include "shell/colours.h"
#include "shell/drawing.h"
#include "shell/letters.h"
#include "shell/screen_guards.h"

namespace tvx::shell {

using namespace screen;

namespace {

int width_of(std::string_view s) { return static_cast<int>(utf8::length(s)); }

}  // namespace

int ALERT(std::string_view text, const std::vector<std::string>& buttons, std::string_view colour) {
    Screen& s = current();
    auto saved = ScopedRegion::whole_screen();
    ScopedColour old(colour.empty() ? COLDLG() : SETCOLOR(std::string(colour)));
    std::vector<std::string> names = buttons.empty() ? std::vector<std::string>{"OK"} : buttons;
    // Names are converted before they are measured, so the widths, the drawn text and the
    // first-letter keys all use the same form.
    for (std::string& b : names) b = polish_letters_once_known(b);
    int buttons_width = 0;
    // Each button takes its name, four characters for "[ " and " ]", and one blank as a gap.
    for (const auto& b : names) buttons_width += width_of(b) + 5;
    std::vector<std::string> lines = box_lines(polish_letters_once_known(text), kCols - 8);
    int inner = buttons_width;
    for (const auto& l : lines) inner = std::max(inner, width_of(l));
    inner = std::min(inner + 2, kCols - 4);
    // Four rows go to the two borders, a blank row and the button row; text lines that do not fit
    // on the screen are dropped by the resize.
    const int height = std::min(static_cast<int>(lines.size()) + 4, kRows);
    lines.resize(static_cast<size_t>(height - 4));
    const int top = std::max(0, (kRows - height) / 2);
    const int left = (kCols - inner - 2) / 2;
    const int bottom = top + height - 1;
    s.box(top, left, bottom, left + inner + 1, std::string(kBoxDouble) + " ");
    for (size_t i = 0; i < lines.size(); ++i)
        s.write(top + 1 + static_cast<int>(i), left + 1, PADC(lines[i], inner), s.standard());
    const int row = bottom - 1;
    std::vector<int> cols;
    // The last button's gap is not drawn, hence the + 1: with inner 20 and one "OK", buttons_width
    // is 7 and the offset is (20 - 7 + 1) / 2 = 7, leaving 7 blanks on either side of the 6 drawn
    // characters.
    int col = left + 1 + (inner - buttons_width + 1) / 2;
    for (const auto& b : names) {
        cols.push_back(col);
        col += width_of(b) + 5;
    }
    const int count = static_cast<int>(names.size());
    int at = 0;
    int chosen = -1;
    while (chosen < 0) {
        for (int i = 0; i < count; ++i)
            s.write(row, cols[static_cast<size_t>(i)], "[ " + names[static_cast<size_t>(i)] + " ]",
                    i == at ? s.enhanced() : s.standard());
        s.set_cursor(row, cols[static_cast<size_t>(at)] + 2);
        const int key = s.inkey(kWaitForever);
        switch (key) {
            case K_ENTER:
            case K_SPACE: chosen = at + 1; break;
            case K_ESC: chosen = 0; break;
            case K_LEFT:
            case K_UP:
            // Adding count first keeps the remainder from going negative: with three buttons, 0
            // becomes 2.
            case K_SH_TAB: at = (at + count - 1) % count; break;
            case K_RIGHT:
            case K_DOWN:
            case K_TAB: at = (at + 1) % count; break;
            default: {
                const std::string ch = UPPER(key_char(key));
                if (ch.empty() || ch == " ") break;
                // When several buttons share a first letter, the leftmost wins; a letter that
                // matches none leaves the loop waiting.
                for (int i = 0; i < count && chosen < 0; ++i)
                    if (UPPER(LEFT(names[static_cast<size_t>(i)], 1)) == ch) chosen = i + 1;
            }
        }
    }
    return chosen;
}

}  // namespace tvx::shell

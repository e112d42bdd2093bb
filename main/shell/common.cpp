/*
 * Draws the mode caption of row 23 and wraps the help, notice and record-lock routines in the
 * forms that screens call or pass on as callbacks.
 */
#include "shell/common.h"

#include <algorithm>

#include "base/codec.h"
#include "base/xbase.h"
#include "screen/screen.h"
#include "shell/colours.h"
#include "shell/letters.h"
#include "shell/messages.h"
#include "shell/screen_guards.h"
#include "shell/table_access.h"

namespace tvx::shell {

void mode_caption(std::string_view text, CaptionFrame frame) {
    screen::Screen& s = screen::current();
    if (frame == CaptionFrame::Row) {
        s.write(23, 0, PADC(polish_letters(text), screen::kCols, U'■'), s.standard());
        return;
    }
    s.clear(23, 0, 23, screen::kCols - 1);
    if (text.empty()) return;
    const std::string shown = polish_letters(text);
    // Counted in characters, not bytes, as Polish letters take two. A caption of 21 gives 27,
    // which starts at column 26 of 80.
    const int width = static_cast<int>(utf8::length(shown)) + 6;
    const int left = (screen::kCols - width) / 2;
    // Holds the colour from before COLSTB(), so the later COLSTA() is undone with it on return.
    ScopedColour old(COLSTB());
    s.write(23, left, REPLICATE("■", width), s.standard());
    COLSTA();
    s.write(23, left + 3, shown, s.standard());
}

void show_help(const std::vector<std::string>& raw) {
    size_t width = 0;
    for (const auto& l : raw) width = std::max(width, utf8::length(l));
    std::vector<std::string> lines;
    for (const auto& l : raw) lines.push_back(PADR(l, static_cast<int>(width)));
    WYSWIETLPOMOC(lines);
}

void refuse(const Error& e) { KOMUN(e.message); }

std::function<Status(dbf::Table&)> record_lock() {
    return [](dbf::Table& t) { return BLOKADAR(t); };
}

}  // namespace tvx::shell

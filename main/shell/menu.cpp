/*
 * Runs light-bar menus: MENU draws the prompts, then loops over moving the bar and reading a key
 * until an item is chosen or the menu is left. MENUEX builds such prompts from plain strings,
 * inside a box whose place and size MENUEX_BOX works out, and passes MENU's answer on. Items count
 * from 1, which leaves 0 for "nothing chosen".
 */
#include "shell/menu.h"

#include <algorithm>

#include "base/codec.h"
#include "base/xbase.h"
#include "screen/screen.h"
#include "shell/colours.h"
#include "shell/letters.h"
#include "shell/say.h"
#include "shell/screen_guards.h"

namespace tvx::shell {

using namespace screen;

int MENU(const std::vector<Prompt>& prompts, int n, const std::function<void(int)>& moved) {
    // Must come before the clamp, whose upper bound of 0 would lie below its lower bound of 1.
    if (prompts.empty()) return 0;
    Screen& s = current();
    const int count = static_cast<int>(prompts.size());
    int item = std::clamp(n, 1, count);
    auto draw = [&](int i, bool bar) {
        const Prompt& p = prompts[static_cast<size_t>(i - 1)];
        if (p.stored) s.write(p.row, p.col, p.text, bar ? s.enhanced() : s.standard());
        else show(p.row, p.col, p.text, bar ? s.enhanced() : s.standard());
    };
    for (int i = 1; i <= count; ++i) draw(i, false);
    int shown = 0;
    for (;;) {
        // `shown` starts at 0, which is no item, so the starting item is reported too; a key that
        // leaves the bar in place reports nothing. The bar is drawn after the call, over whatever
        // `moved` painted.
        if (moved && item != shown) moved(item);
        shown = item;
        draw(item, true);
        const Prompt& p = prompts[static_cast<size_t>(item - 1)];
        s.set_cursor(p.row, p.col);
        int key = s.read_key();
        int next = item;
        switch (key) {
            case K_ENTER: return item;
            case K_ESC:
            case K_RBUTTONUP: draw(item, false); return 0;
            case K_UP:
            case K_LEFT:
            case K_MWFORWARD: next = item == 1 ? count : item - 1; break;
            case K_DOWN:
            case K_RIGHT:
            case K_MWBACKWARD: next = item == count ? 1 : item + 1; break;
            case K_HOME: next = 1; break;
            case K_END: next = count; break;
            default: {
                std::string ch = UPPER(key_char(key));
                if (ch.empty() || ch == " ") break;
                // The search begins at item 1 wherever the bar stands, so of two items with the
                // same first letter the earlier one is returned. `moved` is not called for an item
                // chosen this way.
                for (int i = 1; i <= count; ++i) {
                    // The letter as typed or as shown (an "Ł" item is also "L" with the letters off).
                    const std::string& text = prompts[static_cast<size_t>(i - 1)].text;
                    if (UPPER(LEFT(ALLTRIM(text), 1)) == ch || UPPER(LEFT(ALLTRIM(polish_letters(text)), 1)) == ch) {
                        draw(item, false);
                        draw(i, true);
                        return i;
                    }
                }
                break;
            }
        }
        if (next != item) {
            draw(item, false);
            item = next;
        }
    }
}

MenuBox MENUEX_BOX(int top, int left, const std::vector<std::string>& items) {
    const int n = static_cast<int>(items.size());
    int width = 0;
    for (const auto& it : items) width = std::max(width, static_cast<int>(utf8::length(it)));
    const int last_row = kRows - 1, last_col = kCols - 1;
    // The limit keeps one row free below the box: with 24 as the last row, 10 items asked for at
    // row 15 start at row 12 and end at row 23.
    if (top + n + 2 > last_row) top = std::max(0, last_row - n - 2);
    if (left + 4 + width > last_col) left = std::max(0, last_col - 4 - width);
    return {top, left, top + n + 1, left + width + 3};
}

int MENUEX(int top, int left, const std::vector<std::string>& items, int first, bool keep,
           const std::function<void(int)>& moved) {
    return MENUEX(top, left, items, MenuText::program, first, keep, moved);
}

int MENUEX(int top, int left, const std::vector<std::string>& items, MenuText kind, int first, bool keep,
           const std::function<void(int)>& moved) {
    if (items.empty()) return 0;
    Screen& s = current();
    const int n = static_cast<int>(items.size());
    const MenuBox b = MENUEX_BOX(top, left, items);
    const int width = b.right - b.left - 3;
    const Region saved = s.save_all();
    ScopedColour old(COLPRO());
    s.box(b.top, b.left, b.bottom, b.right, std::string(kBoxSingle) + " ");
    std::vector<Prompt> prompts;
    // A blank in front and padding to width + 1 make each prompt width + 2 columns, exactly the
    // inside of the frame, so the bar reaches from side to side.
    for (int i = 0; i < n; ++i)
        prompts.push_back({b.top + 1 + i, b.left + 1, " " + PADR(items[static_cast<size_t>(i)], width + 1),
                           kind == MenuText::stored});
    int choice = MENU(prompts, first, moved);
    old.restore();
    // Without `keep` the box stays on the screen, the caller's colours being back already.
    if (keep) s.restore(saved);
    return choice;
}

}  // namespace tvx::shell

// Light-bar menus: MENU over prompts placed on the screen, and MENUEX, a
// menu box fitted to its items.
#pragma once

#include <functional>
#include <string>
#include <vector>

namespace tvx::shell {

struct Prompt {
    int row = 0;
    int col = 0;
    std::string text;
    bool stored = false;  // data (a name the user gave), shown as stored, not as a program text
};

// Light-bar choice among the prompts, starting on item n (from 1); returns
// the chosen item's number, 0 on Esc.  An item is also chosen by typing the
// first non-blank character of its prompt; the bar wraps around.  `moved`,
// when given, is called with the item under the bar each time the bar comes
// to one (first on the starting item), as a screen previews what it opens.
int MENU(const std::vector<Prompt>& prompts, int n = 1, const std::function<void(int)>& moved = {});

// A menu box at (top, left) fitted to the longest item (moved up or left
// when it would leave the screen), in the menu colours; returns the chosen
// item's number, 0 on Esc.  With `keep` the screen is restored afterwards.
int MENUEX(int top, int left, const std::vector<std::string>& items, int first = 1, bool keep = true,
           const std::function<void(int)>& moved = {});
// The same over items that are data (names the user gave): they are shown
// as stored, whatever the letter setting says of program texts.
enum class MenuText { program, stored };
int MENUEX(int top, int left, const std::vector<std::string>& items, MenuText kind, int first = 1, bool keep = true,
           const std::function<void(int)>& moved = {});

// The rows and columns MENUEX's box takes for these items at (top, left).
struct MenuBox {
    int top = 0, left = 0, bottom = 0, right = 0;
};
MenuBox MENUEX_BOX(int top, int left, const std::vector<std::string>& items);

}  // namespace tvx::shell

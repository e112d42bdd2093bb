// The door of the program's own texts to the screen.
//
// Every text of the program on the screen (a caption, a title, a hint, a
// menu item, a message) goes through these routines or through the shell's
// routines built on them (CENTER, MENU, KOM, KOMUN, TNESC, the settings
// helpers), which show its Polish letters as the letter settings say
// (polish_letters).  Data the user typed (names, descriptions, numbers) is
// shown as stored, with the screen's own write.  A line that holds both (a
// caption before a name, a word among a list row's figures) is built by
// `line`, which maps only the program's words.  The alert boxes (ALERT) and
// the online library's windows, which may come up before the setting is
// read, follow it once it is read (polish_letters_once_known).
#pragma once

#include <string>
#include <string_view>

#include "screen/colour.h"

namespace tvx::shell {

// The text at (row, col) in the standard colour, or in `attr`; the cursor
// stands after it.
void say(int row, int col, std::string_view text);
void say(int row, int col, std::string_view text, screen::Attr attr);
// The same without moving the cursor (a repaint).
void show(int row, int col, std::string_view text);
void show(int row, int col, std::string_view text, screen::Attr attr);

// The program's own words in a line that also holds data.
struct Words {
    std::string_view text;
};
// The pieces joined into one line: `Words` as the letter setting shows them,
// every other piece (a name, a number, the user's text) as stored.  The
// line is then written as it is (by the screen's own write, a list's row).
std::string line_piece(Words words);
inline std::string_view line_piece(std::string_view data) { return data; }
template <typename... Pieces>
std::string line(const Pieces&... pieces) {
    std::string out;
    ((out += line_piece(pieces)), ...);
    return out;
}

}  // namespace tvx::shell

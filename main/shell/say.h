// The door of the program's own texts to the screen.
//
// Every text of the program on the screen (a caption, a title, a hint, a
// menu item, a message) goes through these routines or through the shell's
// routines built on them (CENTER, MENU, KOM, KOMUN, TNESC, the settings
// helpers), which show its Polish letters as the letter settings say
// (polish_letters).  Data the user typed (names, descriptions, numbers) is
// shown as stored, with the screen's own write; so are the run time's alert
// boxes (ALERT), which are no screen text.
#pragma once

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

}  // namespace tvx::shell

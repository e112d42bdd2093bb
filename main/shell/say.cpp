/*
 * Maps the program's texts through the letter setting just before they reach the current screen,
 * so callers pass them unmapped.
 */
#include "shell/say.h"

#include "screen/screen.h"
#include "shell/letters.h"

namespace tvx::shell {

void say(int row, int col, std::string_view text) { screen::current().say(row, col, polish_letters(text)); }

void say(int row, int col, std::string_view text, screen::Attr attr) {
    screen::current().say(row, col, polish_letters(text), attr);
}

// The standard colour is read at each call, so a colour selected just before applies.
void show(int row, int col, std::string_view text) { show(row, col, text, screen::current().standard()); }

void show(int row, int col, std::string_view text, screen::Attr attr) {
    screen::current().write(row, col, polish_letters(text), attr);
}

std::string line_piece(Words words) { return polish_letters(words.text); }

}  // namespace tvx::shell

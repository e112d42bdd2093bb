// A program text on the screen with its Polish letters.
#pragma once

#include <string_view>

namespace tvx::shell {

// The text at (row, col) in the standard colour, its Polish letters as the
// letter settings say (polish_letters); the cursor stands after it.
void say(int row, int col, std::string_view text);

}  // namespace tvx::shell

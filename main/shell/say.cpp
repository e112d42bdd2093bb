#include "shell/say.h"

#include "screen/screen.h"
#include "shell/letters.h"

namespace tvx::shell {

void say(int row, int col, std::string_view text) { screen::current().say(row, col, polish_letters(text)); }

}  // namespace tvx::shell

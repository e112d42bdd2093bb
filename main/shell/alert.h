// ALERT: a framed box in the middle of the screen with a text (";" splits
// it into lines) over a row of buttons.
#pragma once

#include <string>
#include <string_view>
#include <vector>

namespace tvx::shell {

// Left and Right (also Tab) move between the buttons, Enter chooses, the
// first letter of a button chooses it.  Returns the button's number from 1,
// 0 for Esc.  The screen is restored afterwards.  `colour` "" takes the
// dialog colours.
int ALERT(std::string_view text, const std::vector<std::string>& buttons, std::string_view colour = "");

}  // namespace tvx::shell

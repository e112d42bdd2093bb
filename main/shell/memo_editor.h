// MEMOEDIT: a text edited in a window of the screen, its lines wrapped at
// the words to the window's width as the user types.  The screens that let
// a user write free text (a correction's justification, the company notes,
// the contract templates) draw their frame and call it inside.
//
// Keys: characters at the cursor (overwrite or insert, Ins switches, as in
// the entry fields), Enter a new line, BS and Del, the arrows, Home and End
// of the line, Ctrl+Home / Ctrl+PgUp the start of the text and Ctrl+PgDn
// its end, PgUp and PgDn by a window, Ctrl+Y removes the line, Tab fills
// to the next column of four.  Alt+W or Ctrl+W accepts, Esc abandons.
#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace tvx::shell {

// Edits `text` in the rows `top`..`bottom` and columns `left`..`right` (in
// the current colours).  The accepted text has "\r\n" at the line ends the
// user made (the wraps are only on the screen); nothing on Esc.  The window
// is left as the edit ended; the caller restores the screen.
std::optional<std::string> MEMOEDIT(std::string_view text, int top, int left, int bottom, int right);

}  // namespace tvx::shell

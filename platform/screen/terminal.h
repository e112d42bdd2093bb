// The terminal backend: ncursesw in a UTF-8 terminal (xterm, tmux, the Linux
// console), 16 colours where the terminal has them.
#pragma once

#include <memory>

#include "base/result.h"
#include "screen/backend.h"

namespace tvx::screen {

// Takes over the controlling terminal until the backend is destroyed.
// Fails when standard input or output is not a terminal.
Result<std::unique_ptr<Backend>> open_terminal();

}  // namespace tvx::screen

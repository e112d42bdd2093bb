// The launcher's console mode: one year folder, no window.  The main program
// runs in the launcher's own terminal under the same supervision as from
// the window, so every job it hands over (backup, restore, outside tasks,
// update) is carried out before it is started again.
//
//     rizuzi --konsola [FOLDER] [//gtwvt] [//pelnyekran]
//
// FOLDER is the year folder (the working folder when left out); "//gtwvt"
// starts the program in its graphic window, "//pelnyekran" full screen.
#pragma once

#include <filesystem>
#include <string>
#include <vector>

namespace tvx::rizuzi {

inline constexpr const char* kConsoleOption = "--konsola";

// True when the arguments (without the program name) ask for the console mode.
bool console_mode_requested(const std::vector<std::string>& args);

// Runs the console mode; `prog` is the main program for a folder without
// its own.  The failures the window would show go to standard error.
// Returns 0, or 1 after a failure was reported or when the main program did
// not end well (a signal, an unexpected code, its error handler).
int console_main(const std::vector<std::string>& args, const std::filesystem::path& prog);

}  // namespace tvx::rizuzi

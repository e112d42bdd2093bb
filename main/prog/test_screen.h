// The screen the end-to-end tests run the real program on: the headless
// backend driven by a key script, selected only by the environment
// variable TVX_TEST_SCREEN (the script's file).  What the program showed is
// written to TVX_TEST_SCREEN_LOG: every "dump" of the script, and at the end
// the last screen and the tones.
//
// Script lines ("#" begins a comment line):
//   keys ENTER ESC DOWN F10 ALT_K 65 'a' ...   key names, codes or quoted characters
//   text Jan Kowalski                          the rest of the line typed as keys
//   dump LABEL                                 the screen when the program next waits
//   pause MS                                   time passing on the virtual clock
//   wait FILE                                  the program's next wait for a key held, in
//                                              real time, until FILE exists (at most a
//                                              minute): a test acts meanwhile
//   tell FILE                                  FILE made at the program's next wait for a
//                                              key: another run's "wait FILE" goes on
//   limit N                                    Esc answers to give before aborting
//   diskfull                                   from the program's next wait for a key on,
//                                              every write to a table file fails as on a
//                                              full disk (the tables' files of the run go
//                                              through the tests' faulty disk from its start)
//   diskfree                                   the same disk with room again
// Each dump is "=== LABEL", the 25 rows, their colours ("attr " and two
// hexadecimal digits a cell) and "cursor ROW COL".
#pragma once

#include <memory>
#include <string>
#include <string_view>

#include "base/result.h"
#include "screen/backend.h"

namespace tvx::prog {

// The backend when TVX_TEST_SCREEN is set, else nullptr.
Result<std::unique_ptr<screen::Backend>> test_screen_from_env();

// The same from a script text and a log file.
Result<std::unique_ptr<screen::Backend>> scripted_screen(std::string_view script, const std::string& log_file);

}  // namespace tvx::prog

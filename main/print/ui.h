// Small screen pieces the print screens share.
#pragma once

#include <string_view>

#include "base/result.h"

namespace tvx::print {

struct DrukSettings;
struct PrintState;

// Three short 400 Hz tones when sound signals are on (waiting to print).
void ready_tones();
// One long 500 Hz tone when sound signals are on (printing done).
void done_tone();
// A failure shown in the dialog box of messages.
void show_error(const Error& e);
// A paper question on row 24: Enter goes on ("Proszę czekać..." blinking), Esc is false.
bool paper_question(std::string_view text);
// Row 23 "Profil: " + name padded to `width` + the hint after it.
void profile_line(std::string_view lead, std::string_view name, int width, std::string_view hint);
// The print-settings box over the right half of the screen: true when the
// fields were confirmed (then `settings` and the page range hold the new
// values), false after Esc (nothing changed).
bool print_settings_box(DrukSettings& settings, PrintState& state);

}  // namespace tvx::print

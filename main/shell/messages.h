// Messages and questions of the program's screens.  Row 24 is the bottom
// row; tones sound only when PARAM_DZW is "T".
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "base/vars.h"
#include "data/settings_vars.h"

namespace tvx::shell {

// Sounds on ("T") or off: the program setting.
using data::PARAM_DZW;

// Text centred on row 24 in the information colours for `seconds` or until
// a key (0: until a key); then row 24 is cleared.
void KOM(double seconds, int unused, std::string_view text);
// A notice box on rows 22 to 24 around the text until a key (mouse
// ignored) or the seconds (0: no limit); the screen is restored.  A text
// that does not fit its row with its paths shortened takes up to three
// rows, the box growing upwards.
void KOMUN(std::string_view text, double seconds = 0);
// Yes/no question on row 24: waits for t, T, n, N or Esc.  True only for t/T.
bool TNESC(std::string_view text);
// With mode true: the key code pressed (t, T, n, N or Esc); otherwise 1 for
// t/T and 0 else.
int TNESC(bool mode, std::string_view text);
// Question on row 24 answered with Enter (true) or Esc.
bool ENTESC(std::string_view text);
int ENTESC(bool mode, std::string_view text);
// A dialog with the text (";" separates lines) and the buttons "Zamknij" and
// "Kopiuj komunikat do schowka".  `colour` "" takes the dialog colours.
void KOMUNIKAT(std::string_view text, std::string_view colour = "");
// "Proszę czekać..." on row 24.
void CZEKAJ();
// A read-only framed view of a text from row `top` to `bottom` - 1 with the
// key line on row `bottom`: C copies it to the clipboard, Z writes it to a file.
void WYSWIETLTEKST(std::string_view text, int top = 3, int bottom = 22, std::string_view title = "");
// Help lines centred at the bottom of the screen until a key; a key other
// than Esc or F1 is put back for the caller.  `colour` "" takes the
// information colours.
void WYSWIETLPOMOC(const std::vector<std::string>& lines, std::string_view colour = "");
// Covers the screen with a message (while another job runs) and gives it back.
void ZABLOKUJEKRAN(std::string_view message);
void ODBLOKUJEKRAN();

// The tones of the notices (700 Hz for 1 tick, 500 Hz for 4), when sounds are on.
void notice_tones();

}  // namespace tvx::shell

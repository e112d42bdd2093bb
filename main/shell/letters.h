// Polish letters on screen: eighteen letter variables filled from the
// letter file "POLZNAK.DEF" when the screen option is on, else the plain
// letters; the printer letter file "POLZNAK.DRU"; the two settings screens.
#pragma once

#include <string>
#include <string_view>

#include "base/vars.h"

namespace tvx::shell {

// Settings of "POLSKA.mem".
inline const LogVar POLSKA_1{"POLSKA_1"};   // Polish letters on screen
inline const LogVar POLSKA_2{"POLSKA_2"};   // kept, unused
inline const TextVar POLSKA_3{"POLSKA_3"};  // printer letters "0" off, "1" in the printer, "2" loaded
inline const TextVar POLSKA_D{"POLSKA_D"};  // printer encoding "L" CP852, "I" ISO, "M" Mazovia, "N" none
// True when the letters came from the letter file.
inline const LogVar JESTPOL{"JESTPOL"};

// The letter variable of one letter: name "__A" ... "__Z" for the capitals,
// "_A" ... "_Z" for the small ones (any case).
std::string letter(std::string_view name);
// A screen text with its Polish letters shown as the letter variables say:
// placeholders ("&_a." for ą, "&__S." for Ś, names in any case) and the
// letters themselves are replaced by the letters' values.
std::string polish_letters(std::string_view text);
// The same once letters_start has read the setting, and before that the text
// as stored: the alert boxes and the online library's windows, which also
// come up before it is read, show no letters the setting may not want.
std::string polish_letters_once_known(std::string_view text);

// Start-up: "POLSKA.mem" restored or written with its defaults, then the
// letters from "POLZNAK.DEF" or the plain ones.
void letters_start();
// The 18 letters in the letter files' order, as UTF-8.
inline constexpr std::string_view kLetters = "ĄĆĘŁŃÓŚŹŻąćęłńóśźż";
inline constexpr std::string_view kPlainLetters = "ACELNOSZZacelnoszz";
// The bytes of "POLZNAK.DRU" for an encoding ("M", "L", "I", else plain letters).
std::string printer_letters(std::string_view encoding);

// Screen letters on/off (menu "Polskie znaki", item "E").
void POLSKA1();
// Printer letters (item "D").
void POLSKA3();

}  // namespace tvx::shell

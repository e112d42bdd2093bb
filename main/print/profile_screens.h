// The screens of printer profiles: the picker, the profile editor, the
// small print dialog for a ready text, the screen copy and the settings of
// graphic printing.
#pragma once

#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include "base/result.h"
#include "base/value.h"

namespace tvx::print {

// WYBIERZPROFILDRUKARKI: a framed list of this workstation's profiles
// starting on position `index` (from 1); the chosen position, 0 on Esc.
int WYBIERZPROFILDRUKARKI(int index);

// MENUKONFIGDRUK2: the profile editor over "drukarka.dbf" of the data
// folder (the current directory), then the profiles are loaded again.
void MENUKONFIGDRUK2();

// DRUKUJNOWYPROFIL: a ready text printed once on Enter with the default
// profile (P picks another, W the printer set-up, Esc leaves); true when
// it went to the printer.
bool DRUKUJNOWYPROFIL(std::string_view text);

// DRUKUJEKRAN: a copy of screen rows `top` to `bottom` between the header
// and footer lines, through DRUKUJNOWYPROFIL.
void DRUKUJEKRAN(const std::vector<std::string>& header = {}, const std::vector<std::string>& footer = {}, int top = 4,
                 int bottom = 22);
// The text DRUKUJEKRAN prints (reset, 12 cpi and 6 lpi codes, the frame of
// "=", the lines, the form feed code; CR LF line ends).
Result<std::string> screen_copy_text(const std::vector<std::string>& header, const std::vector<std::string>& footer,
                                     int top, int bottom);

// PARAMDRUKGRAF: the graphic printing settings of the user profile
// (HPROFILUZYTKOWNIKA: "drukarka", "marginl", "marginp", "marging",
// "margind"); an accepted edit goes to `save`.  PARAMDRUKGRAFPOKAZ shows them.
void PARAMDRUKGRAF(Record& user_profile, const std::function<Status(const Record&)>& save);
void PARAMDRUKGRAFPOKAZ(const Record& user_profile);

}  // namespace tvx::print

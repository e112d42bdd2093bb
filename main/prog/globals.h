// The program-wide variables that start-up creates, with their initial
// values, and the handles the start-up, the menu and the hand-over jobs
// read them through.  Variables of other subsystems are created here too
// (every routine may read them from the first key on), but their handles
// live with the rooms that own them.
#pragma once

#include <string>

#include "base/vars.h"

namespace tvx::prog {

inline constexpr int kProgramVersion = 240000;

inline const NumVar WERSJAPROGRAMU{"WERSJAPROGRAMU"};
inline const TextVar WERSPROG{"WERSPROG"};
inline const TextVar KATALOG_PROGRAMU{"KATALOG_PROGRAMU"};
inline const NumVar EDEK_TRANSPORT{"EDEK_TRANSPORT"};
inline const TextVar RAPTEMP{"RAPTEMP"};
inline const AnyVar AWYBRANYCERTYFIKAT{"AWYBRANYCERTYFIKAT"};

// USTAWWERSJE: the version number.
void USTAWWERSJE();

// Step 4 of start-up: version, version text, e-declaration flags, transport.
void set_version_variables();
// The variables of steps 12 and 19 and the rest of the table: print buffer,
// printer profiles and codes, company flags, pictures, calculator, forms.
void set_program_variables();

}  // namespace tvx::prog

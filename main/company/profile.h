// The user profile of this workstation: the keyed record HPROFILUZYTKOWNIKA
// ("mysz", "drukarka", "marginl", "marginp", "marging", "margind"), kept in
// the table PROFIL under the workstation's name CPUNKTLOGOWANIA.  Rows are
// matched by their trimmed names.
#pragma once

#include "base/result.h"
#include "base/value.h"

namespace tvx::company {

// The built-in profile: mouse off, no printer, margins 5, 5, 5 and 15.
Record default_user_profile();

// WCZYTAJPROFILUZYTKOWNIKA: this workstation's profile.  A workstation
// without a row gets one with the built-in values; a table that cannot be
// opened gives the built-in values and stores nothing.
Record WCZYTAJPROFILUZYTKOWNIKA();

// ZAPISZPROFILUZYTKOWNIKA: HPROFILUZYTKOWNIKA into this workstation's row
// (appended when missing, locked when there).  Nothing is written when the
// user gives up waiting for the table.
Status ZAPISZPROFILUZYTKOWNIKA();

}  // namespace tvx::company

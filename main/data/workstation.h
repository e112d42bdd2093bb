// This workstation: its name and the user profile kept under it (table
// PROFIL, main/company), program-wide variables that start-up sets and the
// printing and the settings screens read.
#pragma once

#include "base/vars.h"

namespace tvx::data {

// The workstation's name (the program-wide CPUNKTLOGOWANIA).
inline const TextVar CPUNKTLOGOWANIA{"CPUNKTLOGOWANIA"};

// The user profile of the workstation ("mysz", "drukarka", the four print
// margins), kept and saved by the parameters screen.
inline const AnyVar HPROFILUZYTKOWNIKA{"HPROFILUZYTKOWNIKA"};

}  // namespace tvx::data

// The catalogue screens of the parameters menu: tax offices ("U - Urzędy
// Skarbowe"), registration authorities and registers ("O - Organy
// Rejestrowe").  Each lists the live rows and adds (Ins), changes (M),
// deletes (Del, refused while a company, owner or employee points to the
// row), searches (F10) and shows its help (F1); it ends with its tables
// closed.
#pragma once

#include "base/result.h"

namespace tvx::company::ui {

Status URZEDY();
Status ORGANY();
Status REJESTRY();

// Plugs the catalogue screens, the pickers (pickers.h) and the e-declaration
// settings screen (edek_settings.h) into the program's routine table under
// the names the menus and screens call them by.
void register_office_routines();

}  // namespace tvx::company::ui

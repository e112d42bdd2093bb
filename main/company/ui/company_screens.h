// The settings screens of the program parameters and of the current
// company, on the settings-screen pattern of main/shell.  Each ends with all
// tables closed.
#pragma once

#include "base/value.h"

namespace tvx::company::ui {

// PARAM ("I - Inne parametry"): the parameters of "param.mem" and the mouse
// switch of this workstation's profile.
void PARAM();
// PARAM_F ("F - Informacje o firmie"): the current company's registration
// and tax data, its counters and working options.
void PARAM_F();
// PARAM_FI ("I - Inne parametry..."): the SAF-T import dates and the VAT signal.
void PARAM_FI();
// PARAM_PF (the payroll menu's "Z - Parametry ZUS dla firmy" and the
// company menu's "P - Parametry ZUS i stawki na wypadk."): the health base
// months and the accident-insurance rates.
void PARAM_PF();
// PARAM_PPK ("L - Parametry PPK"): which identifiers the PPK files carry.
void PARAM_PPK();

// USTAWKWOTEWOLNAWFIRMACH: the tax-free amount into every owner, with its
// line on row 24.
void USTAWKWOTEWOLNAWFIRMACH();

// RIZUZI_PRZENUMERUJ of the ledger's room, called by name: the ordinals of
// every company ("" first) or of one (its key, the first ordinal and the
// monthly mark being saved); a failure is shown, giving up is not.
void renumber_ordinals(const List& args);

}  // namespace tvx::company::ui

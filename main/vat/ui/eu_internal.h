// The EU sales lists' screens.
#pragma once

#include <string_view>

#include "base/value.h"

namespace tvx::vat::ui {

// VUE_INFO: VAT-UE (5) of the working month: the menu of the printout, the
// e-declaration and the section editors.
void VUE_INFO(int version);
// The editors of sections C (1), D (2), E (3) of rows [country, number,
// value, triangular] and of section F (keyed rows); they live for the call.
void VATUE_EDYCJACDE(List& rows, int section);
void VATUE_EDYCJAF(List& rows);
// VATUE4KROB: VAT-UEK (5), the former and new values of the month's rows.
void VATUE4KROB(int version);
void VATUEEDYTUJ(List& rows, std::string_view title, bool triangular);
void VATUEK_EDYCJAF(List& rows);

}  // namespace tvx::vat::ui

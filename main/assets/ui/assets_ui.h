// The fixed-asset screens: the card register KARTST and the write-off
// tables TABAM with their value changes.  They fill cards and changes and
// call the operations of main/assets; nothing here writes a table itself.
#pragma once

#include <string_view>

#include "base/value.h"

namespace tvx::assets::ui {

// KARTST: the company's cards (company menu "K - Kartoteki").
void KARTST();
// TABAM(MIESKART): the write-off tables; "C" from the company menu, a month
// ("MM" or " M") from the monthly menu, which decides what Enter prints.
void TABAM(std::string_view MIESKART);
// KARTST_FILTR: the filter box over the record; true when accepted (the
// record then holds the new conditions), false after Esc (unchanged).
bool KARTST_FILTR(Record& APOLAFILTRU);

// Plugs "KARTST" and "TABAM" into the program's routine table.
void register_assets_routines();

}  // namespace tvx::assets::ui

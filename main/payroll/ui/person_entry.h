// Pieces of the person entry that the pay-record list uses too.
#pragma once

#include <cstdint>

#include "base/value.h"

namespace tvx::payroll::ui {

// The PPK window of a participant over the values PPKZS1, PPKZS2, PPKPS2,
// PPKIDKADR, PPKIDEPPK and PPKIDPZIF: the basic employee rate of a new
// participant starts at PARPK_SZ, the local identifier at `own_recno`.
void ppk_window(Record& v, bool was_participant, uint32_t own_recno);

}  // namespace tvx::payroll::ui

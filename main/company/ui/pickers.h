// The pickers other screens open to choose a row of a shared catalogue: the
// company information screen, the transfers and the payroll.  Each works on
// the table of the program's work areas under its name, which the caller
// has open, selected and positioned (the picker opens it itself at the
// first row when it is not), shows only live rows, and ends with the last
// key Enter, the double click (1006) or Esc.  The chosen row stays current.
// A catalogue without a live row gives Esc at once; the tax-office picker
// says so first.
//
// Through the routine table: "URZEDY_", "ORGANY_" and "REJESTR_" give the
// chosen record number (nil after Esc) and set the program-wide ZSKARB,
// ZORGAN or ZREJESTR to it; "WLAS_" gives the chosen owner's NAZ_IMIE (60
// characters) and sets ZNAZWISKO to it.
#pragma once

#include <cstdint>
#include <optional>
#include <string>

#include "base/result.h"

namespace tvx::company::ui {

// URZEDY_: a tax office (ZSKARB).
Result<std::optional<uint32_t>> URZEDY_();
// ORGANY_, REJESTR_: a registration authority (ZORGAN), a register (ZREJESTR).
Result<std::optional<uint32_t>> ORGANY_();
Result<std::optional<uint32_t>> REJESTR_();
// WLAS_: an owner of the current company (ZNAZWISKO), from SPOLKA.
Result<std::optional<std::string>> WLAS_();

}  // namespace tvx::company::ui

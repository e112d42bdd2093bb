// The JPK_V7 forms' rules that the computed and the stored printouts share:
// which sales rows count in the register totals, and the marks of a row
// turned into the text the registers form shows.
#pragma once

#include <span>
#include <string>
#include <string_view>

#include "base/value.h"

namespace tvx::declprint {

// "Sumuj" of a sales row: 0 for a document of type "FP" (a receipt invoice,
// already counted in its receipts) and for a margin-scheme sale ("MR_UZ" in
// "Procedura") with a negative base among K_10 … K_15, K_17, K_19, K_21,
// K_22; else 1.  The boxes are read as numbers, 0 when absent.
int jpk_v7_sum_flag(const Record& row);

// The names of the marks a row has set ("1" or true), each followed by a
// blank, in the order given: "GTU_06 GTU_12 ".
std::string jpk_marks_text(const Record& row, std::span<const std::string_view> marks);

// The mappers of JPK_V7 (1) and (2) from the JPK data hash of the run.
void register_jpk_mappers();

}  // namespace tvx::declprint

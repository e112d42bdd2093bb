// The pickers the income-tax screens share: the owner picker "Podatnik:"
// and the tax-office picker of the offices room (called by name).
#pragma once

#include <cstdint>
#include <optional>
#include <string_view>

#include "base/decimal.h"

namespace tvx::dbf {
class Table;
}

namespace tvx::incometax::ui {

// The company's live owners in a framed list titled "Podatnik:" (each line
// the first 30 characters of the name); Enter or a double click chooses,
// F1 shows the keys.  The chosen owner's record number, 0 after Esc.
// `row` keeps the list's row between calls.
uint32_t pick_owner(dbf::Table& spolka, std::string_view company, int& row);

// URZEDY_ on the office `office` (or the first office whose place and
// name begin with `typed`): the chosen record number, nothing after Esc or
// while the picker is not in the program (its notice is shown).
std::optional<uint32_t> pick_office(dbf::Table* urzedy, const Decimal& office, std::string_view typed);
bool office_picker_present();

}  // namespace tvx::incometax::ui

// Which of the VAT rates A to D a daily statement or a record of receipt
// returns shows, on its printouts and on its screen, by one rule.
#pragma once

#include <array>
#include <cstddef>
#include <functional>

#include "base/value.h"

namespace tvx::ledger {

using RatesShown = std::array<bool, 4>;

// A rate is shown when it is in force in the month (the VAT table gives 0
// for a slot no rate fills in that year), or when its slot still holds an
// amount (`holds_amount(slot)`, slot 0 to 3 for A to D), so that nothing
// summed goes unseen.
RatesShown rates_shown(const std::array<int, 4>& rates, const std::function<bool(size_t slot)>& holds_amount);

// The rates' keys of a graphic printout's data: "stawka_a" ... "stawka_d"
// (the rates) and "pokaz_a" ... "pokaz_d" (whether each is shown).
void set_rate_keys(Record& data, const std::array<int, 4>& rates, const RatesShown& shown);

}  // namespace tvx::ledger

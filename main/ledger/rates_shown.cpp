/*
 * Works out a flag for each of four rate slots and writes rates and flags under their printout
 * keys; slot index 0 to 3 ties the arrays and both key tables together.
 */
#include "ledger/rates_shown.h"

#include "base/decimal.h"

namespace tvx::ledger {

RatesShown rates_shown(const std::array<int, 4>& rates, const std::function<bool(size_t slot)>& holds_amount) {
    RatesShown shown{};
    // A nonzero rate settles it, so holds_amount is called just for slots whose rate is 0.
    for (size_t i = 0; i < 4; ++i) shown[i] = rates[i] != 0 || holds_amount(i);
    return shown;
}

void set_rate_keys(Record& data, const std::array<int, 4>& rates, const RatesShown& shown) {
    static const char* kRates[] = {"stawka_a", "stawka_b", "stawka_c", "stawka_d"};
    static const char* kShown[] = {"pokaz_a", "pokaz_b", "pokaz_c", "pokaz_d"};
    for (size_t i = 0; i < 4; ++i) {
        data.set(kRates[i], Value(Decimal(rates[i])));
        data.set(kShown[i], Value(shown[i]));
    }
}

}  // namespace tvx::ledger

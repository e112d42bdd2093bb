// kliKonfiguracja: the online-services settings window, drawn by the host
// (its settings form), with the account check and the password-reset page
// behind its two buttons.
#pragma once

#include "base/result.h"

#include <cstdint>

namespace tvx::online {

// 0 confirmed (the three host values written back, the flags as -1 or 0),
// 1 cancelled or no window.
Result<int32_t> settings_window(int32_t* check_at_start, int32_t* regon_lookup, int32_t* regon_days);

}  // namespace tvx::online

// The start-up values of the settings variables as a table in the program's
// constant data, written by the build (gen_startup_values.py) from the
// [start] section of settings_defaults.txt: every start sets some hundred
// variables from it, and reading the text for them cost more than the rest
// of the settings' start-up together.
#pragma once

#include <cstdint>
#include <span>
#include <string_view>

#include "base/value.h"

namespace tvx::data {

struct StartupValue {
    std::string_view name;  // upper case
    char type;              // C, N, D or L, as the data file writes it
    std::string_view text;  // C: padded to the type's width, if it has one
    int64_t mantissa;       // N: mantissa * 10^-scale, the decimals as written
    int scale;
    int32_t date;  // D: yyyymmdd, 0 for the empty date
    bool logical;  // L

    Value value() const;
};

// In the file's order.
std::span<const StartupValue> startup_values();

}  // namespace tvx::data

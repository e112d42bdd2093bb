// Private helpers of the text functions, shared with the other routines of
// the kit that format numbers without allocating.
#pragma once

#include <cstdint>
#include <string>

#include "base/decimal.h"

namespace tvx::detail {

// |n| rounded half away from zero to `decimals` ("1234.50"), with the sign
// kept apart; "negative" is false when the rounded value is zero.
struct Fixed {
    static constexpr int kMaxDecimals = 20;
    char buf[48];
    int len = 0;      // bytes in buf
    int int_len = 0;  // integer digits (at least one)
    int decimals = 0;
    bool negative = false;
};
Fixed to_fixed(const Decimal& n, int decimals);

void append_fill(std::string& out, char32_t fill, int64_t count);

}  // namespace tvx::detail

#pragma once

#include <string_view>

namespace tvx::online {

enum class NipCheck { Valid = 0, NotTenDigits = 1, WrongCheckDigit = 2 };

// Non-digits are dropped first, so "123-456-32-18" checks as "1234563218".
NipCheck check_nip(std::string_view text);

}  // namespace tvx::online

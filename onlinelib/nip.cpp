#include "onlinelib/nip.h"

#include <array>
#include <string>

namespace tvx::online {

NipCheck check_nip(std::string_view text) {
    std::string digits;
    for (char c : text)
        if (c >= '0' && c <= '9') digits.push_back(c);
    if (digits.size() != 10) return NipCheck::NotTenDigits;
    constexpr std::array<int, 9> weights = {6, 5, 7, 2, 3, 4, 5, 6, 7};
    int sum = 0;
    for (size_t i = 0; i < weights.size(); ++i) sum += (digits[i] - '0') * weights[i];
    // A remainder of 10 matches no digit, so such a number is never valid.
    return sum % 11 == digits[9] - '0' ? NipCheck::Valid : NipCheck::WrongCheckDigit;
}

}  // namespace tvx::online

// A month of the tax year as the tables key it: two characters,
// right-aligned (" 1" ... "12"), and "  " while none is chosen.
#pragma once

#include <string>
#include <string_view>

namespace tvx {

class Month {
public:
    // No month.
    constexpr Month() = default;
    // The month of a number from 1 to 12; no month for another number.
    constexpr explicit Month(int number) : m_number(number >= 1 && number <= 12 ? number : 0) {}
    // The month a key names (" 5", "5", "05"); no month for a key that
    // names none ("  ", "13").
    static Month from_key(std::string_view key);

    constexpr bool empty() const { return m_number == 0; }
    // 1 to 12; 0 for no month.
    constexpr int number() const { return m_number; }
    // The number, or `fallback` for no month.
    constexpr int number_or(int fallback) const { return m_number == 0 ? fallback : m_number; }
    // The quarter, 1 to 4; 0 for no month.
    constexpr int quarter() const { return (m_number + 2) / 3; }
    // " 5"; "  " for no month.
    std::string key() const;
    // "Maj" padded to 11 characters; 11 blanks for no month.
    std::string name() const;

    friend constexpr bool operator==(Month, Month) = default;

private:
    int m_number = 0;
};

}  // namespace tvx

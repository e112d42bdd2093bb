// Exact fixed-point decimal for money, rates and quantities.
// A 64-bit mantissa with a scale of 0 to 8 decimals; products and quotients
// use 128-bit intermediates; every rounding is half away from zero.
#pragma once

#include <compare>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace tvx {

__extension__ typedef __int128 Int128;

class Decimal {
public:
    static constexpr int kMaxScale = 8;

    constexpr Decimal() = default;
    // An integer value (scale 0).
    constexpr Decimal(int v) : m_mant(v), m_scale(0) {}
    constexpr Decimal(long v) : m_mant(v), m_scale(0) {}
    constexpr Decimal(long long v) : m_mant(v), m_scale(0) {}

    // mantissa * 10^-scale; scale is clamped to 0..8 (a larger scale is rounded).
    static Decimal from_raw(int64_t mantissa, int scale) {
        if (scale >= 0 && scale <= kMaxScale) return raw(mantissa, scale);
        return from_raw_scaled(mantissa, scale);
    }
    // Amounts kept as whole grosze.
    static Decimal from_cents(int64_t cents) { return from_raw(cents, 2); }

    // Exact parse of "-1234.5678", "+1,5", " 12 " (blanks around, "." or ","
    // as the decimal point).  More than 8 decimals are rounded half away from
    // zero.  Returns nothing for text that is not a number or does not fit.
    static std::optional<Decimal> parse(std::string_view text);

    int64_t mantissa() const { return m_mant; }
    int scale() const { return m_scale; }

    // The value rounded half away from zero to `decimals` (0..8); a larger
    // scale than the value's own only re-expresses it.
    Decimal round(int decimals) const {
        if (decimals >= 0 && decimals < m_scale) return raw(round_shift(m_mant, m_scale - decimals), decimals);
        return round_slow(decimals);
    }
    // Cut towards zero to `decimals`.
    Decimal trunc(int decimals = 0) const;
    Decimal floor() const;
    Decimal ceil() const;
    // The value with exactly `decimals` decimals (rounded when fewer).
    Decimal rescale(int decimals) const { return round(decimals); }
    Decimal abs() const { return m_mant < 0 ? -*this : *this; }
    int sign() const { return (m_mant > 0) - (m_mant < 0); }
    bool is_zero() const { return m_mant == 0; }

    // Whole part as an integer (cut towards zero).
    int64_t to_int() const;
    // Whole grosze, rounded half away from zero; std::overflow_error when
    // they do not fit in 64 bits.
    int64_t to_cents() const;
    // For display and statistics only; never for money arithmetic.
    double to_double() const;

    // Plain text with exactly the value's scale: "-12.50", "3".
    std::string to_string() const;
    // Plain text with `decimals` decimals, rounded: to_string(2) of 1.005 = "1.01".
    std::string to_string(int decimals) const;

    Decimal operator-() const {
        if (m_mant == INT64_MIN) return negate_slow();
        return raw(-m_mant, m_scale);
    }
    Decimal& operator+=(const Decimal& o) {
        if (m_scale == o.m_scale && !__builtin_add_overflow(m_mant, o.m_mant, &m_mant)) return *this;
        return *this = add_slow(*this, o, false);
    }
    Decimal& operator-=(const Decimal& o) {
        if (m_scale == o.m_scale && !__builtin_sub_overflow(m_mant, o.m_mant, &m_mant)) return *this;
        return *this = add_slow(*this, o, true);
    }
    Decimal& operator*=(const Decimal& o) { return *this = *this * o; }

    // The common cases (same scale, no overflow) are inline; the rest is
    // done with 128-bit intermediates.
    friend Decimal operator+(const Decimal& a, const Decimal& b) {
        int64_t r;
        if (a.m_scale == b.m_scale && !__builtin_add_overflow(a.m_mant, b.m_mant, &r)) return raw(r, a.m_scale);
        return add_slow(a, b, false);
    }
    friend Decimal operator-(const Decimal& a, const Decimal& b) {
        int64_t r;
        if (a.m_scale == b.m_scale && !__builtin_sub_overflow(a.m_mant, b.m_mant, &r)) return raw(r, a.m_scale);
        return add_slow(a, b, true);
    }
    // Exact up to 8 decimals, then rounded half away from zero.
    friend Decimal operator*(const Decimal& a, const Decimal& b) {
        int64_t r;
        const int s = a.m_scale + b.m_scale;
        if (s <= kMaxScale && !__builtin_mul_overflow(a.m_mant, b.m_mant, &r)) return raw(r, s);
        return mul_slow(a, b);
    }
    // Quotient rounded half away from zero to 8 decimals; division by zero
    // gives 0, as the program's run time does.
    friend Decimal operator/(const Decimal& a, const Decimal& b);
    // Quotient rounded half away from zero to `decimals`.
    static Decimal divide(const Decimal& a, const Decimal& b, int decimals);

    friend bool operator==(const Decimal& a, const Decimal& b) {
        if (a.m_scale == b.m_scale) return a.m_mant == b.m_mant;
        return compare(a, b) == 0;
    }
    friend std::strong_ordering operator<=>(const Decimal& a, const Decimal& b) {
        if (a.m_scale == b.m_scale) return a.m_mant <=> b.m_mant;
        return compare(a, b) <=> 0;
    }

private:
    static Decimal from_raw_scaled(int64_t mantissa, int scale);
    static constexpr Decimal raw(int64_t mant, int scale) {
        Decimal d;
        d.m_mant = mant;
        d.m_scale = scale;
        return d;
    }
    // v / 10^n rounded half away from zero, n in 1..8; constant divisors
    // let the compiler avoid a division instruction.
    template <int64_t P>
    static constexpr int64_t round_div(int64_t v) {
        const int64_t q = v / P, r = v % P;
        return r >= P / 2 ? q + 1 : (r <= -P / 2 ? q - 1 : q);
    }
    static constexpr int64_t round_shift(int64_t v, int n) {
        switch (n) {
            case 1: return round_div<10>(v);
            case 2: return round_div<100>(v);
            case 3: return round_div<1000>(v);
            case 4: return round_div<10000>(v);
            case 5: return round_div<100000>(v);
            case 6: return round_div<1000000>(v);
            case 7: return round_div<10000000>(v);
            default: return round_div<100000000>(v);
        }
    }
    Decimal round_slow(int decimals) const;
    Decimal negate_slow() const;
    static Decimal add_slow(const Decimal& a, const Decimal& b, bool subtract);
    static Decimal mul_slow(const Decimal& a, const Decimal& b);
    static int compare(const Decimal& a, const Decimal& b);
    static Decimal from_wide(Int128 mant, int scale);  // narrows, rounding when needed

    int64_t m_mant = 0;
    int m_scale = 0;
};

// Literal helper for tests and constants: "12.34"_dec.
inline namespace literals {
Decimal operator""_dec(const char* text, std::size_t len);
}

}  // namespace tvx

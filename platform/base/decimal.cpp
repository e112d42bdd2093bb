/*
 * Decimal arithmetic on a 64-bit whole number, m_mant, divided by 10 to the power m_scale.
 * Operations that may outgrow 64 bits are computed in 128 bits and come back through from_wide,
 * which rounds half away from zero, sheds decimals to make the value fit and throws only when the
 * whole part is too large. parse does the same narrowing but answers unusable text with nothing
 * instead of throwing. Values of different scales are brought to the larger one before they are
 * added or compared.
 */
#include "base/decimal.h"

#include <cctype>
#include <limits>
#include <stdexcept>

namespace tvx {
namespace {

using i128 = Int128;

// The index is the exponent, 0 to 18, and 10^18 is the largest power of ten an int64_t holds. A
// scale used as an index here must stay in that range.
constexpr int64_t kPow10[] = {1,
                              10,
                              100,
                              1000,
                              10000,
                              100000,
                              1000000,
                              10000000,
                              100000000,
                              1000000000,
                              10000000000LL,
                              100000000000LL,
                              1000000000000LL,
                              10000000000000LL,
                              100000000000000LL,
                              1000000000000000LL,
                              10000000000000000LL,
                              100000000000000000LL,
                              1000000000000000000LL};

// Computed in 128 bits, for exponents beyond kPow10; n up to 38 fits. Zero or a negative n gives
// 1.
i128 pow10w(int n) {
    i128 r = 1;
    for (int i = 0; i < n; ++i) r *= 10;
    return r;
}

// Divides by 10^n rounding half away from zero.
i128 div_round(i128 v, int n) {
    if (n <= 0) return v;
    const i128 p = pow10w(n);
    // Division cuts towards zero and the remainder takes the sign of v, so its size is compared
    // with half of p. -125 with n = 1 gives q = -12 and r = 5, and 10 >= 10 moves q to -13. The
    // direction comes from v because q may be 0, as for -5, which becomes -1.
    i128 q = v / p;
    i128 r = v % p;
    if (r < 0) r = -r;
    if (2 * r >= p) q += (v < 0) ? -1 : 1;
    return q;
}

bool fits64(i128 v) { return v >= std::numeric_limits<int64_t>::min() && v <= std::numeric_limits<int64_t>::max(); }

}  // namespace

Decimal Decimal::from_wide(i128 mant, int scale) {
    if (scale > kMaxScale) {
        mant = div_round(mant, scale - kMaxScale);
        scale = kMaxScale;
    }
    // Give up decimals before giving up the value.
    while (!fits64(mant) && scale > 0) {
        // One digit goes per pass: 12345678901234567891 at scale 2 is too large for 64 bits and
        // becomes 1234567890123456789 at scale 1.
        mant = div_round(mant, 1);
        --scale;
    }
    if (!fits64(mant)) throw std::overflow_error("Przekroczenie zakresu liczby");
    Decimal d;
    d.m_mant = static_cast<int64_t>(mant);
    d.m_scale = scale;
    return d;
}

Decimal Decimal::from_raw_scaled(int64_t mantissa, int scale) {
    // A negative scale means trailing zeros: mantissa 5 with scale -2 is 500 at scale 0.
    if (scale < 0) return from_wide(static_cast<i128>(mantissa) * pow10w(-scale), 0);
    return from_wide(mantissa, scale);
}

// Takes blanks around the number, one sign and either a point or a comma; grouping and exponents
// are refused. "1,50" gives mantissa 150 and scale 2.
std::optional<Decimal> Decimal::parse(std::string_view t) {
    size_t i = 0, n = t.size();
    while (i < n && (t[i] == ' ' || t[i] == '\t')) ++i;
    while (n > i && (t[n - 1] == ' ' || t[n - 1] == '\t' || t[n - 1] == '\r' || t[n - 1] == '\n')) --n;
    if (i >= n) return std::nullopt;
    bool neg = false;
    if (t[i] == '-' || t[i] == '+') {
        neg = t[i] == '-';
        ++i;
    }
    i128 mant = 0;
    int scale = 0, digits = 0;
    bool point = false;
    int extra = 0;  // digits beyond kMaxScale, kept for rounding
    i128 extra_val = 0;
    for (; i < n; ++i) {
        const char c = t[i];
        if (c == '.' || c == ',') {
            if (point) return std::nullopt;
            point = true;
            continue;
        }
        if (!std::isdigit(static_cast<unsigned char>(c))) return std::nullopt;
        ++digits;
        if (point && scale >= kMaxScale) {
            // Thirty digits are plenty to round by and keep extra_val, and its double, within 128
            // bits. Later ones are still checked to be digits, then dropped.
            if (extra < 30) {
                extra_val = extra_val * 10 + (c - '0');
                ++extra;
            }
            continue;
        }
        mant = mant * 10 + (c - '0');
        // Tested after each digit, so the next multiplication by ten cannot overflow 128 bits.
        if (mant > (static_cast<i128>(1) << 100)) return std::nullopt;
        if (point) ++scale;
    }
    // Refuses a lone sign or point, while ".5" and "5." pass.
    if (digits == 0) return std::nullopt;
    // Done on the magnitude, before the sign is applied, so halves go away from zero for negative
    // numbers too.
    if (extra > 0 && 2 * extra_val >= pow10w(extra)) mant += 1;
    if (neg) mant = -mant;
    // Keep the scale the text gave; drop decimals only when the value needs the room.
    while (!fits64(mant) && scale > 0) {
        mant = div_round(mant, 1);
        --scale;
    }
    if (!fits64(mant)) return std::nullopt;
    Decimal d;
    d.m_mant = static_cast<int64_t>(mant);
    d.m_scale = scale;
    return d;
}

Decimal Decimal::round_slow(int decimals) const {
    if (decimals < 0) decimals = 0;
    if (decimals > kMaxScale) decimals = kMaxScale;
    // More decimals only append zeros: 1.5 to two decimals is 150 at scale 2. If the longer
    // mantissa does not fit, from_wide takes decimals off again.
    if (decimals >= m_scale) return from_wide(static_cast<i128>(m_mant) * pow10w(decimals - m_scale), decimals);
    return from_wide(div_round(m_mant, m_scale - decimals), decimals);
}

// Cuts towards zero, -1.29 to one decimal being -1.2. Unlike round_slow it adds no zeros: a value
// with fewer decimals keeps its own scale.
Decimal Decimal::trunc(int decimals) const {
    if (decimals < 0) decimals = 0;
    if (decimals >= m_scale) return *this;
    Decimal d;
    d.m_mant = m_mant / kPow10[m_scale - decimals];
    d.m_scale = decimals;
    return d;
}

Decimal Decimal::floor() const {
    Decimal t = trunc(0);
    // trunc moves a negative fraction up, so -1.5 gives -1, which is above it, and one is taken
    // off to reach -2. ceil mirrors this for positive fractions.
    if (t > *this) t -= Decimal(1);
    return t;
}

Decimal Decimal::ceil() const {
    Decimal t = trunc(0);
    if (t < *this) t += Decimal(1);
    return t;
}

int64_t Decimal::to_int() const { return m_mant / kPow10[m_scale]; }

int64_t Decimal::to_cents() const {
    // Rounds half away from zero: 1.005 is 1005 at scale 3 and gives 101. With fewer than two
    // decimals the value is multiplied instead, in 128 bits, so the range test sees the true
    // result.
    const i128 cents = m_scale >= 2 ? div_round(m_mant, m_scale - 2) : static_cast<i128>(m_mant) * kPow10[2 - m_scale];
    // A whole number above 92 233 720 368 547 758.07 has no count of grosze.
    if (!fits64(cents)) throw std::overflow_error("Przekroczenie zakresu liczby");
    return static_cast<int64_t>(cents);
}

double Decimal::to_double() const { return static_cast<double>(m_mant) / static_cast<double>(kPow10[m_scale]); }

std::string Decimal::to_string() const {
    const bool neg = m_mant < 0;
    // The magnitude is taken in unsigned arithmetic, because the lowest int64_t has no positive
    // counterpart.
    unsigned long long a =
        neg ? 0ULL - static_cast<unsigned long long>(m_mant) : static_cast<unsigned long long>(m_mant);
    std::string digits = std::to_string(a);
    if (m_scale > 0) {
        // Leaves at least one digit before the point: mantissa -5 at scale 2 is padded from "5" to
        // "005" and printed as "-0.05".
        if (static_cast<int>(digits.size()) <= m_scale)
            digits.insert(0, static_cast<size_t>(m_scale + 1 - static_cast<int>(digits.size())), '0');
        digits.insert(digits.size() - static_cast<size_t>(m_scale), 1, '.');
    }
    return neg ? "-" + digits : digits;
}

std::string Decimal::to_string(int decimals) const {
    if (decimals > kMaxScale) {
        std::string s = round(kMaxScale).to_string();
        // A value left with no decimals prints without a point, and the zeros appended next would
        // multiply it by powers of ten.
        if (s.find('.') == std::string::npos) s += '.';
        s.append(static_cast<size_t>(decimals - kMaxScale), '0');
        return s;
    }
    Decimal r = round(decimals);
    if (r.m_mant == 0) r.m_mant = 0;  // no "-0.00"
    return r.to_string();
}

// Widened before the sign changes, since negating the lowest int64_t overflows 64 bits.
Decimal Decimal::negate_slow() const { return from_wide(-static_cast<i128>(m_mant), m_scale); }

Decimal Decimal::add_slow(const Decimal& a, const Decimal& b, bool subtract) {
    const int s = a.m_scale > b.m_scale ? a.m_scale : b.m_scale;
    // Sums that start from a whole zero meet their first amount here: both
    // brought to the larger scale, which 64 bits nearly always hold.
    int64_t x64, y64, r64;
    // 1.5 + 0.25 is 150 + 25 = 175 at scale 2. If any of the three steps overflows, the whole sum
    // is done again in 128 bits below.
    if (!__builtin_mul_overflow(a.m_mant, kPow10[s - a.m_scale], &x64) &&
        !__builtin_mul_overflow(b.m_mant, kPow10[s - b.m_scale], &y64) &&
        !(subtract ? __builtin_sub_overflow(x64, y64, &r64) : __builtin_add_overflow(x64, y64, &r64)))
        return raw(r64, s);
    const i128 x = static_cast<i128>(a.m_mant) * pow10w(s - a.m_scale);
    const i128 y = static_cast<i128>(b.m_mant) * pow10w(s - b.m_scale);
    return from_wide(subtract ? x - y : x + y, s);
}

Decimal Decimal::mul_slow(const Decimal& a, const Decimal& b) {
    // The scales add up: 1.25 * 0.5 is 125 * 5 = 625 at scale 3. Two 64-bit factors cannot
    // overflow 128 bits.
    return from_wide(static_cast<i128>(a.m_mant) * b.m_mant, a.m_scale + b.m_scale);
}

Decimal Decimal::divide(const Decimal& a, const Decimal& b, int decimals) {
    // A zero divisor does not throw; the caller gets a default-constructed Decimal.
    if (b.m_mant == 0) return Decimal();
    if (decimals < 0) decimals = 0;
    if (decimals > kMaxScale) decimals = kMaxScale;
    // a/b = (ma / 10^sa) / (mb / 10^sb); scale the numerator so the quotient
    // carries one more digit than wanted, then round that digit.
    const int shift = decimals + 1 + b.m_scale - a.m_scale;
    // For 2 / 3 to two decimals shift is 3: 2000 / 3 = 666, the last 6 rounds 66 up to 67, and the
    // result is 0.67.
    i128 num = a.m_mant;
    i128 den = b.m_mant;
    if (shift >= 0) num *= pow10w(shift);
    else den *= pow10w(-shift);
    // Keep the remainder to decide exact halves: compute q with remainder.
    // q carries decimals+1 digits, cut towards zero; its last digit decides
    // the rounding (what was cut after it can only make it smaller).
    i128 q = num / den;
    // Rounding works on the magnitude and the sign is put back at the end, so halves go away from
    // zero: -1 / 200 to two decimals gives -5, then -0.01.
    const bool neg = (num < 0) != (den < 0);
    i128 aq = q < 0 ? -q : q;
    i128 last = aq % 10;
    aq /= 10;
    if (last >= 5) aq += 1;
    return from_wide(neg ? -aq : aq, decimals);
}

Decimal operator/(const Decimal& a, const Decimal& b) { return Decimal::divide(a, b, Decimal::kMaxScale); }

int Decimal::compare(const Decimal& a, const Decimal& b) {
    if (a.m_scale == b.m_scale) return (a.m_mant > b.m_mant) - (a.m_mant < b.m_mant);
    // Scaling up in 128 bits loses nothing, so 1.5 and 1.50 compare equal.
    const int s = a.m_scale > b.m_scale ? a.m_scale : b.m_scale;
    const i128 x = static_cast<i128>(a.m_mant) * pow10w(s - a.m_scale);
    const i128 y = static_cast<i128>(b.m_mant) * pow10w(s - b.m_scale);
    return (x > y) - (x < y);
}

inline namespace literals {
// Parsed when the expression runs, so a bad literal throws there. The scale is kept as written:
// "1.50" has two decimals.
Decimal operator""_dec(const char* text, std::size_t len) {
    auto d = Decimal::parse(std::string_view(text, len));
    if (!d) throw std::invalid_argument("bad decimal literal");
    return *d;
}
}  // namespace literals

}  // namespace tvx

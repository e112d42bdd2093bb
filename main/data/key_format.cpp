/*
 * Appends pieces of index keys to the caller's string, in the order of the calls, and compares
 * texts. A number takes one of three routes: a field already in STR form is copied, a whole number
 * is written digit by digit, and the rest goes through Decimal and dbf::keys::str. The routes must
 * agree byte for byte, or equal values would get different keys.
 */
#include "data/key_format.h"

#include <algorithm>
#include <cstdint>
#include <cstring>

#include "base/date.h"
#include "base/decimal.h"
#include "dbf/dbf.h"

namespace tvx::data::keyfmt {
namespace {

constexpr int64_t kDescendDateBase = 5231808;

// The common case: a non-negative whole number that fits, right-aligned.
void append_whole(std::string& out, int64_t value, int width, int decimals) {
    if (value >= 0 && decimals == 0) {
        char digits[24];
        int n = 0;
        // The n == 0 test makes zero yield one digit. Digits come out backwards: 42 in width 5 is
        // stored as "24" and written as "   42".
        for (int64_t rest = value; n == 0 || rest > 0; rest /= 10) digits[n++] = static_cast<char>('0' + rest % 10);
        if (n <= width) {
            out.append(static_cast<size_t>(width - n), ' ');
            while (n > 0) out.push_back(digits[--n]);
            return;
        }
    }
    out.append(dbf::keys::str(Decimal(static_cast<long long>(value)), width, decimals));
}

bool is_digit(char c) { return c >= '0' && c <= '9'; }

// True when the field already holds exactly what STR(n, width, decimals)
// gives for its value: blanks, then digits without a leading zero, then the
// decimal point and `decimals` digits.  Negative values take the slow path.
bool canonical(std::string_view raw, int width, int decimals) {
    if (static_cast<int>(raw.size()) != width) return false;
    size_t i = 0;
    while (i < raw.size() && raw[i] == ' ') ++i;
    // For width 8 with 2 decimals this is 5, the place of the point in "   12.50".
    const size_t int_end = decimals > 0 ? raw.size() - static_cast<size_t>(decimals) - 1 : raw.size();
    // Refuses a blank field, and a width too small for the decimals, where the subtraction above
    // wraps round.
    if (i >= int_end || int_end > raw.size()) return false;
    // "007" is refused because STR would give "  7"; a single zero, as in "0.50", passes.
    if (raw[i] == '0' && int_end - i > 1) return false;
    for (size_t j = i; j < int_end; ++j)
        if (!is_digit(raw[j])) return false;
    if (decimals > 0) {
        if (raw[int_end] != '.') return false;
        for (size_t j = int_end + 1; j < raw.size(); ++j)
            if (!is_digit(raw[j])) return false;
    }
    return true;
}

Decimal read_number(std::string_view raw) {
    size_t b = 0, e = raw.size();
    while (b < e && raw[b] == ' ') ++b;
    while (e > b && raw[e - 1] == ' ') --e;
    if (b == e) return Decimal();
    // Overflow marks ("*****") and other unreadable contents read as 0.
    return Decimal::parse(raw.substr(b, e - b)).value_or(Decimal());
}

int32_t read_int4(std::string_view raw) {
    if (raw.size() < 4) return 0;
    uint32_t u = 0;
    // Lowest byte first on any host: 01 02 00 00 gives 513.
    for (int i = 3; i >= 0; --i) u = (u << 8) | static_cast<unsigned char>(raw[static_cast<size_t>(i)]);
    int32_t v;
    std::memcpy(&v, &u, sizeof v);
    return v;
}

}  // namespace

void append_num(std::string& out, std::string_view raw, int field_width, int field_decimals, int width, int decimals) {
    if (field_width == width && field_decimals == decimals && canonical(raw, width, decimals)) {
        out.append(raw);
        return;
    }
    const Decimal n = read_number(raw);
    // The mantissa equals the value only at scale 0.
    if (n.scale() == 0 && decimals == 0) {
        append_whole(out, n.mantissa(), width, decimals);
        return;
    }
    out.append(dbf::keys::str(n, width, decimals));
}

void append_int4(std::string& out, std::string_view raw, int width, int decimals) {
    append_whole(out, read_int4(raw), width, decimals);
}

void append_descend_date(std::string& out, std::string_view raw, int width, int decimals) {
    // An unreadable date counts as the empty one.
    const Date d = Date::from_dtos(raw).value_or(Date());
    append_whole(out, kDescendDateBase - d.julian(), width, decimals);
}

void append_dtos(std::string& out, std::string_view raw) {
    if (raw.size() == 8) {
        out.append(raw);
        return;
    }
    // Other lengths are cut or blank-padded to 8 bytes, which keeps the key length fixed.
    out.append(cut(raw, 0, 8));
    out.append(8 - std::min<size_t>(raw.size(), 8), ' ');
}

std::string_view cut(std::string_view text, size_t start, size_t count) {
    // substr throws when start lies past the end.
    if (start >= text.size()) return {};
    return text.substr(start, count);
}

// Not symmetric: "AB" against "A" gives 0, but "A" against "AB" gives -1, so it cannot serve as a
// sort order. Bytes compare as unsigned.
int compare(std::string_view left, std::string_view right) {
    const size_t n = std::min(left.size(), right.size());
    const int c = n ? std::memcmp(left.data(), right.data(), n) : 0;
    if (c != 0) return c < 0 ? -1 : 1;
    if (right.size() <= left.size()) return 0;
    // The right side is longer: the left one is smaller unless the rest is blank.
    for (size_t i = n; i < right.size(); ++i)
        if (right[i] != ' ') return static_cast<unsigned char>(right[i]) > ' ' ? -1 : 1;
    return 0;
}

}  // namespace tvx::data::keyfmt

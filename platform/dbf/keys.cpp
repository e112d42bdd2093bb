// Helpers for index key builders, on CP852 bytes.
#include "base/codec.h"
#include "dbf/dbf.h"

namespace tvx::dbf::keys {

// Pads on the left, so non-negative numbers of one width and scale sort as text in numeric order;
// 1234 at width 3 gives "***".
std::string str(const Decimal& n, int width, int decimals) {
    if (width <= 0) return {};
    std::string s = n.to_string(std::max(0, std::min(decimals, Decimal::kMaxScale)));
    if (s.size() > static_cast<size_t>(width)) return std::string(width, '*');
    return std::string(width - s.size(), ' ') + s;
}

std::string descend(std::string_view bytes) {
    std::string r(bytes);
    // 'A' (65) becomes 191 and 'B' 190, reversing their order; 0 stays 0, and a second pass
    // restores the input.
    for (char& c : r) c = static_cast<char>((256 - static_cast<unsigned char>(c)) & 0xFF);
    return r;
}

namespace {
char32_t upper_cp(char32_t c) {
    if (c >= 'a' && c <= 'z') return c - 32;
    // 0xF7 is the division sign, not a letter.
    if (c >= 0xE0 && c <= 0xFE && c != 0xF7) return c - 0x20;
    // Capitals are even here: 0x105 gives 0x104.
    if ((c >= 0x100 && c <= 0x137) || (c >= 0x14A && c <= 0x177)) return c & ~char32_t{1};
    // Here capitals are odd: 0x142 gives 0x141.
    if (((c >= 0x139 && c <= 0x148) || (c >= 0x179 && c <= 0x17E)) && c % 2 == 0) return c - 1;
    return c;
}
}  // namespace

std::string upper(std::string_view cp852) {
    std::string r(cp852);
    for (char& b : r) {
        const auto u = static_cast<unsigned char>(b);
        if (u < 0x80) {
            if (u >= 'a' && u <= 'z') b = static_cast<char>(u - 32);
            continue;
        }
        const char32_t up = upper_cp(decode_byte(u));
        const int e = encode_char(up);
        // A negative result keeps the original byte, so the key's length never changes.
        if (e >= 0) b = static_cast<char>(e);
    }
    return r;
}

}  // namespace tvx::dbf::keys

// Code pages at the file boundaries: CP852 (tables, settings files) and
// ISO-8859-2 (transfer files).  UTF-8 everywhere in memory.
#include "base/codec.h"

#include <array>
#include <cstring>
#include <unordered_map>

namespace tvx {
namespace {

// Unicode code points of bytes 0x80..0xFF.
constexpr std::array<char16_t, 128> kCp852 = {
    0x00C7, 0x00FC, 0x00E9, 0x00E2, 0x00E4, 0x016F, 0x0107, 0x00E7, 0x0142, 0x00EB, 0x0150, 0x0151, 0x00EE,
    0x0179, 0x00C4, 0x0106, 0x00C9, 0x0139, 0x013A, 0x00F4, 0x00F6, 0x013D, 0x013E, 0x015A, 0x015B, 0x00D6,
    0x00DC, 0x0164, 0x0165, 0x0141, 0x00D7, 0x010D, 0x00E1, 0x00ED, 0x00F3, 0x00FA, 0x0104, 0x0105, 0x017D,
    0x017E, 0x0118, 0x0119, 0x00AC, 0x017A, 0x010C, 0x015F, 0x00AB, 0x00BB, 0x2591, 0x2592, 0x2593, 0x2502,
    0x2524, 0x00C1, 0x00C2, 0x011A, 0x015E, 0x2563, 0x2551, 0x2557, 0x255D, 0x017B, 0x017C, 0x2510, 0x2514,
    0x2534, 0x252C, 0x251C, 0x2500, 0x253C, 0x0102, 0x0103, 0x255A, 0x2554, 0x2569, 0x2566, 0x2560, 0x2550,
    0x256C, 0x00A4, 0x0111, 0x0110, 0x010E, 0x00CB, 0x010F, 0x0147, 0x00CD, 0x00CE, 0x011B, 0x2518, 0x250C,
    0x2588, 0x2584, 0x0162, 0x016E, 0x2580, 0x00D3, 0x00DF, 0x00D4, 0x0143, 0x0144, 0x0148, 0x0160, 0x0161,
    0x0154, 0x00DA, 0x0155, 0x0170, 0x00FD, 0x00DD, 0x0163, 0x00B4, 0x00AD, 0x02DD, 0x02DB, 0x02C7, 0x02D8,
    0x00A7, 0x00F7, 0x00B8, 0x00B0, 0x00A8, 0x02D9, 0x0171, 0x0158, 0x0159, 0x25A0, 0x00A0,
};

// Bytes 0x80 to 0x9F stand for the control codes of the same number, so the printable characters
// begin at 0xA0. Byte 0xA1 is index 0x21 and gives U+0104.
constexpr std::array<char16_t, 128> kIso88592 = {
    0x0080, 0x0081, 0x0082, 0x0083, 0x0084, 0x0085, 0x0086, 0x0087, 0x0088, 0x0089, 0x008A, 0x008B, 0x008C,
    0x008D, 0x008E, 0x008F, 0x0090, 0x0091, 0x0092, 0x0093, 0x0094, 0x0095, 0x0096, 0x0097, 0x0098, 0x0099,
    0x009A, 0x009B, 0x009C, 0x009D, 0x009E, 0x009F, 0x00A0, 0x0104, 0x02D8, 0x0141, 0x00A4, 0x013D, 0x015A,
    0x00A7, 0x00A8, 0x0160, 0x015E, 0x0164, 0x0179, 0x00AD, 0x017D, 0x017B, 0x00B0, 0x0105, 0x02DB, 0x0142,
    0x00B4, 0x013E, 0x015B, 0x02C7, 0x00B8, 0x0161, 0x015F, 0x0165, 0x017A, 0x02DD, 0x017E, 0x017C, 0x0154,
    0x00C1, 0x00C2, 0x0102, 0x00C4, 0x0139, 0x0106, 0x00C7, 0x010C, 0x00C9, 0x0118, 0x00CB, 0x011A, 0x00CD,
    0x00CE, 0x010E, 0x0110, 0x0143, 0x0147, 0x00D3, 0x00D4, 0x0150, 0x00D6, 0x00D7, 0x0158, 0x016E, 0x00DA,
    0x0170, 0x00DC, 0x00DD, 0x0162, 0x00DF, 0x0155, 0x00E1, 0x00E2, 0x0103, 0x00E4, 0x013A, 0x0107, 0x00E7,
    0x010D, 0x00E9, 0x0119, 0x00EB, 0x011B, 0x00ED, 0x00EE, 0x010F, 0x0111, 0x0144, 0x0148, 0x00F3, 0x00F4,
    0x0151, 0x00F6, 0x00F7, 0x0159, 0x016F, 0x00FA, 0x0171, 0x00FC, 0x00FD, 0x0163, 0x02D9,
};

// to_utf8 writes every upper byte as two or three bytes.
constexpr bool all_upper(const std::array<char16_t, 128>& t) {
    for (char16_t c : t)
        if (c < 0x80) return false;
    return true;
}
// append_utf8 measures at least two bytes for an upper byte, and encode_char answers code points
// under 0x80 without a table. An entry below 0x80 would break both, so the build stops instead.
static_assert(all_upper(kCp852) && all_upper(kIso88592));

// The table turned round, from code point to byte. A slot holding U+FFFD is skipped, so that
// character gets no byte and from_utf8 writes '?' for it; emplace keeps the lowest byte if a code
// point stands twice.
struct Reverse {
    std::unordered_map<char32_t, unsigned char> map;
    explicit Reverse(const std::array<char16_t, 128>& t) {
        for (int i = 0; i < 128; ++i)
            if (t[static_cast<size_t>(i)] != 0xFFFD)
                map.emplace(t[static_cast<size_t>(i)], static_cast<unsigned char>(0x80 + i));
    }
};

const std::array<char16_t, 128>& table_of(CodePage cp) { return cp == CodePage::Cp852 ? kCp852 : kIso88592; }

const Reverse& reverse_of(CodePage cp) {
    // Both maps are built on the first call, whichever page is asked for, and only read after
    // that. As function statics they are initialised once even when threads race for the first
    // call.
    static const Reverse cp852(kCp852);
    static const Reverse iso(kIso88592);
    return cp == CodePage::Cp852 ? cp852 : iso;
}

}  // namespace

// The tables start at byte 0x80, hence the subtraction: 0xA5 in CP852 is index 0x25, U+0105.
char32_t decode_byte(unsigned char b, CodePage page) {
    return b < 0x80 ? static_cast<char32_t>(b) : static_cast<char32_t>(table_of(page)[b - 0x80]);
}

// An ASCII code point is its own byte and skips the map, which holds upper bytes only. A byte
// found there comes back as 128 to 255, so -1 cannot be mistaken for one.
int encode_char(char32_t cp, CodePage page) {
    if (cp < 0x80) return static_cast<int>(cp);
    const auto& m = reverse_of(page).map;
    auto it = m.find(cp);
    return it == m.end() ? -1 : it->second;
}

namespace {

// Length of the leading run of ASCII bytes (the same in every code page).
size_t ascii_prefix(std::string_view s) {
    size_t i = 0;
    // Eight bytes at a time while none has its top bit.
    for (uint64_t word; i + 8 <= s.size(); i += 8) {
        // memcpy, because the text may start at an address not aligned for a uint64_t. The mask
        // tests all eight top bits at once, so byte order does not matter. On a hit i stays at the
        // start of the word and the byte loop below finds the exact place, as it does for a tail
        // shorter than eight.
        std::memcpy(&word, s.data() + i, 8);
        if ((word & 0x8080808080808080ull) != 0) break;
    }
    while (i < s.size() && static_cast<unsigned char>(s[i]) < 0x80) ++i;
    return i;
}

}  // namespace

void append_utf8(std::string& out, std::string_view bytes, CodePage cp) {
    // Field texts are mostly ASCII: copied whole up to the first other byte.
    const size_t ascii = ascii_prefix(bytes);
    if (ascii == bytes.size()) {
        out.append(bytes);
        return;
    }
    // The rest measured, then written in place: every code point of both
    // pages is below U+10000, two or three bytes.
    const auto& table = table_of(cp);
    const std::string_view rest = bytes.substr(ascii);
    // Every input byte is counted once here and the loop adds only the excess: 'a' followed by
    // 0xA5 in CP852 is 2 + 1 = 3 bytes, while 0xB3 (U+2502) would add 2. The writes below go
    // through a bare pointer and rely on this count, so both places must use the same 0x800 limit.
    size_t size = bytes.size();
    for (unsigned char b : rest)
        if (b >= 0x80) size += table[b - 0x80] < 0x800 ? 1 : 2;
    const size_t at = out.size();
    // The pointers into out are taken after the resize, which may move its buffer. For the same
    // reason bytes must not be a view of out itself.
    out.resize(at + size);
    std::memcpy(out.data() + at, bytes.data(), ascii);
    char* to = out.data() + at + ascii;
    for (unsigned char b : rest) {
        if (b < 0x80) {
            *to++ = static_cast<char>(b);
            continue;
        }
        const char16_t c = table[b - 0x80];
        // U+0105 becomes 0xC4 0x85; U+2502 takes the longer form, 0xE2 0x94 0x82. The last byte is
        // made the same way for both.
        if (c < 0x800) {
            *to++ = static_cast<char>(0xC0 | (c >> 6));
        } else {
            *to++ = static_cast<char>(0xE0 | (c >> 12));
            *to++ = static_cast<char>(0x80 | ((c >> 6) & 0x3F));
        }
        *to++ = static_cast<char>(0x80 | (c & 0x3F));
    }
}

std::string to_utf8(std::string_view bytes, CodePage cp) {
    std::string out;
    append_utf8(out, bytes, cp);
    return out;
}

std::string from_utf8(std::string_view s, CodePage cp) {
    size_t pos = ascii_prefix(s);
    std::string out(s.substr(0, pos));
    if (pos == s.size()) return out;
    // Each character read takes at least one byte and gives exactly one, so the input's size is
    // room enough.
    out.reserve(s.size());
    while (pos < s.size()) {
        const unsigned char b = static_cast<unsigned char>(s[pos]);
        if (b < 0x80) {
            out.push_back(static_cast<char>(b));
            ++pos;
            continue;
        }
        // Moves pos past the whole character, or past a single byte if it is malformed; that byte
        // arrives as U+FFFD and ends as '?'.
        const char32_t c = utf8::next(s, pos);
        const int e = encode_char(c, cp);
        out.push_back(e < 0 ? '?' : static_cast<char>(e));
    }
    return out;
}

namespace utf8 {

// The caller must keep pos below s.size(), since the first byte is read without a test. pos moves
// by at least one on every path, which is what ends the loops built on this function. For 0xC4
// followed by 'a' the result is U+FFFD with pos one further, and 'a' is then read on its own.
char32_t next(std::string_view s, size_t& pos) {
    const unsigned char b0 = static_cast<unsigned char>(s[pos]);
    // The six payload bits of the byte i places on, or -1 if the text ends before it or it is not
    // of the form 10xxxxxx.
    auto cont = [&](size_t i) -> int {
        if (pos + i >= s.size()) return -1;
        const unsigned char b = static_cast<unsigned char>(s[pos + i]);
        return (b & 0xC0) == 0x80 ? (b & 0x3F) : -1;
    };
    if (b0 < 0x80) {
        ++pos;
        return b0;
    }
    if ((b0 & 0xE0) == 0xC0) {
        const int c1 = cont(1);
        if (c1 >= 0) {
            pos += 2;
            return static_cast<char32_t>(((b0 & 0x1F) << 6) | c1);
        }
    } else if ((b0 & 0xF0) == 0xE0) {
        // A missing byte makes the later ones -1 too, so testing the last one covers the whole
        // sequence.
        const int c1 = cont(1), c2 = c1 >= 0 ? cont(2) : -1;
        if (c2 >= 0) {
            pos += 3;
            return static_cast<char32_t>(((b0 & 0x0F) << 12) | (c1 << 6) | c2);
        }
    } else if ((b0 & 0xF8) == 0xF0) {
        const int c1 = cont(1), c2 = c1 >= 0 ? cont(2) : -1, c3 = c2 >= 0 ? cont(3) : -1;
        if (c3 >= 0) {
            pos += 4;
            return static_cast<char32_t>(((b0 & 0x07) << 18) | (c1 << 12) | (c2 << 6) | c3);
        }
    }
    ++pos;  // a stray byte stands for itself as U+FFFD
    return 0xFFFD;
}

// The reverse of next; the ranges pick the shortest form. U+20AC is below 0x10000 and gives 0xE2
// 0x82 0xAC.
void append(std::string& out, char32_t c) {
    if (c < 0x80) {
        out.push_back(static_cast<char>(c));
    } else if (c < 0x800) {
        out.push_back(static_cast<char>(0xC0 | (c >> 6)));
        out.push_back(static_cast<char>(0x80 | (c & 0x3F)));
    } else if (c < 0x10000) {
        out.push_back(static_cast<char>(0xE0 | (c >> 12)));
        out.push_back(static_cast<char>(0x80 | ((c >> 6) & 0x3F)));
        out.push_back(static_cast<char>(0x80 | (c & 0x3F)));
    } else {
        out.push_back(static_cast<char>(0xF0 | (c >> 18)));
        out.push_back(static_cast<char>(0x80 | ((c >> 12) & 0x3F)));
        out.push_back(static_cast<char>(0x80 | ((c >> 6) & 0x3F)));
        out.push_back(static_cast<char>(0x80 | (c & 0x3F)));
    }
}

std::string encode(char32_t c) {
    std::string s;
    append(s, c);
    return s;
}

size_t length(std::string_view s) {
    size_t n = 0, pos = 0;
    while (pos < s.size()) {
        const unsigned char b = static_cast<unsigned char>(s[pos]);
        // Only saves a call, as next steps over ASCII by one byte too. offset steps in the same
        // way, so counts and positions agree.
        if (b < 0x80) ++pos;
        else next(s, pos);
        ++n;
    }
    return n;
}

size_t offset(std::string_view s, size_t index) {
    size_t pos = 0;
    for (size_t i = 0; i < index && pos < s.size(); ++i) {
        if (static_cast<unsigned char>(s[pos]) < 0x80) ++pos;
        else next(s, pos);
    }
    return pos;
}

std::string substr(std::string_view s, size_t start, size_t count) {
    const size_t a = offset(s, start);
    if (count == std::string::npos) return std::string(s.substr(a));
    // The second walk starts at a, so its result is relative and is added to a. For U+0105
    // followed by "bc", start 1 and count 1 give a = 2, b = 3 and the text "b".
    const size_t b = a + offset(s.substr(a), count);
    return std::string(s.substr(a, b - a));
}

bool valid(std::string_view s) {
    size_t pos = 0;
    while (pos < s.size()) {
        const size_t before = pos;
        const char32_t c = next(s, pos);
        // A U+FFFD really present in the text takes three bytes, while the one next returns for a
        // bad byte takes one; the length of the step tells them apart.
        if (c == 0xFFFD && pos - before == 1 && static_cast<unsigned char>(s[before]) >= 0x80) return false;
    }
    return true;
}

}  // namespace utf8
}  // namespace tvx

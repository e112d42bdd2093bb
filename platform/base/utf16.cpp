/*
 * Converts texts between UTF-8 and UTF-16 one code point at a time. tvx::utf8 decodes and encodes
 * the UTF-8 side, which leaves the surrogate pairs to be handled here.
 */
#include "base/utf16.h"

#include "base/codec.h"

namespace tvx::utf16 {

std::u16string from_utf8(std::string_view utf8) {
    std::u16string out;
    out.reserve(utf8.size());
    size_t pos = 0;
    while (pos < utf8.size()) {
        char32_t c = tvx::utf8::next(utf8, pos);
        if (c > 0x10FFFF || (c >= 0xD800 && c <= 0xDFFF)) c = 0xFFFD;
        if (c >= 0x10000) {
            // The remaining 20 bits are split into ten and ten: U+1F600 leaves 0xF600 and becomes
            // D83D DE00.
            c -= 0x10000;
            out.push_back(static_cast<char16_t>(0xD800 + (c >> 10)));
            out.push_back(static_cast<char16_t>(0xDC00 + (c & 0x3FF)));
        } else {
            out.push_back(static_cast<char16_t>(c));
        }
    }
    return out;
}

std::string to_utf8(std::u16string_view text) {
    std::string out;
    out.reserve(text.size());
    for (size_t i = 0; i < text.size(); ++i) {
        char32_t c = text[i];
        // The bounds test comes before the read of the next unit, so a high surrogate at the very
        // end falls to the branch below.
        if (c >= 0xD800 && c <= 0xDBFF && i + 1 < text.size() && text[i + 1] >= 0xDC00 && text[i + 1] <= 0xDFFF) {
            c = 0x10000 + ((c - 0xD800) << 10) + (text[i + 1] - 0xDC00);
            ++i;
        } else if (c >= 0xD800 && c <= 0xDFFF) {
            c = 0xFFFD;
        }
        tvx::utf8::append(out, c);
    }
    return out;
}

size_t length(const char16_t* text) {
    if (text == nullptr) return 0;
    size_t n = 0;
    while (text[n] != u'\0') ++n;
    return n;
}

}  // namespace tvx::utf16

/*
 * Turns values into display text under a picture, which is an optional "@" group of function
 * letters followed by a template. Picture::parse splits the two, and format_value chooses the path
 * by type: numbers are fitted around the decimal point, the rest goes through the character
 * template. The work is done on UTF-32 so that one element is one column; UTF-8 is converted only
 * on the way in and out.
 */
#include "screen/picture.h"

#include <algorithm>

#include "base/codec.h"

namespace tvx::screen {
namespace {

std::u32string decode(std::string_view text) {
    std::u32string out;
    size_t pos = 0;
    while (pos < text.size()) out.push_back(utf8::next(text, pos));
    return out;
}

std::string encode(const std::u32string& text) {
    std::string out;
    for (char32_t ch : text) utf8::append(out, ch);
    return out;
}

struct CasePair {
    char32_t lower, upper;
};
// Letters outside ASCII that upper_char can raise; one missing from this table stays as it is.
constexpr CasePair kPolish[] = {{U'ą', U'Ą'}, {U'ć', U'Ć'}, {U'ę', U'Ę'}, {U'ł', U'Ł'}, {U'ń', U'Ń'},
                                {U'ó', U'Ó'}, {U'ś', U'Ś'}, {U'ź', U'Ź'}, {U'ż', U'Ż'}, {U'ä', U'Ä'},
                                {U'ö', U'Ö'}, {U'ü', U'Ü'}, {U'é', U'É'}, {U'č', U'Č'}, {U'š', U'Š'},
                                {U'ž', U'Ž'}, {U'á', U'Á'}, {U'í', U'Í'}, {U'ú', U'Ú'}, {U'ý', U'Ý'}};

std::u32string format_number(const Decimal& value, const Picture& pic) {
    // Without a template the value's own scale sets the number of decimals.
    std::u32string t = pic.tmpl.empty() ? default_numeric_template(value) : pic.tmpl;
    const bool european = pic.has('E');
    size_t point = t.find(U'.');
    // The slots after the point set the rounding: "999.99" gives 2, and a template with no point
    // rounds to a whole number.
    int decimals = 0;
    if (point != std::u32string::npos)
        for (size_t i = point + 1; i < t.size(); ++i)
            if (Picture::is_slot(t[i], true)) ++decimals;
    // The test is on the rounded value, so 0.004 under two decimals is blanked too. The blanks
    // keep the full width.
    if (pic.has('Z') && value.round(decimals).is_zero()) return std::u32string(t.size(), U' ');

    Decimal v = value.round(decimals);
    bool negative = v.sign() < 0;
    std::string digits = v.abs().to_string(decimals);  // "1234.50"
    std::string int_part = digits, dec_part;
    if (size_t p = digits.find('.'); p != std::string::npos) {
        int_part = digits.substr(0, p);
        dec_part = digits.substr(p + 1);
    }
    size_t int_end = point == std::u32string::npos ? t.size() : point;
    int int_slots = 0;
    for (size_t i = 0; i < int_end; ++i)
        if (Picture::is_slot(t[i], true)) ++int_slots;
    // "0.50" keeps its leading zero only when there is room; a pure fraction
    // template ".99" drops it.
    if (int_part == "0" && decimals > 0 && int_slots == 0) int_part.clear();
    std::u32string out(t.size(), U' ');
    // The minus sign needs a slot of its own: -123 needs 4 and does not fit "999". When there is
    // no room, each slot shows a star and the literals stay, as in "*,***.**".
    const int need = static_cast<int>(int_part.size()) + (negative ? 1 : 0);
    if (need > int_slots) {
        for (size_t i = 0; i < t.size(); ++i)
            out[i] = Picture::is_slot(t[i], true) ? U'*' : (i == point ? (european ? U',' : U'.') : t[i]);
        return out;
    }
    // Whole digits go in from the point leftwards, then the sign takes the next free slot. For
    // -1234.5 under "999,999.99" this gives " -1,234.50", or " -1.234,50" with E.
    int next = static_cast<int>(int_part.size()) - 1;  // next digit to place, from the right
    bool sign_placed = !negative;
    for (size_t i = int_end; i-- > 0;) {
        char32_t tc = t[i];
        if (Picture::is_slot(tc, true)) {
            if (next >= 0) out[i] = static_cast<char32_t>(int_part[static_cast<size_t>(next--)]);
            else if (!sign_placed) {
                out[i] = U'-';
                sign_placed = true;
            }
        } else {
            // A separator appears only while digits remain to its left, so 234 under "999,999"
            // shows no comma, just four blanks before it.
            bool digit_left = next >= 0;
            if (digit_left) {
                char32_t lit = tc;
                if (european && lit == U',') lit = U'.';
                out[i] = lit;
            } else if (tc != U',') {
                out[i] = U' ';
            }
        }
    }
    // Decimals fill from the point rightwards, and the point itself is written here because the
    // loop above stops short of it.
    if (point != std::u32string::npos) {
        out[point] = european ? U',' : U'.';
        size_t d = 0;
        for (size_t i = point + 1; i < t.size(); ++i) {
            if (Picture::is_slot(t[i], true))
                out[i] = d < dec_part.size() ? static_cast<char32_t>(dec_part[d++]) : U'0';
            else out[i] = t[i];
        }
    }
    // Leading blanks move to the end, so the width stays the same: "  12" becomes "12  ".
    if (pic.has('B')) {
        size_t first = out.find_first_not_of(U' ');
        if (first != std::u32string::npos && first > 0) out = out.substr(first) + std::u32string(first, U' ');
    }
    return out;
}

std::u32string format_chars(std::u32string value, const Picture& pic) {
    const bool all_upper = pic.has('!');
    if (pic.tmpl.empty()) {
        if (all_upper)
            for (char32_t& ch : value) ch = upper_char(ch);
        return value;
    }
    // With R the literals are added between the characters: "00950" under "99-999" gives "00-950".
    // Without it each literal replaces the character in its place, so the same value gives "00-50
    // " and "00-950" comes out whole.
    const bool insert_literals = pic.has('R');
    std::u32string out;
    size_t v = 0;
    for (char32_t tc : pic.tmpl) {
        if (Picture::is_slot(tc, false)) {
            // A short value is padded with blanks and a long one is cut, so the result is as wide
            // as the template.
            char32_t ch = v < value.size() ? value[v] : U' ';
            ++v;
            if (tc == U'!' || all_upper) ch = upper_char(ch);
            out.push_back(ch);
        } else {
            out.push_back(tc);
            if (!insert_literals) ++v;
        }
    }
    return out;
}

}  // namespace

Picture Picture::parse(std::string_view text) {
    Picture p;
    std::u32string all = decode(text);
    size_t i = 0;
    if (!all.empty() && all[0] == U'@') {
        i = 1;
        while (i < all.size() && all[i] != U' ') {
            char32_t ch = all[i++];
            // Function letters are stored in upper case, so has() is asked for capitals. Digits
            // are kept too, as in "S20".
            if (ch < 128) p.functions += static_cast<char>(ch >= 'a' && ch <= 'z' ? ch - 32 : ch);
        }
        // Further blanks belong to the template.
        if (i < all.size()) ++i;  // the one blank that ends the functions
    }
    p.tmpl = all.substr(i);
    return p;
}

bool Picture::is_slot(char32_t t, bool numeric) {
    // In a number's template letters are literals; only these two take digits.
    if (numeric) return t == U'9' || t == U'#';
    switch (t) {
        case U'9':
        case U'#':
        case U'A':
        case U'N':
        case U'X':
        case U'L':
        case U'Y':
        case U'!':
        case U'a':
        case U'n':
        case U'x':
        case U'l':
        case U'y': return true;
        default: return false;
    }
}

char32_t upper_char(char32_t ch) {
    if (ch >= U'a' && ch <= U'z') return ch - 32;
    for (const CasePair& c : kPolish)
        if (c.lower == ch) return c.upper;
    return ch;
}

std::string upper(std::string_view text) {
    // Decoded first, because a letter such as ą takes more than one byte in UTF-8.
    std::u32string t = decode(text);
    for (char32_t& ch : t) ch = upper_char(ch);
    return encode(t);
}

std::u32string default_numeric_template(const Decimal& value) {
    // Ten whole digits, then the scale: a value with scale 2 gets "9999999999.99", 13 columns.
    std::u32string t(10, U'9');
    if (value.scale() > 0) {
        t += U'.';
        t += std::u32string(static_cast<size_t>(value.scale()), U'9');
    }
    return t;
}

std::u32string format_value(const Value& value, const Picture& picture) {
    switch (value.type()) {
        case ValueType::Number: return format_number(value.number(), picture);
        // The template is dropped because dtoc already lays the date out; the functions still
        // apply.
        case ValueType::Date: return format_chars(decode(value.date().dtoc()), Picture{picture.functions, {}});
        case ValueType::Logical: return value.logical() ? U"T" : U"N";
        case ValueType::Text: return format_chars(decode(value.text()), picture);
        // Any other type is formatted as an empty text: blank slots between the template's
        // literals, or nothing without a template.
        default: return format_chars(U"", picture);
    }
}

std::string format_text(const Value& value, std::string_view picture) {
    return encode(format_value(value, Picture::parse(picture)));
}

}  // namespace tvx::screen

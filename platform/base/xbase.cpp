/*
 * Formats, parses, pads, cuts, searches and cases values in the manner of the xBase functions, on
 * UTF-8 text. Numbers pass through to_fixed, which rounds them into a digit buffer that STR and
 * the template code of TRANSFORM lay out. Pictures are first split by parse_picture into flags and
 * a template. Widths and positions count characters, not bytes, and positions start at 1. Input
 * that does not fit gives a value, not an error: stars for a number too wide, zero or an empty
 * date for unreadable text.
 */
#include "base/xbase.h"

#include <algorithm>
#include <cstring>

#include "base/codec.h"
#include "base/xbase_int.h"

namespace tvx {
namespace detail {

// Works on the integer mantissa alone, so no binary fraction can disturb the rounding. For example
// 1.25 (mantissa 125, scale 2) at one decimal is divided by 10, giving 12 with remainder 5; since
// 5 >= 10 - 5 it becomes 13, laid out as "1.3". The sign is kept apart in f.negative and is not in
// the buffer.
Fixed to_fixed(const Decimal& n, int decimals) {
    static constexpr uint64_t kPow[] = {1ULL,      10ULL,      100ULL,      1000ULL,     10000ULL,
                                        100000ULL, 1000000ULL, 10000000ULL, 100000000ULL};
    Fixed f;
    if (decimals < 0) decimals = 0;
    if (decimals > Fixed::kMaxDecimals) decimals = Fixed::kMaxDecimals;
    const int64_t m = n.mantissa();
    const int s = n.scale();
    // Negating in unsigned arithmetic also gives the right magnitude for the lowest int64_t, where
    // a signed negation would overflow.
    uint64_t a = m < 0 ? 0ULL - static_cast<uint64_t>(m) : static_cast<uint64_t>(m);
    int zeros = 0;  // decimal zeros to append after the digits of `a`
    if (decimals < s) {
        const uint64_t p = kPow[s - decimals];
        const uint64_t r = a % p;
        a /= p;
        if (r >= p - r) ++a;  // half away from zero
    } else {
        zeros = decimals - s;
    }
    char digits[24];
    int nd = 0;
    do {
        digits[nd++] = static_cast<char>('0' + a % 10);
        a /= 10;
    } while (a != 0);
    // Digits of the value with `decimals` decimals, most significant first.
    char all[24 + Fixed::kMaxDecimals];
    int na = 0;
    for (int i = nd - 1; i >= 0; --i) all[na++] = digits[i];
    for (int i = 0; i < zeros; ++i) all[na++] = '0';
    // Pads on the left so that the split below always finds an integer digit: 0.05 at two decimals
    // arrives as "5", grows to "005" and is split into "0" and "05".
    while (na < decimals + 1) {  // at least one integer digit
        std::memmove(all + 1, all, static_cast<size_t>(na));
        all[0] = '0';
        ++na;
    }
    bool nonzero = false;
    for (int i = 0; i < na; ++i)
        if (all[i] != '0') nonzero = true;
    // A negative value that rounds to zero loses its sign: -0.004 at two decimals is "0.00", not
    // "-0.00".
    f.negative = m < 0 && nonzero;
    const int int_len = na - decimals;
    std::memcpy(f.buf, all, static_cast<size_t>(int_len));
    f.int_len = int_len;
    f.len = int_len;
    if (decimals > 0) {
        f.buf[f.len++] = '.';
        std::memcpy(f.buf + f.len, all + int_len, static_cast<size_t>(decimals));
        f.len += decimals;
    }
    f.decimals = decimals;
    return f;
}

// The count is in characters. An ASCII fill is one byte each and is appended in one go; any other
// is encoded once and repeated.
void append_fill(std::string& out, char32_t fill, int64_t count) {
    if (count <= 0) return;
    if (fill < 0x80) {
        out.append(static_cast<size_t>(count), static_cast<char>(fill));
        return;
    }
    const std::string f = utf8::encode(fill);
    for (int64_t i = 0; i < count; ++i) out += f;
}

}  // namespace detail

using detail::Fixed;
using detail::to_fixed;

namespace {

// Blanks skipped at the start of a text. The trims at the end take spaces only, so a trailing tab
// or line end stays.
bool is_blank_lead(char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\v' || c == '\f'; }

// Character count of the first `bytes` bytes.
int64_t chars_in(std::string_view s, size_t bytes) { return static_cast<int64_t>(utf8::length(s.substr(0, bytes))); }

bool is_ascii(std::string_view s) {
    for (char c : s)
        if (static_cast<unsigned char>(c) >= 0x80) return false;
    return true;
}

// A picture taken apart. tmpl is a view into the picture text, which must outlive this struct.
struct Picture {
    bool zero_blank = false;
    bool euro = false;
    bool upper = false;
    bool raw = false;
    bool left = false;
    std::string_view tmpl;
    bool has_tmpl = false;
};

Picture parse_picture(std::string_view pic) {
    Picture p;
    if (!pic.empty() && pic[0] == '@') {
        size_t i = 1;
        // Function letters run up to the first space and the template starts right after it: "@E
        // 999,999.99" sets euro and leaves "999,999.99". Any further spaces belong to the
        // template. Without a leading '@' the whole picture is template.
        for (; i < pic.size() && pic[i] != ' '; ++i) {
            switch (pic[i]) {
                case 'Z':
                case 'z': p.zero_blank = true; break;
                case 'E':
                case 'e': p.euro = true; break;
                case '!': p.upper = true; break;
                case 'R':
                case 'r': p.raw = true; break;
                case 'B':
                case 'b': p.left = true; break;
                case 'S':
                case 's':
                    while (i + 1 < pic.size() && pic[i + 1] >= '0' && pic[i + 1] <= '9') ++i;
                    break;
                default: break;  // functions that concern entry only
            }
        }
        if (i < pic.size()) {
            p.tmpl = pic.substr(i + 1);
            p.has_tmpl = !p.tmpl.empty();
        }
    } else {
        p.tmpl = pic;
        p.has_tmpl = !pic.empty();
    }
    return p;
}

bool is_digit_place(char c) { return c == '9' || c == '#'; }

// A number laid into a template: digit places take the digits of STR with
// the template's width and decimals.
std::string transform_number(const Decimal& n, const Picture& p) {
    if (!p.has_tmpl) {
        std::string s = STR(n);
        if (p.zero_blank && n.is_zero()) return std::string(s.size(), ' ');
        if (p.euro)
            for (char& c : s)
                if (c == '.') c = ',';
        if (p.left) {
            // Left alignment moves the leading blanks to the end, so the width stays the same.
            const size_t k = s.find_first_not_of(' ');
            if (k != std::string::npos && k > 0) s = s.substr(k) + std::string(k, ' ');
        }
        return s;
    }
    const std::string_view t = p.tmpl;
    if (p.zero_blank && n.is_zero()) return std::string(utf8::length(t), ' ');

    int int_places = 0, dec_places = 0;
    bool point = false;
    for (char c : t) {
        if (c == '.' && !point) point = true;
        else if (is_digit_place(c)) ++(point ? dec_places : int_places);
    }
    const Fixed f = to_fixed(n, dec_places);
    // The sign takes up a digit place: -1234 needs five, so "9999" overflows. On overflow digit
    // places and the commas before the point become stars, while the point stays, as in "****.**".
    const int need = f.int_len + (f.negative ? 1 : 0);
    const bool overflow = need > int_places;
    // The integer digits right-aligned in int_places, the sign before them.
    char ip[64];
    const int ipn = int_places < 64 ? int_places : 63;
    // Filled from the right: digits, then the sign, then blanks. With "999,999.99" the number
    // 1234.5 gives "  1234" here, and the loop below turns it into "  1,234.50", or "  1.234,50"
    // with the euro flag.
    if (!overflow) {
        int k = ipn;
        for (int i = f.int_len - 1; i >= 0; --i) ip[--k] = f.buf[i];
        if (f.negative) ip[--k] = '-';
        while (k > 0) ip[--k] = ' ';
    }
    const char dec_mark = p.euro ? ',' : '.';
    const char group_mark = p.euro ? '.' : ',';
    std::string out;
    out.reserve(t.size() + 4);
    int ii = 0, di = 0;
    bool seen_point = false;
    for (size_t i = 0; i < t.size(); ++i) {
        const char c = t[i];
        if (is_digit_place(c)) {
            if (overflow) out.push_back('*');
            else if (!seen_point) out.push_back(ii < ipn ? ip[ii++] : ' ');
            else out.push_back(di < f.decimals ? f.buf[f.int_len + 1 + di++] : '0');
        } else if (c == '.' && !seen_point) {
            // Only the first point is the decimal mark; later points, and commas after it, are
            // copied as plain characters.
            seen_point = true;
            out.push_back(dec_mark);
        } else if ((c == ',' || c == ' ') && !seen_point) {
            // A group mark shows only after a digit; the sign stays next to the digits.
            const char prev = out.empty() ? ' ' : out.back();
            if (overflow && c == ',') out.push_back('*');
            else if (prev >= '0' && prev <= '9') out.push_back(c == ',' ? group_mark : ' ');
            else {
                out.push_back(' ');
                // The sign has just been put out before the group mark, so the two swap places.
                // -123 in "999,999" would read "  - 123"; it becomes "   -123".
                if (prev == '-' && i + 1 < t.size() && is_digit_place(t[i + 1])) {
                    out[out.size() - 2] = ' ';
                    out.back() = '-';
                }
            }
        } else {
            out.push_back(c);
        }
    }
    if (p.left) {
        const size_t k = out.find_first_not_of(' ');
        if (k != std::string::npos && k > 0) out = out.substr(k) + std::string(k, ' ');
    }
    return out;
}

// Template characters that take one character of the text. The kind is not checked: 'A' accepts a
// digit as readily as a letter, and only '!' changes what it takes.
bool is_text_place(char c) {
    switch (c) {
        case '9':
        case '#':
        case 'A':
        case 'N':
        case 'X':
        case 'L':
        case 'Y':
        case '!':
        case 'a':
        case 'n':
        case 'x':
        case 'l':
        case 'y': return true;
        default: return false;
    }
}

// The template sets the length of the result: missing text is filled with spaces and text beyond
// the last place is dropped.
std::string transform_text(std::string_view text, const Picture& p) {
    if (!p.has_tmpl) {
        if (p.zero_blank && text.find_first_not_of(' ') == std::string_view::npos)
            return std::string(utf8::length(text), ' ');
        return p.upper ? UPPER(text) : std::string(text);
    }
    std::string out;
    size_t pos = 0;  // byte position in text
    for (char c : p.tmpl) {
        if (is_text_place(c)) {
            if (pos < text.size()) {
                char32_t ch = utf8::next(text, pos);
                if (c == '!' || p.upper) ch = upper_char(ch);
                utf8::append(out, ch);
            } else {
                out.push_back(' ');
            }
        } else {
            out.push_back(c);
            // Without the R function a literal uses up the character it covers: "12345" in
            // "99-999" gives "12-45 ". With "@R 99-999" nothing is lost and it gives "12-345".
            if (!p.raw && pos < text.size()) utf8::next(text, pos);  // the literal overwrites
        }
    }
    return out;
}

struct CasePair {
    char32_t upper, lower;
};
// The only letters outside ASCII that the casing functions and is_letter know; others pass through
// unchanged and do not count as letters.
constexpr CasePair kPolish[] = {
    {0x0104, 0x0105}, {0x0106, 0x0107}, {0x0118, 0x0119}, {0x0141, 0x0142}, {0x0143, 0x0144},
    {0x00D3, 0x00F3}, {0x015A, 0x015B}, {0x0179, 0x017A}, {0x017B, 0x017C},
};

// Applies f to each character. For an ASCII character f must return ASCII, because its result is
// stored as a single byte.
template <class F>
std::string map_chars(std::string_view s, F f) {
    std::string out;
    out.reserve(s.size());
    size_t pos = 0;
    while (pos < s.size()) {
        const unsigned char b = static_cast<unsigned char>(s[pos]);
        if (b < 0x80) {
            out.push_back(static_cast<char>(f(b)));
            ++pos;
        } else {
            const size_t start = pos;
            const char32_t c = utf8::next(s, pos);
            const char32_t m = f(c);
            if (m == c) out.append(s.substr(start, pos - start));  // keeps malformed bytes as they were
            else utf8::append(out, m);
        }
    }
    return out;
}

}  // namespace

// Right-aligned in width characters: 12.5 with width 6 and two decimals is " 12.50". A result that
// does not fit is replaced by stars, never cut.
std::string STR(const Decimal& n, int width, int decimals) {
    if (width < 1) return STR(n);
    if (decimals < 0) decimals = 0;
    const Fixed f = to_fixed(n, decimals);
    const int len = f.len + (f.negative ? 1 : 0);
    if (len > width) return std::string(static_cast<size_t>(width), '*');
    std::string out(static_cast<size_t>(width - len), ' ');
    if (f.negative) out.push_back('-');
    out.append(f.buf, static_cast<size_t>(f.len));
    return out;
}

std::string STR(const Decimal& n) {
    const int d = n.scale();
    const Fixed f = to_fixed(n, d);
    int int_width = f.int_len + (f.negative ? 1 : 0);
    // The integer part, sign included, gets at least ten places, and the point and decimals come
    // on top: 2.5 is twelve characters wide. The width passed on is thus never below 1, so the two
    // STR functions cannot call each other endlessly.
    if (int_width < 10) int_width = 10;
    return STR(n, int_width + (d > 0 ? d + 1 : 0), d);
}

// Fills STR's leading blanks with zeros and moves the sign to the front: -5 in width 4 goes from "
// -5" through "0005" to "-005". Stars from an overflow are returned as they are.
std::string STRZERO(const Decimal& n, int width, int decimals) {
    std::string s = STR(n, width, decimals);
    if (!s.empty() && s[0] == '*') return s;
    const bool neg = s.find('-') != std::string::npos;
    for (char& c : s)
        if (c == ' ' || c == '-') c = '0';
    if (neg) s[0] = '-';
    return s;
}

// Reads the longest numeric start and ignores the rest: "12.5abc" is 12.5, and "1,5" is 1 because
// a comma ends the number. Text without a digit there gives zero.
Decimal VAL(std::string_view t) {
    size_t i = 0;
    while (i < t.size() && is_blank_lead(t[i])) ++i;
    const size_t start = i;
    if (i < t.size() && (t[i] == '-' || t[i] == '+')) ++i;
    bool point = false, digits = false;
    for (; i < t.size(); ++i) {
        const char c = t[i];
        if (c >= '0' && c <= '9') digits = true;
        else if (c == '.' && !point) point = true;
        else break;
    }
    if (!digits) return Decimal();
    auto d = Decimal::parse(t.substr(start, i - start));
    return d ? *d : Decimal();
}

std::string TRANSFORM(const Decimal& n, std::string_view picture) {
    return transform_number(n, parse_picture(picture));
}

std::string TRANSFORM(std::string_view text, std::string_view picture) {
    return transform_text(text, parse_picture(picture));
}

std::string TRANSFORM(const Value& v, std::string_view picture) {
    switch (v.type()) {
        case ValueType::Number: return TRANSFORM(v.number(), picture);
        // The cast picks the string_view overload; a std::string converts equally well to Value,
        // which would make the call ambiguous.
        case ValueType::Text: return TRANSFORM(std::string_view(v.text()), picture);
        // Dates ignore the picture. Logicals look only at whether the template begins with Y, and
        // types without a case here give an empty text.
        case ValueType::Date: return DTOC(v.date());
        case ValueType::Logical: {
            const Picture p = parse_picture(picture);
            const bool yes_no = p.has_tmpl && (p.tmpl[0] == 'Y' || p.tmpl[0] == 'y');
            return v.logical() ? (yes_no ? "Y" : "T") : (yes_no ? "N" : "F");
        }
        default: return "";
    }
}

std::string PADR(std::string_view text, int width, char32_t fill) {
    if (width <= 0) return "";
    const size_t len = utf8::length(text);
    if (len >= static_cast<size_t>(width)) return utf8::substr(text, 0, static_cast<size_t>(width));
    std::string out(text);
    detail::append_fill(out, fill, width - static_cast<int64_t>(len));
    return out;
}

std::string PADL(std::string_view text, int width, char32_t fill) {
    if (width <= 0) return "";
    const size_t len = utf8::length(text);
    // Too long a text keeps its first characters, not its last, although the padding goes on the
    // left.
    if (len >= static_cast<size_t>(width)) return utf8::substr(text, 0, static_cast<size_t>(width));
    std::string out;
    detail::append_fill(out, fill, width - static_cast<int64_t>(len));
    out += text;
    return out;
}

std::string PADC(std::string_view text, int width, char32_t fill) {
    if (width <= 0) return "";
    const size_t len = utf8::length(text);
    if (len >= static_cast<size_t>(width)) return utf8::substr(text, 0, static_cast<size_t>(width));
    const int64_t total = width - static_cast<int64_t>(len);
    std::string out;
    // An odd fill puts the extra character on the right: "abc" in width 6 gets one before and two
    // after.
    detail::append_fill(out, fill, total / 2);
    out += text;
    detail::append_fill(out, fill, total - total / 2);
    return out;
}

std::string DTOC(const Date& d) { return d.dtoc('.'); }

// Takes exactly three groups of digits, in the order year, month, day, with anything else between
// them: "2024.12.31" and "2024-12-31" read alike. Any other number of groups, or a date from_ymd
// rejects, gives the empty date.
Date CTOD(std::string_view t) {
    int parts[3] = {0, 0, 0};
    int count = 0;
    size_t i = 0;
    while (i < t.size()) {
        if (t[i] < '0' || t[i] > '9') {
            ++i;
            continue;
        }
        if (count == 3) return Date();
        int v = 0, nd = 0;
        while (i < t.size() && t[i] >= '0' && t[i] <= '9') {
            // Refuses an unseparated "20241231" and also keeps v from overflowing on a long run of
            // digits.
            if (++nd > 4) return Date();
            v = v * 10 + (t[i] - '0');
            ++i;
        }
        parts[count++] = v;
    }
    if (count != 3) return Date();
    auto d = Date::from_ymd(parts[0], parts[1], parts[2]);
    return d ? *d : Date();
}

std::string DTOS(const Date& d) { return d.dtos(); }

std::string LTRIM(std::string_view t) {
    size_t i = 0;
    while (i < t.size() && is_blank_lead(t[i])) ++i;
    return std::string(t.substr(i));
}

std::string RTRIM(std::string_view t) {
    size_t n = t.size();
    while (n > 0 && t[n - 1] == ' ') --n;
    return std::string(t.substr(0, n));
}

// The result points into t, so it must not be kept longer than the text it was taken from.
std::string_view alltrim_view(std::string_view t) {
    size_t n = t.size();
    while (n > 0 && t[n - 1] == ' ') --n;
    size_t i = 0;
    while (i < n && is_blank_lead(t[i])) ++i;
    return t.substr(i, n - i);
}

std::string ALLTRIM(std::string_view t) { return std::string(alltrim_view(t)); }

std::string SUBSTR(std::string_view text, int64_t start) { return SUBSTR(text, start, INT64_MAX); }

// A start of 0 means the same as 1, and a negative one counts from the end: -2 in "abcde" gives
// "de". One reaching before the start begins at the first character.
std::string SUBSTR(std::string_view text, int64_t start, int64_t count) {
    const int64_t size = is_ascii(text) ? static_cast<int64_t>(text.size()) : static_cast<int64_t>(utf8::length(text));
    int64_t pos = start;
    if (pos < 0) {
        pos += size;
        if (pos < 0) pos = 0;
    } else if (pos > 0) {
        --pos;
    }
    if (pos >= size || count <= 0) return "";
    // Compares with what is left instead of adding pos and count, which would overflow for the
    // INT64_MAX passed by the two-argument form.
    const int64_t len = std::min(count, size - pos);
    // As many characters as bytes means each is one byte long, so the text can be cut by byte
    // offset without decoding.
    if (static_cast<size_t>(size) == text.size())
        return std::string(text.substr(static_cast<size_t>(pos), static_cast<size_t>(len)));
    return utf8::substr(text, static_cast<size_t>(pos), static_cast<size_t>(len));
}

std::string LEFT(std::string_view text, int64_t count) {
    if (count <= 0) return "";
    return utf8::substr(text, 0, static_cast<size_t>(count));
}

std::string RIGHT(std::string_view text, int64_t count) {
    if (count <= 0) return "";
    const int64_t size = static_cast<int64_t>(utf8::length(text));
    if (count >= size) return std::string(text);
    return utf8::substr(text, static_cast<size_t>(size - count));
}

int64_t AT(std::string_view needle, std::string_view hay) {
    if (needle.empty()) return 0;
    const size_t p = hay.find(needle);
    // The search yields a byte offset, which is turned into a character position: "b" in "łb" is
    // at byte 2, after one character, so the result is 2.
    return p == std::string_view::npos ? 0 : chars_in(hay, p) + 1;
}

int64_t RAT(std::string_view needle, std::string_view hay) {
    if (needle.empty()) return 0;
    const size_t p = hay.rfind(needle);
    return p == std::string_view::npos ? 0 : chars_in(hay, p) + 1;
}

std::string REPLICATE(std::string_view text, int64_t count) {
    std::string out;
    if (count <= 0 || text.empty()) return out;
    out.reserve(text.size() * static_cast<size_t>(count));
    for (int64_t i = 0; i < count; ++i) out += text;
    return out;
}

std::string SPACE(int64_t count) { return count <= 0 ? std::string() : std::string(static_cast<size_t>(count), ' '); }

int64_t LEN(std::string_view text) { return static_cast<int64_t>(utf8::length(text)); }

char32_t upper_char(char32_t c) {
    if (c < 0x80) return (c >= 'a' && c <= 'z') ? c - 32 : c;
    for (const auto& p : kPolish)
        if (p.lower == c) return p.upper;
    return c;
}

char32_t lower_char(char32_t c) {
    if (c < 0x80) return (c >= 'A' && c <= 'Z') ? c + 32 : c;
    for (const auto& p : kPolish)
        if (p.upper == c) return p.lower;
    return c;
}

bool is_letter(char32_t c) {
    if (c < 0x80) return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z');
    for (const auto& p : kPolish)
        if (p.upper == c || p.lower == c) return true;
    return false;
}

namespace {

// A plain ASCII text (names of routines, variables and files, nearly every
// text a start cases) is cased in place; anything else letter by letter.
template <char From, char To, class F>
std::string cased(std::string_view text, F f) {
    std::string out(text);
    for (char& c : out) {
        // The first non-ASCII byte drops the partly cased copy and starts again from the untouched
        // text, so f must agree with From and To on ASCII letters.
        if (static_cast<unsigned char>(c) >= 0x80) return map_chars(text, f);
        if (c >= From && c <= To) c = static_cast<char>(c ^ 0x20);
    }
    return out;
}

}  // namespace

std::string UPPER(std::string_view text) { return cased<'a', 'z'>(text, upper_char); }
std::string LOWER(std::string_view text) { return cased<'A', 'Z'>(text, lower_char); }

// Trailing spaces do not count, so "ab  " equals "ab" and an all-space text equals an empty one.
// Leading spaces and letter case do count.
bool text_equal(std::string_view a, std::string_view b) {
    while (!a.empty() && a.back() == ' ') a.remove_suffix(1);
    while (!b.empty() && b.back() == ' ') b.remove_suffix(1);
    return a == b;
}

}  // namespace tvx

/*
 * Turns program values into XML text and XML text back into program values. On the writing side
 * each kind of value has one core routine that appends to a buffer: append_fixed for numbers,
 * append_xml_date for dates and append_sxml for text; the routines returning a string wrap these.
 * On the reading side SXML2STR resolves the references in one pass, while the others mostly trim
 * the text and then parse or cut it. No state is kept between calls, so they can be called in any
 * order.
 */
#include "edecl/xml_values.h"

#include <array>
#include <cstdint>
#include <cstdio>

#include "base/codec.h"
#include "base/xbase.h"

namespace tvx::edecl {

namespace {

// The value rounded half away from zero to `decimals`, written with exactly
// that many decimals and a point; a value that rounds to zero has no sign.
// Built by hand: a year's SAF-T file sends millions of amounts through here.
void append_fixed(std::string& out, const Decimal& value, int decimals) {
    // Rounding comes first and may leave fewer decimals than asked for, so the mantissa is then
    // scaled up. With two decimals, 12.5 has mantissa 125 and scale 1, becomes 1250 and is written
    // "12.50".
    const Decimal r = value.round(decimals);
    Int128 v = r.mantissa();
    for (int s = r.scale(); s < decimals; ++s) v *= 10;
    // The sign is taken after rounding, which is why -0.004 comes out as "0.00" and not "-0.00".
    const bool negative = v < 0;
    if (negative) v = -v;
    // The text is built from the end of the buffer backwards. A 128-bit number has at most 39
    // digits, so 48 places also hold the point and the sign.
    std::array<char, 48> buf;
    size_t pos = buf.size();
    // Nearly every amount fits 64 bits, whose digits need no 128-bit division.
    auto digits = [&](auto magnitude) {
        // This loop runs exactly `decimals` times even when the number runs out of digits: a
        // mantissa of 5 with two decimals gives "05" after the point.
        for (int i = 0; i < decimals; ++i) {
            buf[--pos] = static_cast<char>('0' + static_cast<int>(magnitude % 10));
            magnitude /= 10;
        }
        if (decimals > 0) buf[--pos] = '.';
        // The do-while writes at least one digit before the point, so the same 5 ends as "0.05"
        // and not ".05".
        do {
            buf[--pos] = static_cast<char>('0' + static_cast<int>(magnitude % 10));
            magnitude /= 10;
        } while (magnitude != 0);
    };
    if (v <= static_cast<Int128>(UINT64_MAX)) digits(static_cast<uint64_t>(v));
    else digits(v);
    if (negative) buf[--pos] = '-';
    out.append(buf.data() + pos, buf.size() - pos);
}

std::string fixed(const Decimal& value, int decimals) {
    std::string out;
    append_fixed(out, value, decimals);
    return out;
}

// The negative value is dropped before it is formatted, so the result has no sign whatever the
// number of decimals.
Decimal not_negative(const Decimal& value) { return value.sign() < 0 ? Decimal() : value; }

void two_digits(std::string& out, int n) {
    // Only the last two digits of n are written, with a leading zero: 7 gives "07".
    out.push_back(static_cast<char>('0' + n / 10 % 10));
    out.push_back(static_cast<char>('0' + n % 10));
}

bool is_blank(char c) { return c == ' '; }

std::string trimmed(std::string_view text) { return ALLTRIM(text); }

// The character of a code point, or nothing for a code XML text cannot hold.
bool append_code_point(std::string& out, uint32_t code) {
    // Returning false without touching `out` lets SXML2STR keep the reference as it was written.
    // The refused codes are zero, the surrogates and anything beyond the end of Unicode.
    if (code == 0 || code > 0x10FFFF || (code >= 0xD800 && code <= 0xDFFF)) return false;
    utf8::append(out, static_cast<char32_t>(code));
    return true;
}

// The named references an XML reader resolves.
struct Named {
    std::string_view name;
    char ch;
};
// The semicolon is part of each name, so "&lt" without one does not match and stays plain text.
constexpr Named kNamed[] = {{"quot;", '"'}, {"apos;", '\''}, {"lt;", '<'}, {"gt;", '>'}, {"amp;", '&'}};

}  // namespace

// ---- writing ------------------------------------------------------------------

void append_xml_date(std::string& out, const Date& date) {
    if (date.empty()) return;
    int year, month, day;
    date.ymd(year, month, day);
    // The fast path below has room for exactly four digits of the year. Other years go through
    // to_string and are written with as many digits as they have.
    if (year < 1000 || year > 9999) {
        out += std::to_string(year);
        out.push_back('-');
        two_digits(out, month);
        out.push_back('-');
        two_digits(out, day);
        return;
    }
    // Exactly ten characters with no terminating zero, so the length has to be passed to append.
    const char text[10] = {static_cast<char>('0' + year / 1000),
                           static_cast<char>('0' + year / 100 % 10),
                           static_cast<char>('0' + year / 10 % 10),
                           static_cast<char>('0' + year % 10),
                           '-',
                           static_cast<char>('0' + month / 10 % 10),
                           static_cast<char>('0' + month % 10),
                           '-',
                           static_cast<char>('0' + day / 10 % 10),
                           static_cast<char>('0' + day % 10)};
    out.append(text, sizeof text);
}

std::string DATE2STRXML(const Date& date) {
    std::string out;
    append_xml_date(out, date);
    return out;
}

std::string DATETIME2STRXML(const Date& date) { return DATETIME2STRXML(date, DateTime::now()); }

std::string DATETIME2STRXML(const Date& date, const DateTime& clock) {
    std::string out = DATE2STRXML(date);
    out.push_back('T');
    two_digits(out, clock.hour());
    out.push_back(':');
    two_digits(out, clock.minute());
    out.push_back(':');
    two_digits(out, clock.second());
    return out;
}

std::string TRIMNIP(std::string_view nip) {
    std::string out;
    for (char c : trimmed(nip))
        if (c != '-' && c != ' ') out.push_back(c);
    return out;
}

std::string EDEKNIPUE(std::string_view nip) {
    std::string out;
    for (char c : nip)
        if (c != ' ') out.push_back(c);
    return out;
}

void append_amount(std::string& out, const Decimal& amount) { append_fixed(out, amount, 2); }

std::string TKWOTA2(const Decimal& amount) { return fixed(amount, 2); }
std::string TKWOTA2NIEUJEMNA(const Decimal& amount) { return fixed(not_negative(amount), 2); }
std::string TKWOTAC(const Decimal& amount) { return fixed(amount, 0); }
std::string TKWOTACNIEUJEMNA(const Decimal& amount) { return fixed(not_negative(amount), 0); }
std::string TNATURALNY(const Decimal& number) { return fixed(number, 0); }
std::string TILOSCIJPK(const Decimal& quantity) { return fixed(quantity, 3); }
std::string TPROCENTOWY(const Decimal& rate) { return fixed(rate, 2); }

// The type is tested first, so logical() is reached only for a logical value.
std::string BOOL2SXML(const Value& value) { return value.is_logical() && value.logical() ? "true" : "false"; }

std::string XMLNIEPUSTY(const Value& value, std::string_view text) {
    if (value.is_number() && !value.number().is_zero()) return std::string(text);
    if (value.is_text() && !value.text().empty()) return std::string(text);
    return "";
}

void append_sxml(std::string& out, std::string_view text) {
    // The characters a text keeps as they are.  XML 1.0 has no form, not
    // even a reference, for the control characters but tab and line ends; a
    // pasted one must not spoil the document.
    static constexpr std::array<bool, 256> kKept = [] {
        std::array<bool, 256> kept{};
        for (int c = 0; c < 256; ++c)
            kept[static_cast<size_t>(c)] =
                c != '&' && c != '<' && c != '>' && c != '"' && (c >= 0x20 || c == '\t' || c == '\n' || c == '\r');
        return kept;
    }();
    const std::string_view t = alltrim_view(text);
    // The text goes over in runs between the characters it cannot keep,
    // which most texts have none of.
    size_t run = 0;
    for (size_t i = 0; i < t.size(); ++i) {
        // The cast matters where char is signed: a byte of a Polish letter would otherwise be a
        // negative index.
        if (kKept[static_cast<unsigned char>(t[i])]) continue;
        // First the run before the character goes out, then its replacement. For "A&B" that is
        // "A", then "&#38;", and `run` moves to 2, so that the append after the loop adds "B".
        out.append(t.substr(run, i - run));
        switch (t[i]) {
            case '&': out += "&#38;"; break;
            case '<': out += "&#60;"; break;
            case '>': out += "&#62;"; break;
            case '"': out += "&#34;"; break;
            // Only control characters get here, since the four markup characters have their own
            // cases.
            default: out += ' ';
        }
        run = i + 1;
    }
    out.append(t.substr(run));
}

std::string STR2SXML(std::string_view text, bool /*convert*/) {
    std::string out;
    // A replaced character grows by four, so the extra eight bytes cover two of them without a new
    // allocation.
    out.reserve(text.size() + 8);
    append_sxml(out, text);
    return out;
}

std::string STR2SXML(const Value& text, bool convert) {
    return text.is_text() ? STR2SXML(std::string_view(text.text()), convert) : "";
}

// ---- reading ------------------------------------------------------------------

std::string SXML2STR(std::string_view text) {
    std::string out;
    out.reserve(text.size());
    size_t i = 0;
    // `i` only moves forward and the output is never read again, so a character that came from a
    // reference cannot start another one.
    while (i < text.size()) {
        if (text[i] != '&') {
            out.push_back(text[i++]);
            continue;
        }
        const std::string_view rest = text.substr(i + 1);
        bool done = false;
        for (const Named& n : kNamed) {
            if (rest.substr(0, n.name.size()) == n.name) {
                out.push_back(n.ch);
                // Skips the ampersand and the name with its semicolon: 1 + 3 characters for
                // "&lt;".
                i += 1 + n.name.size();
                done = true;
                break;
            }
        }
        if (done) continue;
        // An ampersand that starts no reference is copied alone, and reading goes on right after
        // it, so "A & B" stays as it is.
        if (rest.empty() || rest[0] != '#') {
            out.push_back('&');
            ++i;
            continue;
        }
        // "&#" and then digits (or x and hexadecimal digits) up to ";".
        size_t j = 1;
        // The scan takes hexadecimal letters before it is known whether the reference is
        // hexadecimal. An upper-case X is not in the set, so "&#X41;" is treated as cut short and
        // stays as written.
        while (j < rest.size() && std::string_view("0123456789ABCDEFabcdefx").find(rest[j]) != std::string_view::npos)
            ++j;
        const std::string_view digits = rest.substr(1, j - 1);
        if (j < rest.size() && rest[j] == ';') {
            uint32_t code = 0;
            bool hex = !digits.empty() && digits[0] == 'x';
            for (char c : hex ? digits.substr(1) : digits) {
                int d;
                if (c >= '0' && c <= '9') d = c - '0';
                else if (hex && c >= 'a' && c <= 'f') d = c - 'a' + 10;
                else if (hex && c >= 'A' && c <= 'F') d = c - 'A' + 10;
                else break;  // reading stops at the first character that is no digit
                code = code * (hex ? 16u : 10u) + static_cast<uint32_t>(d);
                // Stopping here keeps `code` from overflowing: the largest value that can still be
                // multiplied is 0x10FFFF, and 16 times that fits 32 bits. append_code_point then
                // refuses the result.
                if (code > 0x10FFFF) break;
            }
            if (append_code_point(out, code)) {
                // `j` counts the characters from "#" up to the semicolon, so the ampersand and the
                // semicolon are added: "&#65;" has j = 3 and takes 5 characters.
                i += 1 + j + 1;
                continue;
            }
            // A reference to no character stays as it was written.
            out.append(text.substr(i, 1 + j + 1));
            i += 1 + j + 1;
            continue;
        }
        // Cut short: what was read so far stays as plain text.
        out.append(text.substr(i, 1 + j));
        i += 1 + j;
    }
    return out;
}

std::string SXML2STR(const Value& text) { return text.is_text() ? SXML2STR(std::string_view(text.text())) : ""; }

Value SXML2NUM(const Value& text, const Value& fallback) {
    if (!text.is_text() || trimmed(text.text()).empty()) return fallback;
    return Value(VAL(trimmed(text.text())));
}

Date SXML2DATE(std::string_view text) {
    const std::string t = trimmed(text);
    int y = 0, m = 0, d = 0, n = 0;
    // %n gives the number of characters read. Asking for 10 refuses "2024-3-5", which sscanf alone
    // would accept, and still allows text after the day, as in "2024-03-05T10:00".
    if (std::sscanf(t.c_str(), "%4d-%2d-%2d%n", &y, &m, &d, &n) != 3 || n != 10) return Date();
    // Numbers of the right shape that make no date, such as month 13, end as the empty date.
    return Date::from_ymd(y, m, d).value_or(Date());
}

bool SXML2BOOL(std::string_view text) { return LOWER(trimmed(text)) == "true"; }

std::string SXMLTRIM(std::string_view text) {
    std::string out;
    for (char c : trimmed(text)) {
        // A line end becomes a blank before the test for repeated blanks, so a carriage return and
        // line feed together leave one blank.
        if (c == '\r' || c == '\n') c = ' ';
        if (is_blank(c) && !out.empty() && is_blank(out.back())) continue;
        out.push_back(c);
    }
    // Trimmed once more, because line ends at either edge have become blanks only inside the loop.
    return trimmed(out);
}

std::string XMLUSUNNAMESPACE(std::string_view name) {
    const size_t colon = name.find(':');
    return std::string(colon == std::string_view::npos ? name : name.substr(colon + 1));
}

std::string NRDOKUSUNHASZ(std::string_view number) {
    if (!number.empty() && number.front() == '#') number.remove_prefix(1);
    return std::string(number);
}

// ---- names --------------------------------------------------------------------

// Names come from fields padded with blanks, so they are trimmed first: a
// one-word name then gives that word from both routines.
std::string NAZ_IMIE_NAZ(std::string_view name) {
    const std::string n = trimmed(name);
    // The comma is looked for first, so a surname of two words before a comma is kept whole. A
    // blank divides the name only when there is no comma.
    size_t cut = n.find(',');
    if (cut == std::string::npos) cut = n.find(' ');
    return cut == std::string::npos ? n : n.substr(0, cut);
}

std::string NAZ_IMIE_IMIE(std::string_view name) {
    const std::string n = trimmed(name);
    if (const size_t comma = n.find(','); comma != std::string::npos) {
        // The blank after the comma is removed first; otherwise the search for the next blank
        // would stop at once and give an empty name.
        const std::string after = trimmed(std::string_view(n).substr(comma + 1));
        return after.substr(0, after.find(' '));
    }
    if (const size_t space = n.find(' '); space != std::string::npos) {
        const std::string after = n.substr(space + 1);
        return after.substr(0, after.find(' '));
    }
    return n;
}

}  // namespace tvx::edecl

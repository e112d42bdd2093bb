/*
 * Stateless helpers for the rest of the program: amounts as padded text and in Polish words,
 * calendar names, text fitting, checks of Polish tax and personal numbers, and small record, list
 * and path tools. Text that goes into columns is measured in UTF-8 code points, and PADR, PADL and
 * PADC do most of the filling. The functions build on one another: shown_amount reworks what KWOTA
 * returns, WYRAZ wraps what SCAL has squeezed, and pesel_fault ends by asking pesel_birth_date.
 * Bad input mostly yields a neutral result such as blanks, an empty text, an empty date or the
 * fallback. The one state that changes between calls here is the number sequence kept in LOS.
 */
#include "base/helpers.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <filesystem>

#include "base/codec.h"
#include "base/vars.h"
#include "base/xbase.h"
#include "base/xbase_int.h"

namespace tvx {
namespace {

// SLOWNIE scales a 64-bit mantissa up by as much as 100, which can pass 64 bits. The __extension__
// mark keeps pedantic builds quiet about this non-standard type.
__extension__ typedef unsigned __int128 U128;

// A width of zero or less gives an empty text; without the test a negative width would turn into a
// huge size_t.
std::string blanks(int64_t n) { return n > 0 ? std::string(static_cast<size_t>(n), ' ') : std::string(); }

// Left padding to a width without cutting a longer text.
std::string pad_left_keep(std::string s, int64_t width) {
    // The length is in characters, not bytes: a "─" takes three bytes but fills one column.
    const int64_t len = static_cast<int64_t>(utf8::length(s));
    return len >= width ? s : blanks(width - len) + s;
}

}  // namespace

// ---- Amounts and rounding

std::string KWOTA(const Decimal& number, int width, int decimals, int mode) {
    if (decimals < 0) decimals = 0;
    // Both zero modes look at the number before it is rounded, so a tiny amount that only rounds
    // to zero is still printed in digits.
    if (number.is_zero() && mode == 1) return blanks(width);
    if (number.is_zero() && mode == 2) {
        // The dash fills the middle third: width 14 gives 4 blanks, 4 dashes and 4 blanks, and the
        // padding adds the 2 columns lost in the division on the left.
        const int third = width / 3;
        std::string dash;
        for (int i = 0; i < third; ++i) dash += "─";
        return pad_left_keep(blanks(third) + dash + blanks(third), width);
    }
    // The buffer holds the integer digits first and then the point with the decimals, which is why
    // the tail can be appended from int_len in one piece.
    const detail::Fixed f = detail::to_fixed(number, decimals);
    std::string whole;
    whole.reserve(static_cast<size_t>(f.int_len + f.int_len / 3 + 1));
    if (f.negative) whole.push_back('-');
    for (int i = 0; i < f.int_len; ++i) {
        // A blank goes in wherever the digits still to come are a multiple of three: 1234567 gets
        // one before the 2 and one before the 5, giving "1 234 567". The test on i keeps a blank
        // from leading the number.
        if (i > 0 && (f.int_len - i) % 3 == 0) whole.push_back(' ');
        whole.push_back(f.buf[i]);
    }
    // The whole part is padded to what the point and the decimals leave: 1234.5 at width 10 with 2
    // decimals becomes "1 234" padded to 7, then ".50". An amount too long for the width is not
    // cut, so the result may be wider than asked.
    std::string out = pad_left_keep(std::move(whole), decimals > 0 ? width - decimals - 1 : width);
    if (decimals > 0) out.append(f.buf + f.int_len, static_cast<size_t>(decimals + 1));
    return out;
}

// Gives up the thousands blanks when they are what makes the amount too wide: 1234567.89 at width
// 10 is 12 characters grouped and exactly 10 closed up. When even the closed form does not fit,
// the grouped one stays, too wide but with no digit lost.
std::string shown_amount(const Decimal& value, int width, int decimals) {
    std::string text = KWOTA(value, width, decimals);
    if (static_cast<int>(text.size()) > width) {
        std::string closed = text;
        std::erase(closed, ' ');
        if (static_cast<int>(closed.size()) <= width) text = pad_left_keep(std::move(closed), width);
    }
    // Without decimals there is no decimal point to turn into a comma.
    if (decimals > 0)
        if (const size_t point = text.rfind('.'); point != std::string::npos) text[point] = ',';
    return text;
}

Decimal _ROUND(const Decimal& number, int decimals) {
    // A number of places outside 0 to 7 leaves the number as it is rather than failing.
    if (decimals < 0 || decimals > 7) return number;
    return number.round(decimals);
}

// Rounding to five places comes first, so a value a hair under a whole number counts as that
// number: 2.999999 gives 3, while 2.9999 gives 2.
Decimal _INT(const Decimal& number) { return number.round(5).trunc(0); }

// Rounds halves away from zero: 2.5 gives 3 and -2.5 gives -3. The value must fit in an int64_t,
// since the cast is undefined for anything else.
int64_t nearest_whole(double x) {
    // The whole part and what it leaves are both exact in a double.
    const auto whole = static_cast<int64_t>(x);
    // Comparing the remainder avoids adding 0.5 to x, a sum that can itself round up: the largest
    // double below 0.5 would then become 1.
    const double rest = x - static_cast<double>(whole);
    if (rest >= 0.5) return whole + 1;
    if (rest <= -0.5) return whole - 1;
    return whole;
}

namespace {

// The word tables are indexed by a decimal digit. The empty entries for 0 only keep the others in
// place, as spell_group asks for no word for a zero digit there.
constexpr std::array<const char*, 10> kHundreds = {"",        "sto",      "dwieście",  "trzysta",  "czterysta",
                                                   "pięćset", "sześćset", "siedemset", "osiemset", "dziewięćset"};
constexpr std::array<const char*, 10> kTens = {"",
                                               "dziesięć",
                                               "dwadzieścia",
                                               "trzydzieści",
                                               "czterdzieści",
                                               "pięćdziesiąt",
                                               "sześćdziesiąt",
                                               "siedemdziesiąt",
                                               "osiemdziesiąt",
                                               "dziewięćdziesiąt"};
// Indexed by the units digit of 10 to 19, so entry 0 is ten itself; this is also why the ten in
// kTens is not reached from spell_group.
constexpr std::array<const char*, 10> kTeens = {"dziesięć",    "jedenaście",    "dwanaście",  "trzynaście",
                                                "czternaście", "piętnaście",    "szesnaście", "siedemnaście",
                                                "osiemnaście", "dziewiętnaście"};
constexpr std::array<const char*, 10> kUnits = {"",     "jeden", "dwa",    "trzy",  "cztery",
                                                "pięć", "sześć", "siedem", "osiem", "dziewięć"};

// The three forms a Polish noun takes after a number: after 1, after numbers ending in 2 to 4, and
// after the rest.
struct Noun {
    const char* one;
    const char* few;
    const char* many;
};
// Units (złoty), thousands, millions, milliards, billions, billiards, trillions.
constexpr std::array<Noun, 7> kNouns = {{
    {"złoty", "złote", "złotych"},
    {"tysiąc", "tysiące", "tysięcy"},
    {"milion", "miliony", "milionów"},
    {"miliard", "miliardy", "miliardów"},
    {"bilion", "biliony", "bilionów"},
    {"biliard", "biliardy", "biliardów"},
    {"trylion", "tryliony", "trylionów"},
}};

// The form follows the last two digits: 22 takes few, but 12 and 112 take many because their tens
// digit is 1. Only 1 itself takes one, so 21 and 101 take many.
const char* noun_form(const Noun& n, unsigned v) {
    const unsigned u = v % 10, t = v / 10 % 10;
    if (v == 1) return n.one;
    if (u >= 2 && u <= 4 && t != 1) return n.few;
    return n.many;
}

// Appends the words for 1 to 999, each followed by a blank, so that the noun can be added
// directly: 215 gives "dwieście piętnaście ". A larger value would index past kHundreds.
void spell_group(std::string& out, unsigned v) {
    const unsigned h = v / 100, t = v / 10 % 10, u = v % 10;
    auto word = [&](const char* w) {
        out += w;
        out += ' ';
    };
    if (h) word(kHundreds[h]);
    // With a tens digit of 1 a single word covers both digits, so the units are skipped further
    // down.
    if (t == 1) word(kTeens[u]);
    else if (t >= 2) word(kTens[t]);
    if (u && t != 1) word(kUnits[u]);
}

}  // namespace

std::string SLOWNIE(const Decimal& amount, bool as_above) {
    // The absolute value in whole grosze, rounded half away from zero.
    const int64_t m = amount.mantissa();
    // The sign is removed in unsigned arithmetic, because negating the lowest int64_t as a signed
    // number would overflow.
    U128 a = m < 0 ? static_cast<U128>(0ULL - static_cast<uint64_t>(m)) : static_cast<U128>(m);
    int s = amount.scale();
    // Brings the amount to exactly two places. A mantissa of 125 with scale 1 (12.5) becomes 1250
    // here; 12350 with scale 4 (1.2350) is divided by 100 below, leaves 50, and is rounded up to
    // 124.
    for (; s < 2; ++s) a *= 10;
    if (s > 2) {
        U128 p = 1;
        for (; s > 2; --s) p *= 10;
        const U128 r = a % p;
        a /= p;
        if (2 * r >= p) ++a;
    }
    // Tested after the rounding and before the sign is written, so -0.004 also reads "zero",
    // without a "minus" and without the grosze ending.
    if (a == 0) return "zero";
    U128 whole = a / 100;
    const unsigned grosze = static_cast<unsigned>(a % 100);

    // Groups of three digits, the lowest first, in the order of kNouns. Seven reach beyond the
    // largest 64-bit mantissa, about 9.2 times 10 to the 18th, so nothing is left over in whole.
    unsigned groups[kNouns.size()] = {};
    for (size_t k = 0; k < kNouns.size() && whole != 0; ++k) {
        groups[k] = static_cast<unsigned>(whole % 1000);
        whole /= 1000;
    }
    std::string words;
    bool any = false;
    // Read from the highest group down, with empty groups left out: 1000005 gives "jeden milion
    // pięć złotych". The decrement sits in the condition because an unsigned index cannot go below
    // zero.
    for (size_t k = kNouns.size(); k-- > 0;) {
        if (groups[k] == 0) continue;
        any = true;
        spell_group(words, groups[k]);
        words += noun_form(kNouns[k], groups[k]);
        words += ' ';
    }
    // A whole number of thousands or millions still names the currency.
    if (any && groups[0] == 0) words += "złotych ";

    std::string out = m < 0 ? "minus" : "";
    // The blank is there for positive amounts as well, so 12.50 reads " dwanaście złotych 50/100"
    // with a blank in front.
    out += ' ';
    out += words;
    if (as_above) {
        out += "groszy jak wyżej";
    } else {
        // Two digits at all times: 5 grosze are written "05/100".
        out += static_cast<char>('0' + grosze / 10);
        out += static_cast<char>('0' + grosze % 10);
        out += "/100";
    }
    return out;
}

// The same choice of form as noun_form, with the caller's words: 3 takes form2, 13 takes form3.
// Outside 1 to 999 the result is empty.
std::string ODMIANA(int64_t n, std::string_view form1, std::string_view form2, std::string_view form3) {
    if (n <= 0 || n > 999) return "";
    const int64_t u = n % 10, t = n / 10 % 10;
    if (n == 1) return std::string(form1);
    if (u >= 2 && u <= 4 && t != 1) return std::string(form2);
    return std::string(form3);
}

// ---- Dates and months

std::string MIESIAC(int64_t n) {
    static constexpr std::array<const char*, 12> kNames = {"Styczeń",  "Luty",        "Marzec",   "Kwiecień",
                                                           "Maj",      "Czerwiec",    "Lipiec",   "Sierpień",
                                                           "Wrzesień", "Październik", "Listopad", "Grudzień"};
    // A wrong month gives blanks of the same width as a name, so columns after it stay in place;
    // 11 is the length of the longest name, "Październik".
    if (n < 1 || n > 12) return blanks(11);
    return PADR(kNames[static_cast<size_t>(n - 1)], 11);
}

std::string DZIEN(const Date& d) {
    static constexpr std::array<const char*, 7> kNames = {"Niedziela", "Poniedziałek", "Wtorek", "Środa",
                                                          "Czwartek",  "Piątek",       "Sobota"};
    // An empty date is caught before its weekday is used as an index. The table starts with
    // Sunday, which is day 1 in dow().
    if (d.empty()) return blanks(12);
    return PADR(kNames[static_cast<size_t>(d.dow() - 1)], 12);
}

// Takes no year, so February has 29 days here; LASTDAYOM works from a full date instead. A month
// outside 1 to 12 gives 0.
int MSC(int64_t n) {
    static constexpr std::array<int, 12> kDays = {31, 29, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
    return n < 1 || n > 12 ? 0 : kDays[static_cast<size_t>(n - 1)];
}

Date EOM(const Date& d) { return d.end_of_month(); }

int LASTDAYOM(const Date& d) { return d.end_of_month().day(); }

std::string DTOC_(const Date& d) { return d.dtoc('-'); }

// Gives the first month, the last month and the number of the quarter: month 8 yields 7, 9 and 3.
// A month outside 1 to 12 is treated as the first quarter.
Record OBLICZKWARTAL(int64_t month) {
    const int64_t q = month >= 1 && month <= 12 ? (month - 1) / 3 + 1 : 1;
    Record r;
    r.set("kwapocz", Value(static_cast<long long>(3 * q - 2)));
    r.set("kwakon", Value(static_cast<long long>(3 * q)));
    r.set("kwarta", Value(static_cast<long long>(q)));
    return r;
}

// The line is 80 columns, 68 for the date and weekday and 12 for the label. DZIEN pads its name,
// so it is trimmed to keep the closing star next to it.
std::string STATUS(const Date& today, std::string_view label) {
    return PADR(" * " + DTOC_(today) + " " + ALLTRIM(DZIEN(today)) + " *", 68) + PADR(label, 12);
}

std::string STATUS() { return STATUS(Date::today()); }

// ---- Texts

std::string DOS_P(std::string_view text) { return PADL(ALLTRIM(text), static_cast<int>(utf8::length(text))); }
// The text keeps its own length in characters and only its blanks move: " ab " becomes "ab  ".
std::string DOS_L(std::string_view text) { return PADR(ALLTRIM(text), static_cast<int>(utf8::length(text))); }
std::string DOS_C(std::string_view text) { return PADC(ALLTRIM(text), static_cast<int>(utf8::length(text))); }

// Trims the ends and shrinks each run of blanks inside to one; WYRAZ relies on both when it breaks
// lines.
std::string SCAL(std::string_view text) {
    const std::string t = ALLTRIM(text);
    std::string out;
    out.reserve(t.size());
    for (char c : t) {
        if (c == ' ' && !out.empty() && out.back() == ' ') continue;
        out.push_back(c);
    }
    return out;
}

// Returns the lines joined without separators, each padded to the width, so line k starts at
// character k times the width: "ala ma kota" at 5 gives "ala  ma   kota ". A width of zero or less
// returns the squeezed text unbroken.
std::string WYRAZ(std::string_view text, int width) {
    const std::string t = SCAL(text);
    if (width <= 0) return t;
    // Work on code points so that widths count characters.
    std::u32string rest;
    for (size_t pos = 0; pos < t.size();) rest.push_back(utf8::next(t, pos));
    const size_t w = static_cast<size_t>(width);
    std::string out;
    size_t start = 0;
    auto emit = [&](size_t from, size_t count) {
        std::string line;
        for (size_t i = 0; i < count; ++i) utf8::append(line, rest[from + i]);
        out += PADR(line, width);
    };
    while (start < rest.size()) {
        const size_t left = rest.size() - start;
        // Past this test more than w characters remain, which is what makes looking at rest[start
        // + w] valid further down.
        if (left <= w) {
            emit(start, left);
            break;
        }
        // The last blank among the first w characters. It is not found at position 0: SCAL leaves
        // single blanks, and each break either drops its blank or falls before a letter, so no
        // line starts with one.
        size_t cut = std::u32string::npos;
        for (size_t i = w; i-- > 0;)
            if (rest[start + i] == U' ') {
                cut = i;
                break;
            }
        if (rest[start + w] == U' ') {
            // The slice ends at a word's end: break there and drop the blank,
            // rather than leaving an empty line behind.
            emit(start, w);
            start += w + 1;
        } else if (cut == std::u32string::npos) {
            // A word longer than the whole line is cut at the width, with no character dropped.
            emit(start, w);
            start += w;
        } else {
            emit(start, cut);
            start += cut + 1;
        }
    }
    return out;
}

// Cuts at the width without regard to words: "abcdefg" at 3 gives "abc", "def" and "g  ". An empty
// text still gives one line of blanks, so the result is not empty.
std::vector<std::string> PODZIELNAWIERSZE(std::string_view text, int width) {
    const std::string t = ALLTRIM(text);
    if (width <= 0) return {t};
    const size_t len = utf8::length(t);
    std::vector<std::string> out;
    if (len <= static_cast<size_t>(width)) {
        out.push_back(PADR(t, width));
        return out;
    }
    for (size_t i = 0; i < len; i += static_cast<size_t>(width))
        out.push_back(PADR(utf8::substr(t, i, static_cast<size_t>(width)), width));
    return out;
}

// Puts a blank before each character, the first included: "AB" becomes " A B". Characters are
// copied as whole byte sequences, so multi-byte letters stay intact.
std::string ROZRZUT(std::string_view text) {
    std::string out;
    out.reserve(text.size() * 2);
    for (size_t pos = 0; pos < text.size();) {
        const size_t start = pos;
        utf8::next(text, pos);
        out.push_back(' ');
        out.append(text.substr(start, pos - start));
    }
    return out;
}

// An empty text passes, as there is no character to refuse.
bool LITERY(std::string_view text) {
    for (size_t pos = 0; pos < text.size();)
        if (!is_letter(utf8::next(text, pos))) return false;
    return true;
}

// Each character becomes exactly one ASCII character: letters, digits, '-' and '_' stay, Polish
// letters lose their marks, and the rest turn into '_'. "Łódź 1/2" becomes "Lodz_1_2", so
// different names can come out the same.
std::string NORMALIZUJNAZWE(std::string_view text) {
    static constexpr std::array<std::pair<char32_t, char>, 18> kPlain = {{
        {U'Ą', 'A'},
        {U'Ć', 'C'},
        {U'Ę', 'E'},
        {U'Ł', 'L'},
        {U'Ń', 'N'},
        {U'Ó', 'O'},
        {U'Ś', 'S'},
        {U'Ź', 'Z'},
        {U'Ż', 'Z'},
        {U'ą', 'a'},
        {U'ć', 'c'},
        {U'ę', 'e'},
        {U'ł', 'l'},
        {U'ń', 'n'},
        {U'ó', 'o'},
        {U'ś', 's'},
        {U'ź', 'z'},
        {U'ż', 'z'},
    }};
    std::string out;
    out.reserve(text.size());
    for (size_t pos = 0; pos < text.size();) {
        const char32_t c = utf8::next(text, pos);
        char r = '_';
        if ((c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '-' || c == '_') {
            r = static_cast<char>(c);
        } else {
            for (const auto& [from, to] : kPlain)
                if (from == c) r = to;
        }
        out.push_back(r);
    }
    return out;
}

std::string INTTOSTRZ(int64_t n, int length) { return STRZERO(Decimal(static_cast<long long>(n)), length); }

std::string NUMTOSTR(const Decimal& n) {
    std::string s = n.to_string();
    // Zeros are stripped only after a point: 12.500 becomes "12.5" and 3.00 becomes "3", while 100
    // keeps its zeros. The point also stops the stripping loop.
    if (s.find('.') != std::string::npos) {
        while (s.back() == '0') s.pop_back();
        if (s.back() == '.') s.pop_back();
    }
    return s == "-0" ? "0" : s;
}

// Keeps the first four characters and the length: eleven digits become four digits and seven
// stars. A text of four characters or fewer comes back unmasked.
std::string ZACIEMNIJPESEL(std::string_view pesel) {
    const int64_t len = LEN(pesel);
    if (len <= 4) return std::string(pesel);
    return LEFT(pesel, 4) + std::string(static_cast<size_t>(len - 4), '*');
}

std::string USUNZNAKHASH(std::string_view text) {
    // The blank at the end makes up for the removed '#', so the length stays the same.
    if (!text.empty() && text[0] == '#') return std::string(text.substr(1)) + " ";
    return std::string(text);
}

// Splits at the separator and trims each part; empty parts are dropped, so "a,,b" split at ","
// gives two items and positions are not preserved.
std::vector<std::string> QX_ATOKENS(std::string_view text, std::string_view separator) {
    const std::string t = ALLTRIM(text);
    std::vector<std::string> out;
    // An empty separator would be found at start again and again without moving on, so the loop
    // below would not end.
    if (separator.empty()) {
        if (!t.empty()) out.push_back(t);
        return out;
    }
    size_t start = 0;
    for (;;) {
        const size_t p = t.find(separator, start);
        std::string part =
            ALLTRIM(std::string_view(t).substr(start, p == std::string::npos ? std::string::npos : p - start));
        if (!part.empty()) out.push_back(std::move(part));
        if (p == std::string::npos) break;
        start = p + separator.size();
    }
    return out;
}

// The reverse of QX_ATOKENS with a comma: items are trimmed and blank ones skipped. An item that
// itself contains a comma would be split when read back.
std::string QX_ASTRTOK(const std::vector<std::string>& list) {
    std::string out;
    for (const auto& e : list) {
        const std::string t = ALLTRIM(e);
        if (t.empty()) continue;
        if (!out.empty()) out += ',';
        out += t;
    }
    return out;
}

std::string CODE() { return VarStore::global().get("KOD_UZYTK").text(); }

// ---- Tax numbers and countries

bool SPRAWDZNIPSUMA(std::string_view nip) {
    // Takes bare digits only; separators have to be removed beforehand, as nip_fault does.
    if (nip.size() != 10) return false;
    for (char c : nip)
        if (c < '0' || c > '9') return false;
    static constexpr int kWeights[9] = {6, 5, 7, 2, 3, 4, 5, 6, 7};
    int sum = 0;
    for (int i = 0; i < 9; ++i) sum += kWeights[i] * (nip[static_cast<size_t>(i)] - '0');
    // The remainder can be 10, which no digit equals, so some beginnings have no valid ending:
    // 123456789 sums to 230, which leaves 10.
    return sum % 11 == nip[9] - '0';
}

std::string NORMALIZUJNIPPL(std::string_view nip) {
    std::string out;
    for (char c : ALLTRIM(nip))
        if (c >= '0' && c <= '9') out.push_back(c);
    return out;
}

// An empty result means no fault, and a number not filled in counts as none.
std::string nip_fault(std::string_view nip) {
    const std::string n = ALLTRIM(nip);
    if (n.empty()) return {};
    std::string digits;
    for (char c : n) {
        // Hyphens and blanks may separate the digits. Any other character, a country prefix
        // included, is reported with the same message as a wrong count.
        if (c >= '0' && c <= '9') digits.push_back(c);
        else if (c != '-' && c != ' ') return "NIP: numer musi mieć 10 cyfr";
    }
    if (digits.size() != 10) return "NIP: numer musi mieć 10 cyfr";
    if (!SPRAWDZNIPSUMA(digits)) return "NIP: błędna cyfra kontrolna";
    return {};
}

namespace {
bool eleven_digits(const std::string& n) {
    return n.size() == 11 && std::all_of(n.begin(), n.end(), [](char c) { return c >= '0' && c <= '9'; });
}
}  // namespace

// Answers like nip_fault: empty for no fault and for an empty number. The length is checked before
// any digit is indexed, and the date only once the check digit agrees.
std::string pesel_fault(std::string_view pesel) {
    const std::string n = ALLTRIM(pesel);
    if (n.empty()) return {};
    if (!eleven_digits(n)) return "PESEL: numer musi mieć 11 cyfr";
    static constexpr int kWeights[] = {1, 3, 7, 9, 1, 3, 7, 9, 1, 3};
    int sum = 0;
    for (size_t i = 0; i < 10; ++i) sum += (n[i] - '0') * kWeights[i];
    // The outer remainder is for sums ending in 0, where 10 - 0 must mean the digit 0; a sum of
    // 123 asks for 7.
    if ((10 - sum % 10) % 10 != n[10] - '0') return "PESEL: błędna cyfra kontrolna";
    if (pesel_birth_date(n).empty()) return "PESEL: nie istnieje zapisana w nim data urodzenia";
    return {};
}

Date pesel_birth_date(std::string_view pesel) {
    const std::string n = ALLTRIM(pesel);
    if (!eleven_digits(n)) return {};
    auto two = [&n](size_t at) { return (n[at] - '0') * 10 + (n[at + 1] - '0'); };
    // The month carries the century: 1-12 the 1900s, +20 the 2000s, +40 the
    // 2100s, +60 the 2200s, +80 the 1800s.
    const int m = two(2);
    // Within each block of twenty only the first twelve values are months, so 13 to 20 or 33 to 40
    // are refused, and 92 is December of the last block.
    if (m == 0 || m > 92 || (m - 1) % 20 >= 12) return {};
    static constexpr int kCenturies[] = {1900, 2000, 2100, 2200, 1800};
    // A month field of 25 gives (25 - 1) / 20 = 1, the 2000s, and 24 % 20 + 1 = 5, May. A day that
    // the month does not have gives an empty date.
    return Date::from_ymd(kCenturies[(m - 1) / 20] + two(0), (m - 1) % 20 + 1, two(4)).value_or(Date());
}

// Splits off the first two characters when the first is a letter: "de123" sets the country to "DE"
// and returns "123". Otherwise country keeps what the caller put in it, so it must hold a sensible
// value beforehand.
std::string PODZIELNIP(std::string_view nip, std::string& country) {
    const std::string t = ALLTRIM(UPPER(nip));
    if (utf8::length(t) > 1) {
        size_t pos = 0;
        if (is_letter(utf8::next(t, pos))) {
            country = LEFT(t, 2);
            return SUBSTR(t, 3);
        }
    }
    return t;
}

// Drops the prefix only when it is the given country's two-letter code, whatever its case;
// otherwise the trimmed number is returned whole. One hyphen after the prefix goes too, with the
// blanks around it: "PL - 123" gives "123".
std::string vat_number_without_country(std::string_view number, std::string_view country) {
    const std::string n = ALLTRIM(number), code = UPPER(ALLTRIM(country));
    if (code.size() != 2 || n.size() < 2 || UPPER(n.substr(0, 2)) != code) return n;
    std::string rest = ALLTRIM(n.substr(2));
    if (!rest.empty() && rest.front() == '-') rest.erase(0, 1);
    return ALLTRIM(rest);
}

namespace {
constexpr std::array<std::string_view, 27> kEuCodes = {"AT", "BE", "BG", "CY", "CZ", "DK", "DE", "EE", "EL",
                                                       "ES", "FI", "FR", "HR", "HU", "IE", "IT", "LV", "LT",
                                                       "LU", "MT", "NL", "PT", "RO", "SE", "SI", "SK", "XI"};
}  // namespace

// Blanks at the end of the code are ignored, but letter case is not, so callers pass capitals;
// KRAJUENAZWA converts first.
bool KRAJUE(std::string_view code) {
    while (!code.empty() && code.back() == ' ') code.remove_suffix(1);
    for (auto c : kEuCodes)
        if (c == code) return true;
    return false;
}

// Built at the first call and kept until the program ends, so the reference may be held.
const Record& KRAJEUELISTA() {
    static const Record list = {
        {"AT", "Austria"},
        {"BE", "Belgia"},
        {"BG", "Bułgaria"},
        {"CY", "Cypr"},
        {"CZ", "Republika Czeska"},
        {"DE", "Niemcy"},
        {"DK", "Dania"},
        {"EE", "Estonia"},
        {"EL", "Grecja"},
        {"ES", "Hiszpania"},
        {"FI", "Finlandia"},
        {"FR", "Francja"},
        {"HR", "Chorwacja"},
        {"HU", "Węgry"},
        {"IE", "Irlandia"},
        {"IT", "Włochy"},
        {"LT", "Litwa"},
        {"LU", "Luksemburg"},
        {"LV", "Łotwa"},
        {"MT", "Malta"},
        {"NL", "Holandia"},
        {"PL", "Polska"},
        {"PT", "Portugalia"},
        {"RO", "Rumunia"},
        {"SE", "Szwecja"},
        {"SI", "Słowenia"},
        {"SK", "Słowacja"},
        {"UK", "Wielka Brytania"},
    };
    return list;
}

std::string KRAJUENAZWA(std::string_view code) {
    const std::string up = RTRIM(UPPER(code));
    // Both tests are needed because the two tables differ: "XI" is among the codes but has no
    // name, while "PL" and "UK" have names but are not among the codes. In these cases the code
    // comes back as it was given.
    if (KRAJUE(up) && KRAJEUELISTA().has(up)) return KRAJEUELISTA().get(up).text();
    return std::string(code);
}

// ---- Keyed records and lists

Value HGETDEFAULT(const Record& record, std::string_view key, const Value& fallback) {
    // The fallback is for a missing key only; a key that holds an empty value returns that value.
    return record.has(key) ? record.get(key) : fallback;
}

Value HGETDEFAULT(const Value& record, std::string_view key, const Value& fallback) {
    return record.is_record() ? HGETDEFAULT(record.record(), key, fallback) : fallback;
}

// A zero, a value that is no number, or a target that is no record changes nothing, so an earlier
// value under the key survives a zero. The second key is filled with 0 only when absent, so that
// it exists beside the first.
void ADODAJNIEZERO(Value& record, std::string_view key, const Value& value, std::string_view second_key) {
    if (!record.is_record() || !value.is_number() || value.number().is_zero()) return;
    Record& r = record.record();
    r.set(std::string(key), value);
    if (!second_key.empty() && !r.has(second_key)) r.set(std::string(second_key), Value(0));
}

// Keeps the elements of a that also occur in b, in the order of a. Leaving the inner loop at the
// first match stops repeats in b from multiplying them, while repeats in a stay: {1, 2, 2} with
// {2, 2, 3} gives {2, 2}.
List AMERGE(const List& a, const List& b) {
    List out;
    for (const auto& x : a)
        for (const auto& y : b)
            if (x == y) {
                out.push_back(x);
                break;
            }
    return out;
}

// ---- Files and folders

std::string DODAJBACKSLASH(std::string_view path) {
    std::string t = ALLTRIM(path);
    // An empty path stays empty; a slash added to it would name the root folder.
    if (!t.empty() && t.back() != '/') t += '/';
    return t;
}

// The slash is kept, so a file name can be appended directly: "a/b/c.txt" gives "a/b/". A name
// without a slash gives an empty text.
std::string FILEPATH(std::string_view file) {
    const size_t p = file.rfind('/');
    return p == std::string_view::npos ? std::string() : std::string(file.substr(0, p + 1));
}

bool ISDIR(std::string_view path) {
    // With an error code the check answers false for a path that cannot be examined, instead of
    // throwing.
    std::error_code ec;
    return !path.empty() && std::filesystem::is_directory(std::filesystem::path(path), ec);
}

// Reads the last six digits in pairs: 30204 is major 3, minor 2, build 4, giving "3.2c". Build 0
// adds no letter, build 1 shares "a" with build 2, and builds above 27 stay at "z".
std::string WERSJA2STR(int64_t n) {
    if (n < 0) n = -n;
    n %= 1000000;
    const int64_t major = n / 10000, minor = n / 100 % 100, build = n % 100;
    std::string out = std::to_string(major) + "." + std::to_string(minor);
    if (build != 0) {
        // As the released versions read: build 02 is "a", 03 "b" and so on.
        int64_t index = build - 2;
        if (index < 0) index = 0;
        if (index > 25) index = 25;
        out += static_cast<char>('a' + index);
    }
    return out;
}

// ---- Spare helpers

double los_step(double previous) {
    // Keeping only the fractional part holds the result at 0 or above and below 1, ready to be the
    // next call's input.
    const double x = 997.0 * previous;
    return x - std::floor(x);
}

double LOS() {
    // A negative state means not started, a value los_step cannot return. The start is fixed, so
    // each run of the program gives the same sequence, shared by all callers.
    static double state = -1.0;
    state = state < 0 ? 0.6324653256 : los_step(state);
    return state;
}

// Writes the low eight bits, the highest first: 5 gives "00000101". Higher bits are dropped, so
// 261 gives the same text, and -1 gives eight ones.
std::string KVRNTOC(int64_t n) {
    const unsigned v = static_cast<unsigned>(n) & 0xFFu;
    std::string out(8, '0');
    for (int i = 0; i < 8; ++i)
        if (v & (0x80u >> i)) out[static_cast<size_t>(i)] = '1';
    return out;
}

}  // namespace tvx

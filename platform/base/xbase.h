// The xBase text functions of the program's run time, with their exact
// semantics.  Texts are UTF-8; every width and position counts characters,
// and positions are counted from 1 as the program counts them.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "base/date.h"
#include "base/decimal.h"
#include "base/value.h"

namespace tvx {

// STR(n, w, d): n rounded half away from zero to d decimals, right-aligned in
// w characters; w asterisks when it does not fit.  No "-0": a value that
// rounds to zero is written unsigned.
std::string STR(const Decimal& n, int width, int decimals = 0);
// STR(n) without a width: 10 integer places plus the value's own decimals.
std::string STR(const Decimal& n);
// STRZERO(n, w, d): STR with the leading blanks as zeros ("-05" for -5, 3).
std::string STRZERO(const Decimal& n, int width, int decimals = 0);

// VAL(text): leading blanks, an optional sign, digits and one "." are read
// up to the first other character; the result keeps the decimals typed (at
// most 8).  Text that starts with no number gives 0.
Decimal VAL(std::string_view text);

// TRANSFORM(value, picture).  Functions after "@" up to the first blank:
// Z (blank when zero), E (decimal comma, "." between groups), ! (upper case),
// R (template literals inserted into texts instead of overwriting), B (left
// aligned), S<n> (entry scrolling; ignored here).  Template: 9 and # a digit
// or character, "." the decimal point, "," a group mark (blank before the
// first digit), ! an upper-cased character, A N X L Y a character; anything
// else is copied.  A number that does not fit fills its digit places with
// "*".  Dates give DTOC, logicals "T"/"F" ("Y"/"N" with a Y template).
std::string TRANSFORM(const Decimal& n, std::string_view picture);
std::string TRANSFORM(std::string_view text, std::string_view picture);
std::string TRANSFORM(const Value& v, std::string_view picture);

// Alignment in `width` characters with `fill`; a longer text is cut to its
// first `width` characters.  PADC puts an odd fill character on the right.
std::string PADR(std::string_view text, int width, char32_t fill = U' ');
std::string PADL(std::string_view text, int width, char32_t fill = U' ');
std::string PADC(std::string_view text, int width, char32_t fill = U' ');

// "yyyy.mm.dd", 10 blanks for the empty date.
std::string DTOC(const Date& d);
// The reverse of DTOC: three numbers year, month, day separated by any
// non-digits; blank or invalid text (31 February included) gives the empty date.
Date CTOD(std::string_view text);
// "YYYYMMDD", 8 blanks for the empty date.
std::string DTOS(const Date& d);

// LTRIM drops leading blanks, tabs and line ends; RTRIM (TRIM) drops
// trailing blanks only; ALLTRIM both.
std::string ALLTRIM(std::string_view text);
std::string LTRIM(std::string_view text);
std::string RTRIM(std::string_view text);
inline std::string TRIM(std::string_view text) { return RTRIM(text); }
// The part of `text` ALLTRIM keeps, without a copy.
std::string_view alltrim_view(std::string_view text);

// SUBSTR(text, start, count): start 0 counts as 1, a negative start counts
// from the end; a start past the end or a count below 1 gives "".
std::string SUBSTR(std::string_view text, int64_t start);
std::string SUBSTR(std::string_view text, int64_t start, int64_t count);
std::string LEFT(std::string_view text, int64_t count);
std::string RIGHT(std::string_view text, int64_t count);
// Character position (from 1) of the first / last occurrence; 0 when absent
// or when `needle` is empty.
int64_t AT(std::string_view needle, std::string_view haystack);
int64_t RAT(std::string_view needle, std::string_view haystack);
std::string REPLICATE(std::string_view text, int64_t count);
std::string SPACE(int64_t count);
// Length in characters.
int64_t LEN(std::string_view text);

// Upper and lower case of the run time's code page: ASCII and the Polish
// letters (Ą Ć Ę Ł Ń Ó Ś Ź Ż); other characters are left as they are.
std::string UPPER(std::string_view text);
std::string LOWER(std::string_view text);
char32_t upper_char(char32_t c);
char32_t lower_char(char32_t c);
// ISALPHA of the run time: ASCII and Polish letters.
bool is_letter(char32_t c);

// EMPTY(): nil, blank text, zero, empty date, false, empty list or record.
inline bool EMPTY(const Value& v) { return v.empty(); }

// Text comparison as the program compares: trailing blanks do not count.
bool text_equal(std::string_view a, std::string_view b);

}  // namespace tvx

// The XML value formatters and readers: every value the program puts into
// an XML document it writes (declarations, SAF-T files, PPK and transfer
// files) goes through one of the writing routines, and the readers of
// stored documents use the inverse ones.  Plain functions without state;
// none of them fails: a value of the wrong type gives the empty or neutral
// result.  Amounts are Decimal, never floating point; text is UTF-8.
#pragma once

#include <string>
#include <string_view>

#include "base/date.h"
#include "base/decimal.h"
#include "base/value.h"

namespace tvx::edecl {

// ---- writing: program value to XML text -----------------------------------

// "2024-03-05"; "" for the empty date.
std::string DATE2STRXML(const Date& date);
// The date as DATE2STRXML, "T", then the time of day of the call
// ("2024-03-05T14:07:09"), whatever day the date is.
std::string DATETIME2STRXML(const Date& date);
// The same with the clock read given (hours, minutes and seconds of it).
std::string DATETIME2STRXML(const Date& date, const DateTime& clock);

// Trimmed, with every hyphen and every space removed.
std::string TRIMNIP(std::string_view nip);
// Every space removed, nothing else changed (an EU VAT number keeps its
// country letters).
std::string EDEKNIPUE(std::string_view nip);

// Two decimals, a point, no grouping ("1234.50", "-7.00"); rounded half
// away from zero.  Amounts of any size are written with all their digits.
std::string TKWOTA2(const Decimal& amount);
// As TKWOTA2; a negative amount is written "0.00".
std::string TKWOTA2NIEUJEMNA(const Decimal& amount);
// Whole amount rounded half away from zero ("1235" for 1234.5).
std::string TKWOTAC(const Decimal& amount);
// As TKWOTAC; a negative amount is written "0".
std::string TKWOTACNIEUJEMNA(const Decimal& amount);
// Counts, months and quarters: as TKWOTAC.
std::string TNATURALNY(const Decimal& number);
// Quantity with three decimals ("2.500").
std::string TILOSCIJPK(const Decimal& quantity);
// Percentage with two decimals ("19.00").
std::string TPROCENTOWY(const Decimal& rate);
// "true" for a logical true; "false" for anything else.
std::string BOOL2SXML(const Value& value);
inline std::string BOOL2SXML(bool value) { return value ? "true" : "false"; }
// `text` when the value is a number other than 0 or a text of any length
// above 0 (blanks count); "" otherwise.  Writers emit an optional element
// through it.
std::string XMLNIEPUSTY(const Value& value, std::string_view text);

// Element or attribute text: trimmed; "&", "<", ">" and the double quote as
// the references "&#38;", "&#60;", "&#62;", "&#34;"; control characters XML
// cannot carry become blanks.  Text is UTF-8 already, so the convert flag
// changes nothing; it stays for the callers that pass it.
std::string STR2SXML(std::string_view text, bool convert = true);
inline std::string STR2SXML(const std::string& text, bool convert = true) {
    return STR2SXML(std::string_view(text), convert);
}
inline std::string STR2SXML(const char* text, bool convert = true) { return STR2SXML(std::string_view(text), convert); }
// "" for a value that is not a text.
std::string STR2SXML(const Value& text, bool convert = true);

// DATE2STRXML, TKWOTA2 and STR2SXML appended to `out`: for the writers of
// large files, which would otherwise make a string of every value.
void append_xml_date(std::string& out, const Date& date);
void append_amount(std::string& out, const Decimal& amount);
void append_sxml(std::string& out, std::string_view text);

// ---- reading: XML text to program value -------------------------------------

// Resolves the character references, numeric ("&#65;", "&#x41;") and named
// (&quot; &apos; &lt; &gt; &amp;), each once and in one pass, so "&#38;lt;"
// reads back "&lt;".  A reference left unfinished stays as it was.
std::string SXML2STR(std::string_view text);
inline std::string SXML2STR(const std::string& text) { return SXML2STR(std::string_view(text)); }
inline std::string SXML2STR(const char* text) { return SXML2STR(std::string_view(text)); }
// "" for a value that is not a text.
std::string SXML2STR(const Value& text);
// The default (the empty text when none is given) unless the text is not
// blank; then the number of its leading numeric part (0 when there is none).
Value SXML2NUM(const Value& text, const Value& fallback = Value(""));
// The date of "2024-03-05"; the empty date for unreadable text.
Date SXML2DATE(std::string_view text);
// True exactly for "true" (trimmed, any case); "1" is false.
bool SXML2BOOL(std::string_view text);
// Trimmed, line ends as blanks, runs of blanks as one.
std::string SXMLTRIM(std::string_view text);
// The part after the first colon ("tns:Nazwa" -> "Nazwa").
std::string XMLUSUNNAMESPACE(std::string_view name);
// Without one leading "#" (the mark of an imported number that collided).
std::string NRDOKUSUNHASZ(std::string_view number);

// ---- a natural person's name kept in one field, surname first ---------------

// "Kowalski, Jan Maria" -> "Kowalski"; "Nowak Anna" -> "Nowak".
std::string NAZ_IMIE_NAZ(std::string_view name);
// "Kowalski, Jan Maria" -> "Jan"; "Nowak Anna" -> "Anna".
std::string NAZ_IMIE_IMIE(std::string_view name);

}  // namespace tvx::edecl

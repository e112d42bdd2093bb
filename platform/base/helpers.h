// The program's small pure routines: amounts and amounts in words,
// rounding, month and weekday names, text alignment and wrapping, tax
// numbers and EU countries, keyed-record and path helpers.  Texts are UTF-8
// and widths count characters.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "base/date.h"
#include "base/decimal.h"
#include "base/value.h"

namespace tvx {

// ---- Amounts and rounding

// The amount right-aligned in `width` characters, integer digits grouped in
// threes with a blank, the minus next to the first digit ("-123 456"), then
// "." and the decimals.  Mode 1: zero gives blanks; mode 2: zero gives a
// third of blanks, of "─" and of blanks.  A longer result is returned whole.
std::string KWOTA(const Decimal& number, int width, int decimals = 0, int mode = 0);
// An amount as the screens show one: KWOTA's grouping with a decimal comma;
// in a column too narrow for the groups, closed up rather than spilling over.
std::string shown_amount(const Decimal& value, int width, int decimals = 2);
// Rounds half away from zero to 0..7 decimals; other `decimals` return the
// number unchanged.  No width limit.
Decimal _ROUND(const Decimal& number, int decimals);
// The whole part after rounding to 5 decimals (2.999999 gives 3, -2.7 gives -2).
Decimal _INT(const Decimal& number);
// The nearest whole number, halves away from zero, as std::lround gives it;
// without the maths library, which the program then need not load at start.
int64_t nearest_whole(double x);
// The amount in Polish words, " jeden złoty 00/100"; with `as_above` the
// grosze read "groszy jak wyżej".  Whole thousands and millions carry
// "złotych" ("pięć milionów złotych 00/100").
std::string SLOWNIE(const Decimal& amount, bool as_above = false);
// The noun form for a count: 1 form1, 2-4 (not 12-14) form2, else form3;
// "" for n <= 0 or n > 999.
std::string ODMIANA(int64_t n, std::string_view form1, std::string_view form2, std::string_view form3);

// ---- Dates and months

// "Styczeń" ... "Grudzień" padded to 11 characters (11 blanks outside 1..12).
std::string MIESIAC(int64_t n);
// The weekday's name padded to 12 characters (12 blanks for the empty date).
std::string DZIEN(const Date& d);
// The most days month n ever has (29 for February); 0 outside 1..12.
int MSC(int64_t n);
// Last day of the date's month, and its day number (0 for the empty date).
Date EOM(const Date& d);
int LASTDAYOM(const Date& d);
// "yyyy-mm-dd", 10 blanks for the empty date.
std::string DTOC_(const Date& d);
// Keyed record "kwapocz", "kwakon", "kwarta" of the month's quarter
// (quarter 1 for a month outside 1..12).
Record OBLICZKWARTAL(int64_t month);
// The maker's label at the end of the status line.
inline constexpr std::string_view kMakerLabel = "  Talvorex  ";
// " * yyyy-mm-dd weekday *" padded to 68 characters, then the label in 12.
std::string STATUS(const Date& today, std::string_view label = kMakerLabel);
std::string STATUS();

// ---- Texts

// The trimmed text right-aligned, left-aligned or centred in the text's own length.
std::string DOS_P(std::string_view text);
std::string DOS_L(std::string_view text);
std::string DOS_C(std::string_view text);
// Trimmed, every run of blanks made one.
std::string SCAL(std::string_view text);
// Word wrapping into lines of `width` characters, each padded, joined.
std::string WYRAZ(std::string_view text, int width);
// The trimmed text in pieces of exactly `width` characters (the last padded).
std::vector<std::string> PODZIELNAWIERSZE(std::string_view text, int width);
// Every character preceded by a blank (spaced captions).
std::string ROZRZUT(std::string_view text);
// True when every character is a letter (also for "").
bool LITERY(std::string_view text);
// A text safe for file names: Polish letters as plain ones, blank and "." as
// "_", any other character outside A-Z a-z 0-9 "-" "_" as "_".
std::string NORMALIZUJNAZWE(std::string_view text);
// n right-aligned in `length` characters with leading zeros (STRZERO).
std::string INTTOSTRZ(int64_t n, int length);
// The shortest decimal text: "12.50" gives "12.5", "3.00" gives "3".
std::string NUMTOSTR(const Decimal& n);
// The first four characters, then one "*" for each further character.
std::string ZACIEMNIJPESEL(std::string_view pesel);
// A leading "#" removed and a blank appended; other texts unchanged.
std::string USUNZNAKHASH(std::string_view text);
// The trimmed text split at `separator`, parts trimmed, empty parts dropped.
std::vector<std::string> QX_ATOKENS(std::string_view text, std::string_view separator);
// The non-empty trimmed elements joined with ",".
std::string QX_ASTRTOK(const std::vector<std::string>& list);
// The user label KOD_UZYTK (a program-wide variable) that report headers print.
std::string CODE();

// ---- Tax numbers and countries

// True for exactly 10 digits whose weighted check digit matches.
bool SPRAWDZNIPSUMA(std::string_view nip);
// The digits of the trimmed text only.
std::string NORMALIZUJNIPPL(std::string_view nip);
// A Polish NIP that is not sound, in words naming the field ("NIP: ..."):
// anything but ten digits (hyphens and blanks between them allowed), or a
// wrong check digit.  Empty for a sound number and for an empty one.
std::string nip_fault(std::string_view nip);
// A PESEL that is not sound, in words naming the field ("PESEL: ..."): not
// eleven digits, a wrong check digit, or a birth date (its first six digits,
// the century carried by the month) that does not exist.  Empty for a sound
// number and for an empty one.  Foreign and old numbers exist, so the
// screens only warn.
std::string pesel_fault(std::string_view pesel);
// The birth date the first six digits of an eleven-digit PESEL encode;
// empty when they encode none.
Date pesel_birth_date(std::string_view pesel);
// Upper-cased and trimmed; a leading letter pair is handed back as the
// country (otherwise `country` is left unchanged) and the rest returned.
std::string PODZIELNIP(std::string_view nip, std::string& country);
// An EU VAT number without the code of its own country in front: a leading
// code equal to `country` (any case), with or without a hyphen after it, is
// removed and the rest trimmed ("DE123", "de-123" and "DE 123" of DE give
// "123"); a number of another prefix, or with no country given, is only
// trimmed.
std::string vat_number_without_country(std::string_view number, std::string_view country);
// True for the 27 EU country codes of the VAT returns (PL excluded).
bool KRAJUE(std::string_view code);
// Country code -> Polish name.
const Record& KRAJEUELISTA();
// The Polish name of an EU country code (any case), else the code as given.
std::string KRAJUENAZWA(std::string_view code);

// ---- Keyed records and lists

Value HGETDEFAULT(const Record& record, std::string_view key, const Value& fallback);
Value HGETDEFAULT(const Value& record, std::string_view key, const Value& fallback);
// Stores a non-zero number under `key` of a keyed record, and 0 under
// `second_key` when that is given and missing.
void ADODAJNIEZERO(Value& record, std::string_view key, const Value& value, std::string_view second_key = {});
// The elements of `a` that also occur in `b`, in a's order.
List AMERGE(const List& a, const List& b);

// ---- Files and folders

// The trimmed path with a trailing "/" added when missing; "" stays "".
std::string DODAJBACKSLASH(std::string_view path);
// The part up to and including the last "/", else "".
std::string FILEPATH(std::string_view file);
// True when the path names an existing folder.
bool ISDIR(std::string_view path);
// A six-digit version number as text: 240000 "24.0", 240102 "24.1a".
std::string WERSJA2STR(int64_t n);

// ---- Spare helpers

// Pseudo-random fraction: 0.6324653256 first, then frac(997 x previous).
double LOS();
double los_step(double previous);
// 0..255 as 8 binary digits, most significant first.
std::string KVRNTOC(int64_t n);

}  // namespace tvx

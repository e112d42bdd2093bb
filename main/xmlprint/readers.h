// The readers of stored documents that every form mapper shares: the
// header, the subjects, a group of boxes or a list of rows pulled out of a
// parsed document.  Elements are found by their qualified name as written
// ("etd:NIP" and "NIP" are different names), at any depth below the group,
// in document order, a later element of a name overwriting an earlier one;
// values are the elements' texts with their references resolved (SXML2STR)
// unless the raw text is asked for.  An absent group gives an empty record.
#pragma once

#include <optional>
#include <string>
#include <string_view>

#include "base/date.h"
#include "base/value.h"
#include "xml/xml.h"

namespace tvx::xmlprint {

// The elements below the first "Naglowek", and each of their attributes as
// "element:attribute" ("KodFormularza:kodSystemowy") with its raw value.
Record EDEKXMLNAGLOWEK(const xml::Document& document);
// The elements below the first "Podmiot1"; a natural person (an element
// "OsobaFizyczna" under any prefix, the whole name matched) sets
// "OsobaFizyczna" and "lOsobaFizyczna" true, a non-natural one
// ("OsobaNiefizyczna") false, neither sets neither.
Record EDEKXMLPODMIOT1(const xml::Document& document);
// The elements below the first "Podmiot2".
Record EDEKXMLPODMIOT2(const xml::Document& document);
// The elements below the first element of that name.
Record EDEKXMLGRUPA(const xml::Document& document, std::string_view name, bool convert = true);
// Below the first element `group`, one record per element `row` (of the
// elements below it), in document order; empty for a missing group.  Each
// record has room for `room` keys more than it is given, for a mapper that
// adds its own.
List EDEKXMLGRUPATAB(const xml::Document& document, std::string_view group, std::string_view row, bool convert = true,
                     size_t room = 0);
// The justification of a correction: the text of the first "zzu:P_13", "".
std::string EDEKXMLORDZU(const xml::Document& document);
// The raw text of the first element of that name, else the default.
Value EDEKXMLPOBIERZWARTOSC(const xml::Document& document, std::string_view name, const Value& fallback = Value());
// The record's value for the key, else the default when one is given, else "".
Value XMLWARTOSCH(const Record& record, std::string_view key, const Value& fallback = Value());
// "2024-03-05" (hyphens dropped, read as YYYYMMDD); a blank text gives the
// default, or today when none is given.
Date XML2DATE(std::string_view text, std::optional<Date> fallback = std::nullopt);

// The VAT-ZZ attachment's own values: "P_8", "P_9" the numbers of the raw
// "vzz:P_8", "vzz:P_9" (0 when absent or empty), "P_10" the text of
// "vzz:P_10" ("").
Record EDEKXMLVATZZ5(const xml::Document& document);
// The VAT-ZD attachment's own values: "P_10", "P_11" the numbers of
// "vzd:P_10", "vzd:P_11" (0), "PB" one row per "vzd:P_B" below
// "vzd:PozycjeSzczegolowe" with "P_BB" … "P_BG" its elements' texts.
Record EDEKXMLVATZD1(const xml::Document& document);

// The ORD-ZU record a correction's mapper adds to its hash: when the
// header's "CelZlozenia" is "2" and the justification is not empty, "ORDZU"
// with "ORDZU_13" the justification, "ORDZU_1_R" "N", "ORDZU_1_N" the hash's
// "P_1", "ORDZU_3" its "P_2", and each name key taken from the hash key
// `names` gives for it ("" where the form has none).
void add_ordzu(Record& hash, const xml::Document& document, const Record& header, const Record& names);

}  // namespace tvx::xmlprint

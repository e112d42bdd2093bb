// Pieces of index keys, for the generated key builders.  Each reads field
// bytes straight from the record buffer (Table::raw) and appends the CP852
// bytes the key expression would give, so building a key allocates once.
#pragma once

#include <string>
#include <string_view>

namespace tvx::data::keyfmt {

// STR(n, width, decimals) of an N(field_width, field_decimals) field.  A
// blank field counts as 0, as the run time reads it.
void append_num(std::string& out, std::string_view raw, int field_width, int field_decimals, int width, int decimals);
// STR(n, width, decimals) of a 4-byte integer field (I or the "+" counter).
void append_int4(std::string& out, std::string_view raw, int width, int decimals);
// STR(DESCEND(d), width, decimals) of a date field: DESCEND of a date is the
// number 5231808 minus its day number (the empty date counts as day 0), so
// later dates give smaller numbers.
void append_descend_date(std::string& out, std::string_view raw, int width, int decimals);
// DTOS(d): "YYYYMMDD", eight blanks for the empty date.
void append_dtos(std::string& out, std::string_view raw);

// SUBSTR by byte positions counted from 0, never past the end.
std::string_view cut(std::string_view text, size_t start, size_t count = std::string_view::npos);

// Text comparison of the run time with EXACT off: only as many characters as
// the right side has are compared, so "1 " = "1" and any text = "".
int compare(std::string_view left, std::string_view right);

}  // namespace tvx::data::keyfmt

// Polish display formats of report values: decimal comma, blanks between
// groups of thousands, dates in the program's form, check boxes from "1"/"0".
#pragma once

#include <string>
#include <string_view>

#include "base/decimal.h"
#include "base/result.h"
#include "base/value.h"

namespace tvx::report {

struct Format {
    enum class Kind { Plain, Number, Date, Check };
    Kind kind = Kind::Plain;
    int decimals = 2;         // Number
    bool blank_zero = false;  // Number: zero prints blank ("z" suffix)
    bool day_first = false;   // Date: "dd.mm.yyyy" instead of "yyyy.mm.dd"
};

// Format specs of templates: "" plain; "num:2" (2 decimals, grouped), "num:0",
// "num:2z" (blank when zero); "date" (yyyy.mm.dd), "date:dmy" (dd.mm.yyyy);
// "check" ("X" for "1", true or a non-zero number, blank otherwise).
Result<Format> parse_format(std::string_view spec);

// "1 234 567,50" for 1234567.5 with 2 decimals; a minus sign before the digits.
std::string format_amount(const Decimal& value, int decimals);

// The text of a value under a format.  Nil (an absent box) is always blank.
// Plain numbers keep their own decimals with a decimal comma and no grouping;
// plain dates are "yyyy.mm.dd"; logicals "T"/"N".  A text that reads as a
// number is formatted by a number format, any other text is printed as is.
std::string format_value(const Value& value, const Format& format);

}  // namespace tvx::report

// Pictures of entry fields and @ SAY: "@" functions then a template
// ("@E 999 999 999.99", "@!", "@K", "@R 99-999", "9999.99.99").
// Private to the screen room; the entry-field framework builds on it.
#pragma once

#include <string>
#include <string_view>

#include "base/value.h"

namespace tvx::screen {

struct Picture {
    std::string functions;  // function letters after "@", upper case ("E", "Z", "!", "K", "R", "B" ...)
    std::u32string tmpl;    // the template, one character per column

    static Picture parse(std::string_view text);
    bool has(char function) const { return functions.find(function) != std::string::npos; }
    // Whether a template character stands for an entered character.
    static bool is_slot(char32_t t, bool numeric);
};

// Upper case of a character, Polish letters included.
char32_t upper_char(char32_t ch);
std::string upper(std::string_view text);

// The displayed text of a value through a picture, as @ SAY shows it and an
// entry field starts from.  Numbers: digits right-aligned in the template's
// digit places, grouping literals only between digits, "*" when the value
// does not fit; "@E" swaps "." and ","; "@Z" shows zero as blanks.
std::u32string format_value(const Value& value, const Picture& picture);
std::string format_text(const Value& value, std::string_view picture);

// The numeric template used when a number has no picture.
std::u32string default_numeric_template(const Decimal& value);

}  // namespace tvx::screen

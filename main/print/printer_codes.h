// The printer-code expressions: program-wide texts such as
// "chr(27)+chr(77)" chosen per driver and evaluated when printing, only by
// the run-time kit's restricted evaluator.  KOD_EJECT is two bytes, not an
// expression.
#pragma once

#include <string>
#include <string_view>

#include "base/result.h"
#include "base/vars.h"

namespace tvx::print {

inline const TextVar KOD_10CP{"KOD_10CP"};  // 10 characters per inch
inline const TextVar KOD_12CP{"KOD_12CP"};  // 12 cpi (elite)
inline const TextVar KOD_17CP{"KOD_17CP"};  // 17 cpi (condensed)
inline const TextVar KOD_8WC{"KOD_8WC"};    // 8 lines per inch
inline const TextVar KOD_6WC{"KOD_6WC"};    // 6 lines per inch
inline const TextVar KOD_RES{"KOD_RES"};    // reset
inline const TextVar KOD_LF{"KOD_LF"};      // line end
inline const TextVar KOD_FF{"KOD_FF"};      // form feed
inline const TextVar KOD_BOLD{"KOD_BOLD"};
inline const TextVar KOD_RBOL{"KOD_RBOL"};
inline const TextVar KOD_MIKR{"KOD_MIKR"};  // micro feed

// Form feed and carriage return, the same for every driver.
inline constexpr std::string_view KOD_EJECT = "\f\r";

// The drivers a profile may name.
inline constexpr std::string_view kDrivers[] = {"IBM", "EPS", "PCL", "WIN", "WN2"};
bool known_driver(std::string_view driver);

// Sets the KOD_* expressions for a driver (any case, blanks ignored): "IBM",
// "PCL", or the Epson set for "EPS", "WIN" and "WN2"; false for another
// driver, which leaves them unchanged.
bool set_printer_codes(std::string_view driver);
// The same from the default profile's driver, each time the company menu is
// entered.
bool set_printer_codes_for_default_profile();
// Creates the KOD_* variables as empty texts (before the first choice).
void clear_printer_codes();

// The bytes an expression text stands for (trimmed; "" for a blank text),
// as UTF-8 text whose characters below 256 are the code page's bytes.
// Anything but a text result, or anything the evaluator refuses, is kBadCode.
Result<std::string> eval_code(std::string_view expression);
// The same for the expression held in a code variable.
Result<std::string> eval_code(const TextVar& code);

}  // namespace tvx::print

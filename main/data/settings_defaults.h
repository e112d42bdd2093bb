// The program's built-in settings: the start-up value of every settings
// variable and, per tax year, the built-in set from which the parameter
// screens and tax tables are restored on request.  The values live in the
// data file settings_defaults.txt, embedded at build time.
#pragma once

#include <string>
#include <string_view>

#include "base/result.h"
#include "base/value.h"

namespace tvx::data {

struct BuiltinSettings {
    // Variable name (upper case) -> start-up value, in the file's order.
    // PARAM_ROK is not among them: it follows the program version.
    Record startup;
    // Tax year ("2022") -> set.  A set maps lower-case keys to scalars
    // ("param_kw", "parap_pur", "staw_ry20", "staw_ory20") or to lists of row
    // records keyed by the target table's field names ("tab_doch").
    Record years;
};

// Reads the data file's text; an error names the line at fault.
Result<BuiltinSettings> parse_builtin_settings(std::string_view text);

// The embedded data, read once (the program cannot start without it, so a
// broken data file ends the program at the first call).
const BuiltinSettings& builtin_settings();
// builtin_settings().startup, made from the table the build wrote from the
// same text, without reading it (start-up sets the variables from that
// table directly).
const Record& builtin_startup_values();

// ADOMYSLNEPARAMETRY: tax year -> set.  Built once; later calls return the
// same record unchanged.
const Record& DOMYSLNEPARAMETRY();

// "20" followed by the first two digits of the six-digit program version
// (240000 -> "2024").
std::string param_rok_from_version(int program_version);

}  // namespace tvx::data

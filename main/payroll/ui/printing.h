// How the payroll screens print: the graphic-or-text choice, a text through
// the print engine, a template with its data through the report bridge.
#pragma once

#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include "base/value.h"
#include "print/screen_printouts.h"

namespace tvx::payroll::ui {

// The printouts go the program's one way (print/screen_printouts.h).
using print::graphic_or_text;
using print::print_graphic;
using print::print_text;

inline constexpr std::string_view kNoData = print::kNoDataNotice;

}  // namespace tvx::payroll::ui

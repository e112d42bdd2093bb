// The asset screens' way to their printouts (private to the room): the
// company's heading values, text reports through the print engine and
// graphic ones through the program's report bridge.
#pragma once

#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "assets/printouts.h"
#include "base/result.h"
#include "base/value.h"
#include "print/screen_printouts.h"

namespace tvx::assets::ui {

// The printouts go the program's one way (print/screen_printouts.h).
using print::graphic_or_text;
using print::LineMaker;
using print::print_graphic;
using print::print_text;

// The current company's symbol, name and the user label, with the further
// fields of its row asked for in `extra`; nothing when the row cannot be read.
std::optional<PrintHeader> company_header(Record* extra = nullptr, const std::vector<std::string>& fields = {});

}  // namespace tvx::assets::ui

// Pieces the room's screens share (private to the room): those of the list
// screens above the ledger (ledger/ui/screen_common.h), the current
// company, the way to the text and graphic printouts, and a framed box.
#pragma once

#include <functional>
#include <optional>
#include <string>
#include <string_view>

#include "base/result.h"
#include "base/value.h"
#include "books/settlements.h"
#include "ledger/ui/screen_common.h"
#include "print/screen_printouts.h"
#include "screen/screen.h"
#include "shell/screen_guards.h"

namespace tvx::books::ui {

using namespace ledger::ui::screens;
using shell::say;

// The current company's symbol, name and NIP with the user label and today.
struct Company {
    std::string symbol, name, nip;
    ReportHeader header() const;
};
std::optional<Company> current_company();

// The printouts go the program's one way (print/screen_printouts.h).
using print::graphic_or_text;
using print::graphic_reports;
using print::print_graphic;
using print::print_text;

// A box framed on the screen with a title in its top line; the screen
// under it comes back when the object goes.
class Box {
public:
    Box(int top, int left, int bottom, int right, std::string_view title);
    Box(const Box&) = delete;
    Box& operator=(const Box&) = delete;

private:
    shell::ScopedRegion m_region;
    shell::ScopedColour m_colour;
};

}  // namespace tvx::books::ui

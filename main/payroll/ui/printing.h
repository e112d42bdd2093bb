// How the payroll screens print: the graphic-or-text choice, a text through
// the print engine, a template with its data through the report bridge.
#pragma once

#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include "base/value.h"

namespace tvx::print {
class GraphicReports;
}

namespace tvx::payroll::ui {

// The program's graphic reports (set once at start-up).
void set_graphic_reports(std::function<print::GraphicReports*()> reports);
print::GraphicReports* graphic_reports();

// GRAFICZNYCZYTEKST: 1 graphic, 2 text, 0 Esc; 2 without graphic reports.
int graphic_or_text(std::string_view identifier);
// The lines through MON_DRK under the report's routine name, in `width`
// columns; "b r a k   d a n y c h" for none.  A failure is shown.
void print_text(std::string_view routine, int width, bool page_numbers, const std::vector<std::string>& lines);
// The same with the lines built once the engine has applied the report's
// print settings (a text paged by _DRUK_2 needs them).
void print_text(std::string_view routine, int width, bool page_numbers,
                const std::function<std::vector<std::string>()>& lines);
// FRDRUKUJ of a template of "frf" with its data; a failure is shown.
void print_graphic(std::string_view template_file, const Record& data);

inline constexpr std::string_view kNoData = "b r a k   d a n y c h";

}  // namespace tvx::payroll::ui

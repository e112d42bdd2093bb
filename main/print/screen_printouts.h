// The screens' way to their printouts: the graphic-or-text choice, a text
// report through the print engine and a template with its data through the
// report bridge.  A failure is shown to the user.
#pragma once

#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include "base/result.h"
#include "base/value.h"

namespace tvx::print {

class GraphicReports;

// The program's graphic printouts (nullptr while the report engine is not
// loaded: the text versions are printed then).
void set_graphic_reports(std::function<GraphicReports*()> reports);
GraphicReports* graphic_reports();

// GRAFICZNYCZYTEKST: 1 graphic, 2 text, 0 Esc; 2 without graphic printouts.
int graphic_or_text(std::string_view identifier);

inline constexpr std::string_view kNoDataNotice = "b r a k   d a n y c h";

// A text report `routine` of `width` columns through MON_DRK.
// The lines made beforehand; none: the no-data notice, and nothing is printed.
void print_text(std::string_view routine, int width, bool page_numbers, const std::vector<std::string>& lines);
// The lines made once the report's print settings are known (their lines
// per page); none: the no-data notice, and nothing is printed.
using LineMaker = std::function<Result<std::vector<std::string>>(int lines_per_page)>;
void print_text(std::string_view routine, int width, bool page_numbers, const LineMaker& lines);
// The lines made once the engine has applied the report's print settings
// (a text paged by _DRUK_2 needs them), printed even when there are none.
void print_text(std::string_view routine, int width, bool page_numbers,
                const std::function<std::vector<std::string>()>& lines);

// FRDRUKUJ of a template with its data; nothing without graphic printouts.
void print_graphic(std::string_view template_file, const Record& data);

}  // namespace tvx::print

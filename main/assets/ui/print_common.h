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

namespace tvx::print {
class GraphicReports;
}

namespace tvx::assets::ui {

// The program's graphic printouts (nullptr while the report engine is not
// loaded: the text versions are printed then).
void set_graphic_reports(std::function<print::GraphicReports*()> reports);
print::GraphicReports* graphic_reports();

// The current company's symbol, name and the user label, with the further
// fields of its row asked for in `extra`; nothing when the row cannot be read.
std::optional<PrintHeader> company_header(Record* extra = nullptr, const std::vector<std::string>& fields = {});

// GRAFICZNYCZYTEKST: 1 graphic, 2 text, 0 Esc.
int graphic_or_text(std::string_view identifier);

// A text report `routine` of `width` columns: the lines are made once the
// report's print settings are known (their lines per page); no lines: the
// no-data notice, and nothing is printed.
using LineMaker = std::function<Result<std::vector<std::string>>(int lines_per_page)>;
void print_text(std::string_view routine, int width, bool page_numbers, const LineMaker& lines);
// A graphic report of a template with its data (FRDRUKUJ).
void print_graphic(std::string_view template_file, const Record& data);

}  // namespace tvx::assets::ui

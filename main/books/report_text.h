// The pieces of the room's text printouts (private to the room): columns
// joined by one blank, amounts with a decimal comma and blanks between the
// thousands, and the closing line with the user label.
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "base/decimal.h"

namespace tvx::books {

struct Column {
    int width = 0;
    std::string heading;
};
using Columns = std::vector<Column>;

// A line of cells, each padded or cut to its column (left-aligned; a cell
// that must stand right is given padded), joined by one blank; with
// `headings` the columns' headings.
std::string row_of(const Columns& columns, const std::vector<std::string>& cells, bool headings = false);
// The characters up to the end of column `n` (from 0), separators included.
int column_end(const Columns& columns, size_t n);

// An amount right-aligned in `width`: decimal comma, blanks between groups
// of thousands; asterisks when it does not fit.
std::string amount(const Decimal& value, int width);

// "Użytkownik programu komputerowego: " and the label.
std::string user_line(std::string_view user_label);
inline constexpr std::string_view kNoData = "b r a k   d a n y c h";

}  // namespace tvx::books

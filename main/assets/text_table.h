// The boxed headings and ruled lines of the room's text printouts (private
// to the room).  Columns are joined by "│" without outer frame lines, so a
// printout's width is the sum of its columns and the separators.
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "base/decimal.h"
#include "base/month.h"

namespace tvx::assets::detail {

struct Column {
    int width = 0;
    std::vector<std::string> heading;  // one text per heading line, centred
    bool separated = true;             // a "│" before the column (never before the first)
};
using Columns = std::vector<Column>;

// The heading box: a top rule, the heading lines, the rule under them.
std::vector<std::string> heading_box(const Columns& columns);
// A line of cells (padded or cut to their columns, left-aligned).
std::string cells(const Columns& columns, const std::vector<std::string>& values);
// The rule under or above the table ("─" with "┴" at the separators).
std::string closing_rule(const Columns& columns);
// Total width of the table.
int table_width(const Columns& columns);
// The start column (from 0) of column `n`.
int column_start(const Columns& columns, size_t n);

// Amounts of the printouts: decimal comma, blanks between thousands,
// right-aligned in the width; one that does not fit is asterisks, or with
// `grow` the whole amount (for amounts inside a sentence).
std::string amount(const Decimal& value, int width, bool grow = false);
// The same, blank for zero.
std::string amount_or_blank(const Decimal& value, int width);

// The closing of the text printouts: an empty line, the program user's
// caption and the user label.
void user_lines(std::vector<std::string>& out, std::string_view user_label);
// The month's name in capitals ("MARZEC").
std::string month_name(Month month);

inline constexpr std::string_view kNoData = "b r a k   d a n y c h";
inline constexpr std::string_view kUserCaption = "Użytkownik programu komputerowego";

}  // namespace tvx::assets::detail

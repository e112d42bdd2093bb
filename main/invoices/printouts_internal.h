// Text pieces the printouts of the room share (private to the room).
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "base/date.h"
#include "base/decimal.h"
#include "base/value.h"
#include "invoices/printouts.h"

namespace tvx::invoices::print_detail {

// A record's text field trimmed.
std::string field(const Record& r, std::string_view key);
// An amount with a decimal comma and blanks between the thousands,
// right-aligned in `width` ("*" when it does not fit).
std::string amount(const Decimal& v, int width);
// A quantity with three decimals in `width`, a whole one without them
// (its places left blank).
std::string quantity(const Decimal& q, int width);
// The text word-wrapped into pieces of exactly `width` characters (at
// least one).
std::vector<std::string> pieces(std::string_view text, int width);
// The amount in words in lines of 50.
std::vector<std::string> words(const Decimal& amount);
// The trimmed text centred in `width`.
std::string centred(std::string_view text, int width);
// A rule of `width` with the text in its middle.
std::string rule_with(std::string_view text, int width);
// 70 blanks, the place of issue (FAKT_MIEJ, else MIEJSC) right-aligned in
// 20, " , dnia " and the date.
std::string place_and_date(const Record& firma, const Date& date);
// A line that continues the description of the line before it.
bool is_continuation(const Record& line);

// The block under a table of 129 columns whose value column begins after
// column 84: the note (31 characters) and the total with its label, the
// amount in words and "w tym:" beside the rows of the rate groups (net,
// rate, VAT, gross), then "RAZEM" in a double frame.
std::vector<std::string> summary_block(std::string_view note, std::string_view total_label, const Decimal& total,
                                       const std::vector<RateSum>& rows, const Decimal& net_total,
                                       const Decimal& vat_total);

}  // namespace tvx::invoices::print_detail

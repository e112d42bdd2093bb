// Pieces of the invoice screen (private to the room).
#pragma once

#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "base/date.h"
#include "dbf/dbf.h"
#include "invoices/invoices.h"
#include "ledger/register_books.h"

namespace tvx::invoices::ui {

// What the line editor needs beside the lines.
struct LineEditor {
    std::string WARTRANSP = "T";  // "T": the box with the lines' VAT; otherwise the list row
    bool correction = false;      // no adding or deleting; description, unit and rate fixed
    vat::Rates rates;
    const std::vector<Line>* corrected = nullptr;  // a correction's invoice before it
    // The description picker: the chosen text, nothing when the company has
    // no descriptions or the choice was given up.
    std::function<std::optional<std::string>()> describe;
};

// FAPOZN: the lines of the invoice being entered, edited in place until Esc.
void FAPOZN(std::vector<Line>& lines, const LineEditor& editor);

// The totals per rate as the screens show them: rows of "label net VAT
// gross" from `row` on, and "RAZEM".
void show_rate_totals(const RateTotals& t, const vat::Rates& rates, int row, int col);

// The record numbers of the working month's rows of an invoice table in
// `order`, whose keys start with "+", the company and the month.
std::vector<uint32_t> working_month_rows(dbf::Table& table, std::string_view order, const ledger::PostingState& st);
// The position among `rows` of the row numbered `rec_no`; the last one when
// none is.
size_t position_of(dbf::Table& table, const std::vector<uint32_t>& rows, int rec_no);
// The days of the working month, and its day typed as `day` (kept inside
// the month).
int working_month_days(const ledger::PostingState& st);
Date working_month_day(const ledger::PostingState& st, std::string_view day);

}  // namespace tvx::invoices::ui

// Pieces of the invoice screen (private to the room).
#pragma once

#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "invoices/invoices.h"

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

}  // namespace tvx::invoices::ui

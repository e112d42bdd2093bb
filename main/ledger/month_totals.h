// The month totals' column map (SUMA_MC): which field of the company's month
// row each column of the tax ledger (OPER) or of the flat-rate record (EWID)
// moves, and which field of the book's rows a recount sums into it.  The
// postings, the month totals panel and the recount all read it here.
#pragma once

#include <cstdint>
#include <span>
#include <string_view>

namespace tvx::ledger {

// One SUMA_MC field of a book, in the order the month panel shows them.
struct MonthTotalField {
    std::string_view field;  // SUMA_MC
    std::string_view row;    // the field of the book's rows summed into it
    int column;              // the book's column that moves it; 0: none
    int other_column;        // a second column moving it too; 0: none
    // The month panel's caption: a ledger field's own, a record field's
    // the name of the setting holding it ("" for RYK08, not shown).
    std::string_view caption;
    std::string_view caption_setting;
};

// The fields of the ledger's month totals (flat_rate false) or of the
// flat-rate record's that the month panel shows and a recount sums, in the
// order of data::kLedgerColumns or data::kRecordColumns.
std::span<const MonthTotalField> month_total_fields(bool flat_rate);
// The month-totals field a book's column (1, 2, ...) moves; empty for
// column 0 and for a column that moves none.
std::string_view month_total_field(int64_t column, bool flat_rate);

}  // namespace tvx::ledger

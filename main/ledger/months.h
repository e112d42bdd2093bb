// The current company's month rows outside a posting: the recount of a
// month's totals, its closed flag and its closing, and the document
// numbers its books already carry.  No screen: the month screens of ui/
// (month_screens.h) ask the questions and show the notices.
//
// All of them work for the current company (IDENT_FIR) and the tax year
// PARAM_ROK; the tables key a month as two characters right-aligned
// (" 1" ... "12"), which these make from a Month where they read them.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "base/decimal.h"
#include "base/month.h"
#include "base/result.h"
#include "base/value.h"
#include "dbf/dbf.h"
#include "tables/table_access.h"

namespace tvx::ledger {

// ---- month totals (SUMA_MC)

// SUMA_MC opened for a moment on its single index.
tables::OpenTable open_month_sums();
// The company's SUMA_MC row of a month made current; false when missing.
// A row that cannot be read is reported and taken as missing.
bool seek_month_sums(dbf::Table& sums, Month month);
// True while the current SUMA_MC row belongs to the current company.
bool company_sums_row(const dbf::Table& sums);

// OBLICZSUMMIES: the month's totals recomputed from its live rows (EWID for a
// flat-rate company, OPER otherwise), stock-taking rows left out: keys
// "uslugi", "wyr_tow", "handel", "ry20", "ry17", "ry10", "ryk07", "ryk08",
// "ryk09", "ryk10" or "uslugi", "wyr_tow", "zakup", "uboczne", "wynagr_g",
// "wydatki", and "pozycje".  A row that cannot be read is an error.
Result<Record> OBLICZSUMMIES(Month month);

// The VAT-limit rule: a non-VAT company with the VAT-limit warning on
// (FSYGNALVAT) whose turnover has reached PARAM_VAT.
bool vat_limit_reached(const Decimal& turnover);

// ---- month closing

// True when the current company's month is closed (SUMA_MC.ZAMEK); the
// entry screens refuse changes in such a month.
bool month_closed(Month month);

// Whether the working month may be closed, and the row that closing marks.
struct MonthClosing {
    enum class Refusal {
        None,          // it may be closed
        Unavailable,   // SUMA_MC could not be opened (already reported)
        BeforeStart,   // the company's first closed month is later: began then
        NoRow,         // the month has no totals row
        Closed,        // it is closed already
        PreviousOpen,  // the month before it (from the first month on) is open
    };
    Refusal refusal = Refusal::Unavailable;
    int first_closed = 0;    // BeforeStart: the month the company began
    tables::OpenTable sums;  // None: SUMA_MC, kept open until the month is closed
    uint32_t row = 0;        // None: the month's row
};
// The checks of ZAMEK for `month`, with `first` the company's first month
// with entries, in the order the user is told: the months in order up to
// the first closed one (a first closed month after `month` is where the
// company began), the month's own row (closing never falls on a row of
// another month or company), its flag, and the previous month's flag.
// A walk that cannot read is an error.
Result<MonthClosing> month_closing(Month month, Month first);
// Marks the month of a closing that was not refused as closed.  The lock
// re-reads the row, so only ZAMEK changes.  False when its row is gone;
// an error when it cannot be written.
Result<bool> close_month(MonthClosing& closing);

// ---- document numbers

// A live row of a book carrying a document number, as the duplicate
// warning names it.
struct NumberUse {
    std::string date;  // DTOC of the row's day in the tax year, blanks when none
    std::string nip;   // NR_IDENT trimmed; empty when the book has none
    std::string name;  // NAZWA trimmed, its first 30 characters
};
// The duplicate check of EWIDSPRAWDZNRDOK: with PARAM_KSND "T" (the month)
// or "R" (the year up to the month) the live rows of `table` ("OPER",
// "EWID", "REJS", "REJZ") of the company that already carry the number,
// other than the row `own_record`, in key order month by month.  None
// with another setting, an empty number or a table that cannot be opened.
Result<std::vector<NumberUse>> number_uses(std::string_view table, std::string_view company, Month month,
                                           std::string_view number, uint32_t own_record);
// EWIDSPRAWDZNRDOKREC: true when a live row of the table with the company,
// month and number (padded to 20) exists; the row comes back in `found`
// (keys the lower-case field names).
bool EWIDSPRAWDZNRDOKREC(std::string_view table, std::string_view company, Month month, std::string_view number,
                         Record& found);

}  // namespace tvx::ledger

// RIZUZI_PRZENUMERUJ: gives the ledger's and the flat-rate record's rows
// (LP of OPER and EWID) their ordinals again, every company from its own
// first ordinal FIRMA.LICZBA, restarting at 1 each month where the company
// numbers monthly (FIRMA.RODZNRKS "M").  Run after a reindex, a restore, a
// change of the ordinal setting, and for one company when its first ordinal
// changes.  No screen: the caller shows the progress lines and the waits.
#pragma once

#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <string_view>

#include "base/decimal.h"
#include "base/result.h"
#include "dbf/dbf.h"
#include "ledger/books.h"

namespace tvx::ledger {

struct RenumberOptions {
    std::string PARAM_KSLP = "1";  // "3": the rows are walked by month, day and number
    // One company only (its key, "  7"); empty: every company.
    std::string company;
    // For that company, the values being saved (its row still holds the old
    // ones): the first ordinal and the monthly flag.
    std::optional<Decimal> LICZBA;
    std::optional<std::string> RODZNRKS;
    // Busy tables: the lock notice, true to try again (see Waits).
    Waits waits;
    // Before each book is numbered: "OPER" or "EWID".
    std::function<void(std::string_view book)> progress;
};

// Both books are locked before either is changed, so a table that cannot be
// had (the user gives up) leaves both as they were.  A row of a closed month
// keeps its ordinal and the numbering goes on after it.  A row that already
// holds its ordinal is not written.  The tables are opened in work areas
// of the routine's own and closed again.
Status RIZUZI_PRZENUMERUJ(const std::filesystem::path& folder, const RenumberOptions& options);

}  // namespace tvx::ledger

// Error codes of the ledger room with their Polish messages.  Tests compare
// the codes; users read the texts, which are the system's own where it has
// one.
#pragma once

#include <source_location>
#include <string>
#include <string_view>

#include "base/month.h"
#include "base/result.h"

namespace tvx::ledger {

enum ErrorCode : int {
    kErrClosedMonth = 501,   // " Miesiąc jest zamknięty "
    kErrReserved = 502,      // a row or number that belongs to another module
    kErrTooLong = 503,       // a text wider than its field: refused, never cut
    kErrBusy = 504,          // a table or record could not be had
    kErrNoRow = 505,         // no live row to change or delete
    kErrInvalid = 506,       // an entry value outside what the document allows
    kErrOpen = 507,          // a table of the data folder could not be opened
    kErrCannotDelete = 508,  // " Nie można usunąć tego dokumentu "
    kErrCannotMove = 509,    // "Nie można przesunąć wyżej" / "... niżej"
    kErrLockConflict = 510,  // a posting let its locks go for one another workstation held: it starts again
    kErrYearClosed = 511,    // the data folder went on to another tax year under the workstation
};

inline constexpr std::string_view kMsgClosedMonth = " Miesiąc jest zamknięty ";
// A screen of a closed month that has no row to show says so and closes.
inline constexpr std::string_view kMsgClosedMonthEmpty = " Brak danych (miesiąc jest zamknięty) ";

// The refusal of a change to a closed month: kMsgClosedMonth, or, with a
// month given, the month named (" Miesiąc " `what` "Maj jest zamknięty ").
// Every road that refuses a closed month words it through here.
std::string closed_month_text(Month month = {}, std::string_view what = {});
// kErrClosedMonth with closed_month_text.
Error closed_month(Month month = {}, std::string_view what = {},
                   std::source_location where = std::source_location::current());

Error error(int code, std::string message, std::source_location where = std::source_location::current());

}  // namespace tvx::ledger

// Error codes of the ledger room with their Polish messages.  Tests compare
// the codes; users read the texts, which are the system's own where it has
// one.
#pragma once

#include <source_location>
#include <string>
#include <string_view>

#include "base/result.h"

namespace tvx::ledger {

// The room's one table: the register postings use the first four too.
enum ErrorCode : int {
    kErrRegisterTable = 521,  // a register posting's table could not be opened, locked or written
    kErrClosedMonth = 522,    // " Miesiąc jest zamknięty "
    kErrEntry = 523,          // the entry record holds a value its field cannot keep
    kErrReserved = 524,       // a row or number that belongs to another module
    kErrTooLong = 525,        // a text wider than its field: refused, never cut
    kErrBusy = 526,           // a table or record could not be had
    kErrNoRow = 527,          // no live row to change or delete
    kErrInvalid = 528,        // an entry value outside what the document allows
    kErrOpen = 529,           // a table of the data folder could not be opened
    kErrCannotDelete = 530,   // " Nie można usunąć tego dokumentu "
    kErrCannotMove = 531,     // "Nie można przesunąć wyżej" / "... niżej"
};

inline constexpr std::string_view kMsgClosedMonth = " Miesiąc jest zamknięty ";

Error error(int code, std::string message, std::source_location where = std::source_location::current());

}  // namespace tvx::ledger

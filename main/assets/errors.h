// Error codes of the fixed-asset room with their Polish messages.  Tests
// compare the codes; users read the texts, which are the system's own where
// it words one.
#pragma once

#include <source_location>
#include <string>
#include <string_view>

#include "base/result.h"

namespace tvx::assets {

enum ErrorCode : int {
    kErrInvalid = 1201,       // an entry value the card or change does not allow
    kErrDisposed = 1202,      // "Środek zlikwidowany/zbyty. Modyfikacja zabroniona"
    kErrNoCard = 1203,        // the card (or its row) is not there any more
    kErrEndless = 1204,       // a plan whose monthly amount never writes the value off
    kErrPastYear9999 = 1205,  // a plan that would run past the year 9999
    kErrChronology = 1206,    // a revaluation or value change out of date order
    kErrNotLatest = 1207,     // only the latest value change may be changed or deleted
    kErrNoPlanYear = 1208,    // no plan row of the year (or month) to edit
};

inline constexpr std::string_view kMsgDisposed = "Środek zlikwidowany/zbyty. Modyfikacja zabroniona";
inline constexpr std::string_view kMsgEndless =
    "Miesięczny odpis wynosi 0,00 zł, a wartość nie jest umorzona: plan amortyzacji nigdy by się nie zakończył";
inline constexpr std::string_view kMsgPast9999 = "Plan amortyzacji sięgałby poza rok 9999";
inline constexpr std::string_view kMsgLaterChanges =
    " Zmiany muszą być dokonywane chronologicznie. Są już póżniejsze modyfikacje ";
inline constexpr std::string_view kMsgChronology =
    " Zmiany wartości środka trwałego muszą być wprowadzane chronologicznie ";
inline constexpr std::string_view kMsgChangeOnlyLatest = " Modyfikować można tylko ostatni wpis ";
inline constexpr std::string_view kMsgDeleteOnlyLatest = " Usuwać można tylko ostatni wpis ";

Error error(int code, std::string message, std::source_location where = std::source_location::current());

}  // namespace tvx::assets

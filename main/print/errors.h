// Error codes of the print room (Error::code) and their Polish texts.
#pragma once

#include <source_location>
#include <string_view>

#include "base/result.h"

namespace tvx::print {

enum ErrorCode : int {
    kAbandoned = 1,    // "Wydruk przerwany" - Esc: the report unwinds to its guarded block
    kBadCode = 2,      // "Błędny kod drukarki: %s"
    kPrintFailed = 3,  // "Nie udało się wydrukować: %s"
    kFileFailed = 4,   // "Nie udało się zapisać raportu: %s"
    kProfiles = 5,     // "Błąd zbioru profili drukarek: %s"
    kChoices = 6,      // "Nie udało się zapamiętać rodzaju wydruku (graftekst.dbf): %s"
    kNotPrinted = 7,   // "Nie wydrukowano: %s" - already said on the screen, with the PDF offered
};

// The error of a code with its detail filled in.
Error make_error(int code, std::string_view detail = {}, std::source_location where = std::source_location::current());

// True for the Esc unwinding of a report, which is not a failure.
inline bool abandoned(const Error& e) { return e.code == kAbandoned; }
inline bool abandoned(const Status& s) { return !s.ok() && abandoned(s.error()); }
// True for a print that did not happen and whose reason the user was shown.
inline bool already_said(const Error& e) { return e.code == kNotPrinted; }

}  // namespace tvx::print

/*
 * Builds the print room's errors by putting a fixed Polish opening, chosen by the code, before the
 * caller's detail.
 */
#include "print/errors.h"

#include <string>

namespace tvx::print {

Error make_error(int code, std::string_view detail, std::source_location where) {
    std::string text;
    switch (code) {
        // This opening has no colon or blank at its end, so a detail would follow it directly.
        case kAbandoned: text = "Wydruk przerwany"; break;
        case kBadCode: text = "Błędny kod drukarki: "; break;
        case kPrintFailed: text = "Nie udało się wydrukować: "; break;
        case kFileFailed: text = "Nie udało się zapisać raportu: "; break;
        case kChoices: text = "Nie udało się zapamiętać rodzaju wydruku (graftekst.dbf): "; break;
        case kNotPrinted: text = "Nie wydrukowano: "; break;
        // Codes without a case of their own are reported as errors of the printer profile file.
        default: text = "Błąd zbioru profili drukarek: "; break;
    }
    text += detail;
    return Error(code, std::move(text), where);
}

}  // namespace tvx::print

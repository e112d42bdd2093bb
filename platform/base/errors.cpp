/*
 * Maps each error code to a Polish template and builds the Error by putting the detail in place of
 * "%s"; a code without its own text gets the general one.
 */
#include "base/errors.h"

#include <string>

namespace tvx::base_err {

std::string_view message_template(int code) {
    switch (code) {
        case kFileMissing: return "Brak pliku %s";
        case kFileRead: return "Błąd odczytu pliku %s";
        case kFileWrite: return "Błąd zapisu pliku %s";
        case kMemDamaged: return "Uszkodzony plik zmiennych %s";
        case kExprSyntax: return "Błąd składni wyrażenia: %s";
        case kExprFunction: return "Niedozwolona funkcja w wyrażeniu: %s";
        case kExprVariable: return "Nieznana zmienna w wyrażeniu: %s";
        case kExprType: return "Niezgodność typów w wyrażeniu: %s";
        case kExprLimit: return "Wyrażenie przekracza dopuszczalny rozmiar: %s";
        case kExprArgs: return "Zła liczba argumentów funkcji: %s";
        default: return "Błąd %s";
    }
}

Error make(int code, std::string_view detail, std::source_location where) {
    std::string msg(message_template(code));
    const size_t p = msg.find("%s");
    // One replacement, with no second scan, so a "%s" inside the detail itself stays in the
    // message as text.
    if (p != std::string::npos) msg.replace(p, 2, detail);
    return Error(code, std::move(msg), where);
}

}  // namespace tvx::base_err

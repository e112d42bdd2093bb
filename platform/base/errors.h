// Error codes of the run-time kit and their message templates.  Tests
// compare codes; users read the Polish texts.
#pragma once

#include <source_location>
#include <string_view>

#include "base/result.h"

namespace tvx::base_err {

enum Code : int {
    kFileMissing = 101,   // "Brak pliku %s"
    kFileRead = 102,      // "Błąd odczytu pliku %s"
    kFileWrite = 103,     // "Błąd zapisu pliku %s"
    kMemDamaged = 104,    // "Uszkodzony plik zmiennych %s"
    kExprSyntax = 201,    // "Błąd składni wyrażenia: %s"
    kExprFunction = 202,  // "Niedozwolona funkcja w wyrażeniu: %s"
    kExprVariable = 203,  // "Nieznana zmienna w wyrażeniu: %s"
    kExprType = 204,      // "Niezgodność typów w wyrażeniu: %s"
    kExprLimit = 205,     // "Wyrażenie przekracza dopuszczalny rozmiar: %s"
    kExprArgs = 206,      // "Zła liczba argumentów funkcji: %s"
};

// The message template of a code ("%s" stands for the detail).
std::string_view message_template(int code);

// An error of the kit: the code's template with the detail filled in.
Error make(int code, std::string_view detail, std::source_location where = std::source_location::current());

}  // namespace tvx::base_err

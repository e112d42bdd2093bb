// The room's error texts, filled in with their detail.
#pragma once

#include <source_location>
#include <string>
#include <string_view>

#include "base/result.h"
#include "printer/printer.h"

namespace tvx::printer {

// Builds an Error from a fixed Polish phrase chosen by the code, followed by the detail;
// kErrRender and unlisted codes share the default phrase. The location is a default argument, so
// it records the caller's line.
inline Error make_error(int code, std::string_view detail,
                        std::source_location where = std::source_location::current()) {
    std::string text;
    switch (code) {
        case kErrServer: text = "Brak połączenia z systemem drukowania (CUPS): "; break;
        case kErrPrinter: text = "Nie ma drukarki "; break;
        case kErrJob: text = "Nie udało się wysłać wydruku na drukarkę "; break;
        default: text = "Nie udało się przygotować strony wydruku: "; break;
    }
    text += detail;
    return Error(code, std::move(text), where);
}

}  // namespace tvx::printer

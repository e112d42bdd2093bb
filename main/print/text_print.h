// The text print engine.  A report never writes to the screen, a printer
// or a file itself: it declares its print variables, calls MON_DRK once
// with the start marker and its routine name, once per line, and once with
// the end marker.  The engine asks where the output goes (scrolling viewer,
// printer or text file), applies the report's print settings
// ("<routine>.mem"), pages the printer output, prints copies and page
// ranges, and lets the user leave at any moment with Esc.
//
// Esc is an error value: MON_DRK returns kAbandoned, the report returns it
// at once (TRYV), and the report's guarded block, print_block(), takes it
// as the normal end of an abandoned report:
//
//     ReportVars v;  v.PRAWA = 130;  v.SZEROKOSC = 130;  v.STRONA = true;
//     Status s = print_block([&]() -> Status {
//         TRYV(MON_DRK(v, "\u00f7REJESTR"));      // "÷" + the routine name
//         for (...) TRYV(MON_DRK(v, line));
//         return MON_DRK(v, "\u25a0");            // "■"
//     });
//
// Texts are UTF-8 and widths count characters; the printer gets CP852.
#pragma once

#include <array>
#include <cstdint>
#include <functional>
#include <string>
#include <string_view>

#include "base/result.h"
#include "base/vars.h"
#include "print/errors.h"

namespace tvx::print {

// "÷" (0xF6 in CP852) opens a report, "■" (0xFE) ends it.
inline constexpr std::string_view kStartMarker = "\u00f7";
inline constexpr std::string_view kEndMarker = "\u25a0";

// The print variables a report declares before its start call (_LEWA,
// _PRAWA, ... without the leading underscore, which C++ reserves).  The
// engine reads them on every call, so a report may change the columns
// between the halves of a wide printout.
struct ReportVars {
    int LEWA = 1;            // first column (from 1) sent to the printer and the file
    int PRAWA = 80;          // last column sent
    int SZEROKOSC = 80;      // full width of a line; the viewer scrolls within it
    bool STRONA = false;     // the engine adds "str. N" lines on the printer and in the file
    bool CZY_MON = true;     // the output menu is offered; false prints at once
    bool CZY_CLOSE = false;  // the report closes its tables afterwards (the engine ignores it)
    int PAPSZ = 0;           // paper picture: 1 A4 upright, 2 A4 sideways, 3 A3
};

enum Output : int { kViewer = 1, kPrinter = 2, kFile = 3 };

// The engine's program-wide state, reset by every start call (CZESC and
// STRONA belong to the reports and are left alone).
struct PrintState {
    int MON_DRK = kPrinter;           // _MON_DRK: where this report goes
    int64_t WIERSZ = 0;               // _WIERSZ: lines output so far (a report may set it to start a new page)
    int KOLUMNA = 1;                  // _KOLUMNA: first visible column of the viewer
    std::array<std::string, 23> MON;  // _MON2 ... _MON24: the lines on the viewer's rows 2 to 24
    int64_t STRONAP = 1;              // first page to print
    int64_t STRONAK = 99999;          // last page to print
    int CZESC = 0;                    // the part of a wide report being printed (set by the report)
    int64_t STRONA = 0;               // the page counter MON_DRK2 advances
    std::string BUFORDRUKU;           // text for the printer, codes included (characters below 256 are CP852 bytes)
    std::string KODSTARTDRUKU;        // pitch and spacing codes that begin every separately sent page
};
PrintState& print_state();

// The per-report print settings, saved as "_druk_*" in "<routine>.mem".
inline const NumVar DRUK_1{"_DRUK_1"};     // 1 single sheets, 2 fan-fold paper
inline const NumVar DRUK_2{"_DRUK_2"};     // lines per page (1-99)
inline const NumVar DRUK_3{"_DRUK_3"};     // 1 dense 8 lpi, 2 normal 6 lpi
inline const NumVar DRUK_4{"_DRUK_4"};     // left margin in characters
inline const NumVar DRUK_5{"_DRUK_5"};     // 1 feed the paper after printing, 2 no feed
inline const NumVar DRUK_6{"_DRUK_6"};     // 1 exact printing, 2 fast (box lines as - | =)
inline const NumVar DRUK_7{"_DRUK_7"};     // copies (1-99)
inline const NumVar DRUK_8{"_DRUK_8"};     // pitch: 1 condensed 17 cpi, 2 own code, 3 elite 12 cpi
inline const TextVar DRUK_81{"_DRUK_81"};  // kept in the file, no effect
inline const TextVar DRUK_82{"_DRUK_82"};  // the own pitch code (an expression, 40 characters)

// The start marker's routine name decides the settings file; it is used
// only when made of letters, digits, "_" and "-".
bool usable_report_name(std::string_view name);

// MON_DRK: the engine.  Returns kAbandoned when the user leaves with Esc
// (the report must return at once), another error when printing failed.
[[nodiscard]] Status MON_DRK(ReportVars& vars, std::string_view line);
// MON_DRK2: the header routine, the line, STRONA + 1, the footer routine.
[[nodiscard]] Status MON_DRK2(ReportVars& vars, const std::function<Status()>& header,
                              const std::function<Status()>& footer, std::string_view line);
// The report's guarded block: runs the body; an abandoned report, and a
// printout the switched-off "WIN" driver did not print (it said why and
// offered the PDF), are a normal end, and whatever the engine held open
// (output file, report buffer) is closed.  Other errors come back.
Status print_block(const std::function<Status()>& body);

// The paper picture for _PAPSZ at the bottom left of the screen; true.
bool KARTKA(int papsz);
// Keyboard state of the text screen (not reported by a terminal: false).
bool SHIFTWCISNIETY();
bool ALTWCISNIETY();
// True when `pk` is not empty and holds no blank.
bool PLIK_(std::string_view pk);

}  // namespace tvx::print

// Paging of printer and file output, with no screen: the line steps, the
// page boundaries with their "str. N" lines, page ranges, copies and page
// splitting.  MON_DRK feeds it; the tests drive it directly.
#pragma once

#include <functional>
#include <string>
#include <string_view>

#include "base/result.h"
#include "print/report_buffer.h"
#include "print/text_print.h"

namespace tvx::print {

// The print settings of one report, read from the _DRUK_ variables; a value
// outside its range (a damaged or hand-edited file) gives the default.
struct DrukSettings {
    int paper = 1;          // _DRUK_1: 1 single sheets, 2 fan-fold
    int lines = 60;         // _DRUK_2: lines per page
    int spacing = 2;        // _DRUK_3: 1 8 lpi, 2 6 lpi
    int margin = 0;         // _DRUK_4: blanks before every printed line
    int feed = 1;           // _DRUK_5: 1 feed after printing, 2 none
    int quality = 2;        // _DRUK_6: 1 exact, 2 fast
    int copies = 1;         // _DRUK_7
    int pitch = 1;          // _DRUK_8: 1 17 cpi, 2 own code, 3 12 cpi
    std::string own_pitch;  // _DRUK_82

    static DrukSettings from_store();
    void to_store() const;
};

// Sets the _DRUK_ variables to their defaults (the own code: KOD_17CP's text padded to 40).
void default_settings_to_store();

// The page number of the next line: _WIERSZ / _DRUK_2 + 1, or without the
// "+ 1" on a 10-inch printer for parts 2 and 3 of a wide report.
int64_t page_number(const PrintState& st, int lines, int output, int szercal);
// "str. N" right-aligned in the printed width.
std::string page_number_line(int64_t page, const ReportVars& vars);
// Columns LEWA to PRAWA of a line.
std::string printed_columns(std::string_view line, const ReportVars& vars);
// Fast printing: box-drawing characters as "-", "|" and "=".
std::string fast_print(std::string_view line);

// The printer run of one report (after Enter in the waiting loop).
class PrinterPager {
public:
    struct Codes {
        std::string reset;  // KOD_RES evaluated
        std::string lf;     // KOD_LF evaluated
    };
    struct Hooks {
        // DRUKUJNOWY of the buffer with the profile in use.
        std::function<Status(const std::string&)> send;
        // " Zmień papier i naciśnij [Enter] ": true for Enter, false for Esc.
        std::function<bool()> change_paper;
    };

    PrinterPager(PrintState& state, ReportBuffer& buffer, DrukSettings settings, Codes codes, bool split_pages,
                 int szercal, Hooks hooks);

    // The codes that open the job: reset, CR, then KODSTARTDRUKU (pitch and
    // line spacing + CR), which `start_codes` already holds; _WIERSZ := 0.
    void start(const std::string& start_codes);
    // One report line; kAbandoned on Esc at the paper question.
    Status line(const ReportVars& vars, std::string_view text);
    // The end call: further copies, the final feed and the last send.
    Status end(const ReportVars& vars);

private:
    Status page_break(bool ask_for_paper);
    int64_t page() const;

    PrintState& m_state;
    ReportBuffer& m_buffer;
    DrukSettings m_settings;
    Codes m_codes;
    bool m_split;
    int m_szercal;
    Hooks m_hooks;
};

// KODSTARTDRUKU for the settings: the pitch code (KOD_17CP, KOD_12CP or the
// own code), the line-spacing code (KOD_8WC or KOD_6WC) and CR, evaluated;
// an own code the evaluator refuses is kBadCode.
Result<std::string> start_codes(const DrukSettings& settings);
// KOD_RES and KOD_LF evaluated.
Result<PrinterPager::Codes> pager_codes();

// The text file output of one report: what one line adds to the file.
// Lines end with CR LF; with page numbers every page starts with its
// "str. N" line, every page but the first with a form feed.
std::string file_line(PrintState& state, const DrukSettings& settings, const ReportVars& vars, std::string_view text);

}  // namespace tvx::print

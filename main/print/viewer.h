// The scrolling viewer of a text report: rows 2 to 24 show 23 lines of the
// report buffer, centred, from column KOLUMNA.  The report produces lines
// only as far as the user pages: the first 23 scroll in without a key, then
// the key loop runs inside the line call, and Down or PgDn past the last
// line hands control back to the report for more.
#pragma once

#include <string_view>

#include "base/result.h"
#include "print/report_buffer.h"
#include "print/text_print.h"

namespace tvx::print {

class Viewer {
public:
    Viewer(PrintState& state, ReportBuffer& buffer) : m_state(state), m_buffer(buffer) {}

    // The start call: the screen cleared, the status line, the buffer emptied.
    void start();
    // A report line; runs the key loop once 23 lines are in (kAbandoned on Esc).
    Status line(const ReportVars& vars, std::string_view text);
    // The end call: the text to the top for a short report, then the key
    // loop until Esc, which always ends the report (kAbandoned).
    Status end(const ReportVars& vars);

    // SCROL and SCROL_: the window one line up with `text` on row 24, or one
    // line down with `text` on row 2 (the _MON texts move with it).
    void SCROL(const ReportVars& vars, std::string_view text);
    void SCROL_(const ReportVars& vars, std::string_view text);

private:
    Status key_loop(const ReportVars& vars);
    Status act(const ReportVars& vars, int key, bool& fetch);
    static int wheel_with_modifiers(int key);
    void draw(const ReportVars& vars);
    void draw_row(const ReportVars& vars, int row);
    void help();
    int last_index() const { return m_top + 22; }

    PrintState& m_state;
    ReportBuffer& m_buffer;
    long m_top = -23;  // buffer index shown on row 2 (negative: blank rows above the text)
    bool m_finished = false;
};

}  // namespace tvx::print

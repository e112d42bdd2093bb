/*
 * Shows a text report in a 23-row window while the report is still being produced. The report
 * pushes its lines through line(), which stores each in m_buffer and scrolls it in at the bottom;
 * once WIERSZ reaches 24 the call stays in key_loop() until act() asks for more lines or Esc ends
 * the report. m_top ties the window to the buffer, and SCROL and SCROL_ change it by one together
 * with the screen and MON. start() has to come first and end() last.
 */
#include "print/viewer.h"

#include <algorithm>

#include "base/helpers.h"
#include "base/xbase.h"
#include "screen/keys.h"
#include "screen/screen.h"
#include "shell/colours.h"
#include "shell/say.h"
#include "shell/screen_guards.h"

namespace tvx::print {
namespace {

using namespace screen;

constexpr int kFirstRow = 2;
constexpr int kLastRow = 24;
constexpr int kRowsShown = kLastRow - kFirstRow + 1;  // 23
// One row less than the window shows, so PgUp and PgDn keep one line of the old page in view.
constexpr int kPage = 22;

int shown_width(const ReportVars& v) { return std::clamp(v.SZEROKOSC, 1, kCols); }
int left_col(const ReportVars& v) { return (kCols - shown_width(v)) / 2; }
// The last column, inclusive. With 80 screen columns a width of 60 runs from 10 to 69, and a width
// of 61 from 9 to 69.
int right_col(const ReportVars& v) { return (kCols - 2 + shown_width(v)) / 2; }

}  // namespace

void Viewer::start() {
    Screen& s = current();
    shell::COLSTD();
    for (int r = kRows - 1; r >= 0; --r) s.clear(r, 0, r, kCols - 1);
    shell::show(0, 0, STATUS(), s.standard());
    m_buffer.clear();
    m_top = -kRowsShown;
    m_finished = false;
    for (auto& t : m_state.MON) t.clear();
}

void Viewer::draw_row(const ReportVars& vars, int row) {
    Screen& s = current();
    const int w = shown_width(vars);
    // MON needs exactly 23 entries: row 2 reads the first, and row 24 must read the one SCROL
    // writes through back().
    const std::string& text = m_state.MON[static_cast<size_t>(row - kFirstRow)];
    // KOLUMNA counts from 1. PADR blanks what a longer line left behind on the row.
    s.write(row, left_col(vars), PADR(SUBSTR(text, m_state.KOLUMNA, w), w), s.standard());
}

void Viewer::draw(const ReportVars& vars) {
    for (int r = kFirstRow; r <= kLastRow; ++r) {
        const long i = m_top + (r - kFirstRow);
        m_state.MON[static_cast<size_t>(r - kFirstRow)] =
            i >= 0 && i < static_cast<long>(m_buffer.size()) ? m_buffer.line(static_cast<size_t>(i)) : "";
        draw_row(vars, r);
    }
}

void Viewer::SCROL(const ReportVars& vars, std::string_view text) {
    current().scroll(kFirstRow, left_col(vars), kLastRow, right_col(vars), 1);
    // MON shifts with the screen, so only the new row has to be drawn. m_top must move in the same
    // call, or last_index() would point at the wrong line.
    std::rotate(m_state.MON.begin(), m_state.MON.begin() + 1, m_state.MON.end());
    m_state.MON.back() = std::string(text);
    draw_row(vars, kLastRow);
    ++m_top;
}

void Viewer::SCROL_(const ReportVars& vars, std::string_view text) {
    current().scroll(kFirstRow, left_col(vars), kLastRow, right_col(vars), -1);
    std::rotate(m_state.MON.rbegin(), m_state.MON.rbegin() + 1, m_state.MON.rend());
    m_state.MON.front() = std::string(text);
    draw_row(vars, kFirstRow);
    --m_top;
}

Status Viewer::line(const ReportVars& vars, std::string_view text) {
    m_buffer.append(text);
    ++m_state.WIERSZ;
    // act() asks for more only when the newest line is on row 24, so the appended line is the one
    // that follows it on the screen.
    SCROL(vars, m_buffer.line(m_buffer.size() - 1));
    if (m_state.WIERSZ < 24) return {};
    return key_loop(vars);
}

Status Viewer::end(const ReportVars& vars) {
    m_finished = true;
    const long n = static_cast<long>(m_buffer.size());
    // Ten lines leave m_top at -13, and thirteen empty SCROL calls bring the first one to row 2.
    // Nothing is added to m_buffer.
    if (n < kPage)
        while (m_top < 0) SCROL(vars, "");
    return key_loop(vars);
}

// The wheel pans with Alt and pages with Shift held; plain it scrolls a line.
int Viewer::wheel_with_modifiers(int key) {
    if (key != K_MWFORWARD && key != K_MWBACKWARD) return key;
    const bool forward = key == K_MWFORWARD;
    if (ALTWCISNIETY()) return forward ? K_LEFT : K_RIGHT;
    if (SHIFTWCISNIETY()) return forward ? K_PGUP : K_PGDN;
    return key;
}

Status Viewer::key_loop(const ReportVars& vars) {
    Screen& s = current();
    shell::show(0, 47, "[F1]-pomoc", s.standard());
    for (;;) {
        const int key = wheel_with_modifiers(s.read_key());
        bool fetch = false;
        TRYV(act(vars, key, fetch));
        if (fetch) return {};
    }
}

Status Viewer::act(const ReportVars& vars, int key, bool& fetch) {
    const long size = static_cast<long>(m_buffer.size());
    const bool scrolls = size >= kRowsShown;
    int& col = m_state.KOLUMNA;
    const int width = vars.SZEROKOSC;
    switch (key) {
        case K_ESC: m_buffer.clear(); return make_error(kAbandoned);
        case K_RIGHT:
        case '6':
            // KOLUMNA stays between 1 and SZEROKOSC - 79: for a width of 132 the last start is 53,
            // which shows 53 to 132.
            if (col + 79 < width) {
                ++col;
                draw(vars);
            }
            return {};
        case K_LEFT:
        case '4':
            if (col > 1) {
                --col;
                draw(vars);
            }
            return {};
        case K_CTRL_RIGHT:
            if (col + 80 <= width) {
                // The step shrinks near the edge: at column 50 of a report 132 wide it is min(10,
                // 3), ending on 53.
                col += std::min(10, width - col - 79);
                draw(vars);
            }
            return {};
        case K_CTRL_LEFT:
            if (col > 1) {
                col -= std::min(10, col - 1);
                draw(vars);
            }
            return {};
        case K_HOME:
        case '7':
            col = 1;
            draw(vars);
            return {};
        case K_END:
        case '1':
            if (col + 80 <= width) {
                col = width - 79;
                draw(vars);
            }
            return {};
        case K_UP:
        case '8':
        case K_MWFORWARD:
            if (scrolls && m_top > 0) SCROL_(vars, m_buffer.line(static_cast<size_t>(m_top - 1)));
            return {};
        case K_DOWN:
        case '2':
        case K_MWBACKWARD:
            if (!scrolls) return {};
            if (last_index() < size - 1) {
                SCROL(vars, m_buffer.line(static_cast<size_t>(last_index() + 1)));
            } else if (!m_finished) {
                m_state.WIERSZ = 23;  // one more line from the report, then back here
                fetch = true;
            }
            return {};
        case K_PGUP:
        case '9':
            if (!scrolls) return {};
            for (int i = 0; i < kPage && m_top > 0; ++i) SCROL_(vars, m_buffer.line(static_cast<size_t>(m_top - 1)));
            return {};
        case K_PGDN:
        case '3': {
            if (!scrolls) return {};
            int moved = 0;
            while (moved < kPage && last_index() < size - 1) {
                SCROL(vars, m_buffer.line(static_cast<size_t>(last_index() + 1)));
                ++moved;
            }
            // With 5 lines moved from the buffer WIERSZ becomes 24 - 17 = 7, and 17 calls of
            // line() bring it back to 24.
            if (moved < kPage && !m_finished) {
                // The rest comes from the report; the loop resumes once 22
                // lines in all have scrolled since the key.
                m_state.WIERSZ = 24 - (kPage - moved);
                fetch = true;
            }
            return {};
        }
        case K_F1:
            help();
            // The key that closed the help is acted on at once. F1 is left out, so this call nests
            // only one deep, and Esc closes the help without ending the report.
            if (int next = current().last_key(); next != K_ESC && next != K_F1) return act(vars, next, fetch);
            return {};
        default: return {};
    }
}

void Viewer::help() {
    Screen& s = current();
    static const char* kLines[] = {
        "[\u2191/\u2193]...........przewijanie pionowe", "[PgUp/PgDn].....poprzednia/następna strona",
        "[\u2190/\u2192]...........przewijanie poziome", "[Ctrl \u2190/\u2192]......przewijanie poziome szybkie",
        "[Home/End]......lewa/prawa część zestawienia",  "[Esc]...........wyjście",
    };
    const int width = 53;
    const int left = (kCols - width) / 2;
    shell::ScopedRegion saved(17, left, 24, left + width - 1);
    shell::ScopedColour old(shell::COLINF());
    s.write(17, left, std::string(width, ' '), s.standard());
    int row = 18;
    for (const char* l : kLines) shell::show(row++, left, "   " + PADR(l, width - 3));
    s.write(24, left, std::string(width, ' '), s.standard());
    // The colour goes back before the wait; the rows under the box return when `saved` goes out of
    // scope.
    old.restore();
    s.read_key();
}

}  // namespace tvx::print

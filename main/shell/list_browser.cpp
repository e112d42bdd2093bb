/*
 * Moves a highlighted row through an ordered list that may be longer than its window. The list is
 * reached only through a source, over keys in memory or over a table, and through the ListScreen
 * callbacks, which give the row's text and say when the source has left the wanted range. A
 * movement key first moves the source, then tests the new place, and either returns to the
 * remembered position or redraws. The source's position, LINIA and the screen row have to describe
 * the same row between keys.
 */
#include "shell/list_browser.h"

#include <algorithm>
#include <deque>

#include "base/codec.h"
#include "base/xbase.h"
#include "dbf/dbf.h"
#include "shell/error_handler.h"

namespace tvx::shell {

// ---------------------------------------------------------------- sources

void MemorySource::skip(long n) {
    // An index equal to the number of keys stands for the end of the list. With 5 keys and the
    // index at 5, a skip of -2 spends one step on reaching 4 and ends at 3; from 1, a skip of -3
    // stops at 0 and sets the flag.
    m_bof = false;
    if (n < 0) {
        size_t back = static_cast<size_t>(-n);
        if (m_keys.empty()) {
            m_bof = true;
            return;
        }
        if (m_index >= m_keys.size()) {  // from EOF the first step lands on the last row
            m_index = m_keys.size() - 1;
            --back;
        }
        if (back > m_index) {
            m_index = 0;
            m_bof = true;
        } else {
            m_index -= back;
        }
    } else {
        m_index = std::min(m_keys.size(), m_index + static_cast<size_t>(n));
    }
}

void MemorySource::go_top() {
    m_bof = false;
    m_index = 0;
}

void MemorySource::go_bottom() {
    m_bof = false;
    m_index = m_keys.empty() ? 0 : m_keys.size() - 1;
}

// Needs the keys in ascending byte order. Lands on the first key not below the one sought, or at
// the end, so a bound need not be a real row.
void MemorySource::seek(std::string_view key) {
    m_bof = false;
    m_index = static_cast<size_t>(std::lower_bound(m_keys.begin(), m_keys.end(), key,
                                                   [](const std::string& a, std::string_view b) { return a < b; }) -
                                  m_keys.begin());
}

// Positions count from 1, so one past the last key means the end; 0 is taken as the first row.
void MemorySource::go_to(uint64_t position) {
    m_bof = false;
    m_index = position == 0 ? 0 : std::min<size_t>(m_keys.size(), static_cast<size_t>(position - 1));
}

// A failed move of the table engine leaves the table where it stood: the
// user is told, and the browser sees the edge it was moving to, so that it
// neither shows a row twice nor goes on trying for ever.
void TableSource::moved(const Status& s, int direction) {
    // The edge lasts until the next move that succeeds, so going back to the old row clears it. A
    // failed seek, go_to or go_top reads as the end, a failed go_bottom as the start.
    m_edge = s.ok() ? 0 : direction;
    if (!s.ok()) report_read_error(dbf::unreadable(*m_table, 0, s.error()));
}
void TableSource::skip(long n) { moved(m_table->skip(n), n < 0 ? -1 : 1); }
bool TableSource::bof() const { return m_edge < 0 || m_table->bof(); }
bool TableSource::eof() const { return m_edge > 0 || m_table->eof(); }
void TableSource::go_top() { moved(m_table->go_top(), 1); }
void TableSource::go_bottom() { moved(m_table->go_bottom(), -1); }
void TableSource::seek(std::string_view key) { moved(m_table->seek(key, true), 1); }
uint64_t TableSource::position() const { return m_table->recno(); }
void TableSource::go_to(uint64_t position) { moved(m_table->go_to(static_cast<uint32_t>(position)), 1); }

// ---------------------------------------------------------------- browser

namespace {

using namespace screen;

// What painting and key handling share during one call. The normal colour is read when the view is
// made, so the caller must set its colours before that.
struct View {
    ListScreen& ls;
    ListSource& src;
    Screen& s;
    Attr normal;

    int width() const { return ls.COL_P - ls.COL_L + 1; }
    int height() const { return ls.ROW_D - ls.ROW_G + 1; }
    bool past_end() const { return src.eof() || (ls.BOT && ls.BOT()); }
    bool before_start() const { return ls.TOP && ls.TOP(); }
    std::string line() { return ls.PROC ? PADR(ls.PROC(), width()) : std::string(static_cast<size_t>(width()), ' '); }

    void write_line(int row, const std::string& text, Attr attr) { s.write(row, ls.COL_L, text, attr); }
    void background_cell(int row, int col) {
        const Region& bg = ls.CLS;
        if (bg.empty() || row < bg.top || row > bg.bottom || col < bg.left || col > bg.right) {
            s.put(row, col, U' ', normal);
            return;
        }
        const Cell& c = bg.cells[static_cast<size_t>((row - bg.top) * bg.width() + (col - bg.left))];
        s.put(row, col, c.ch, c.attr);
    }
    void background_row(int row) {
        for (int c = ls.COL_L; c <= ls.COL_P; ++c) background_cell(row, c);
    }
    void highlight(int row) {
        if (ls.INVERS.empty()) {
            write_line(row, ls.LINIA, normal);
            s.put(row, ls.CURS_L, U'►', normal);
            s.put(row, ls.CURS_P, U'◄', normal);
        } else {
            ColourSpec spec = s.colours();
            spec.apply(ls.INVERS);
            write_line(row, ls.LINIA, spec.standard());
        }
    }
    void unhighlight(int row) {
        write_line(row, ls.LINIA, normal);
        if (ls.INVERS.empty()) {
            background_cell(row, ls.CURS_L);
            background_cell(row, ls.CURS_P);
        }
    }
    void after_move(int row) {
        // LINIA is renewed first because highlight writes it now and the next unhighlight writes
        // it again in the normal colour.
        ls.LINIA = line();
        if (ls.PROC_SPE) ls.PROC_SPE();
        highlight(row);
    }
};

// Turns "13,27" into ",13,27,", so that a search for ",3," cannot hit 13. A list already closed by
// commas is unchanged, which lets WYBOR store the result back; an empty one becomes "," and
// matches no key.
std::string normalize_esc(std::string esc) {
    if (esc.empty() || esc.front() != ',') esc.insert(esc.begin(), ',');
    if (esc.back() != ',') esc.push_back(',');
    return esc;
}

bool is_exit_key(const std::string& esc, int key) {
    return esc.find("," + std::to_string(key) + ",") != std::string::npos;
}

// Draws the window around the current row and returns the screen row the highlight ended on, which
// can differ from the one asked for. Lines are read downwards first, then upwards until the window
// is full, then further down if the list's start came too soon. With rows 8 to 19 and the third
// row of a long list asked for at 19, it reads none below, two above and nine more below, and the
// highlight lands on 10.
int paint(View& v, int row) {
    ListScreen& ls = v.ls;
    ListSource& src = v.src;
    row = std::clamp(row, ls.ROW_G, ls.ROW_D);
    if (!ls.DISP) {
        ls.LINIA = v.line();
        v.highlight(row);
        return row;
    }
    const int height = v.height();
    const uint64_t current = src.position();
    std::deque<std::string> lines;
    lines.push_back(v.line());
    const std::string current_line = lines.back();
    uint64_t last = current;
    for (int i = 0; i < ls.ROW_D - row; ++i) {
        src.skip(1);
        if (v.past_end()) break;
        lines.push_back(v.line());
        last = src.position();
    }
    src.go_to(current);
    int before = 0;
    bool top_reached = false;
    while (static_cast<int>(lines.size()) < height) {
        src.skip(-1);
        if (src.bof() || v.before_start()) {
            top_reached = true;
            break;
        }
        lines.push_front(v.line());
        ++before;
    }
    if (top_reached && static_cast<int>(lines.size()) < height) {
        src.go_to(last);
        while (static_cast<int>(lines.size()) < height) {
            src.skip(1);
            if (v.past_end()) break;
            lines.push_back(v.line());
        }
    }
    const int n = static_cast<int>(lines.size());
    for (int r = ls.ROW_G + n; r <= ls.ROW_D; ++r) v.background_row(r);
    v.s.clear_typeahead();
    for (int i = 0; i < n; ++i) {
        v.write_line(ls.ROW_G + i, lines[static_cast<size_t>(i)], v.normal);
        if (ls.INVERS.empty()) {
            v.background_cell(ls.ROW_G + i, ls.CURS_L);
            v.background_cell(ls.ROW_G + i, ls.CURS_P);
        }
    }
    // Reading the lines moved the source; it must be back on the current row before PROC_SPE runs.
    src.go_to(current);
    row = ls.ROW_G + before;
    ls.LINIA = current_line;
    if (ls.PROC_SPE) ls.PROC_SPE();
    v.highlight(row);
    return row;
}

View make_view(ListScreen& ls) { return View{ls, *ls.source, current(), current().standard()}; }

}  // namespace

int DISP(ListScreen& ls, int row) {
    View v = make_view(ls);
    return paint(v, row);
}

int WYBOR(ListScreen& ls, int row) {
    View v = make_view(ls);
    ListSource& src = v.src;
    Screen& s = v.s;
    ls.ESC = normalize_esc(ls.ESC);
    // Saved before the first paint, so any frame must already be drawn, and kept in ls for later
    // paints to restore empty rows from.
    if (ls.CLS.empty()) ls.CLS = s.save(ls.ROW_G, 0, ls.ROW_D + 1, kCols - 1);
    if (v.past_end() || v.before_start()) {
        s.inkey();  // one pending key is dropped
        return -1;
    }
    const bool full = ls.DISP;
    row = paint(v, row);
    ls.DISP = true;
    // paint calls PROC_SPE itself only when it draws the full window, so the single-line case is
    // made up for here.
    if (!full && ls.PROC_SPE) ls.PROC_SPE();

    for (;;) {
        const int key = s.read_key();
        // Tested before the movement keys, so an arrow listed in ESC ends the browser instead of
        // moving.
        if (is_exit_key(ls.ESC, key)) return row;
        const uint64_t here = src.position();
        switch (key) {
            case K_UP:
            case '8':
            case K_MWFORWARD: {
                src.skip(-1);
                if (src.bof()) break;  // at the first row of the file: it stays
                if (v.before_start()) {
                    src.go_to(here);
                    break;
                }
                // The old line returns to the normal colour before the scroll, or the highlight
                // would be carried along with it.
                v.unhighlight(row);
                if (row == ls.ROW_G) s.scroll(ls.ROW_G, ls.COL_L, ls.ROW_D, ls.COL_P, -1);
                else --row;
                s.clear_typeahead();
                v.after_move(row);
                break;
            }
            case K_DOWN:
            case '2':
            case K_MWBACKWARD: {
                src.skip(1);
                if (v.past_end()) {
                    src.go_to(here);
                    break;
                }
                v.unhighlight(row);
                if (row == ls.ROW_D) s.scroll(ls.ROW_G, ls.COL_L, ls.ROW_D, ls.COL_P, 1);
                else ++row;
                s.clear_typeahead();
                v.after_move(row);
                break;
            }
            case K_PGUP:
            case '9': {
                // First to the row just above the window, then on to the new top line: with the
                // highlight on 10 in rows 8 to 19, that is 3 rows and then 11. If the second step
                // leaves the range, the loop below comes forward to its first row.
                src.skip(-(row - ls.ROW_G + 1));
                if (src.bof() || v.before_start()) {
                    src.go_to(here);
                    break;
                }
                src.skip(-(v.height() - 1));
                while (v.before_start() && !src.eof()) src.skip(1);
                row = paint(v, ls.ROW_G);
                break;
            }
            case K_PGDN:
            case '3': {
                // The first row below the window becomes the current one. Near the end of the list
                // paint fills the page from above, so the highlight may land lower than ROW_G.
                src.skip(ls.ROW_D - row + 1);
                if (v.past_end()) {
                    src.go_to(here);
                    break;
                }
                row = paint(v, ls.ROW_G);
                break;
            }
            case K_HOME:
            case '7': {
                src.seek(ls.STOP);
                if (src.position() == here || v.past_end()) {
                    src.go_to(here);
                    break;
                }
                row = paint(v, ls.ROW_G);
                break;
            }
            case K_END:
            case '1': {
                src.seek(ls.SBOT);
                src.skip(-1);
                if (src.position() == here || v.before_start()) {
                    src.go_to(here);
                    break;
                }
                row = paint(v, ls.ROW_D);
                break;
            }
            case K_LBUTTONDOWN: {
                const int mr = s.mouse_row(), mc = s.mouse_col();
                // A click outside the window or on the highlighted row does nothing; one on an
                // empty row under the list skips past its end and is undone below.
                if (mr < ls.ROW_G || mr > ls.ROW_D || mc < ls.COL_L || mc > ls.COL_P || mr == row) break;
                src.skip(mr - row);
                if (v.past_end() || src.bof() || v.before_start()) {
                    src.go_to(here);
                    break;
                }
                v.unhighlight(row);
                row = mr;
                v.after_move(row);
                break;
            }
            default: break;
        }
    }
}

// Moves the source for one key and draws nothing itself; PgUp and PgDn go by a single row here,
// not by a page. Returns true only when the position changed, after running PROC for its effects,
// since the text it returns is dropped.
bool STER(ListScreen& ls, int KL) {
    ListSource& src = *ls.source;
    const uint64_t here = src.position();
    auto outside = [&] { return src.eof() || (ls.BOT && ls.BOT()) || (ls.TOP && ls.TOP()); };
    switch (KL) {
        case K_PGUP:
        case '9':
        case K_MWFORWARD:
            src.skip(-1);
            if (src.bof() || (ls.TOP && ls.TOP())) src.go_to(here);
            break;
        case K_PGDN:
        case '3':
        case K_MWBACKWARD:
            src.skip(1);
            if (src.eof() || (ls.BOT && ls.BOT())) src.go_to(here);
            break;
        case K_HOME:
        case '7':
            src.seek(ls.STOP);
            if (outside()) src.go_to(here);
            break;
        case K_END:
        case '1':
            src.seek(ls.SBOT);
            src.skip(-1);
            if (outside()) src.go_to(here);
            break;
        default: return false;
    }
    if (src.position() == here) return false;
    if (ls.PROC) ls.PROC();
    return true;
}

}  // namespace tvx::shell

/*
 * Shows the caller's rows as a framed table with headings and scroll bars and lets the user move,
 * pick, delete or start the caller's own key actions. The data stay with the caller: the row count
 * and the cell texts are asked for again on each turn of the loop in run(), which measures the
 * columns, brings the current one into view, paints and handles one key. Between turns only the
 * positions and the column widths are kept. Widths must be measured before the visible columns are
 * worked out, since painting, scrolling and clicks all build on them.
 */
#include "shell/record_grid.h"

#include <algorithm>

#include "base/codec.h"
#include "base/xbase.h"
#include "screen/screen.h"
#include "shell/colours.h"

namespace tvx::shell::detail {
namespace {

using namespace screen;

int text_width(std::string_view s) { return static_cast<int>(utf8::length(s)); }

// Holds references to the caller's columns, count and options, so these must outlive it; run_grid
// creates and drops it within one call.
class Grid {
public:
    Grid(const std::vector<GridColumn>& columns, const std::function<size_t()>& count, const GridOptions& o)
        : m_columns(columns), m_count(count), m_o(o) {}

    GridResult run();

private:
    // The border, the headings and the upper rule take the first three rows.
    int data_top() const { return m_o.top + 3; }
    // With top 3 and bottom 20 the data rows are 6 to 18, 13 in all. The minimum of 1 keeps paging
    // and scrolling working in a frame that is too low.
    int data_rows() const { return std::max(1, m_o.bottom - 2 - data_top() + 1); }
    int inner_width() const { return m_o.right - m_o.left - 1; }
    size_t size() const { return m_count(); }

    void measure();
    void fit_columns();
    int last_visible() const;
    void paint();
    std::string cell(size_t element, size_t column) const;
    void move_to(long element);
    bool click(int row, int col);

    const std::vector<GridColumn>& m_columns;
    const std::function<size_t()>& m_count;
    const GridOptions& m_o;
    std::vector<int> m_widths;
    size_t m_current = 0;   // element
    size_t m_first_el = 0;  // element on the first data row
    size_t m_column = 0;    // current column
    size_t m_first_col = 0; // first visible column
};

// Asks for the text of each cell in the whole data, not just the visible part, and does so on
// every key, so slow value functions are felt here.
void Grid::measure() {
    m_widths.assign(m_columns.size(), 0);
    const size_t n = size();
    for (size_t c = 0; c < m_columns.size(); ++c) {
        int w = text_width(m_columns[c].heading);
        for (size_t i = 0; i < n; ++i) w = std::max(w, text_width(m_columns[c].value(i)));
        // The cap lets even the widest column fit inside the frame; longer texts are cut when
        // painted.
        m_widths[c] = std::min(w, inner_width() - 2);
    }
}

// The last column that fits when the view starts at m_first_col.
int Grid::last_visible() const {
    int used = 1;  // the leading blank
    int last = static_cast<int>(m_first_col);
    for (size_t c = m_first_col; c < m_columns.size(); ++c) {
        // Columns after the first visible one also need their 3-character separator. With 30
        // columns inside and widths of 10, the sum goes 11, 24, 37, so the second is the last. The
        // first visible column counts even if it does not fit.
        int need = m_widths[c] + (c > m_first_col ? 3 : 0);
        if (used + need > inner_width() && c > m_first_col) break;
        used += need;
        last = static_cast<int>(c);
    }
    return last;
}

// Scrolls no further than needed: left straight to the current column, right one column at a time
// until the current one fits.
void Grid::fit_columns() {
    if (m_column < m_first_col) m_first_col = m_column;
    while (static_cast<int>(m_column) > last_visible() && m_first_col < m_column) ++m_first_col;
}

std::string Grid::cell(size_t element, size_t column) const {
    std::string v = m_columns[column].value(element);
    const int w = m_widths[column];
    return m_columns[column].right_aligned ? PADL(v, w) : PADR(v, w);
}

// The bar covers the whole current row. The current column has no colour of its own; only the
// block on the lower scroll bar tells where it is.
void Grid::paint() {
    Screen& s = current();
    const Attr normal = s.standard(), bar = s.enhanced();
    const int left = m_o.left + 1, width = inner_width();
    const int last = last_visible();
    s.box(m_o.top, m_o.left, m_o.bottom, m_o.right, kBoxSingle, normal);

    // The single leading character and the three-character joints match those of the data rows,
    // which keeps the lines between columns in one piece. last_visible() and click() count with
    // the same 1 and 3.
    std::string head = " ", upper = "═", lower = "═";
    for (int c = static_cast<int>(m_first_col); c <= last; ++c) {
        if (c > static_cast<int>(m_first_col)) {
            head += " │ ";
            upper += "═╤═";
            lower += "═╧═";
        }
        head += PADR(m_columns[static_cast<size_t>(c)].heading, m_widths[static_cast<size_t>(c)]);
        upper += REPLICATE("═", m_widths[static_cast<size_t>(c)]);
        lower += REPLICATE("═", m_widths[static_cast<size_t>(c)]);
    }
    s.write(m_o.top + 1, left, PADR(head, width), normal);
    s.write(m_o.top + 2, left, PADR(upper, width, U'═'), normal);
    s.write(m_o.bottom - 1, left, PADR(lower, width, U'═'), normal);

    const size_t n = size();
    for (int r = 0; r < data_rows(); ++r) {
        const size_t el = m_first_el + static_cast<size_t>(r);
        const int row = data_top() + r;
        // Rows past the end are blanked to wipe what an earlier, longer list left there.
        if (el >= n) {
            s.write(row, left, SPACE(width), normal);
            continue;
        }
        int col = left;
        s.write(row, col, " ", el == m_current ? bar : normal);
        ++col;
        for (int c = static_cast<int>(m_first_col); c <= last; ++c) {
            const auto cu = static_cast<size_t>(c);
            if (c > static_cast<int>(m_first_col)) {
                s.write(row, col, " │ ", el == m_current ? bar : normal);
                col += 3;
            }
            std::string text = cell(el, cu);
            s.write(row, col, text, el == m_current ? bar : normal);
            col += m_widths[cu];
        }
        // Carries the bar on to the right border when the columns do not fill the frame.
        if (col < left + width) s.write(row, col, SPACE(left + width - col), el == m_current ? bar : normal);
    }

    // Scroll bars: vertical on the right border, horizontal on the bottom one.
    const int vtop = m_o.top + 1, vbottom = m_o.bottom - 1;
    s.put(vtop, m_o.right, U'▲', normal);
    s.put(vbottom, m_o.right, U'▼', normal);
    for (int r = vtop + 1; r < vbottom; ++r) s.put(r, m_o.right, U'░', normal);
    if (n > 0 && vbottom - vtop > 1) {
        // The rows between the arrows, less one for the block. With top 3, bottom 20 and 27 rows
        // the span is 13: the first row puts the block on screen row 5, row 13 on 5 + 13 * 13 / 26
        // = 11, the last on 18. A single row is kept apart, as n - 1 would divide by zero.
        const int span = vbottom - vtop - 2;
        const int at = vtop + 1 + (n > 1 ? static_cast<int>(m_current * static_cast<size_t>(span) / (n - 1)) : 0);
        s.put(at, m_o.right, U'█', normal);
    }
    const int hleft = m_o.left + 1, hright = m_o.right - 1;
    s.put(m_o.bottom, hleft, U'◄', normal);
    s.put(m_o.bottom, hright, U'►', normal);
    for (int c = hleft + 1; c < hright; ++c) s.put(m_o.bottom, c, U'░', normal);
    if (!m_columns.empty() && hright - hleft > 1) {
        const int span = hright - hleft - 2;
        const size_t cols = m_columns.size();
        const int at = hleft + 1 + (cols > 1 ? static_cast<int>(m_column * static_cast<size_t>(span) / (cols - 1)) : 0);
        s.put(m_o.bottom, at, U'█', normal);
    }
}

// Takes any number and limits it to the existing rows, so callers can step or page past either
// end.
void Grid::move_to(long element) {
    const long n = static_cast<long>(size());
    if (n == 0) return;
    m_current = static_cast<size_t>(std::clamp(element, 0L, n - 1));
    if (m_current < m_first_el) m_first_el = m_current;
    const auto rows = static_cast<size_t>(data_rows());
    // Scrolls just enough to make the row the last one shown: with 13 data rows, going to element
    // 15 makes 3 the first.
    if (m_current >= m_first_el + rows) m_first_el = m_current - rows + 1;
}

// A click inside the data rows moves to the cell; on the scroll bars'
// arrows it steps.  True when it was inside the grid.
bool Grid::click(int row, int col) {
    if (col == m_o.right && row == m_o.top + 1) return move_to(static_cast<long>(m_current) - 1), true;
    if (col == m_o.right && row == m_o.bottom - 1) return move_to(static_cast<long>(m_current) + 1), true;
    if (row == m_o.bottom && col == m_o.left + 1) {
        if (m_column > 0) --m_column;
        return true;
    }
    if (row == m_o.bottom && col == m_o.right - 1) {
        if (m_column + 1 < m_columns.size()) ++m_column;
        return true;
    }
    if (row < data_top() || row >= data_top() + data_rows() || col <= m_o.left || col >= m_o.right) return false;
    const size_t el = m_first_el + static_cast<size_t>(row - data_top());
    if (el >= size()) return false;
    move_to(static_cast<long>(el));
    // The text starts after the border and the leading blank. A separator counts with the column
    // on its left: for a column of width 10 starting at 2, clicks up to column 14 belong to it.
    // Further right than the last visible column the current column stays.
    int x = m_o.left + 2;
    for (int c = static_cast<int>(m_first_col); c <= last_visible(); ++c) {
        const int end = x + m_widths[static_cast<size_t>(c)];
        if (col < end + 3) {
            m_column = static_cast<size_t>(c);
            break;
        }
        x = end + 3;
    }
    return true;
}

// With no rows it returns before anything is saved or drawn.
GridResult Grid::run() {
    Screen& s = current();
    GridResult result;
    if (size() == 0) return result;
    // Saved before the colours change and restored after they are back.
    const Region saved = s.save(m_o.top, m_o.left, m_o.bottom, m_o.right);
    std::string old = m_o.colours.empty() ? std::string() : SETCOLOR(m_o.colours);
    const long page = data_rows();
    for (;;) {
        measure();
        fit_columns();
        paint();
        const int key = s.read_key();
        result.last_key = key;
        const GridKey* custom = nullptr;
        // The search does not stop at a match, so of two entries with the same key the later one
        // counts. It comes before the built-in keys, so an entry for Esc or Enter replaces their
        // usual effect.
        for (const auto& k : m_o.keys)
            if (std::find(k.keys.begin(), k.keys.end(), key) != k.keys.end()) custom = &k;
        if (custom) {
            bool done = false;
            custom->action(m_current, done);
            if (done) {
                result.element = static_cast<long>(m_current);
                break;
            }
            // The action may have removed rows: an empty list ends the grid, otherwise the
            // position is limited to the new count.
            if (size() == 0) break;
            move_to(static_cast<long>(m_current));
            continue;
        }
        const long cur = static_cast<long>(m_current);
        switch (key) {
            case K_ESC: goto leave;
            case K_ENTER:
            // A double click picks the current row; the mouse position is not read here.
            case K_LDBLCLK: result.element = cur; goto leave;
            case K_DOWN: case K_MWBACKWARD: move_to(cur + 1); break;
            case K_UP: case K_MWFORWARD: move_to(cur - 1); break;
            case K_PGDN: move_to(cur + page); break;
            case K_PGUP: move_to(cur - page); break;
            case K_CTRL_PGUP: move_to(0); break;
            case K_CTRL_PGDN: move_to(static_cast<long>(size()) - 1); break;
            case K_RIGHT: if (m_column + 1 < m_columns.size()) ++m_column; break;
            case K_LEFT: if (m_column > 0) --m_column; break;
            case K_HOME: case K_CTRL_HOME: m_column = 0; break;
            case K_END: case K_CTRL_END: m_column = m_columns.empty() ? 0 : m_columns.size() - 1; break;
            // Scrolls the view while a column is hidden on the right. The current column is pulled
            // along, since fit_columns() would otherwise scroll straight back to it; Ctrl+Left
            // does the same in the other direction.
            case K_CTRL_RIGHT:
                if (static_cast<size_t>(last_visible()) + 1 < m_columns.size()) {
                    ++m_first_col;
                    m_column = std::max(m_column, m_first_col);
                }
                break;
            case K_CTRL_LEFT:
                if (m_first_col > 0) {
                    --m_first_col;
                    m_column = std::min(m_column, static_cast<size_t>(last_visible()));
                }
                break;
            case K_LBUTTONDOWN: case K_RBUTTONDOWN: click(s.mouse_row(), s.mouse_col()); break;
            case K_DEL:
                if (m_o.remove) {
                    m_o.remove(m_current);
                    if (size() == 0) goto leave;
                    // The bar goes to the row above the deleted one, or stays on the first.
                    move_to(cur > 0 ? cur - 1 : 0);
                }
                break;
            default: break;
        }
    }
// Reached by goto, as a break inside the switch would leave only the switch. On Esc or an emptied
// list no element has been set in the result.
leave:
    if (!m_o.colours.empty()) SETCOLOR(old);
    s.restore(saved);
    return result;
}

}  // namespace

GridResult run_grid(const std::vector<GridColumn>& columns, const std::function<size_t()>& count,
                    const GridOptions& options) {
    Grid grid(columns, count, options);
    return grid.run();
}

}  // namespace tvx::shell::detail

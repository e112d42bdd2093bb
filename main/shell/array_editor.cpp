/*
 * Runs a grid editor over a list in memory. QX_AREDIT builds an Editor for the length of one call;
 * its loop paints the whole grid, reads one key, and either moves the position or hands the list
 * to a callback. The position members may go out of range between keys, because paint starts with
 * make_visible, which brings the column and the scroll offsets back into line before anything is
 * drawn. Callbacks may change the list's length, so the loop checks the count and clamps the
 * element after custom keys, deletions and edits.
 */
#include "shell/array_editor.h"

#include <algorithm>

#include "base/codec.h"
#include "base/xbase.h"
#include "screen/screen.h"
#include "shell/letters.h"
#include "shell/screen_guards.h"

namespace tvx::shell {
namespace {

using namespace screen;

// Counts characters, not bytes, so a letter coded in several bytes still takes one screen column.
int text_width(std::string_view s) { return static_cast<int>(utf8::length(s)); }

// Elements and columns are numbered from 1 here, while the containers count from 0, which is why
// index expressions subtract 1. Element 0 stands for an empty list.
class Editor {
public:
    Editor(int top, int left, int bottom, int right, List& list, const std::vector<AreditColumn>& columns,
           const AreditOptions& options)
        : m_top(top), m_left(left), m_bottom(bottom), m_right(right), m_list(list), m_columns(columns),
          m_options(options), m_s(current()) {
        // The caller's colours are applied to a local copy, so the grid's pair of attributes is
        // fixed here for the whole run.
        ColourSpec spec = m_s.colours();
        if (!options.colours.empty()) spec.apply(options.colours);
        m_normal = spec.standard();
        m_current = spec.enhanced();
        m_footers = !options.footers.empty() && options.footers.size() == options.colour_callbacks.size();
        // Data starts below the top border, the headings and their rule, and footers take two more
        // rows at the bottom. With top 2 and bottom 20 the data rows are 5 to 19, or 5 to 17 with
        // footers.
        m_data_top = m_top + 3;
        m_data_bottom = m_bottom - 1 - (m_footers ? 2 : 0);
    }

    // The starting element is forced into the list and placed on the first data row. The lower
    // bound drops to 0 for an empty list, since clamp needs its lower bound not to exceed the
    // upper one.
    int run(int element) {
        ScopedRegion saved(m_top, m_left, m_bottom, m_right);
        m_element = std::clamp(element, count() ? 1 : 0, count());
        m_first = std::max(1, m_element);
        int result = loop();
        return result;
    }

private:
    int count() const { return static_cast<int>(m_list.size()); }
    int rows() const { return std::max(1, m_data_bottom - m_data_top + 1); }
    int ncols() const { return static_cast<int>(m_columns.size()); }

    // A column is as wide as the widest of its heading, its value for element 1 and its footer,
    // and at least 1. Longer values further down do not widen it; they are cut when drawn. The
    // value callback runs on each call here, so it is called far more often than once per painted
    // cell.
    int width_of(int c) const {
        const AreditColumn& col = m_columns[static_cast<size_t>(c - 1)];
        int w = text_width(col.heading);
        if (count() && col.value) w = std::max(w, text_width(col.value(m_list, 1)));
        if (m_footers && c - 1 < static_cast<int>(m_options.footers.size()))
            w = std::max(w, text_width(m_options.footers[static_cast<size_t>(c - 1)]));
        return std::max(w, 1);
    }

    // The columns that fit from m_left_col on, with their screen columns.
    std::vector<std::pair<int, int>> visible() const {
        std::vector<std::pair<int, int>> out;
        int x = m_left + 1;
        for (int c = m_left_col; c <= ncols(); ++c) {
            int w = width_of(c);
            // The first column is taken even when it is too wide, so the result is empty only if
            // m_left_col is past the last column; clip then shortens it. With left 0, right 20 and
            // widths 8, 6 and 5, the columns start at 1 and 12, and the third, at 21, is left out.
            if (!out.empty() && x + w > m_right) break;
            out.push_back({c, x});
            x += w + 3;  // " │ "
        }
        return out;
    }

    // Makes the smallest scroll that shows the current cell. It has to run after any change of
    // position and before m_first or m_left_col is used to work out a screen place.
    void make_visible() {
        m_column = std::clamp(m_column, 1, std::max(ncols(), 1));
        if (m_column < m_left_col) m_left_col = m_column;
        // This ends because each turn moves m_left_col nearer to m_column, and visible always
        // includes the column it starts from.
        while (true) {
            auto v = visible();
            if (v.empty() || m_column <= v.back().first) break;
            ++m_left_col;
        }
        if (m_element < m_first) m_first = m_element;
        // With 13 rows and m_first 1, moving to element 14 makes m_first 2, so the element lands
        // on the last row.
        if (m_element >= m_first + rows()) m_first = m_element - rows() + 1;
        // An empty list has element 0, which would otherwise pull m_first below 1.
        m_first = std::max(1, m_first);
    }

    // Draws from the outside in: the box first, then the rows over its blank inside, and the
    // scroll bars last because they replace parts of the right and bottom borders.
    void paint() {
        make_visible();
        m_s.box(m_top, m_left, m_bottom, m_right, std::string(kBoxSingle) + " ", m_normal);
        const auto v = visible();
        const int inner_right = m_right - 1;
        // Fills a rule across the grid, then puts the joints over it. A joint stands two columns
        // left of each column after the first, the middle of the three-character gap.
        auto line = [&](int row, char32_t fill, char32_t joint) {
            for (int x = m_left + 1; x <= inner_right; ++x) m_s.put(row, x, fill, m_normal);
            for (size_t i = 1; i < v.size(); ++i) m_s.put(row, v[i].second - 2, joint, m_normal);
        };
        // Headings, then "═╤═" under them.
        for (int x = m_left + 1; x <= inner_right; ++x) m_s.put(m_top + 1, x, U' ', m_normal);
        for (size_t i = 0; i < v.size(); ++i) {
            const auto [c, x] = v[i];
            if (i) m_s.put(m_top + 1, x - 2, U'│', m_normal);
            m_s.write(m_top + 1, x, PADR(polish_letters(m_columns[static_cast<size_t>(c - 1)].heading), clip(c, x)),
                      m_normal);
        }
        line(m_top + 2, U'═', U'╤');
        for (int r = 0; r < rows(); ++r) {
            const int row = m_data_top + r, e = m_first + r;
            for (int x = m_left + 1; x <= inner_right; ++x) m_s.put(row, x, U' ', m_normal);
            for (size_t i = 0; i < v.size(); ++i) {
                const auto [c, x] = v[i];
                if (i) m_s.put(row, x - 2, U'│', m_normal);
                // Rows past the end of the list still get their separators, so the grid keeps its
                // shape when the list is short.
                if (e > count()) continue;
                cell(e, c, x, e == m_element && c == m_column);
            }
        }
        if (m_footers) {
            line(m_data_bottom + 1, U'═', U'╧');
            for (int x = m_left + 1; x <= inner_right; ++x) m_s.put(m_data_bottom + 2, x, U' ', m_normal);
            for (size_t i = 0; i < v.size(); ++i) {
                const auto [c, x] = v[i];
                if (i) m_s.put(m_data_bottom + 2, x - 2, U'│', m_normal);
                m_s.write(m_data_bottom + 2, x, PADR(m_options.footers[static_cast<size_t>(c - 1)], clip(c, x)),
                          m_normal);
            }
        }
        scroll_bars();
    }

    // The characters a column may use from x without touching the right border: a column 30 wide
    // at 12 with right 20 gets 8.
    int clip(int c, int x) const { return std::max(0, std::min(width_of(c), m_right - x)); }

    void cell(int e, int c, int x, bool is_current) {
        const AreditColumn& col = m_columns[static_cast<size_t>(c - 1)];
        std::string text = col.value ? col.value(m_list, e) : std::string();
        Attr a = is_current ? m_current : m_normal;
        if (static_cast<size_t>(c - 1) < m_options.colour_callbacks.size() &&
            m_options.colour_callbacks[static_cast<size_t>(c - 1)]) {
            std::string spec = m_options.colour_callbacks[static_cast<size_t>(c - 1)](m_list, e);
            if (!spec.empty()) {
                // The callback's spec is laid over the grid's own pair of colours, not over the
                // screen's current ones, and the current cell then takes the second of the pair.
                ColourSpec cs;
                cs.parts[0] = m_normal;
                cs.parts[1] = m_current;
                cs.apply(spec);
                a = is_current ? cs.enhanced() : cs.standard();
            }
        }
        m_s.write(m_data_top + (e - m_first), x, PADR(text, clip(c, x)), a);
    }

    void scroll_bars() {
        // Vertical on the right border, horizontal on the bottom border.
        const int vt = m_data_top, vb = m_data_bottom;
        if (vb - vt >= 2) {
            m_s.put(vt, m_right, U'▲', m_normal);
            m_s.put(vb, m_right, U'▼', m_normal);
            for (int r = vt + 1; r < vb; ++r) m_s.put(r, m_right, U'░', m_normal);
            int track = vb - vt - 1;
            // Scales the element to the track so that the first gives 0 and the last gives track -
            // 1. With data rows 5 to 19 the track is 13; element 13 of 25 gives 12 * 12 / 24 = 6,
            // which is row 12. A list of one or none is handled apart to avoid dividing by zero.
            int pos = count() <= 1 ? 0 : (m_element - 1) * (track - 1) / (count() - 1);
            m_s.put(vt + 1 + pos, m_right, U'▓', m_normal);
        }
        const int hl = m_left + 1, hr = m_right - 1;
        if (hr - hl >= 2) {
            m_s.put(m_bottom, hl, U'◄', m_normal);
            m_s.put(m_bottom, hr, U'►', m_normal);
            for (int x = hl + 1; x < hr; ++x) m_s.put(m_bottom, x, U'░', m_normal);
            int track = hr - hl - 1;
            int pos = ncols() <= 1 ? 0 : (m_column - 1) * (track - 1) / (ncols() - 1);
            m_s.put(m_bottom, hl + 1 + pos, U'▓', m_normal);
        }
    }

    // Describes the current cell for a callback. The result is a fresh copy, and the loop reads
    // nothing back from it after the callback returns.
    AreditGrid grid() {
        make_visible();
        AreditGrid g{m_element, m_column, m_data_top + (m_element - m_first), m_left + 1, 0};
        for (const auto& [c, x] : visible())
            if (c == m_column) {
                g.col = x;
                g.width = clip(c, x);
            }
        return g;
    }

    void up(int n) { m_element = std::max(count() ? 1 : 0, m_element - n); }
    void down(int n) { m_element = std::min(count(), m_element + n); }

    bool mouse(int key) {
        const int mr = m_s.mouse_row(), mc = m_s.mouse_col();
        if (mc == m_right && mr >= m_data_top && mr <= m_data_bottom) {
            // This must match the thumb position in scroll_bars, because a click above or below it
            // moves by a page, and a click on it does nothing.
            int thumb = m_data_top + 1 +
                        (count() <= 1 ? 0 : (m_element - 1) * (m_data_bottom - m_data_top - 2) / (count() - 1));
            if (mr == m_data_top) up(1);
            else if (mr == m_data_bottom) down(1);
            else if (mr < thumb) up(rows());
            else if (mr > thumb) down(rows());
            return true;
        }
        if (mr == m_bottom && mc > m_left && mc < m_right) {
            if (mc == m_left + 1) --m_column;
            else if (mc == m_right - 1) ++m_column;
            else if (mc < m_left + 1 + (m_right - m_left - 3) / 2) m_column -= 3;
            else m_column += 3;
            return true;
        }
        if (mr >= m_data_top && mr <= m_data_bottom) {
            int e = m_first + (mr - m_data_top);
            if (e > count()) return true;
            // A click in the gap between two columns keeps the current column but still changes
            // the element.
            for (const auto& [c, x] : visible())
                if (mc >= x && mc < x + width_of(c)) m_column = c;
            m_element = e;
            (void)key;
            return true;
        }
        return false;
    }

    // Keys are tried in a fixed order: Esc, movement and mouse buttons, custom keys, Del, Ins, and
    // then editing. A custom key can therefore replace Del, Ins or Enter, but not Esc or a
    // movement key.
    int loop() {
        m_column = 1;
        for (;;) {
            if (count() == 0 && m_element != 0) m_element = 0;
            paint();
            const int key = m_s.read_key();
            if (key == K_ESC) return m_element;
            bool handled = true;
            switch (key) {
                case K_DOWN:
                case K_MWBACKWARD: down(1); break;
                case K_UP:
                case K_MWFORWARD: up(1); break;
                case K_PGDN: down(rows()); break;
                case K_PGUP: up(rows()); break;
                case K_CTRL_PGUP: m_element = count() ? 1 : 0; break;
                case K_CTRL_PGDN: m_element = count(); break;
                case K_RIGHT: m_column = std::min(ncols(), m_column + 1); break;
                case K_LEFT: m_column = std::max(1, m_column - 1); break;
                // Home and End stay among the columns now on screen; Ctrl-Home and Ctrl-End go to
                // the first and last of all.
                case K_HOME: m_column = m_left_col; break;
                case K_END: m_column = visible().empty() ? m_column : visible().back().first; break;
                case K_CTRL_LEFT:
                    if (m_left_col > 1) {
                        --m_left_col;
                        // The current column has to stay within the scrolled view, or make_visible
                        // would scroll straight back at the next paint. Ctrl-Right does the same
                        // from the other side.
                        m_column = std::min(m_column, visible().back().first);
                    }
                    break;
                case K_CTRL_RIGHT:
                    if (visible().back().first < ncols()) {
                        ++m_left_col;
                        m_column = std::max(m_column, m_left_col);
                    }
                    break;
                case K_CTRL_HOME:
                    m_left_col = 1;
                    m_column = 1;
                    break;
                case K_CTRL_END: m_column = ncols(); break;
                case K_LBUTTONDOWN:
                case K_RBUTTONDOWN: mouse(key); break;
                case K_LBUTTONUP:
                case K_RBUTTONUP: break;
                default: handled = false;
            }
            if (handled) continue;
            if (auto* custom = find_custom(key)) {
                AreditGrid g = grid();
                bool exit = false;
                // The action receives the element by reference and may move it or shorten the
                // list, so it is clamped before use. An emptied list ends the editor even when the
                // exit flag is not set.
                custom->action(m_element, m_list, g, exit);
                if (count() == 0) return 0;
                m_element = std::clamp(m_element, 1, count());
                if (exit) return m_element;
                continue;
            }
            if (key == K_DEL) {
                if (count() == 0) continue;
                if (m_options.remove) m_options.remove(m_element, m_list);
                else m_list.erase(m_list.begin() + (m_element - 1));
                if (count() == 0) return 0;
                // The position goes to the element before the deleted one: deleting 5 leaves 4
                // current, and deleting 1 leaves the new first element.
                m_element = std::clamp(m_element - 1, 1, count());
                continue;
            }
            if (key == K_INS) {
                if (!m_options.insert) continue;
                m_options.insert(m_element, m_list);
                // The last element becomes current, which suits an insert callback that appends.
                m_element = count();
                continue;
            }
            if (!m_options.edit) {
                // Without an edit callback the grid serves as a pick list, and Enter returns the
                // chosen element.
                if (key == K_ENTER) return m_element;
                continue;
            }
            if (count() == 0 || is_mouse(key) || key == 0) continue;
            // The key that started the edit goes back to the front of the queue, so the first read
            // inside the callback gets it as typed input. Enter only opens the cell and is not
            // passed on.
            if (key != K_ENTER) m_s.push_front(key);
            AreditGrid g = grid();
            m_options.edit(g, m_list, m_column, m_element);
            if (count() == 0) return 0;
            m_element = std::clamp(m_element, 1, count());
            // Editing moves across the row and on to the next one.
            if (m_column < ncols()) {
                m_s.push_front(K_RIGHT);
            } else {
                // The key pushed last is read first, so Home runs before Down. On the last element
                // Down has no effect, and the position returns to the first visible column of the
                // same row.
                m_s.push_front(K_DOWN);
                m_s.push_front(K_HOME);
            }
        }
    }

    // When two entries list the same key, the earlier one is used. The pointer refers into the
    // caller's options, which this class does not own.
    const AreditKey* find_custom(int key) const {
        for (const AreditKey& k : m_options.keys)
            if (std::find(k.keys.begin(), k.keys.end(), key) != k.keys.end()) return &k;
        return nullptr;
    }

    int m_top, m_left, m_bottom, m_right;
    // The list, columns and options belong to the caller and must outlive the editor; changes to
    // the list are made directly in it.
    List& m_list;
    const std::vector<AreditColumn>& m_columns;
    const AreditOptions& m_options;
    Screen& m_s;
    Attr m_normal, m_current;
    bool m_footers = false;
    int m_data_top = 0, m_data_bottom = 0;
    // m_first is the element on the top data row and m_left_col the leftmost column shown.
    int m_element = 0, m_first = 1, m_column = 1, m_left_col = 1;
};

}  // namespace

int QX_AREDIT(int top, int left, int bottom, int right, List& list, int element,
              const std::vector<AreditColumn>& columns, const AreditOptions& options) {
    // The editor relies on having at least one column, for example where it takes the last entry
    // of visible without a check.
    if (columns.empty()) return 0;
    Editor editor(top, left, bottom, right, list, columns, options);
    return editor.run(element);
}

}  // namespace tvx::shell

/*
 * Lets the user edit a text in a window by keeping it as one string of characters and deriving the
 * screen rows from it anew for every key. The loop in run() goes layout, draw, read a key, handle:
 * rows are index pairs into the text, so they go stale at its first change, and a key is handled
 * against the rows drawn just before it. Wraps exist in the rows alone; the text itself has '\n'
 * where a paragraph ends.
 */
#include "shell/memo_editor.h"

#include <algorithm>
#include <vector>

#include "base/codec.h"
#include "screen/get.h"
#include "screen/keys.h"
#include "screen/screen.h"

namespace tvx::shell {
namespace {

using namespace screen;

// One row on the screen: characters [start, end) of the text; `last` marks
// the last row of a paragraph, whose end is a place for the cursor too.
struct Row {
    size_t start, end;
    bool last;
};

class Memo {
public:
    // The bounds are inclusive, hence the + 1. "\r\n" and a lone "\r" are both stored as one '\n',
    // so the cursor passes a line end in a single step.
    Memo(std::string_view text, int top, int left, int bottom, int right)
        : m_top(top), m_left(left), m_height(bottom - top + 1), m_width(right - left + 1) {
        for (size_t pos = 0; pos < text.size();) {
            const char32_t c = utf8::next(text, pos);
            if (c == U'\r') {
                if (pos < text.size() && text[pos] == '\n') ++pos;
                m_text.push_back(U'\n');
            } else {
                m_text.push_back(c);
            }
        }
    }

    // Esc returns an empty optional, while accepting an emptied text returns an empty string, so
    // the caller can tell them apart.
    std::optional<std::string> run() {
        Screen& s = current();
        const CursorShape shape = s.set_cursor_shape(insert_mode() ? CursorShape::Block : CursorShape::Underline);
        std::optional<std::string> result;
        for (;;) {
            layout();
            draw();
            const int key = s.read_key();
            if (key == K_ESC) break;
            if (key == K_ALT_W || key == K_CTRL_W) {
                result = accepted();
                break;
            }
            handle(key);
            s.set_cursor_shape(insert_mode() ? CursorShape::Block : CursorShape::Underline);
        }
        s.set_cursor_shape(shape);
        return result;
    }

private:
    // Wraps every paragraph at the last blank that leaves a row within the
    // width; a word longer than the row is cut.  The last row of a
    // paragraph keeps a column for the cursor behind its text.
    void layout() {
        m_rows.clear();
        // At least 1: with a width of 0 the wrapping loop would push empty rows without end.
        const size_t w = static_cast<size_t>(std::max(1, m_width));
        size_t start = 0;
        for (;;) {
            const size_t para_end =
                std::find(m_text.begin() + static_cast<long>(start), m_text.end(), U'\n') - m_text.begin();
            size_t s = start;
            // The test is >= so that the cursor keeps its column: with w = 10 a paragraph of
            // exactly 10 letters gives the row [0,10) and an empty last row [10,10).
            while (para_end - s >= w) {
                size_t cut = s + w;
                // Searches backwards for a blank, which stays at the end of the row it closes. For
                // "ala ma kota" and w = 8 the blank at index 6 gives cut = 7, so the rows are
                // [0,7) and [7,11).
                for (size_t k = s + w; k > s; --k) {
                    if (m_text[k - 1] == U' ') {
                        cut = k;
                        break;
                    }
                }
                m_rows.push_back({s, cut, false});
                s = cut;
            }
            m_rows.push_back({s, para_end, true});
            // Tested after the push, so an empty text, or one ending in '\n', still gets an empty
            // last row; row_of() and move_rows() need at least one row.
            if (para_end >= m_text.size()) break;
            start = para_end + 1;
        }
    }

    // The end of a wrapped row belongs to the next row: with rows [0,7) and [7,11), place 7 is in
    // row 1, and so is 11 when that row ends its paragraph.
    size_t row_of(size_t pos) const {
        for (size_t r = 0; r < m_rows.size(); ++r)
            if (pos >= m_rows[r].start && (pos < m_rows[r].end || (pos == m_rows[r].end && m_rows[r].last))) return r;
        return m_rows.size() - 1;
    }

    void draw() {
        Screen& s = current();
        const size_t row = row_of(m_pos);
        // Scrolls by the least that shows the cursor's row: with a height of 5 and m_first = 0,
        // row 7 gives m_first = 3.
        if (row < m_first) m_first = row;
        if (row >= m_first + static_cast<size_t>(m_height)) m_first = row - static_cast<size_t>(m_height) + 1;
        for (int i = 0; i < m_height; ++i) {
            const size_t r = m_first + static_cast<size_t>(i);
            std::string line;
            if (r < m_rows.size())
                for (size_t k = m_rows[r].start; k < m_rows[r].end; ++k) utf8::append(line, m_text[k]);
            const size_t n = utf8::length(line);
            if (n < static_cast<size_t>(m_width)) line.append(static_cast<size_t>(m_width) - n, ' ');
            s.write(m_top + i, m_left, line, s.standard());
        }
        s.set_cursor(m_top + static_cast<int>(row - m_first), m_left + static_cast<int>(m_pos - m_rows[row].start));
    }

    // The place in row `r` nearest to column `col`.
    size_t at_column(size_t r, size_t col) const {
        const Row& row = m_rows[r];
        // A wrapped row stops at its last character, since `end` would already be in the next row.
        const size_t last = row.last ? row.end : (row.end > row.start ? row.end - 1 : row.start);
        return std::min(row.start + col, last);
    }

    // The column is taken from the present row and not remembered, so passing through a shorter
    // row moves the cursor left for the following rows too.
    void move_rows(long n) {
        const size_t r = row_of(m_pos);
        const size_t col = m_pos - m_rows[r].start;
        const long to = std::clamp<long>(static_cast<long>(r) + n, 0, static_cast<long>(m_rows.size()) - 1);
        m_pos = at_column(static_cast<size_t>(to), col);
    }

    void insert(char32_t c) {
        // Overwriting spares the '\n', so typing at the end of a paragraph lengthens it instead of
        // joining it to the next.
        if (!insert_mode() && m_pos < m_text.size() && m_text[m_pos] != U'\n') m_text[m_pos] = c;
        else m_text.insert(m_text.begin() + static_cast<long>(m_pos), c);
        ++m_pos;
    }

    void handle(int key) {
        const size_t r = row_of(m_pos);
        switch (key) {
            case K_LEFT:
                if (m_pos > 0) --m_pos;
                break;
            case K_RIGHT:
                if (m_pos < m_text.size()) ++m_pos;
                break;
            case K_UP: move_rows(-1); break;
            case K_DOWN: move_rows(1); break;
            case K_PGUP: move_rows(-m_height); break;
            case K_PGDN: move_rows(m_height); break;
            case K_HOME: m_pos = m_rows[r].start; break;
            case K_END: m_pos = at_column(r, static_cast<size_t>(m_width)); break;
            case K_CTRL_HOME:
            case K_CTRL_PGUP: m_pos = 0; break;
            case K_CTRL_PGDN: m_pos = m_text.size(); break;
            case K_INS: set_insert_mode(!insert_mode()); break;
            case K_ENTER:
                m_text.insert(m_text.begin() + static_cast<long>(m_pos), U'\n');
                ++m_pos;
                break;
            case K_BS:
                if (m_pos > 0) m_text.erase(m_text.begin() + static_cast<long>(--m_pos));
                break;
            case K_DEL:
                if (m_pos < m_text.size()) m_text.erase(m_text.begin() + static_cast<long>(m_pos));
                break;
            case K_CTRL_Y: {
                // The row goes, with its paragraph's end when it is the last one.
                size_t end = m_rows[r].end;
                if (m_rows[r].last && end < m_text.size()) ++end;
                m_text.erase(m_text.begin() + static_cast<long>(m_rows[r].start),
                             m_text.begin() + static_cast<long>(end));
                m_pos = std::min(m_rows[r].start, m_text.size());
                break;
            }
            case K_TAB:
                // The count is worked out once, before inserting moves m_pos: from column 5 it is
                // 3, which leads to column 8. In overwrite mode the blanks replace characters.
                for (size_t n = 4 - (m_pos - m_rows[r].start) % 4; n > 0; --n) insert(U' ');
                break;
            default:
                if (is_printable(key)) {
                    const std::string ch = key_char(key);
                    size_t p = 0;
                    insert(utf8::next(ch, p));
                }
        }
    }

    std::string accepted() const {
        std::string out;
        for (char32_t c : m_text) {
            if (c == U'\n') out += "\r\n";
            else utf8::append(out, c);
        }
        return out;
    }

    std::u32string m_text;
    std::vector<Row> m_rows;
    size_t m_pos = 0;    // the cursor: a place in the text
    size_t m_first = 0;  // the row shown at the top of the window
    int m_top, m_left, m_height, m_width;
};

}  // namespace

std::optional<std::string> MEMOEDIT(std::string_view text, int top, int left, int bottom, int right) {
    return Memo(text, top, left, bottom, right).run();
}

}  // namespace tvx::shell

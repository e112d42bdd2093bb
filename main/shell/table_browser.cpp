/*
 * Shows a table's records in a framed grid and lets the user move, edit cells, append rows and
 * mark records deleted until Esc. The loop paints, reads one key and acts on it: moving changes
 * the table's position, the column or the append flag, and the next paint works out the window and
 * the current record's screen row from them. Editing and clicking rely on that row, so a paint
 * must come before them. Painting walks the table itself and then returns it to the current
 * record. The append row becomes a record only once an entry in it is finished.
 */
#include "shell/table_browser.h"

#include <algorithm>
#include <optional>

#include "base/codec.h"
#include "base/xbase.h"
#include "dbf/dbf.h"
#include "screen/get.h"
#include "screen/screen.h"
#include "shell/error_handler.h"
#include "shell/say.h"
#include "shell/screen_guards.h"
#include "shell/table_access.h"

namespace tvx::shell {
namespace {

using namespace screen;
using dbf::Table;

// Counts characters, not bytes: "Usunięty" is 8 wide although it takes 9 bytes in UTF-8.
int text_width(std::string_view s) { return static_cast<int>(utf8::length(s)); }

// The record lock of an edit (BLOKADAR).  Returns whether this call took it
// (the caller may hold it already).
bool lock_current(Table& t) {
    if (t.is_locked(t.recno())) return false;
    return BLOKADAR(t).ok();
}

// A requested column matched to the table's structure; the width is in screen cells.
struct Col {
    int field = -1;
    std::string caption;
    int width = 0;
    std::string picture;
    dbf::FieldDef def;
};

// The table's own record pointer serves as the grid's cursor, so a method that walks the table for
// another purpose has to put the pointer back.
class Browser {
public:
    Browser(Table& t, const std::vector<BrowseColumn>& columns, int top, int left, int bottom, int right,
            const BrowseOptions& options)
        : m_t(t), m_top(top), m_left(left), m_bottom(bottom), m_right(right), m_options(options), m_s(current()) {
        for (const BrowseColumn& c : columns) {
            Col col;
            col.field = t.field_index(c.field);
            // A field the table does not have is dropped, so column numbers count the columns kept
            // here, not those requested.
            if (col.field < 0) continue;
            col.def = t.structure()[static_cast<size_t>(col.field)];
            col.caption = c.caption.empty() ? col.def.name : c.caption;
            col.picture = c.picture;
            col.width = c.width > 0 ? c.width : std::max(display_width(col.def), text_width(col.caption));
            m_cols.push_back(col);
        }
        // Five lines stand above the data: the frame, the status line, the double rule, the
        // captions and the single rule.
        m_data_top = m_top + 5;
    }

    bool run() {
        ScopedRegion saved(m_top, m_left, m_bottom, m_right);
        const CursorShape shape = m_s.cursor_shape();
        const int save_row = m_s.row(), save_col = m_s.col();
        m_s.set_cursor_shape(CursorShape::Hidden);
        (void)m_t.go_top();
        m_first = m_t.recno();
        if (m_t.eof()) m_append = true;  // an empty table opens the append row at once
        loop();
        // The screen and the cursor come back as they were, but the table stays on the record the
        // user ended on; after the append row that is the position past the last record.
        saved.restore();
        m_s.set_cursor_shape(shape);
        m_s.set_cursor(save_row, save_col);
        return true;
    }

private:
    static int display_width(const dbf::FieldDef& d) {
        switch (d.type) {
            case dbf::FieldType::Date: return 10;
            case dbf::FieldType::Logical: return 1;
            case dbf::FieldType::Memo: return 10;
            case dbf::FieldType::Timestamp: return 19;
            case dbf::FieldType::AutoInc:
            case dbf::FieldType::Integer: return 10;
            default: return std::max(d.width, 1);
        }
    }

    static std::string entry_picture(const Col& c) {
        if (!c.picture.empty()) return c.picture;
        // The decimal point takes one place of the field's width: width 10 with 2 decimals gives
        // seven nines, a point and two nines.
        if (c.def.type == dbf::FieldType::Numeric && c.def.decimals > 0)
            return std::string(static_cast<size_t>(std::max(c.def.width - c.def.decimals - 1, 1)), '9') + "." +
                   std::string(static_cast<size_t>(c.def.decimals), '9');
        if (c.def.type == dbf::FieldType::Numeric)
            return std::string(static_cast<size_t>(std::max(c.def.width, 1)), '9');
        return {};
    }

    std::string cell_text(const Col& c) const {
        Value v = m_t.get(c.field);
        // A picture given for the column takes precedence over the formatting by field type.
        if (!c.picture.empty()) return TRANSFORM(v, c.picture);
        switch (c.def.type) {
            case dbf::FieldType::Numeric: return STR(v.number(), c.def.width, c.def.decimals);
            case dbf::FieldType::AutoInc:
            case dbf::FieldType::Integer: return STR(v.number(), 10);
            case dbf::FieldType::Date: return DTOC(v.date());
            case dbf::FieldType::Logical: return v.logical() ? "T" : "N";
            case dbf::FieldType::Memo: return v.text().empty() ? "memo" : "MEMO";
            case dbf::FieldType::Timestamp: return v.datetime().empty() ? std::string(19, ' ') : v.datetime().iso();
            default: return v.text();
        }
    }

    // The last data row is the one above the bottom border: with top 2 and bottom 20 the data
    // starts at row 7 and fills 13 rows, 7 to 19.
    int rows() const { return std::max(1, m_bottom - 1 - m_data_top + 1); }
    int ncols() const { return static_cast<int>(m_cols.size()); }

    // Pairs of column number (from 1) and screen position for the columns that fit, starting at
    // m_left_col. With left border 0, right border 20 and widths 10 and 5, the columns start at 1
    // and 14; a third would start at 22 and is left out.
    std::vector<std::pair<int, int>> visible() const {
        std::vector<std::pair<int, int>> out;
        int x = m_left + 1;
        for (int c = m_left_col; c <= ncols(); ++c) {
            int w = m_cols[static_cast<size_t>(c - 1)].width;
            // The first column is taken even when it is too wide, so the result is empty only when
            // there are no columns; clip() then cuts it at the border.
            if (!out.empty() && x + w > m_right) break;
            out.push_back({c, x});
            x += w + 3;
        }
        return out;
    }

    // Scrolls sideways by the least number of columns that shows the current one. The loop ends
    // because the column at m_left_col is itself in the visible list.
    void make_visible() {
        if (m_cols.empty()) return;
        m_column = std::clamp(m_column, 1, ncols());
        if (m_column < m_left_col) m_left_col = m_column;
        while (m_column > visible().back().first) ++m_left_col;
    }

    // Cells left for a column before the right border: width 40 at position 1 with the border at
    // 20 gives 19.
    int clip(int c, int x) const {
        return std::max(0, std::min(m_cols[static_cast<size_t>(c - 1)].width, m_right - x));
    }

    // The records from m_first on, with the current one's row; m_first is
    // moved so that the current record is in the window.
    void settle() {
        // Remembered because the search below moves the table.
        const uint32_t cur = m_t.recno();
        if (m_append || m_t.eof()) {
            // The append row stands below the last record.
            (void)m_t.go_bottom();
            // Steps back so that the last line of the window remains free for the append row: with
            // 13 rows it goes back 11 records, which shows 12 of them and the new row.
            if (!m_t.eof()) {
                (void)m_t.skip(-(rows() - 2));
                m_first = m_t.recno();
            }
            (void)m_t.go_to(m_t.reccount() + 1);
            return;
        }
        // Is the current record between m_first and the window's end?
        (void)m_t.go_to(m_first);
        bool found = false;
        // A go_to can land on a record the deleted filter hides, such as one deleted a moment ago;
        // the window must not start there, so the search is skipped.
        if (!m_t.eof() && !(dbf::deleted_filter() && m_t.deleted()))
            for (int i = 0; i < rows() && !m_t.eof(); ++i) {
                if (m_t.recno() == cur) {
                    found = true;
                    break;
                }
                if (!m_t.skip(1).ok()) break;
            }
        // A record outside the window becomes its top row. With records 1 to 13 shown in natural
        // order, moving down to 14 starts the new window at 14.
        if (!found) m_first = cur;
        (void)m_t.go_to(cur);
    }

    void paint() {
        make_visible();
        settle();
        // Zero stands for the position past the last record; the status line then shows the number
        // a new record would get, "6/5" in a table of five.
        const uint32_t cur = m_t.eof() ? 0 : m_t.recno();
        Attr normal = m_s.standard(), hi = m_s.enhanced();
        m_s.box(m_top, m_left, m_bottom, m_right, "╒═╕│╛═╘│ ", normal);
        // Status line, then "╞═╡" under it.
        std::string status =
            "Rekord " + std::to_string(cur ? cur : m_t.reccount() + 1) + "/" + std::to_string(m_t.reccount());
        if (m_t.reccount() == 0) status += "<brak>";
        else if (m_append) status += "               <nowy>";
        else if (m_t.deleted()) status += "<Usunięty>";
        else if (m_hit_top) status += "<bof>";
        const int inner = m_right - m_left - 1;
        show(m_top + 1, m_left + 1, PADL(status, inner), normal);
        m_s.put(m_top + 2, m_left, U'╞', normal);
        m_s.put(m_top + 2, m_right, U'╡', normal);
        for (int x = m_left + 1; x < m_right; ++x) m_s.put(m_top + 2, x, U'═', normal);
        const auto v = visible();
        for (int x = m_left + 1; x < m_right; ++x) {
            m_s.put(m_top + 3, x, U' ', normal);
            m_s.put(m_top + 4, x, U'─', normal);
        }
        for (size_t i = 0; i < v.size(); ++i) {
            const auto [c, x] = v[i];
            // Columns lie three cells apart, and the separator takes the middle one: a column
            // starting at 14 has its line at 12.
            if (i) {
                m_s.put(m_top + 3, x - 2, U'│', normal);
                m_s.put(m_top + 4, x - 2, U'┼', normal);
            }
            show(m_top + 3, x, PADR(m_cols[static_cast<size_t>(c - 1)].caption, clip(c, x)), normal);
        }
        // Rows.
        if (!m_append) (void)m_t.go_to(m_first);
        else (void)m_t.go_to(m_first);
        int r = 0;
        // Stays -1 unless the current record or the append row is painted below; edit() and
        // click() do nothing in that case.
        m_row = -1;
        const bool have_rows = m_t.reccount() > 0;
        for (; r < rows() && have_rows && !m_t.eof(); ++r) {
            const int row = m_data_top + r;
            blank(row, v, normal);
            const bool is_cur = !m_append && m_t.recno() == cur;
            if (is_cur) m_row = row;
            for (const auto& [c, x] : v)
                m_s.write(row, x, PADR(cell_text(m_cols[static_cast<size_t>(c - 1)]), clip(c, x)),
                          is_cur && c == m_column ? hi : normal);
            // A row that cannot be read ends the window rather than showing
            // the one before it again.
            if (Status s = m_t.skip(1); !s.ok()) {
                ++r;
                report_read_error(dbf::unreadable(m_t, 0, s.error()));
                break;
            }
        }
        if (m_append && r < rows()) {
            const int row = m_data_top + r;
            blank(row, v, normal);
            m_row = row;
            for (const auto& [c, x] : v)
                if (c == m_column) m_s.write(row, x, std::string(static_cast<size_t>(clip(c, x)), ' '), hi);
            ++r;
        }
        for (; r < rows(); ++r) blank(m_data_top + r, v, normal);
        // The painting loop has moved the table, so it goes back to the current record, or past
        // the end for the append row; the key handlers start from there.
        if (m_append) (void)m_t.go_to(m_t.reccount() + 1);
        else (void)m_t.go_to(cur);
        // The cursor shows the insert state on the append row.
        if (m_append && m_row >= 0) {
            for (const auto& [c, x] : v)
                if (c == m_column) m_s.set_cursor(m_row, x);
            m_s.set_cursor_shape(insert_mode() ? CursorShape::Block : CursorShape::Underline);
        } else {
            m_s.set_cursor_shape(CursorShape::Hidden);
        }
    }

    void blank(int row, const std::vector<std::pair<int, int>>& v, Attr normal) {
        for (int x = m_left + 1; x < m_right; ++x) m_s.put(row, x, U' ', normal);
        for (size_t i = 1; i < v.size(); ++i) m_s.put(row, v[i].second - 2, U'│', normal);
    }

    void down() {
        m_hit_top = false;
        if (m_append) return;
        (void)m_t.skip(1);
        if (m_t.eof()) m_append = true;  // past the last row: the append row
    }

    void up() {
        if (m_append) {
            m_append = false;
            (void)m_t.go_bottom();
            // Still at the end after go_bottom means there is no record to show, so the append row
            // stays current.
            m_hit_top = m_t.eof();
            if (m_t.eof()) m_append = true;
            return;
        }
        (void)m_t.skip(-1);
        m_hit_top = m_t.bof();
        // A step above the first record stays on the first one; m_hit_top only makes the status
        // line show it.
        if (m_t.bof()) (void)m_t.go_top();
    }

    // Made of single steps, so it obeys the limits of down() and up(). With 13 rows it takes 12
    // steps: from the top row, record 1, it reaches record 13 on the bottom row of the same
    // window.
    void page(int direction) {
        for (int i = 0; i < rows() - 1; ++i) direction > 0 ? down() : up();
        if (direction > 0 && m_append) return;
    }

    void delete_or_recall() {
        if (m_append || m_t.eof()) return;
        const bool took = lock_current(m_t);
        if (m_t.deleted()) {
            (void)m_t.recall();
        } else {
            // The two hooks surround a deletion only; taking the mark off a record calls neither.
            if (m_options.before_delete) m_options.before_delete(m_t);
            (void)m_t.delete_record();
            if (m_options.after_delete) m_options.after_delete(m_t);
        }
        (void)m_t.flush();
        // A lock the caller held before the key was pressed is left in place.
        if (took) m_t.unlock(m_t.recno());
        const uint32_t here = m_t.recno();
        (void)m_t.go_to(here);
        if (dbf::deleted_filter() && m_t.deleted()) {
            (void)m_t.skip(1);  // the row is hidden now: on to the next
            // The hidden row was the last one: the cursor falls back to the last visible record,
            // or to the append row if there is none.
            if (m_t.eof()) {
                (void)m_t.go_bottom();
                if (m_t.eof()) m_append = true;
            }
        } else {
            // Moves on after the change, so pressing the key again handles the following row.
            down();
        }
    }

    // Edits the current cell; returns the key that ended the entry.
    int edit(int first_key) {
        if (m_cols.empty() || m_row < 0) return 0;
        const Col& c = m_cols[static_cast<size_t>(m_column - 1)];
        // Memo and autonumber cells are not edited here; the 0 returned moves nothing in loop().
        if (c.def.type == dbf::FieldType::Memo || c.def.type == dbf::FieldType::AutoInc) return 0;
        int col_x = m_left + 1;
        for (const auto& [cc, x] : visible())
            if (cc == m_column) col_x = x;
        // A stored row stays locked while its cell is edited; it is read
        // again once locked.
        std::optional<EditLock> lock;
        if (!m_append) {
            lock.emplace(m_t);
            // Reported like an abandoned entry, so the caller does not move off the row.
            if (!lock->held()) return K_ESC;
        }
        Value value = m_append ? blank_value(c.def) : m_t.get(c.field);
        // The key that opened the cell goes back into the input, so the entry field receives it as
        // its first character.
        if (first_key) m_s.push_front(first_key);
        GetList gets;
        gets.add(m_row, col_x, value, entry_picture(c));
        const CursorShape shape = m_s.set_cursor_shape(CursorShape::Underline);
        ReadResult r = read(gets, ReadOptions{.page_keys_end = true, .edges_end = true});
        m_s.set_cursor_shape(shape);
        // Left before anything is written: Esc on the append row adds no record.
        if (r.escaped) return K_ESC;
        // Runs after the entry but before the value is stored; on the append row the new record
        // does not exist yet.
        if (m_options.before_edit) m_options.before_edit(m_t, m_column);
        const bool appended = m_append;
        if (m_append) {
            if (!DOPAP(m_t).ok()) return K_ESC;
            m_append = false;
            // Called before the entered value is put, so the user's entry wins over a default the
            // hook writes to the same field.
            if (m_options.new_record) m_options.new_record(m_t);
        }
        (void)m_t.put(c.field, value);
        (void)m_t.flush();
        if (m_options.after_edit) m_options.after_edit(m_t, m_column);
        const uint32_t here = m_t.recno();
        if (appended) m_t.unlock_all();
        // The edit may have taken the row out of the set being browsed; the view then starts again
        // from the top.
        if (m_options.condition && !m_options.condition(m_t)) {
            (void)m_t.go_top();
            m_first = m_t.recno();
        } else {
            (void)m_t.go_to(here);  // the order may have moved the row: found again
        }
        return r.last_key;
    }

    // The starting value of a cell on the append row. A number carries the field's decimals and a
    // text is filled with spaces to the field's width, so the entry has the full length to type
    // in.
    static Value blank_value(const dbf::FieldDef& d) {
        switch (d.type) {
            case dbf::FieldType::Numeric: return Decimal::from_raw(0, d.decimals);
            case dbf::FieldType::Integer: return Decimal(0);
            case dbf::FieldType::Date: return Date();
            case dbf::FieldType::Logical: return false;
            default: return std::string(static_cast<size_t>(std::max(d.width, 1)), ' ');
        }
    }

    bool move_key(int key) {
        switch (key) {
            case K_DOWN:
            case K_MWBACKWARD: down(); return true;
            case K_UP:
            case K_MWFORWARD: up(); return true;
            case K_PGDN: page(1); return true;
            case K_PGUP: page(-1); return true;
            default: return false;
        }
    }

    void loop() {
        for (;;) {
            // Painting comes before every key, so the handlers only change the state and need not
            // draw.
            paint();
            int key = m_s.read_key();
            if (key == K_ESC) return;
            if (move_key(key)) continue;
            switch (key) {
                case K_CTRL_PGUP:
                    m_append = false;
                    (void)m_t.go_top();
                    if (m_t.eof()) m_append = true;
                    m_first = m_t.recno();
                    break;
                case K_CTRL_PGDN:
                    m_append = false;
                    (void)m_t.go_bottom();
                    if (m_t.eof()) m_append = true;
                    break;
                case K_RIGHT: m_column = std::min(ncols(), m_column + 1); break;
                case K_LEFT: m_column = std::max(1, m_column - 1); break;
                // Home and End stay within the columns on the screen; with Ctrl they go to the
                // first and last column of the table view.
                case K_HOME: m_column = m_left_col; break;
                case K_END:
                    if (!visible().empty()) m_column = visible().back().first;
                    break;
                case K_CTRL_LEFT:
                    // The comma order matters: visible() has to be worked out after the scroll, so
                    // that the current column is pulled back if it dropped off the right side.
                    if (m_left_col > 1) --m_left_col, m_column = std::min(m_column, visible().back().first);
                    break;
                case K_CTRL_RIGHT:
                    // Scrolls only while a column is still hidden on the right; the current column
                    // is pushed along if it drops off the left side.
                    if (!visible().empty() && visible().back().first < ncols())
                        ++m_left_col, m_column = std::max(m_column, m_left_col);
                    break;
                case K_CTRL_HOME:
                    m_left_col = 1;
                    m_column = 1;
                    break;
                case K_CTRL_END: m_column = ncols(); break;
                case K_INS:
                    if (m_append) set_insert_mode(!insert_mode());
                    break;
                case K_DEL: delete_or_recall(); break;
                case K_LBUTTONDOWN: click(); break;
                case K_ENTER: {
                    int last = edit(0);
                    // The key that ended the entry also moves the cursor: Down stores the cell and
                    // goes to the next row, while Enter stays on it.
                    if (last != K_ESC) move_key(last);
                    break;
                }
                default:
                    if (is_printable(key)) {
                        int last = edit(key);
                        if (last != K_ESC) move_key(last);
                    }
                    break;
            }
        }
    }

    void click() {
        const int mr = m_s.mouse_row(), mc = m_s.mouse_col();
        if (mr < m_data_top || mr >= m_data_top + rows() || mc <= m_left || mc >= m_right) return;
        // A click on a separator matches no column and changes the row alone.
        for (const auto& [c, x] : visible())
            if (mc >= x && mc < x + m_cols[static_cast<size_t>(c - 1)].width) m_column = c;
        if (m_row < 0) return;
        // Turned into single steps from the row painted last: a click on row 12 with the cursor on
        // row 9 makes three steps down. Below the records the steps stop at the append row.
        int steps = mr - m_row;
        while (steps > 0 && !m_append) {
            down();
            --steps;
        }
        while (steps < 0) {
            up();
            ++steps;
        }
    }

    Table& m_t;
    int m_top, m_left, m_bottom, m_right;
    // Held by reference, so the caller's options must outlive the browser.
    const BrowseOptions& m_options;
    Screen& m_s;
    std::vector<Col> m_cols;
    int m_data_top = 0;
    // Record number of the window's top row; settle() keeps it such that the current record is in
    // view.
    uint32_t m_first = 1;
    int m_row = -1;
    // Both count from 1, so an access to m_cols subtracts one.
    int m_column = 1, m_left_col = 1;
    bool m_append = false;
    bool m_hit_top = false;
};

}  // namespace

// False only for a null table; otherwise true once the user leaves, whether or not anything was
// changed.
bool QXBROWSE(dbf::Table* table, const std::vector<BrowseColumn>& columns, int top, int left, int bottom, int right,
              const BrowseOptions& options) {
    if (!table) return false;
    Browser b(*table, columns, top, left, bottom, right, options);
    return b.run();
}

}  // namespace tvx::shell

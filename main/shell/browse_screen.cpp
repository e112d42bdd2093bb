/*
 * Holds the shared key handling for screens that browse records, with two helpers for keeping a
 * position. RowList keeps record numbers and a current index into them, and step_window moves an
 * index by the movement keys. BrowseScreen opens, then repeats redisplay, wait and dispatch until
 * Esc. Dispatch offers each key to own_key, then to step_of, and last to its fixed set of action
 * keys.
 */
#include "shell/browse_screen.h"

#include <algorithm>

#include "dbf/dbf.h"
#include "screen/keys.h"
#include "screen/screen.h"
#include "shell/screen_guards.h"

namespace tvx::shell {

using namespace screen;

namespace {

// F10's second key code, as the run time codes it.
constexpr int K_F10_ALT_CODE = 247;

}  // namespace

// The index is kept, not the record it pointed to. If the new list is shorter, the index falls
// back to the last row: 7 becomes 4 for five rows.
void RowList::assign(std::vector<uint32_t> rows) {
    m_rows = std::move(rows);
    if (m_at >= m_rows.size()) m_at = m_rows.empty() ? 0 : m_rows.size() - 1;
}

void RowList::step(Step step) {
    switch (step) {
        case Step::Previous:
            if (m_at > 0) --m_at;
            break;
        case Step::Next:
            // The sum is compared, not size - 1, because the size is unsigned and an empty list
            // would wrap round.
            if (m_at + 1 < m_rows.size()) ++m_at;
            break;
        case Step::First: m_at = 0; break;
        case Step::Last: m_at = m_rows.empty() ? 0 : m_rows.size() - 1; break;
    }
}

std::optional<size_t> RowList::index_of(uint32_t recno) const {
    const auto it = std::find(m_rows.begin(), m_rows.end(), recno);
    if (it == m_rows.end()) return std::nullopt;
    return static_cast<size_t>(it - m_rows.begin());
}

// Moves to the first row whose record can be read and is accepted. The last row is chosen
// beforehand, so it stays current when none is accepted. The table's own record position moves
// along with the search.
void RowList::seek(dbf::Table& table, const std::function<bool(const dbf::Table&)>& accept) {
    step(Step::Last);
    for (size_t i = 0; i < m_rows.size(); ++i)
        if (table.go_to(m_rows[i]).ok() && accept(table)) {
            m_at = i;
            return;
        }
}

// Returns true for a movement key even when the position is already at the end, so the result
// tells whether the key was recognised, not whether anything moved. With count 100 and page 10,
// PgDn from 95 gives 99 and PgUp from 3 gives 0.
bool step_window(int key, size_t& at, size_t count, size_t page) {
    const size_t last = count == 0 ? 0 : count - 1;
    switch (key) {
        case K_UP:
            if (at > 0) --at;
            return true;
        case K_DOWN:
            if (at < last) ++at;
            return true;
        case K_PGUP: at = at > page ? at - page : 0; return true;
        case K_PGDN: at = std::min(last, at + page); return true;
        case K_HOME: at = 0; return true;
        case K_END: at = last; return true;
        default: return false;
    }
}

Status BrowseScreen::run() {
    const auto screen = ScopedRegion::whole_screen();
    // A false from open ends the run before any browsing, with the same result as a finished
    // browse.
    if (!TRY(open())) return {};
    browse();
    return {};
}

void BrowseScreen::browse() {
    Screen& s = current();
    const ScopedCursor cursor;
    for (;;) {
        redisplay();
        // Browsing shows no cursor; an entry shows its own.
        s.set_cursor_shape(CursorShape::Hidden);
        int key = wait_key();
        if (key == K_ESC) return;
        // With no rows, a key that taken_when_empty refuses becomes Ins, so own_key and the action
        // keys see Ins in its place. Esc is tested earlier and still leaves.
        if (!has_rows() && !taken_when_empty(key)) key = K_INS;
        dispatch(key);
    }
}

int BrowseScreen::wait_key() { return current().inkey(kWaitForever); }

std::optional<Step> BrowseScreen::step_of(int key) const {
    switch (key) {
        case K_PGUP: return Step::Previous;
        case K_PGDN: return Step::Next;
        case K_HOME: return Step::First;
        case K_END: return Step::Last;
        default: return std::nullopt;
    }
}

bool BrowseScreen::taken_when_empty(int key) const { return key == K_F1; }

// False lets dispatch go on with the key; true means it has been dealt with.
bool BrowseScreen::own_key(int, bool) { return false; }

void BrowseScreen::dispatch(int key) {
    // Read once, before own_key runs, and used for all the row checks below.
    const bool on_row = at_row();
    if (own_key(key, on_row)) return;
    if (const auto s = step_of(key)) return step(*s);
    // The keys that need a row do nothing without one.
    switch (key) {
        case K_INS:
        case '0': insert(); break;
        case 'M':
        case 'm':
            if (on_row) modify();
            break;
        case 'K':
        case 'k':
            if (on_row) copy();
            break;
        case K_DEL:
        case '.':
            if (on_row) remove();
            break;
        case K_ENTER:
            if (on_row) print();
            break;
        case K_F5:
            if (on_row) to_buffer();
            break;
        case K_SH_F5:
            if (on_row) all_to_buffer();
            break;
        // This and F7 need no current row, but with no rows at all they arrive here only if
        // taken_when_empty accepts them.
        case K_F6: from_buffer(); break;
        case K_F7: all_from_buffer(); break;
        case K_F9:
            if (on_row) search();
            break;
        case K_F10:
        case K_F10_ALT_CODE:
            if (on_row) find_day();
            break;
        case K_F1: help(); break;
        default: break;
    }
}

}  // namespace tvx::shell

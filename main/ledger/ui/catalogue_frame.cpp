/*
 * Runs a full-screen list of the table rows whose index key starts with one prefix, and the work
 * on those rows. PrefixRows tests and finds that range, while run draws the frame, waits in the
 * list or, if it is empty, for a plain key, and passes the key to the derived screen's methods.
 * The table's current record is the state they share: handlers may move it, and run brings it back
 * into the range before the list is shown again.
 */
#include "ledger/ui/catalogue_frame.h"

#include <memory>

#include "base/codec.h"
#include "base/xbase.h"
#include "ledger/ui/entry_helpers.h"
#include "ledger/ui/oper_internal.h"
#include "screen/colour.h"
#include "screen/screen.h"
#include "shell/colours.h"
#include "shell/error_handler.h"
#include "shell/messages.h"
#include "shell/screen_guards.h"
#include "shell/table_access.h"

namespace tvx::ledger::ui {

using namespace screen;

// The converted copy is made from the member, since the parameter has been moved away by then;
// m_prefix therefore has to stay declared ahead of m_cp852.
PrefixRows::PrefixRows(dbf::Table& table, std::string prefix)
    : m_t(table), m_prefix(std::move(prefix)), m_cp852(from_utf8(m_prefix)) {}

bool PrefixRows::in() const {
    return !m_t.eof() && !m_t.bof() && m_t.current_key().compare(0, m_cp852.size(), m_cp852) == 0;
}

void PrefixRows::first() { (void)m_t.seek(m_prefix, true); }

// Not a pure test: a table standing outside the range is moved to its first row. After a false
// answer the current record is a row of the list.
bool PrefixRows::empty() {
    if (in()) return false;
    first();
    return !in();
}

// Compares the start of the field without regard to case, so "kas" finds "KASA 2" but not "NOWA
// KASA". Stopping the walk leaves the table on the hit; with no hit, or after a read error, it
// goes back to the record it came from.
void CatalogueScreen::find_first(std::string_view text, std::string_view field) {
    dbf::Table& t = table();
    const uint32_t here = t.recno();
    const std::string wanted = UPPER(text);
    bool hit = false;
    const Status walked = dbf::for_each_row(t, m_rows.prefix(), [&](dbf::Table&) {
        hit = UPPER(t.text(field)).rfind(wanted, 0) == 0;
        return hit ? dbf::Walk::Stop : dbf::Walk::Next;
    });
    if (!walked.ok()) shell::report_read_error(walked.error());
    if (!hit) (void)t.go_to(here);
}

// The list calls these tests while it moves, and they use this object and the source through
// pointers, so both have to outlive ls.
void PrefixRows::bind(shell::ListScreen& ls, shell::TableSource& source) const {
    ls.TOP = [this] { return !m_t.eof() && m_t.current_key().compare(0, m_cp852.size(), m_cp852) < 0; };
    ls.BOT = [this] { return m_t.eof() || m_t.current_key().compare(0, m_cp852.size(), m_cp852) > 0; };
    ls.STOP = m_prefix;
    ls.SBOT = m_prefix + "■";
    ls.source = &source;
}

namespace {

constexpr int kF10Alt = 247;

bool in_list(const std::vector<int>& keys, int key) {
    for (int k : keys)
        if (k == key) return true;
    return false;
}

}  // namespace

void CatalogueScreen::show(std::string_view message) { shell::KOM(3, 0, message); }

void CatalogueScreen::draw() {
    Screen& s = current();
    const Layout l = layout();
    s.clear(1, 0, kRows - 1, kCols - 1);
    say(1, 47, "[F1]-pomoc");
    center(2, l.title);
    s.box(l.top, l.left, l.bottom, l.right, kBoxSingle);
    for (const auto& [col, text] : l.heads) say(l.top + 1, col, text);
}

void CatalogueScreen::redraw() { draw(); }

void CatalogueScreen::run() {
    Screen& s = current();
    auto saved = shell::ScopedRegion::whole_screen();
    shell::ScopedColour colour(shell::COLSTD());
    const CursorShape shape = s.cursor_shape();
    draw();
    const Layout l = layout();
    // Codes of the keys that end the wait in the list, 77 and 109 being "M" and "m". A key handled
    // in the switch below has to be named here as well; the derived screen's keys are appended,
    // "I" as ",73".
    std::string exits = "27,28,22,48,77,109,7,46,-9,247";
    for (int k : own_keys()) exits += "," + std::to_string(k);
    m_rows.first();
    m_row = list_top();
    // Shared by the waiting list and the one merely drawn behind a new entry, so both use the same
    // range, columns and colours.
    auto list = [&](shell::ListScreen& ls, shell::TableSource& src) {
        m_rows.bind(ls, src);
        ls.ROW_G = list_top();
        ls.ROW_D = list_bottom();
        ls.COL_L = l.left + 1;
        ls.COL_P = l.right - 1;
        ls.CURS_L = l.left + 1;
        ls.CURS_P = l.right - 1;
        ls.INVERS = pair_text(s.enhanced());
        ls.ESC = exits;
        ls.PROC = [this] { return line(); };
        ls.PROC_SPE = [this] { details(true); };
    };
    for (;;) {
        s.set_cursor_shape(CursorShape::Hidden);
        const bool have = !m_rows.empty();
        int key = 0;
        // The screen's own keys are its own while the list waits, before the
        // program-wide hot keys bound to some of them (Alt+F8).
        std::vector<std::unique_ptr<ScopedKey>> own;
        for (int k : own_keys())
            if (s.has_hot_key(k)) own.push_back(std::make_unique<ScopedKey>(s, k, Screen::Action()));
        if (!have) {
            s.clear(list_top(), l.left + 1, list_bottom(), l.right - 1);
            details(false);
            key = s.read_key();
            // Any key but Esc, help and the screen's own keys adds to an empty list.
            if (key != K_ESC && key != K_F1 && !in_list(own_keys(), key)) key = K_INS;
        } else {
            // What an entry left on the list's rows is no background.
            s.clear(list_top(), l.left + 1, list_bottom(), l.right - 1);
            shell::ListScreen ls;
            shell::TableSource src(table());
            list(ls, src);
            // The screen row of the chosen line is kept, both to open the list there next time and
            // to place the fields of a change.
            m_row = shell::WYBOR(ls, m_row);
            key = s.last_key();
        }
        // Dropped before any handler runs, so the program-wide hot keys work again during an entry
        // or a printout.
        own.clear();
        const uint32_t recno = table().recno();
        if (key == K_ESC) break;
        switch (key) {
            case K_F1: help(); break;
            case K_INS:
            case '0':
                // New rows follow one another on the list's bottom line until Esc.
                for (;;) {
                    s.clear(list_top(), l.left + 1, list_bottom(), l.right - 1);
                    if (!m_rows.empty()) {
                        shell::ListScreen ls;
                        shell::TableSource src(table());
                        list(ls, src);
                        // One line shorter than the list, which keeps the bottom line free for the
                        // new row's fields.
                        ls.ROW_D = list_bottom() - 1;
                        (void)shell::DISP(ls, ls.ROW_D);
                    }
                    s.clear(list_bottom(), l.left + 1, list_bottom(), l.right - 1);
                    details(false);
                    s.set_cursor_shape(CursorShape::Underline);
                    const bool saved_row = edit(list_bottom(), 0);
                    s.set_cursor_shape(CursorShape::Hidden);
                    mode_caption("");
                    if (!saved_row) break;
                    m_row = list_bottom();
                }
                // An entry given up may leave the table outside the list; it then returns to the
                // earlier record, unless that number lies past the last one, as at end of file.
                if (!m_rows.in() && recno <= table().reccount()) (void)table().go_to(recno);
                break;
            case 'M':
            case 'm': {
                if (!have) break;
                // The lock lasts until the end of this case block, so it covers the whole edit; if
                // it is not obtained nothing is changed.
                shell::EditLock lock(table());
                if (!lock.held()) break;
                s.set_cursor_shape(CursorShape::Underline);
                (void)edit(m_row, recno);
                mode_caption("");
                // Goes back by record number, so the changed row stays current even when its new
                // key puts it elsewhere in the order.
                if (recno <= table().reccount()) (void)table().go_to(recno);
                break;
            }
            case K_DEL:
            case '.': {
                if (!have) break;
                mode_caption("K A S O W A N I E");
                const bool yes = shell::TNESC("   Czy skasować? (T/N)   ");
                mode_caption("");
                if (!yes) break;
                remove(recno);
                // If the table no longer stands on a listed row after the deletion, the list
                // starts again from its first row.
                if (!m_rows.in()) m_rows.first();
                break;
            }
            case K_F10:
            case kF10Alt:
                if (!have) break;
                mode_caption("S Z U K A N I E");
                search();
                mode_caption("");
                if (!m_rows.in()) m_rows.first();
                break;
            default: own_key(key, have); break;
        }
    }
    // The cursor shape is put back by hand; the screen contents and the colour return when their
    // guards are destroyed.
    s.set_cursor_shape(shape);
}

}  // namespace tvx::ledger::ui

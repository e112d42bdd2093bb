// BrowseScreen: the frame of the document screens that show the rows of a
// list one at a time (the invoices, the VAT registers, the ledger, the
// flat-rate record).  It runs the screen: the set-up, then the loop that
// shows the row, waits for a key with the cursor hidden and dispatches it,
// until Esc; the screen and the cursor are given back as they were found.
//
// A screen supplies its rows (has_rows, at_row, step), its row's display
// (show_row) and the handlers of the shared keys it has; keys no other
// screen has go through own_key first.  On an empty list every key but
// those the screen takes there (help by default) starts an entry, as Ins.
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <optional>
#include <vector>

#include "base/result.h"

namespace tvx::dbf {
class Table;
}

namespace tvx::shell {

// The moves of the stepping keys.
enum class Step { Previous, Next, First, Last };

// The rows of a list read ahead as record numbers in the list's order,
// with the one shown.
class RowList {
public:
    // The list read again; the position stays, on the last row when it
    // would be past it.
    void assign(std::vector<uint32_t> rows);
    bool empty() const { return m_rows.empty(); }
    const std::vector<uint32_t>& rows() const { return m_rows; }
    size_t at() const { return m_at; }
    void set_at(size_t at) { m_at = at; }
    // The record number shown (the list is not empty).
    uint32_t current() const { return m_rows[m_at]; }
    // Previous and Next stop at the ends; First and Last of an empty list stand at 0.
    void step(Step step);
    // The position of the row `recno`, nothing when the list does not hold it.
    std::optional<size_t> index_of(uint32_t recno) const;
    // Stands on the first row `accept` takes, the table standing on each row
    // in turn (a row that cannot be read is passed over); on the last row
    // when it takes none.
    void seek(dbf::Table& table, const std::function<bool(const dbf::Table&)>& accept);

private:
    std::vector<uint32_t> m_rows;
    size_t m_at = 0;
};

// The cursor keys of a list window `page` rows high over `count` rows (a
// line editor's): Up and Down one row, PgUp and PgDn a page, Home and End
// the ends.  True when `key` is one of them; `at` stays inside the rows.
bool step_window(int key, size_t& at, size_t count, size_t page);

class BrowseScreen {
public:
    virtual ~BrowseScreen() = default;

    // open(), then the loop until Esc; open()'s error is the result.
    Status run();

protected:
    // --- What every screen supplies.
    // True when the list has a row to show.
    virtual bool has_rows() = 0;
    // Stands the table on the row shown: false when there is none or it
    // cannot be read, and the keys that need a row are not dispatched.
    virtual bool at_row() { return has_rows(); }
    // The row shown, or the notice of an empty list.
    virtual void show_row() = 0;
    virtual void step(Step step) = 0;

    // --- What a screen may change.
    // What the screen checks and sets up before the loop; false ends the
    // screen at once (a closed month, after its notice).
    virtual Result<bool> open() { return true; }
    // What the loop shows before each key: the row (and what a screen shows
    // with it).
    virtual void redisplay() { show_row(); }
    // The key the loop waits for, as typed; a screen where the program's
    // hot keys work while it browses reads it through them.
    virtual int wait_key();
    // The stepping keys: PgUp, PgDn, Home and End.
    virtual std::optional<Step> step_of(int key) const;
    // The keys an empty list takes as themselves (help).
    virtual bool taken_when_empty(int key) const;
    // The keys only this screen has, before the shared ones; true when the
    // key was taken.  `on_row` is at_row()'s answer for this key.
    virtual bool own_key(int key, bool on_row);

    // --- The shared keys; a screen overrides those it has.  Those "on a
    // row" come only when at_row() holds.
    virtual void insert() {}           // Ins, "0"
    virtual void modify() {}           // M, on a row
    virtual void copy() {}             // K, on a row
    virtual void remove() {}           // Del, ".", on a row
    virtual void print() {}            // Enter, on a row
    virtual void to_buffer() {}        // F5, on a row
    virtual void all_to_buffer() {}    // Shift+F5, on a row
    virtual void from_buffer() {}      // F6
    virtual void all_from_buffer() {}  // F7
    virtual void search() {}           // F9, on a row
    virtual void find_day() {}         // F10, on a row
    virtual void help() {}             // F1

private:
    void browse();
    void dispatch(int key);
};

}  // namespace tvx::shell

// The frame of the company's catalogue screens (contractors, descriptions,
// registers, internal vouchers): the title, the company's rows of a table
// in a framed list, the current row's details under it, and the keys they
// all have: Ins or "0" (any key on an empty list) to add on the list's
// bottom line until Esc, M to change the highlighted row under its lock,
// Del or "." after the question, F10 (or 247) to search, F1 for help and
// Esc.  Each screen adds its line, its fields and its own keys.
#pragma once

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "dbf/dbf.h"
#include "shell/list_browser.h"

namespace tvx::ledger::ui {

// The rows of one key prefix of a table in its controlling order.
class PrefixRows {
public:
    PrefixRows(dbf::Table& table, std::string prefix);
    dbf::Table& table() { return m_t; }
    const std::string& prefix() const { return m_prefix; }
    // True on a row of the prefix.
    bool in() const;
    // The first row of the prefix (or past it when there is none).
    void first();
    bool empty();
    // The list browser's bounds and source over these rows.
    void bind(shell::ListScreen& ls, shell::TableSource& source) const;

private:
    dbf::Table& m_t;
    std::string m_prefix;  // UTF-8, as the table's seek takes it
    std::string m_cp852;
};

class CatalogueScreen {
public:
    CatalogueScreen(dbf::Table& table, std::string prefix) : m_rows(table, std::move(prefix)) {}
    virtual ~CatalogueScreen() = default;
    void run();

protected:
    struct Layout {
        std::string title;
        int top = 3, bottom = 16;  // the box; the list is inside it
        int left = 0, right = 79;
        std::vector<std::pair<int, std::string>> heads;  // (column, text) on the box's first inner row
    };
    virtual Layout layout() const = 0;
    // The list line of the current row, the width of the list.
    virtual std::string line() = 0;
    // The current row's details under the list (a blank row when nothing).
    virtual void details(bool have_row) { (void)have_row; }
    // Enters a row on screen row `row`: a new one (`recno` 0) or the current
    // one, which the frame holds locked.  True when it was saved.
    virtual bool edit(int row, uint32_t recno) = 0;
    // Removes the current row after the question; false shows nothing more.
    virtual void remove(uint32_t recno) = 0;
    // F10: the text asked and sought.
    virtual void search() = 0;
    virtual void help() = 0;
    // The screen's own keys (exit keys of the list beside the frame's).
    virtual std::vector<int> own_keys() const { return {}; }
    virtual void own_key(int key, bool have_row) { (void)key, (void)have_row; }

    dbf::Table& table() { return m_rows.table(); }
    PrefixRows& rows() { return m_rows; }
    // F10's search: the first row of the prefix whose field begins with the
    // text (letter case aside) becomes current; the position stays when none does.
    void find_first(std::string_view text, std::string_view field);
    int list_top() const { return layout().top + 1 + (layout().heads.empty() ? 0 : 1); }
    int list_bottom() const { return layout().bottom - 1; }
    // Shows an error of an operation on the bottom line.
    static void show(std::string_view message);
    // Draws the frame again (after a box covered it).
    void redraw();

private:
    void draw();
    PrefixRows m_rows;
    int m_row = 0;
};

}  // namespace tvx::ledger::ui

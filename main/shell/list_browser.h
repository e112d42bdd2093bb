// The list-screen browser: WYBOR pages through the rows of a list in a
// window and hands control back to its caller on an exit key, so that each
// list screen keeps its own add, modify, delete and search keys around it;
// DISP repaints the window; STER moves a one-record card screen.
//
// The rows come from a ListSource (the current table, or a list in memory).
// The list's bounds, line builder and after-move routine are callbacks the
// screen sets; the other list-screen variables keep their names (without
// the leading underscore, which C++ reserves).
#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include "base/result.h"
#include "screen/screen.h"

namespace tvx::dbf {
class Table;
}

namespace tvx::shell {

// Rows in the list's order with the navigation of a table: skip stops on
// the first row with bof() set, and past the last row at eof().
class ListSource {
public:
    virtual ~ListSource() = default;
    virtual void skip(long n) = 0;
    virtual bool bof() const = 0;
    virtual bool eof() const = 0;
    virtual void go_top() = 0;
    virtual void go_bottom() = 0;
    // Soft seek: the first row whose key is not less than `key`.
    virtual void seek(std::string_view key) = 0;
    // A position that go_to() returns to (the record number for a table).
    virtual uint64_t position() const = 0;
    virtual void go_to(uint64_t position) = 0;
};

// A sorted list of keys in memory; row i is current while index() == i.
class MemorySource final : public ListSource {
public:
    explicit MemorySource(std::vector<std::string> sorted_keys) : m_keys(std::move(sorted_keys)) {}
    void skip(long n) override;
    bool bof() const override { return m_bof; }
    bool eof() const override { return m_index >= m_keys.size(); }
    void go_top() override;
    void go_bottom() override;
    void seek(std::string_view key) override;
    uint64_t position() const override { return m_index + 1; }
    void go_to(uint64_t position) override;
    size_t index() const { return m_index; }
    size_t size() const { return m_keys.size(); }
    const std::string& key() const { return m_keys[m_index]; }

private:
    std::vector<std::string> m_keys;
    size_t m_index = 0;
    bool m_bof = false;
};

// The current table of a work area, in its controlling order.
class TableSource final : public ListSource {
public:
    explicit TableSource(dbf::Table& table) : m_table(&table) {}
    void skip(long n) override;
    bool bof() const override;
    bool eof() const override;
    void go_top() override;
    void go_bottom() override;
    void seek(std::string_view key) override;
    uint64_t position() const override;
    void go_to(uint64_t position) override;

private:
    void moved(const Status& s, int direction);
    dbf::Table* m_table;
    int m_edge = 0;  // after a failed move: 1 past the end, -1 before the start
};

struct ListScreen {
    // Window: top row, left column, bottom row, right column.
    int ROW_G = 0, COL_L = 0, ROW_D = 0, COL_P = 79;
    // Colour of the highlighted row; "" marks it with "►" at CURS_L and "◄" at CURS_P.
    std::string INVERS;
    int CURS_L = 0, CURS_P = 79;
    // Exit keys: decimal key codes separated by commas ("13,27,22,7").
    std::string ESC = "13,27";
    // True when the current row lies before the first / after the last row of the list.
    std::function<bool()> TOP, BOT;
    // Search keys of the list's first row and of the place just after its last row.
    std::string STOP, SBOT;
    // The display line of the current row.
    std::function<std::string()> PROC;
    // Called after every move (may be empty).
    std::function<void()> PROC_SPE;
    // True: the next DISP repaints the whole window.
    bool DISP = true;
    // Background of the window rows, taken by WYBOR when empty.
    screen::Region CLS;
    // Display line of the current row.
    std::string LINIA;

    ListSource* source = nullptr;
};

// Returns the screen row of the current row when an exit key is pressed
// (the key is the last key), or -1 at once for an empty list.
int WYBOR(ListScreen& ls, int row);
// Repaints the window with the current row at `row` where possible;
// returns the row where it stands.
int DISP(ListScreen& ls, int row);
// Card navigation by the key KL; after a move to another row PROC is called
// to show it.  True when the row changed.
bool STER(ListScreen& ls, int KL);

}  // namespace tvx::shell

// The editor of a small table on a list screen: the list browser over the
// table in its controlling order, Ins or "0" adding rows, M changing the
// current row, Del or "." deleting it, D bringing back the built-in rows,
// F1 the help and Esc the end.  An empty table begins the entry on any key
// but Esc, F1 and D.  The screen keeps its own frame, lines and dialogs.
#pragma once

#include <cstdint>
#include <functional>

#include "base/result.h"
#include "shell/list_browser.h"

namespace tvx::dbf {
class Table;
}

namespace tvx::shell {

struct TableEditKeys {
    std::function<void()> help;                             // F1
    std::function<Status(int& row)> add;                    // Ins, "0"; `row` is the list's row to come back to
    std::function<Status(uint32_t recno, int row)> change;  // M on the row `recno` shown on `row`
    std::function<Status(uint32_t recno)> remove;           // Del, "." on the row `recno`
    std::function<Status()> defaults;                       // D
    std::function<void()> redraw;                           // the frame again after each key
};

// Browses `t` through `ls` (its window cleared while the table is empty)
// from the first row until Esc; a failure of a key's work is told in the
// notice box.
void edit_table(dbf::Table& t, ListScreen& ls, const TableEditKeys& keys);

}  // namespace tvx::shell

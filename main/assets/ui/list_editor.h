// The list screens of the equipment and vehicle records (private to the
// room): the rows in the list browser, Ins or "0" to add (repeated until
// Esc), M to change, Del or "." to delete after the question, F10 to search,
// Enter to print, F1 for help, Esc to leave; and the pickers that offer a
// catalogue in a shaded window.
#pragma once

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "base/result.h"

namespace tvx::assets::ui {

struct ListEditor {
    int top = 5, bottom = 20, left = 0, right = 79;  // the list's window
    std::function<Result<std::vector<uint32_t>>()> rows;
    std::function<std::string(uint32_t recno)> line;
    // After every move (the details of the current row); may be empty.
    std::function<void(uint32_t recno)> shown;
    // The entry of a new row (recno 0) on screen row `row`, or of the
    // current one; true when a row was written.
    std::function<bool(uint32_t recno, int row)> edit;
    std::function<Status(uint32_t recno)> remove;
    // F10: the record to go to, or nothing.
    std::function<std::optional<uint32_t>(const std::vector<uint32_t>& rows)> search;
    std::function<void(uint32_t recno)> print;
    // After the printout the list goes back to its first row.
    bool first_after_print = false;
    std::vector<std::string> help;
    // The list's caption while a new row is typed; "" none.
    bool spaced_captions = true;

    void run();
};

// A picker over rows in a shaded window from the row of `start` (the first
// when absent): Enter or a double click takes the current row, Esc gives up.
std::optional<uint32_t> pick(const std::vector<uint32_t>& rows, const std::function<std::string(uint32_t)>& line,
                             int top, int left, int bottom, int right, uint32_t start = 0);

}  // namespace tvx::assets::ui

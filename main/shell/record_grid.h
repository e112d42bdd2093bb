// Private to the shell: a framed grid over a list held in memory, for the
// pickers that browse, delete from and choose out of such a list (the
// document buffer).  Rows are elements, columns come from callbacks; the
// grid pans sideways when the columns are wider than the window.
#pragma once

#include <functional>
#include <string>
#include <vector>

namespace tvx::shell::detail {

struct GridColumn {
    std::string heading;
    // The cell text of element i (from 0).
    std::function<std::string(size_t i)> value;
    bool right_aligned = false;
};

// A key the caller handles: gets the current element (from 0); sets `done`
// to end the grid with that element.
struct GridKey {
    std::vector<int> keys;
    std::function<void(size_t element, bool& done)> action;
};

struct GridOptions {
    int top = 3, left = 0, bottom = 21, right = 79;
    // Colour spec while the grid runs ("" keeps the current one).
    std::string colours;
    std::vector<GridKey> keys;
    // Called for Del with the current element; removes it from the caller's
    // list.  Without it Del does nothing.
    std::function<void(size_t element)> remove;
};

struct GridResult {
    // The element chosen with Enter (or a double click, or a custom key
    // that ended the grid), from 0; -1 after Esc or when the list became empty.
    long element = -1;
    int last_key = 0;
};

// Runs the grid over `count()` elements until Enter, Esc or a custom key
// ends it; the area is restored afterwards.
GridResult run_grid(const std::vector<GridColumn>& columns, const std::function<size_t()>& count,
                    const GridOptions& options);

}  // namespace tvx::shell::detail

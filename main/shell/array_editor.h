// QX_AREDIT: browses and edits a list held in memory in a framed grid with
// headings, column separators, optional footers and scroll bars.
#pragma once

#include <functional>
#include <string>
#include <vector>

#include "base/value.h"

namespace tvx::shell {

// What the callbacks see of the grid: where the current cell stands on the
// screen (so an edit can open its entry field there) and the position.
struct AreditGrid {
    int element = 0;  // current element, from 1
    int column = 0;   // current column, from 1
    int row = 0;      // screen row and column of the current cell
    int col = 0;
    int width = 0;  // the cell's width
};

struct AreditColumn {
    std::string heading;  // a program text, shown as the letter setting says
    // The cell's text for an element (the list and the element's number from 1).
    std::function<std::string(const List&, int element)> value;
};

// A colour callback gives a colour spec for a cell ("R/W,W+/R": the first
// part for the cell, the second when it is the current one); "" keeps the
// grid's colours.
using AreditColour = std::function<std::string(const List&, int element)>;

struct AreditKey {
    std::vector<int> keys;
    // (element number, list, grid, exit flag)
    std::function<void(int&, List&, AreditGrid&, bool&)> action;
};

struct AreditOptions {
    // (grid, list, column, element): edits the current cell.
    std::function<void(AreditGrid&, List&, int, int)> edit;
    // (element, list)
    std::function<void(int, List&)> insert;
    std::function<void(int, List&)> remove;
    std::vector<AreditKey> keys;
    std::string colours;  // "" the current colours
    std::vector<AreditColour> colour_callbacks;
    // Shown only when there are as many footers as colour callbacks.
    std::vector<std::string> footers;
};

// Returns the number of the current element when the editor ends, 0 when
// the list became empty.
int QX_AREDIT(int top, int left, int bottom, int right, List& list, int element,
              const std::vector<AreditColumn>& columns, const AreditOptions& options = {});

}  // namespace tvx::shell

// Pieces the asset screens share (private to the room): those of the list
// screens above the ledger (ledger/ui/screen_common.h), the plans' progress
// line, the list frame, the filter and the fields that show only part of a
// long text.
#pragma once

#include <initializer_list>
#include <string>
#include <string_view>

#include "assets/assets.h"
#include "base/value.h"
#include "ledger/ui/screen_common.h"
#include "screen/get.h"

namespace tvx::assets::ui {

using namespace ledger::ui::screens;
using shell::say;

// A progress line of the plan writers, centred on row 24.
Progress progress_line();

// A list screen's frame: rows 2 to 24 cleared, "[F1]-pomoc", the title
// centred on row 2 and the column headings.
struct Heading {
    int row, col;
    const char* text;
};
void frame(std::string_view title, std::initializer_list<Heading> heads);

// F in the lists: the filter box over a copy of `filter`; once accepted the
// copy becomes the filter, which is on when a card passes it (otherwise
// "Brak danych w zadanym zakresie" and it is off).  False after Esc.
bool edit_filter(ledger::Books& books, Record& filter, bool& filtered);

// A text field shown in fewer columns than it holds: the hidden rest is kept
// while the shown part is not changed.
screen::Get& add_shown(screen::GetList& gets, int row, int col, std::string& text, int shown);

}  // namespace tvx::assets::ui

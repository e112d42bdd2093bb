// Pieces the asset screens share (private to the room): their books over
// the program's data folder, the bottom rows, the lists kept in memory and
// the fields that show only part of a long text.
#pragma once

#include <cstdint>
#include <initializer_list>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "assets/assets.h"
#include "base/value.h"
#include "dbf/dbf.h"
#include "ledger/books.h"
#include "screen/get.h"
#include "shell/list_browser.h"
#include "shell/record_list.h"
#include "shell/say.h"

namespace tvx::assets::ui {

// The books of one screen: work areas of its own over the data folder, with
// the program's company and its waiting notices.
struct ScreenBooks {
    dbf::Workspace ws;
    std::optional<ledger::Books> books;
    ScreenBooks();
    ~ScreenBooks() { ws.close_all(); }
    ledger::Books& operator*() { return *books; }
    ledger::Books* operator->() { return &*books; }
};

using shell::say;
void center(int row, std::string_view text);
// Row 24 cleared, then the text centred on it ("" just clears it).
void hint(std::string_view text);
// A progress line of the plan writers, centred on row 24.
Progress progress_line();
// A refusal or a failure in the notice box.
void refuse(const Error& e);
// Row 23: a spaced mode caption over the frame of "■" ("" clears it).
void caption(std::string_view text);

// A list screen's frame: rows 2 to 24 cleared, "[F1]-pomoc", the title
// centred on row 2 and the column headings.
struct Heading {
    int row, col;
    const char* text;
};
void frame(std::string_view title, std::initializer_list<Heading> heads);

using shell::RecordList;

// F in the lists: the filter box over a copy of `filter`; once accepted the
// copy becomes the filter, which is on when a card passes it (otherwise
// "Brak danych w zadanym zakresie" and it is off).  False after Esc.
bool edit_filter(ledger::Books& books, Record& filter, bool& filtered);

// A text field shown in fewer columns than it holds: the hidden rest is kept
// while the shown part is not changed.
screen::Get& add_shown(screen::GetList& gets, int row, int col, std::string& text, int shown);

}  // namespace tvx::assets::ui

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

// Text with its Polish letters as the screen shows them.
void say(int row, int col, std::string_view text);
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

// A list of record numbers in memory, browsed by WYBOR.
class RecordList {
public:
    void load(std::vector<uint32_t> recnos);
    shell::ListSource& source() { return *m_source; }
    bool empty() const { return m_recnos.empty(); }
    size_t size() const { return m_recnos.size(); }
    // The current row's record (0 past the end).
    uint32_t current() const;
    size_t index() const { return m_source->index(); }
    // Makes the row of that record current (the first row when absent).
    void go_to_record(uint32_t recno);
    void go_to_index(size_t index) { m_source->go_to(index + 1); }

private:
    std::vector<uint32_t> m_recnos;
    std::optional<shell::MemorySource> m_source;
};

// F in the lists: the filter box over a copy of `filter`; once accepted the
// copy becomes the filter, which is on when a card passes it (otherwise
// "Brak danych w zadanym zakresie" and it is off).  False after Esc.
bool edit_filter(ledger::Books& books, Record& filter, bool& filtered);

// A text field shown in fewer columns than it holds: the hidden rest is kept
// while the shown part is not changed.
screen::Get& add_shown(screen::GetList& gets, int row, int col, std::string& text, int shown);

}  // namespace tvx::assets::ui

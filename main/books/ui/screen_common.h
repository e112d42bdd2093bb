// Pieces the room's screens share (private to the room): their books in
// work areas of their own, the bottom rows, a list of rows kept in memory
// for the list browser, and the way to the text and graphic printouts.
#pragma once

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "base/result.h"
#include "base/value.h"
#include "books/settlements.h"
#include "dbf/dbf.h"
#include "ledger/books.h"
#include "print/screen_printouts.h"
#include "screen/screen.h"
#include "shell/list_browser.h"
#include "shell/record_list.h"
#include "shell/say.h"
#include "shell/screen_guards.h"

namespace tvx::books::ui {

// The books of one screen over the program's data folder, with the
// program's company, year and waiting notices.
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
// A refusal or a failure in the notice box.
void refuse(const Error& e);
// Row 23: a spaced mode caption over the frame of "■" ("" clears it).
void caption(std::string_view text);

using shell::RecordList;

// The current company's symbol, name and NIP with the user label and today.
struct Company {
    std::string symbol, name, nip;
    ReportHeader header() const;
};
std::optional<Company> current_company();

// The printouts go the program's one way (print/screen_printouts.h).
using print::graphic_or_text;
using print::graphic_reports;
using print::print_graphic;
using print::print_text;

// A box framed on the screen with a title in its top line; the screen
// under it comes back when the object goes.
class Box {
public:
    Box(int top, int left, int bottom, int right, std::string_view title);
    Box(const Box&) = delete;
    Box& operator=(const Box&) = delete;

private:
    shell::ScopedRegion m_region;
    shell::ScopedColour m_colour;
};

}  // namespace tvx::books::ui

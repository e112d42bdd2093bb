// Pieces the list screens of the rooms above the ledger share (the fixed
// assets', the books'): their books in work areas of their own over the
// program's data folder, the bottom rows, and the list of rows kept in
// memory for the list browser.  A room's own screen header brings them in
// with `using namespace ledger::ui::screens`, and `using shell::say` beside
// it, which its screens take over screen::say.
#pragma once

#include <optional>
#include <string_view>

#include "base/result.h"
#include "dbf/dbf.h"
#include "ledger/books.h"
#include "shell/common.h"
#include "shell/list_browser.h"
#include "shell/record_list.h"
#include "shell/say.h"

namespace tvx::ledger::ui {

// One of the program's own texts centred on a row (shell::CENTER).
void center(int row, std::string_view text);

}  // namespace tvx::ledger::ui

namespace tvx::ledger::ui::screens {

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

using ledger::ui::center;
// Row 24 cleared, then the text centred on it ("" just clears it).
void hint(std::string_view text);
// A refusal or a failure in the notice box.
using shell::refuse;
// Row 23: a spaced mode caption over the frame of "■" ("" clears it).
void caption(std::string_view text);

using shell::RecordList;

}  // namespace tvx::ledger::ui::screens

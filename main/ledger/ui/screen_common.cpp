/*
 * Builds a screen's books over the session's folder and draws the bottom two rows the list screens
 * share.
 */
#include "ledger/ui/screen_common.h"

#include "ledger/ui/ledger_ui.h"
#include "screen/screen.h"
#include "shell/drawing.h"
#include "shell/table_access.h"

namespace tvx::ledger::ui::screens {

ScreenBooks::ScreenBooks() { books.emplace(ws, shell::session().folder, program_context()); }

void hint(std::string_view text) {
    // Clearing first keeps the ends of a longer text from staying beside a shorter one.
    screen::current().clear(24, 0, 24, screen::kCols - 1);
    if (!text.empty()) center(24, text);
}

void caption(std::string_view text) { shell::mode_caption(text); }

}  // namespace tvx::ledger::ui::screens

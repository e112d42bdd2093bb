#include "assets/ui/screen_common.h"

#include <algorithm>
#include <cstdio>

#include "base/xbase.h"
#include "ledger/ui/entry_helpers.h"
#include "ledger/ui/ledger_ui.h"
#include "screen/screen.h"
#include "shell/common.h"
#include "shell/drawing.h"
#include "shell/messages.h"
#include "shell/table_access.h"

namespace tvx::assets::ui {

ScreenBooks::ScreenBooks() { books.emplace(ws, shell::session().folder, ledger::ui::program_context()); }

void center(int row, std::string_view text) { shell::CENTER(row, text); }

void hint(std::string_view text) {
    screen::current().clear(24, 0, 24, screen::kCols - 1);
    if (!text.empty()) center(24, text);
}

Progress progress_line() {
    return [](std::string_view line) { hint(line); };
}

void refuse(const Error& e) { shell::KOMUN(e.message); }

void caption(std::string_view text) { shell::mode_caption(text); }

void frame(std::string_view title, std::initializer_list<Heading> heads) {
    auto& s = screen::current();
    s.clear(2, 0, 24, screen::kCols - 1);
    say(1, 47, "[F1]-pomoc");
    center(2, title);
    for (const Heading& h : heads) say(h.row, h.col, h.text);
}

screen::Get& add_shown(screen::GetList& gets, int row, int col, std::string& text, int shown) {
    return gets.add(
        row, col, [&text, shown] { return Value(PADR(LEFT(text, shown), shown)); },
        [&text, shown](const Value& v) {
            if (RTRIM(v.text()) != RTRIM(LEFT(text, shown))) text = RTRIM(v.text());
        });
}

}  // namespace tvx::assets::ui

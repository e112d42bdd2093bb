#include "assets/ui/screen_common.h"

#include <algorithm>
#include <cstdio>

#include "base/xbase.h"
#include "ledger/ui/entry_helpers.h"
#include "ledger/ui/ledger_ui.h"
#include "screen/screen.h"
#include "shell/common.h"
#include "shell/drawing.h"
#include "shell/letters.h"
#include "shell/messages.h"
#include "shell/table_access.h"

namespace tvx::assets::ui {

ScreenBooks::ScreenBooks() { books.emplace(ws, shell::session().folder, ledger::ui::program_context()); }

void say(int row, int col, std::string_view text) { screen::current().say(row, col, shell::polish_letters(text)); }

void center(int row, std::string_view text) { shell::CENTER(row, shell::polish_letters(text)); }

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

void RecordList::load(std::vector<uint32_t> recnos) {
    m_recnos = std::move(recnos);
    std::vector<std::string> keys;
    keys.reserve(m_recnos.size());
    char key[24];
    for (size_t i = 0; i < m_recnos.size(); ++i) {
        std::snprintf(key, sizeof key, "%010zu", i);
        keys.emplace_back(key);
    }
    m_source.emplace(std::move(keys));
}

uint32_t RecordList::current() const {
    const size_t i = m_source->index();
    return i < m_recnos.size() ? m_recnos[i] : 0;
}

void RecordList::go_to_record(uint32_t recno) {
    const auto it = std::find(m_recnos.begin(), m_recnos.end(), recno);
    m_source->go_to(it == m_recnos.end() ? 1 : static_cast<uint64_t>(it - m_recnos.begin()) + 1);
}

screen::Get& add_shown(screen::GetList& gets, int row, int col, std::string& text, int shown) {
    return gets.add(
        row, col, [&text, shown] { return Value(PADR(LEFT(text, shown), shown)); },
        [&text, shown](const Value& v) {
            if (RTRIM(v.text()) != RTRIM(LEFT(text, shown))) text = RTRIM(v.text());
        });
}

}  // namespace tvx::assets::ui

#include "books/ui/screen_common.h"

#include <algorithm>
#include <cstdio>

#include "base/helpers.h"
#include "base/xbase.h"
#include "books/report_text.h"
#include "company/company.h"
#include "ledger/ui/entry_helpers.h"
#include "ledger/ui/ledger_ui.h"
#include "print/graphic_report.h"
#include "print/text_print.h"
#include "screen/screen.h"
#include "shell/colours.h"
#include "shell/common.h"
#include "shell/drawing.h"
#include "shell/say.h"
#include "shell/messages.h"
#include "shell/table_access.h"

namespace tvx::books::ui {

ScreenBooks::ScreenBooks() { books.emplace(ws, shell::session().folder, ledger::ui::program_context()); }

void center(int row, std::string_view text) { shell::CENTER(row, text); }

void hint(std::string_view text) {
    screen::current().clear(24, 0, 24, screen::kCols - 1);
    if (!text.empty()) center(24, text);
}

void refuse(const Error& e) { shell::KOMUN(e.message); }

void caption(std::string_view text) { shell::mode_caption(text); }

ReportHeader Company::header() const { return ReportHeader{symbol, CODE(), Date::today()}; }

std::optional<Company> current_company() {
    auto row = company::FIRMA_WCZYTAJ({"SYMBOL", "NAZWA", "NIP"});
    if (!row.ok()) return std::nullopt;
    return Company{RTRIM(row->get("SYMBOL").text()), RTRIM(row->get("NAZWA").text()), RTRIM(row->get("NIP").text())};
}

Box::Box(int top, int left, int bottom, int right, std::string_view title)
    : m_region(top, left, bottom, right), m_colour(shell::COLSTD()) {
    screen::Screen& s = screen::current();
    s.box(top, left, bottom, right, std::string(screen::kBoxDouble) + " ");
    if (!title.empty()) {
        const std::string t = " " + std::string(title) + " ";
        shell::say(top, left + std::max(1, (right - left + 1 - static_cast<int>(LEN(t))) / 2), t);
    }
}

}  // namespace tvx::books::ui

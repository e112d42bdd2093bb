/*
 * Trims the current company's row into plain strings, heads reports with them and frames titled
 * boxes. A row that cannot be read gives nullopt, so the caller picks the fallback. A box is drawn
 * once, when built, after its members have saved what lies under it.
 */
#include "books/ui/screen_common.h"

#include <algorithm>

#include "base/helpers.h"
#include "base/xbase.h"
#include "books/report_text.h"
#include "company/company.h"
#include "print/graphic_report.h"
#include "print/text_print.h"
#include "screen/screen.h"
#include "shell/colours.h"
#include "shell/say.h"

namespace tvx::books::ui {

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
        // A 24-column title in columns 20 to 59 starts at 20 + (40 - 24) / 2 = 28; max keeps a
        // long one off the corner.
        shell::say(top, left + std::max(1, (right - left + 1 - static_cast<int>(LEN(t))) / 2), t);
    }
}

}  // namespace tvx::books::ui

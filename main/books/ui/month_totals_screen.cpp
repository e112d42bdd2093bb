// SUMA_MC: the month totals statement of the company menu, graphic or text
// as the menu chose.
#include "base/helpers.h"
#include "base/xbase.h"
#include "books/month_totals.h"
#include "books/report_text.h"
#include "books/text_registers.h"
#include "books/ui/books_ui.h"
#include "books/ui/screen_common.h"
#include "data/company.h"
#include "data/settings_vars.h"
#include "screen/get.h"
#include "screen/keys.h"
#include "screen/screen.h"
#include "shell/menu.h"
#include "shell/screen_guards.h"
#include "shell/table_access.h"
#include "shell/messages.h"

namespace tvx::books::ui {

using namespace screen;

void SUMA_MC(bool graphic) {
    // The fields open on 1 and 12, so confirming them unchanged asks for the whole year.
    Value from(Decimal(1)), to(Decimal(12));
    {
        Screen& s = current();
        shell::ScopedRegion under(23, 0, 23, kCols - 1);
        s.clear(23, 0, 23, kCols - 1);
        say(23, 20, "Od m-ca");
        say(23, 40, "Do m-ca");
        GetList gets;
        gets.add(23, 28, from, "99");
        gets.add(23, 48, to, "99");
        const bool escaped = shell::READ_(gets).escaped;
        // Row 23 is put back right after the reading, so both leaving with Esc and the messages
        // that follow find the screen as it was.
        under.restore();
        if (escaped) return;
    }
    const int first = static_cast<int>(from.number().to_int()), last = static_cast<int>(to.number().to_int());
    // With first not above last, testing the low end of one and the high end of the other bounds
    // both: 5 to 3, 0 to 4 and 10 to 13 are all refused. This must come before the Month values
    // are made from them.
    if (first > last || first < 1 || last > 12) {
        shell::KOM(3, 0, kBadRange);
        return;
    }
    ScreenBooks books;
    auto company = company_lines(*books, data::current_recno());
    if (!company.ok()) return refuse(company.error());
    // The stock question is for the whole year only; Esc ends.
    bool stock = false;
    if (graphic && first == 1 && last == 12) {
        const int key = shell::TNESC(true, "Uwzględnić remanent początkowy? (Tak/Nie)");
        if (key == K_ESC) return;
        // Keys other than T and Esc count as no. For the text form or a part of the year the
        // question is skipped and stock stays false.
        stock = key == 'T' || key == 't';
    }
    auto months = month_totals(*books, Month(first), Month(last), stock);
    if (!months.ok()) return refuse(months.error());
    if (months->empty()) {
        shell::KOM(3, 0, kNoData);
        return;
    }
    const std::string year = data::PARAM_ROK.get();
    // Only the graphic form receives the stock flag; the text form is built from the same months,
    // company and year.
    if (graphic) return print_graphic("frf/sumamc.frf", SUMA_MC_DANE(*months, *company, year, CODE(), stock));
    print_text("SUMA_MC", 123, false,
               [&](int) -> Result<std::vector<std::string>> { return SUMA_MC_TEKST(*months, *company, year); });
}

}  // namespace tvx::books::ui

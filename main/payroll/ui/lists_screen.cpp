// The pay lists of the working month: LISTAPLA ("E - płace pracowników
// etatowych") with the person choice, as graphic or text, and LISTAPLM
// ("I - lista innych wypłat"), text only.
#include "base/helpers.h"
#include "base/xbase.h"
#include "data/company.h"
#include "payroll/pay_lists.h"
#include "payroll/ui/common.h"
#include "payroll/ui/payroll_ui.h"
#include "payroll/ui/person_tables.h"
#include "payroll/ui/printing.h"
#include "print/text_print.h"
#include "screen/screen.h"
#include "shell/menu.h"
#include "shell/messages.h"
#include "shell/working_month.h"

namespace tvx::payroll::ui {
namespace {

ListHead head() {
    ListHead h;
    h.symbol = data::SYMBOL_FIR.get();
    h.month = shell::working_month().MIESIAC();
    h.year = std::to_string(tax_year());
    // A page length of zero or less falls back to 60 lines.
    const int lines = static_cast<int>(print::DRUK_2.get().to_int());
    h.page_lines = lines > 0 ? lines : 60;
    h.user = DOS_C(CODE());
    return h;
}

bool has_person(dbf::Table& prac) {
    // Padded on the left to three characters to match the stored field: company "7" is looked for
    // as "  7".
    const std::string firma = PADL(company(), 3);
    for (uint32_t n = 1; n <= prac.reccount(); ++n)
        if (prac.go_to(n).ok() && !prac.deleted() && prac.text("DEL") == "+" && prac.text("FIRMA") == firma)
            return true;
    return false;
}

}  // namespace

// An empty vector means everyone, and nullopt means the choice was given up.
std::optional<std::vector<int64_t>> choose_persons() {
    const int c = shell::MENU({{24, 19, "[ Wszyscy pracownicy ]"}, {24, 44, "[ Wybrani pracownicy ]"}});
    screen::current().clear(24, 0, 24, screen::kCols - 1);
    if (c == 0) return std::nullopt;
    if (c == 1) return std::vector<int64_t>{};
    std::vector<int64_t> chosen = PRACWYBIERZ();
    // Picking nobody has to end as a cancel, because the empty vector would be taken as all
    // employees.
    if (chosen.empty()) return std::nullopt;
    return chosen;
}

void LISTAPLA() {
    PersonTableSet t;
    if (!t.open({"PRAC_HZ", "PRAC", "ETATY"})) return;
    // Checked before any question is asked, so a company without employees gets the message
    // straight away.
    if (!has_person(*t.get("PRAC"))) return shell::KOMUN(kNoData);
    const auto chosen = choose_persons();
    if (!chosen) return;
    const int kind = graphic_or_text("ListaPla");
    if (kind == 0) return;
    auto rows = LISTAPLA_rows(*t.get("PRAC"), *t.get("PRAC_HZ"), *t.get("ETATY"), company(),
                              shell::working_month_number(), tax_year(), *chosen);
    if (!rows.ok()) return report(rows.error());
    // The persons chosen may still have nothing to list for this month, although has_person found
    // somebody.
    if (rows->empty()) return shell::KOMUN(kNoData);
    if (kind == 1) return print_graphic("frf/listaplac.frf", LISTAPLA_data(*rows, head()));
    // The text is built inside the function handed over, which uses rows by reference; LISTAPLM
    // below passes its text ready made.
    print_text("LISTAPLA", 130, false, [&] { return LISTAPLA_text(*rows, head()); });
}

void LISTAPLM() {
    PersonTableSet t;
    if (!t.open({"PRAC", "UMOWY"})) return;
    // There is no choice of persons or of graphic output here, and an empty result is not stopped
    // before printing.
    auto rows = LISTAPLM_rows(*t.get("PRAC"), *t.get("UMOWY"), company(), shell::working_month_number(), tax_year());
    if (!rows.ok()) return report(rows.error());
    print_text("LISTAPLM", 116, true, LISTAPLM_text(*rows, head()));
}

}  // namespace tvx::payroll::ui

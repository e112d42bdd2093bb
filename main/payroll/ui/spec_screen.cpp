// SPECPLAC ("S - specyfikacja płac"): the months and the heading asked on
// row 23, the person choice, then the graphic form or the text.
#include "base/helpers.h"
#include "base/vars.h"
#include "base/xbase.h"
#include "data/company.h"
#include "data/folder.h"
#include "data/settings.h"
#include "payroll/pay_spec.h"
#include "payroll/ui/common.h"
#include "payroll/ui/payroll_ui.h"
#include "payroll/ui/person_tables.h"
#include "payroll/ui/printing.h"
#include "screen/get.h"
#include "screen/screen.h"
#include "shell/messages.h"
#include "shell/say.h"
#include "shell/screen_guards.h"
#include "shell/table_access.h"

namespace tvx::payroll::ui {

// Asks for a range of months and a heading, then prints the pay specification of the chosen
// persons. The heading goes from the settings file through the global VarStore into the field and
// back the same way, before the months are checked, so it is kept even when they are refused. The
// tables are opened only after a valid range; the blocks gathered from them then go to the graphic
// form or the text.
void SPECPLAC(Month from_month, Month to_month) {
    using namespace screen;
    VarStore& g = VarStore::global();
    const auto folder = data::folder_or_current(shell::data_folder());
    // The heading's default, then the file over it (written at once when missing).
    g.set("PARAS_NAG", Value(std::string("Lista wypłat")));
    auto restored = data::settings_restore(g, folder, "param_sp.mem");
    if (!restored.ok()) report(restored.error());
    else if (!*restored) {
        if (Status st = data::settings_save(g, folder, "param_sp.mem"); !st.ok()) report(st.error());
    }
    Screen& s = current();
    Value from(Decimal(from_month.number())), to(Decimal(to_month.number()));
    Value heading(PADR(g.get("PARAS_NAG").text(), 40));
    {
        // The block limits the guard and the GetList to the prompts; the row is given back before
        // the Esc test, so both ways out leave it as it was.
        shell::ScopedRegion row(23, 0, 23, kCols - 1);
        s.clear(23, 0, 23, kCols - 1);
        GetList gets;
        shell::say(23, 1, "Od m-ca");
        gets.add(23, 9, from, "99");
        shell::say(23, 13, "Do m-ca");
        gets.add(23, 21, to, "99");
        shell::say(23, 25, "Treść nagłówka");
        // Forty "X" match the 40 characters PADR gives the value, so the whole heading is visible
        // without scrolling.
        gets.add(23, 40, heading, std::string(40, 'X'));
        const bool escaped = shell::READ_(gets).escaped;
        row.restore();
        if (escaped) return;
    }
    g.set("PARAS_NAG", Value(ALLTRIM(heading.text())));
    if (Status st = data::settings_save(g, folder, "param_sp.mem"); !st.ok()) report(st.error());
    SpecPeriod p;
    p.from = static_cast<int>(from.number().to_int());
    p.to = static_cast<int>(to.number().to_int());
    p.year = tax_year();
    // 2 to 2 is a valid range of one month; 0 to 5, 3 to 13 and 4 to 2 are refused.
    if (p.from < 1 || p.to > 12 || p.from > p.to) return shell::KOMUN(" Nieprawidłowy zakres ");

    PersonTableSet t;
    if (!t.open({"PRAC_HZ", "NIEOBEC", "PRAC", "ETATY"})) return;
    dbf::Table& prac = *t.get("PRAC");
    bool any = false;
    const std::string firma = PADL(company(), 3);
    // Testing any first ends the scan at the first live "+" record of the company, so the person
    // choice is not offered when there is nobody to choose.
    for (uint32_t n = 1; !any && n <= prac.reccount(); ++n)
        any = prac.go_to(n).ok() && !prac.deleted() && prac.text("DEL") == "+" && prac.text("FIRMA") == firma;
    if (!any) return shell::KOMUN(kNoData);
    const auto chosen = choose_persons();
    if (!chosen) return;
    const int kind = graphic_or_text("SpecPlac");
    if (kind == 0) return;
    auto blocks = SPECPLAC_blocks(prac, *t.get("PRAC_HZ"), *t.get("ETATY"), *t.get("NIEOBEC"), company(), p, *chosen);
    if (!blocks.ok()) return report(blocks.error());
    // The company can have persons while the chosen ones give no blocks for these months, so this
    // is checked apart from the scan above.
    if (blocks->empty()) return shell::KOMUN(kNoData);
    // Read from the store and not from the field, because the store holds the text already trimmed
    // of its padding.
    const std::string head = g.get("PARAS_NAG").text(), symbol = data::SYMBOL_FIR.get();
    if (kind == 1) return print_graphic("frf/specplac.frf", SPECPLAC_data(*blocks, p, head, symbol, DOS_C(CODE())));
    print_text("SPECPLAC", 126, false, SPECPLAC_text(*blocks, p, head, symbol));
}

}  // namespace tvx::payroll::ui

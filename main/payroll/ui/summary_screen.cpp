// UMOWYSUM ("Z - Zestawienie innych wypłat"): the prompts of the summary of
// contracts, then its graphic form or text.
#include "base/xbase.h"
#include "data/company.h"
#include "payroll/contract_summary.h"
#include "payroll/contracts.h"
#include "payroll/ui/common.h"
#include "payroll/ui/payroll_ui.h"
#include "payroll/ui/person_tables.h"
#include "payroll/ui/printing.h"
#include "screen/get.h"
#include "screen/screen.h"
#include "shell/colours.h"
#include "shell/messages.h"
#include "shell/say.h"
#include "shell/screen_guards.h"
#include "shell/table_access.h"

namespace tvx::payroll::ui {
namespace {

using namespace screen;

// JAKITYTUL2: the letters of the filter with their meanings.
void JAKITYTUL2() {
    Screen& s = current();
    shell::ScopedColour old(shell::COLINF());
    s.box(5, 44, 19, 78, kBoxSingle);
    // Clears one row and one column inside the frame, so the box just drawn stays.
    s.clear(6, 45, 18, 77);
    shell::say(6, 46, "Wpisz:");
    shell::say(7, 46, "* - wszystkie rodzaje");
    // The row moves on only for a letter that has a title, so an unknown one leaves no gap. All 11
    // letters would fill rows 8 to 18, the last row inside the box; one more would overwrite the
    // frame.
    int row = 8;
    for (char letter : std::string("ZDPICEFSARO"))
        if (const Title* t = title_of_letter(letter)) shell::say(row++, 46, t->hint);
}

}  // namespace

// Reads the prompts into local Values, copies them into a SummaryChoice, checks the dates and only
// then opens the tables. The gathered summary and the same choice feed both the graphic form and
// the text.
void UMOWYSUM() {
    Screen& s = current();
    auto saved = shell::ScopedRegion::whole_screen();
    const int year = tax_year();
    // The dates start as the whole tax year and the names as blanks, whose number sets how much
    // can be typed.
    Value from(*Date::from_ymd(year, 1, 1)), to(*Date::from_ymd(year, 12, 31)), surname(std::string(30, ' ')),
        first(std::string(15, ' ')), dates("1"), type("*");
    {
        s.clear(20, 0, 22, kCols - 1);
        GetList gets;
        shell::say(20, 1, "Od dnia");
        gets.add(20, 9, from, "99.99.9999");
        shell::say(20, 21, "Do dnia");
        gets.add(20, 29, to, "99.99.9999");
        shell::say(21, 1, "Nazwisko");
        gets.add(21, 10, surname, "@!");
        shell::say(21, 42, "Imię");
        gets.add(21, 47, first, "@!");
        shell::say(22, 1, "(jeżeli zestawienie dla wszystkich to zostaw puste pola)");
        shell::say(20, 41, "W/w daty dotyczą: zawarcia umowy(1),wypłaty(2) ?");
        gets.add(20, 78, dates, "9").valid([](Get& g) { return g.value().text() == "1" || g.value().text() == "2"; });
        shell::say(22, 58, "Tylko umowy typu:");
        // Taken before the field for the type is entered, as its "when" draws the list of letters
        // over just this area.
        const Region under = s.save(5, 44, 19, 78);
        // The "when" refuses nothing; it serves to show the letters on entry. The "valid" takes
        // them away once a letter is accepted, so they stay in view after a wrong one.
        gets.add(22, 76, type, "!")
            .when([](Get&) {
                JAKITYTUL2();
                return true;
            })
            .valid([&](Get& g) {
                std::string description, tytul;
                const std::string v = g.value().text();
                // The test for an empty text must come first, since v[0] is read next. The two
                // strings are filled only because contract_filter needs them; just its yes or no
                // is used here.
                const bool ok = !v.empty() && contract_filter(v[0], description, tytul);
                if (ok) s.restore(under);
                return ok;
            });
        const bool escaped = shell::READ_(gets).escaped;
        if (escaped) return;
    }
    SummaryChoice c;
    c.from = from.date();
    c.to = to.date();
    // A field left blank becomes an empty string, which the prompt offers as the way to ask for
    // all persons.
    c.surname = RTRIM(surname.text());
    c.first_name = RTRIM(first.text());
    c.dates = dates.text() == "2" ? 2 : 1;
    c.type = type.text().empty() ? '*' : type.text()[0];
    // Both dates must lie in the tax year: for 2024, a start of 2023.12.31 is refused even if the
    // end fits. Equal dates pass as a period of one day.
    if (c.from.empty() || c.to.empty() || c.to < c.from || c.from.year() != year || c.to.year() != year) {
        shell::KOMUN(" Nieprawidłowy zakres ");
        return;
    }
    {
        PersonTableSet t;
        if (!t.open({"PRAC", "UMOWY"})) return;
        auto summary = gather_contract_summary(*t.get("PRAC"), *t.get("UMOWY"), company(), c);
        if (!summary.ok()) {
            report(summary.error());
            return;
        }
        if (!summary->any) {
            shell::KOMUN(kNoData);
            return;
        }
        const int kind = graphic_or_text("UmowySum");
        const std::string symbol = data::SYMBOL_FIR.get();
        // Any other kind prints nothing and simply ends the function.
        if (kind == 1) print_graphic("frf/umowy.frf", UMOWYSUM_data(*summary, c, symbol));
        else if (kind == 2) print_text("UMOWYSUM", 130, true, UMOWYSUM_text(*summary, c, symbol));
    }
}

}  // namespace tvx::payroll::ui

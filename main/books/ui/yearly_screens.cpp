// The questions of the yearly flat-rate summary (SUMA_MCR), the yearly
// income (ROCZNE) and the auxiliary statement (WYKAZ13).
#include "base/helpers.h"
#include "base/month.h"
#include "base/xbase.h"
#include "books/report_text.h"
#include "books/ui/books_ui.h"
#include "books/ui/screen_common.h"
#include "books/yearly.h"
#include "data/company.h"
#include "data/settings_vars.h"
#include "screen/get.h"
#include "screen/screen.h"
#include "shell/menu.h"
#include "shell/messages.h"
#include "shell/table_access.h"
#include "shell/working_month.h"

namespace tvx::books::ui {

using namespace screen;

void SUMA_MCR() {
    // The form is chosen before the books are opened, so leaving here touches no table. Choice 1
    // is the graphic form and any other non-zero choice the text.
    const int choice = graphic_or_text("SumaMCR");
    if (choice == 0) return;
    ScreenBooks books;
    auto company = company_lines(*books, data::current_recno());
    if (!company.ok()) return refuse(company.error());
    auto months = flat_rate_months(*books);
    if (!months.ok()) return refuse(months.error());
    const std::string year = data::PARAM_ROK.get();
    if (choice == 1) {
        // SUMA_MCRGRAF
        if (months->empty()) return shell::KOMUN(kNoData);
        // The empty case is caught above because SUMA_MCR_DANE would still build a full heading
        // with no rows. The text form needs no such test here, as SUMA_MCRTEKST returns no lines
        // for an empty list.
        print_graphic("frf/sumamcr.frf", SUMA_MCR_DANE(*months, *company, year));
        return;
    }
    print_text("SUMA_MCRTEKST", 130, false,
               [&](int) -> Result<std::vector<std::string>> { return SUMA_MCRTEKST(*months, *company, year); });
}

void ROCZNE() {
    // These three amounts are typed in because year_income does not fill them from the tables.
    // They start at zero, so confirming the form untouched leaves the result unchanged.
    Value a(Decimal(0)), b(Decimal(0)), c(Decimal(0));
    {
        const Box box(6, 8, 17, 71, "OBLICZENIE DOCHODU NA KONIEC ROKU");
        say(7, 10, "Kwota odpisów amortyzacyjnych");
        say(8, 10, "srodków trwałych (podatnik nie");
        say(9, 10, "księgował rat miesięcznych w kol.13)");
        say(11, 10, "Kwota wydatków na zakup surowców");
        say(12, 10, "materiałów wyłączonych z obrotu");
        say(14, 10, "Wartość wynagrodzeń w naturze");
        say(15, 10, "ujetych w innych rubrykach księgi");
        GetList gets;
        gets.add(9, 52, a, "   99999999.99");
        gets.add(12, 52, b, "   99999999.99");
        gets.add(15, 52, c, "   99999999.99");
        // Esc leaves before the books are opened and before the working month is changed.
        if (shell::READ_(gets).escaped) return;
    }
    ScreenBooks books;
    auto company = company_lines(*books, data::current_recno());
    if (!company.ok()) return refuse(company.error());
    auto year = year_income(*books);
    if (!year.ok()) return refuse(year.error());
    // These must be set before ROCZNE_TEKST runs, because costs() uses them. Depreciation is added
    // and the other two are subtracted: 1000, 200 and 50 raise the costs by 750.
    year->depreciation = a.number();
    year->materials = b.number();
    year->in_kind = c.number();
    // The ledger's first month is where the company began; its last one becomes the working month.
    if (!year->first_month.empty()) shell::working_month().first = year->first_month;
    // This changes the working month shared with the rest of the program, and the change stays
    // after the printout. If the last ledger rows are in November, November becomes the working
    // month; a ledger with no rows leaves it alone.
    if (!year->last_month.empty()) shell::working_month().month = year->last_month;
    print_text("ROCZNE", 80, false, [&](int) -> Result<std::vector<std::string>> {
        return ROCZNE_TEKST(*year, *company, data::PARAM_ROK.get());
    });
}

void WYKAZ13() {
    const int kind = shell::MENUEX(10, 30, {"W - Wszystkie kolumny", "K - Wybrane kolumny"});
    if (kind == 0) return;
    // All six columns are on by default, so the "all columns" choice needs no further step.
    ChosenColumns cols;
    if (kind == 2) {
        const Box box(8, 16, 16, 63, "");
        const char* captions[] = {"Sprzedaż towarów i usług...(7)....", "Inne przychody.............(8)....",
                                  "Zakup towarów i materiałów.(10)...", "Uboczne koszyt zakupu......(11)...",
                                  "Wynagrodzenia..............(12)...", "Inne koszty................(13)..."};
        // The captions, these values and the fields of ChosenColumns are matched by position
        // alone. A change of order in one must be made in all three.
        Value v[6] = {Value("T"), Value("T"), Value("T"), Value("T"), Value("T"), Value("T")};
        GetList gets;
        for (int i = 0; i < 6; ++i) {
            say(9 + i, 18, captions[i]);
            // Only T or N is accepted. The letter is compared in upper case here and again when
            // the answers are read.
            gets.add(9 + i, 54, v[i], "!").valid([](Get& g) {
                const std::string x = UPPER(g.value().text());
                return x == "T" || x == "N";
            });
        }
        if (shell::READ_(gets).escaped) return;
        auto on = [&](int i) { return UPPER(v[i].text()) == "T"; };
        cols = ChosenColumns{on(0), on(1), on(2), on(3), on(4), on(5)};
    }
    ScreenBooks books;
    auto company = company_lines(*books, data::current_recno());
    if (!company.ok()) return refuse(company.error());
    AuxiliaryRequest rq;
    rq.month = shell::working_month().month;
    rq.year = static_cast<int>(VAL(data::PARAM_ROK.get()).to_int());
    rq.columns = cols;
    rq.symbol = company->symbol;
    rq.user_label = CODE();
    // The time is taken once, so the date and the hour in the heading belong to the same moment
    // even if the lines are made more than once.
    rq.now = DateTime::now();
    // A FIRMA row that cannot be read is not reported: first_ordinal then keeps its default of 1.
    // A LICZBA of 0 also gives 1, while 25 starts the year's numbering at 25.
    auto firma = (*books).table("FIRMA");
    if (firma.ok() && (*firma)->go_to(data::current_recno()).ok() && !(*firma)->eof())
        rq.first_ordinal = std::max<int>(1, static_cast<int>((*firma)->number("LICZBA").to_int()));
    // WYKAZ13_TEKST reads the tables whenever it is called, so the books must stay open until
    // print_text returns.
    print_text("WYKAZ13", 80, true, [&](int) { return WYKAZ13_TEKST(*books, rq); });
}

}  // namespace tvx::books::ui

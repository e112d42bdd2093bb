// The payout settlement printouts: WYPLACON ("R - rozliczenie wypłat
// dokonanych"), WYPLDNIA ("O"), ROZLICP4 ("4") and NIEROZP4 ("N"): their
// prompts with the heading of "param_sp.mem", the person choice, then the
// graphic template or the text.
#include <functional>
#include <optional>

#include "base/helpers.h"
#include "base/month.h"
#include "base/vars.h"
#include "base/xbase.h"
#include "data/company.h"
#include "data/folder.h"
#include "data/settings.h"
#include "payroll/payout_settlement.h"
#include "payroll/ui/common.h"
#include "payroll/ui/payroll_ui.h"
#include "payroll/ui/person_tables.h"
#include "payroll/ui/printing.h"
#include "print/text_print.h"
#include "screen/get.h"
#include "screen/keys.h"
#include "screen/screen.h"
#include "shell/messages.h"
#include "shell/say.h"
#include "shell/screen_guards.h"
#include "shell/table_access.h"
#include "shell/working_month.h"

namespace tvx::payroll::ui {
namespace {

using namespace screen;

// Asks for the period and the heading of four settlement printouts, gathers their rows and sends
// them to a graphic template or to text. Each entry point opens its tables, stops when the company
// has no live person, reads the prompts and saves the heading. Only then is the period checked, so
// a heading typed beside a bad period is kept for next time. The heading passes through the global
// VarStore and the settings file, while the other answers stay in local Values that the GetList
// edits in place. NIEROZP4 asks for neither persons nor form and goes straight to text.
inline constexpr std::string_view kNoPersons = "b r a k   p r a c o w n i k ó w";
inline constexpr std::string_view kBadRange = " Nieprawidłowy zakres ";

std::filesystem::path folder_or_current_data() { return data::folder_or_current(shell::data_folder()); }

// The heading of a printout from "param_sp.mem" (its default when the file
// has none), 40 characters for the prompt.
std::string heading(const char* var, const char* fallback) {
    VarStore& g = VarStore::global();
    // Set before the restore, so that a value in the file replaces it. It also clears what an
    // earlier call left in the global store.
    g.set(var, Value(std::string(fallback)));
    auto restored = data::settings_restore(g, folder_or_current_data(), "param_sp.mem");
    if (!restored.ok()) report(restored.error());
    // The padding gives the field a fixed 40 characters to type in, however short the stored text
    // is; a longer one is cut.
    return PADR(g.get(var).text(), 40);
}

// Takes the padding of heading() off again, so only the text itself is stored. A failed write is
// reported but does not stop the printout, as the caller still holds the text in its own Value.
void save_heading(const char* var, const Value& text) {
    VarStore& g = VarStore::global();
    g.set(var, Value(ALLTRIM(text.text())));
    if (Status st = data::settings_save(g, folder_or_current_data(), "param_sp.mem"); !st.ok()) report(st.error());
}

// Scans from record 1 to the first one that is readable, not deleted, marked "+" and of the
// current company. FIRMA holds the number right-aligned in 3 characters, so "7" has to be compared
// as "  7". The scan moves the record pointer of prac and does not put it back.
bool has_person(dbf::Table& prac) {
    const std::string firma = PADL(company(), 3);
    for (uint32_t n = 1; n <= prac.reccount(); ++n)
        if (prac.go_to(n).ok() && !prac.deleted() && prac.text("DEL") == "+" && prac.text("FIRMA") == firma)
            return true;
    return false;
}

// The month a remembered choice names; the working month when it names none.
int month_or_working(Month month) { return month.number_or(shell::working_month_number()); }

SettlementHead head_of(const Value& heading_text) {
    SettlementHead h;
    h.symbol = data::SYMBOL_FIR.get();
    h.heading = ALLTRIM(heading_text.text());
    h.year = tax_year();
    const int lines = static_cast<int>(print::DRUK_2.get().to_int());
    // A setting of zero or less gives 60 lines, so the page length stays positive; 72 stays 72.
    h.page_lines = lines > 0 ? lines : 60;
    h.user = DOS_C(CODE());
    return h;
}

// READ of the prompts on rows 22 and 23, the rows given back after; false after Esc.
bool read_prompts(GetList& gets, const std::function<void()>& labels) {
    Screen& s = current();
    // Has to come before the clear, because it keeps what the two rows showed.
    shell::ScopedRegion rows(22, 0, 23, kCols - 1);
    s.clear(22, 0, 23, kCols - 1);
    // The labels come as a callback because they must be drawn after the clear, which would wipe
    // anything the caller had already said on these rows.
    labels();
    const bool escaped = shell::READ_(gets).escaped;
    rows.restore();
    return !escaped;
}

// The month range asked as "M-c od" and "do" with the heading.
struct MonthPrompt {
    Value from, to, heading;
};

// Turns the typed months into a range, or shows the message itself and returns nothing, so the
// callers just leave.
std::optional<MonthRange> range_of(const MonthPrompt& p) {
    MonthRange m{static_cast<int>(p.from.number().to_int()), static_cast<int>(p.to.number().to_int())};
    // Three comparisons bound both ends: from is at least 1, to at most 12, and from may not pass
    // to. So 3 to 5 and 4 to 4 are accepted, while 0 to 5, 3 to 13 and 5 to 3 are refused.
    if (m.from < 1 || m.to > 12 || m.from > m.to) {
        shell::KOMUN(kBadRange);
        return std::nullopt;
    }
    return m;
}

}  // namespace

void WYPLACON(Month from_month, Month to_month) {
    PersonTableSet t;
    if (!t.open({"ZALICZKI", "WYPLATY", "ETATY", "PRAC"})) return;
    // get() is dereferenced unchecked here and below, so every name asked for must be in the list
    // given to open().
    dbf::Table& prac = *t.get("PRAC");
    if (!has_person(prac)) return shell::KOMUN(kNoPersons);
    const auto chosen = choose_persons();
    if (!chosen) return;
    MonthPrompt p{Value(Decimal(month_or_working(from_month))), Value(Decimal(month_or_working(to_month))),
                  Value(heading("PARAS_WYP", "Rozliczenie wypłat"))};
    Value who(std::string("W")), pesel(std::string(11, ' ')), hide(std::string("N"));
    GetList gets;
    gets.add(22, 8, p.from, "99");
    gets.add(22, 15, p.to, "99");
    gets.add(22, 29, p.heading, "@S20");
    gets.add(23, 15, who, "!").valid([](Get& g) { return g.value().text() == "W" || g.value().text() == "P"; });
    // Reached only after "P"; who is captured by reference, so the letter typed just before
    // already counts. The field starts as 11 blanks, and a number that is still blank is refused.
    gets.add(23, 29, pesel, "99999999999").when([&](Get&) { return who.text() == "P"; }).valid([&](Get& g) {
        if (current().last_key() == K_UP) return false;
        // The person list; Enter takes the person's PESEL.
        if (PRACW_(prac, g.value().text())) g.set_value(Value(PADR(ALLTRIM(prac.get("PESEL").text()), 11)));
        return !ALLTRIM(g.value().text()).empty();
    });
    gets.add(23, 66, hide, "!").valid([](Get& g) { return g.value().text() == "T" || g.value().text() == "N"; });
    if (!read_prompts(gets, [] {
            shell::say(22, 1, "M-c od");
            shell::say(22, 12, "do");
            shell::say(22, 19, "Nagłówek");
            shell::say(23, 1, "Wszyscy/PESEL");
            shell::say(23, 23, "PESEL");
            shell::say(23, 43, "Ukryj zerowe wartości");
        }))
        return;
    save_heading("PARAS_WYP", p.heading);
    const auto months = range_of(p);
    if (!months) return;
    const int kind = graphic_or_text("Wyplacon");
    if (kind == 0) return;
    // With "W" an empty string goes in place of the PESEL, so a number typed before the user went
    // back from "P" to "W" has no effect.
    auto rows = WYPLACON_rows(prac, *t.get("ETATY"), *t.get("WYPLATY"), *t.get("ZALICZKI"), company(), *months, *chosen,
                              who.text() == "P" ? ALLTRIM(pesel.text()) : std::string());
    if (!rows.ok()) return report(rows.error());
    // The choice to hide zero values goes to the graphic data only; WYPLACON_text does not take
    // it.
    if (kind == 1)
        return print_graphic(WYPLACON_template(*months),
                             WYPLACON_data(*rows, head_of(p.heading), *months, hide.text() == "T"));
    // The text is built through a callback that captures the rows and the prompts by reference, so
    // it is valid only while this function runs.
    print_text("WYPLACON", 129, false, [&] { return WYPLACON_text(*rows, head_of(p.heading), *months); });
}

// The second month is ignored: the default period is the whole of the first one, and the user can
// change both days.
void WYPLDNIA(Month from_month, Month) {
    PersonTableSet t;
    if (!t.open({"ZALICZKI", "WYPLATY", "ETATY", "PRAC"})) return;
    dbf::Table& prac = *t.get("PRAC");
    if (!has_person(prac)) return shell::KOMUN(kNoPersons);
    const auto chosen = choose_persons();
    if (!chosen) return;
    // Dereferenced without a check, which relies on the month being 1 to 12; day 1 exists in each
    // of them.
    const Date first = *Date::from_ymd(tax_year(), month_or_working(from_month), 1);
    // For February 2024 the fields start as 2024.02.01 and 2024.02.29.
    Value from(first), to(first.end_of_month()), text(heading("PARAS_WWD", "Wypłaty dokonane w okresie"));
    GetList gets;
    gets.add(23, 10, from);
    gets.add(23, 25, to);
    gets.add(23, 46, text, "@S30");
    if (!read_prompts(gets, [] {
            shell::say(23, 1, "Dzień od");
            shell::say(23, 22, "do");
            shell::say(23, 37, "Nagłówek");
        }))
        return;
    save_heading("PARAS_WWD", text);
    // A single day is a valid period, since only a start later than the end is refused. The empty
    // dates are tested first. Nothing ties the days to the tax year.
    if (from.date().empty() || to.date().empty() || from.date() > to.date()) return shell::KOMUN(kBadRange);
    const int kind = graphic_or_text("WyplDnia");
    if (kind == 0) return;
    auto rows = WYPLDNIA_rows(prac, *t.get("WYPLATY"), *t.get("ZALICZKI"), company(), from.date(), to.date(), *chosen);
    if (!rows.ok()) return report(rows.error());
    if (kind == 1)
        return print_graphic("frf/wypldnia.frf", WYPLDNIA_data(*rows, head_of(text), from.date(), to.date()));
    print_text("WYPLDNIA", 80, false, [&] { return WYPLDNIA_text(*rows, head_of(text), from.date(), to.date()); });
}

void ROZLICP4(Month from_month, Month) {
    PersonTableSet t;
    if (!t.open({"ETATY", "PRAC"})) return;
    dbf::Table& prac = *t.get("PRAC");
    if (!has_person(prac)) return shell::KOMUN(kNoPersons);
    const auto chosen = choose_persons();
    if (!chosen) return;
    // STRZERO keeps the month at two digits, so March 2024 gives "202403". The check below finds
    // the month by its position and would misread "20243".
    Value period(std::to_string(tax_year()) + STRZERO(Decimal(month_or_working(from_month)), 2));
    Value text(heading("PARAS_RP4", "Rozliczone w PIT-4"));
    GetList gets;
    // "@R" only shows the dot: the field reads 2024.03 while the value stays "202403", the form
    // passed on to the rows.
    gets.add(23, 13, period, "@R 9999.99");
    gets.add(23, 32, text, "@S30");
    if (!read_prompts(gets, [] {
            shell::say(23, 1, "Okres PIT-4");
            shell::say(23, 23, "Nagłówek");
        }))
        return;
    save_heading("PARAS_RP4", text);
    // SUBSTR counts from 1, so characters 5 and 6 of "202403" give "03" and then 3. A blank month
    // gives 0 and is refused; the year is not checked.
    const int m = static_cast<int>(VAL(SUBSTR(period.text(), 5, 2)).to_int());
    if (m < 1 || m > 12) return shell::KOMUN(kBadRange);
    const int kind = graphic_or_text("RozlicP4");
    if (kind == 0) return;
    auto rows = ROZLICP4_rows(prac, *t.get("ETATY"), company(), period.text(), *chosen);
    if (!rows.ok()) return report(rows.error());
    if (kind == 1) return print_graphic("frf/rozlicp4.frf", ROZLICP4_data(*rows, head_of(text), period.text()));
    print_text("ROZLICP4", 87, false, [&] { return ROZLICP4_text(*rows, head_of(text), period.text()); });
}

void NIEROZP4(Month from_month, Month to_month) {
    PersonTableSet t;
    if (!t.open({"ZALICZKI", "WYPLATY", "ETATY", "PRAC"})) return;
    dbf::Table& prac = *t.get("PRAC");
    if (!has_person(prac)) return shell::KOMUN(kNoPersons);
    // The same prompt structure as in WYPLACON, so range_of() checks both, but here all the fields
    // fit on row 23.
    MonthPrompt p{Value(Decimal(month_or_working(from_month))), Value(Decimal(month_or_working(to_month))),
                  Value(heading("PARAS_NP4", "Nierozliczone w PIT-4"))};
    GetList gets;
    gets.add(23, 8, p.from, "99");
    gets.add(23, 15, p.to, "99");
    gets.add(23, 29, p.heading, "@S30");
    if (!read_prompts(gets, [] {
            shell::say(23, 1, "M-c od");
            shell::say(23, 12, "do");
            shell::say(23, 19, "Nagłówek");
        }))
        return;
    save_heading("PARAS_NP4", p.heading);
    const auto months = range_of(p);
    if (!months) return;
    auto rows = NIEROZP4_rows(prac, *t.get("ETATY"), *t.get("WYPLATY"), *t.get("ZALICZKI"), company(), *months);
    if (!rows.ok()) return report(rows.error());
    print_text("NIEROZP4", 129, false, [&] { return NIEROZP4_text(*rows, head_of(p.heading), *months); });
}

}  // namespace tvx::payroll::ui

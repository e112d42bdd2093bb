// The payroll screens as routines of the program's menus.
#include "base/value.h"
#include "payroll/ui/payroll_ui.h"
#include "payroll/ui/printing.h"
#include "print/screen_printouts.h"
#include "shell/routine_registry.h"
#include "shell/table_access.h"

namespace tvx::payroll::ui {

namespace {

// Wraps payroll screens, pickers and printouts in the one call shape the routine registry takes: a
// span of Values in, one Value out. Small factories such as this one capture a plain function
// pointer and turn positional arguments into what the function expects. A wrapper that reads
// arguments tests the span's length before it indexes, so a short call falls back to defaults.
// Routines without a result answer with an empty Value.
shell::Routine plain(void (*screen)()) {
    return [screen](std::span<const Value>) {
        screen();
        return Value();
    };
}

// A picker over the PRAC table of the caller's work areas, or over one
// opened for it.
shell::Routine picker(bool (*pick)(dbf::Table&)) {
    return [pick](std::span<const Value>) {
        // A PRAC table already in the workspace goes to the picker as it is, and no second area is
        // opened for it.
        if (dbf::Table* t = shell::workspace().table("PRAC")) return Value(pick(*t));
        auto opened = shell::open_in_new_area("PRAC", "PRAC", {}, "PRAC", true);
        // A failed opening and a result that holds no table both give false, the same answer as a
        // picker that returns false.
        if (!opened.ok() || !*opened) return Value(false);
        shell::OpenTable prac = std::move(*opened);
        return Value(pick(*prac));
    };
}

}  // namespace

void register_payroll_routines(std::function<print::GraphicReports*()> reports) {
    using shell::register_routine;
    print::set_graphic_reports(std::move(reports));
    register_routine("PRACOW", plain(PRACOW));
    // The menus name the year or the month by its key; no key is the year.
    auto span = [](std::span<const Value> args) {
        return args.empty() ? MonthSpan::year() : MonthSpan::from_key(args[0].text());
    };
    register_routine("ETATY", [span](std::span<const Value> args) {
        ETATY(span(args));
        return Value();
    });
    register_routine("ETATYTAB", [span](std::span<const Value> args) {
        ETATYTAB(span(args));
        return Value();
    });
    register_routine("UMOWY", plain(UMOWY));
    register_routine("UMOWA", [](std::span<const Value> args) {
        // The conditional stays inside the call because a temporary string from text() would live
        // only until the end of this full expression.
        UMOWA(args.empty() ? std::string_view() : std::string_view(args[0].text()));
        return Value();
    });
    register_routine("PRAC_", picker(PRAC_));
    register_routine("PRACW_", picker([](dbf::Table& t) { return PRACW_(t); }));
    register_routine("PRACWYBIERZ", [](std::span<const Value>) {
        List chosen;
        // With nothing picked the caller gets an empty list, not an empty Value.
        for (int64_t n : PRACWYBIERZ()) chosen.emplace_back(Value(static_cast<long long>(n)));
        return Value(std::move(chosen));
    });
    // The payer's returns: (row, column, table, output); table 1 opens the correction editor.
    auto payer_return = [](Value (*form)(bool, std::string_view)) {
        return [form](std::span<const Value> a) {
            // Arguments count from zero: (5, 2, 1, "D") opens the editor with output "D", while
            // (5, 2) gives no editor and output "K".
            const bool editor = a.size() > 2 && a[2].number().to_int() == 1;
            return form(editor, a.size() > 3 ? std::string_view(a[3].text()) : std::string_view("K"));
        };
    };
    register_routine("PIT_4R", payer_return(PIT_4R));
    register_routine("PIT_8AR", payer_return(PIT_8AR));
    register_routine("PIT48_COVID", [](std::span<const Value>) { return Value(PIT48_COVID()); });
    register_routine("PIT_811", [](std::span<const Value> a) {
        PIT_811(a.size() > 3 ? std::string_view(a[3].text()) : std::string_view("K"));
        return Value();
    });
    register_routine("LISTAPLA", plain(LISTAPLA));
    register_routine("LISTAPLM", plain(LISTAPLM));
    register_routine("PRZELPRA", plain(PRZELPRA));
    register_routine("UMOWYSUM", plain(UMOWYSUM));
    // The months come as their keys (" 1" ... "12").
    register_routine("SPECPLAC", [](std::span<const Value> a) {
        // One key serves as both ends: " 3" gives month 3 to 3, and no key at all gives month 1 to
        // 1.
        const Month from = a.empty() ? Month(1) : Month::from_key(a[0].text());
        SPECPLAC(from, a.size() > 1 ? Month::from_key(a[1].text()) : from);
        return Value();
    });
    auto months = [](void (*printout)(Month, Month)) {
        return [printout](std::span<const Value> a) {
            // Unlike SPECPLAC, a call without keys starts from a default-constructed Month, not
            // from Month(1). The end again repeats the start when no second key comes.
            const Month from = a.empty() ? Month() : Month::from_key(a[0].text());
            printout(from, a.size() > 1 ? Month::from_key(a[1].text()) : from);
            return Value();
        };
    };
    register_routine("WYPLACON", months(WYPLACON));
    register_routine("WYPLDNIA", months(WYPLDNIA));
    register_routine("ROZLICP4", months(ROZLICP4));
    register_routine("NIEROZP4", months(NIEROZP4));
    register_routine("PPK_ZGLOS", plain(PPK_ZGLOS));
    register_routine("PPK_SKLADKA", plain(PPK_SKLADKA));
    register_routine("PPK_KORSKLADKA", plain(PPK_KORSKLADKA));
    register_routine("PPK_DEKLARACJA", plain(PPK_DEKLARACJA));
    register_routine("PPK_ZWOLNIENIE", plain(PPK_ZWOLNIENIE));
    register_routine("PARAM_P", plain(PARAM_P));
    register_routine("PARAM_PRYCZ", plain(PARAM_PRYCZ));
    register_routine("PARAM_PPLA", plain(PARAM_PPLA));
    register_routine("PARAM_RO", plain(PARAM_RO));
    register_routine("MENUKONFIGRIZUZI", plain(MENUKONFIGRIZUZI));
}

}  // namespace tvx::payroll::ui

// The income-tax screens as routines of the program's menus.
#include "incometax/ui/advance_internal.h"
#include "incometax/ui/incometax_ui.h"
#include "shell/routine_registry.h"

namespace tvx::incometax::ui {

// Binds each screen to the name it is called by. The wrappers ignore arguments they do not use and
// return an empty value, except where noted.
void register_incometax_routines() {
    using shell::register_routine;
    register_routine("TAB_DOCH", [](std::span<const Value>) {
        TAB_DOCH();
        return Value();
    });
    register_routine("TAB_DOCHUKS", [](std::span<const Value>) {
        TAB_DOCHUKS();
        return Value();
    });
    register_routine("SPOLKA", [](std::span<const Value>) {
        SPOLKA();
        return Value();
    });
    // The first argument selects the variant, "I" when there is none; the view of its text is
    // needed only during the call.
    register_routine("P_DOCHOD", [](std::span<const Value> args) {
        P_DOCHOD(args.empty() ? std::string_view("I") : std::string_view(args[0].text()));
        return Value();
    });
    // As above, but the default here is "M".
    register_routine("P_RYCZ", [](std::span<const Value> args) {
        P_RYCZ(args.empty() ? std::string_view("M") : std::string_view(args[0].text()));
        return Value();
    });
    register_routine("TAB_RYCZ", [](std::span<const Value>) {
        TAB_RYCZ();
        return Value();
    });
    // The one routine whose result is handed back to the caller.
    register_routine("TAB_RYCZINFO", [](std::span<const Value>) { return Value(TAB_RYCZINFO()); });
    register_routine("INNE", [](std::span<const Value>) {
        INNE();
        return Value();
    });
}

}  // namespace tvx::incometax::ui

// The asset, equipment and vehicle screens as routines of the program's menus.
#include "assets/ui/assets_ui.h"
#include "assets/ui/print_common.h"
#include "print/screen_printouts.h"
#include "shell/routine_registry.h"

namespace tvx::assets::ui {
namespace {

using Args = std::span<const Value>;

void plain(std::string_view name, void (*screen)()) {
    shell::register_routine(name, [screen](Args) {
        screen();
        return Value();
    });
}

const Value& arg(Args args, size_t i) {
    static const Value none;
    return i < args.size() ? args[i] : none;
}

}  // namespace

void register_assets_routines(std::function<print::GraphicReports*()> reports) {
    print::set_graphic_reports(std::move(reports));
    plain("KARTST", KARTST);
    shell::register_routine("TABAM", [](Args args) {
        // The menus name the year or the month by its key; no key is the year.
        TABAM(args.empty() ? MonthSpan::year() : MonthSpan::from_key(args[0].text()));
        return Value();
    });
    shell::register_routine("SRODKI", [](Args args) { return Value(SRODKI(arg(args, 0))); });
    shell::register_routine("TABAMW", [](Args args) {
        TABAMW(static_cast<uint32_t>(arg(args, 0).number().to_int()));
        return Value();
    });
    shell::register_routine("UMORZ", [](Args args) {
        UMORZ(Month::from_key(arg(args, 0).text()), arg(args, 1));
        return Value();
    });
    plain("KORVATST", KORVATST);
    plain("EWIDWYP", EWIDWYP);
    plain("WYPOSAZ", WYPOSAZ);
    plain("SAMOCHOD", SAMOCHOD);
    plain("TAB_POJ", TAB_POJ);
    plain("RELACJE", RELACJE);
    plain("EWIDPOJ", EWIDPOJ);
    plain("RACHPOJ", RACHPOJ);
    plain("ROZPOJ", ROZPOJ);
}

}  // namespace tvx::assets::ui

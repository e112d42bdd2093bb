// The asset screens as routines of the program's menus.
#include "assets/ui/assets_ui.h"
#include "shell/routine_registry.h"

namespace tvx::assets::ui {

void register_assets_routines() {
    shell::register_routine("KARTST", [](std::span<const Value>) {
        KARTST();
        return Value();
    });
    shell::register_routine("TABAM", [](std::span<const Value> args) {
        TABAM(args.empty() ? std::string_view("C") : std::string_view(args[0].text()));
        return Value();
    });
}

}  // namespace tvx::assets::ui

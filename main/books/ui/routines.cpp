// The room's screens as routines of the program's menus.
#include <span>

#include "books/ui/books_ui.h"
#include "books/ui/screen_common.h"
#include "shell/routine_registry.h"

namespace tvx::books::ui {
namespace {

using Args = std::span<const Value>;

void plain(std::string_view name, std::function<void()> screen) {
    shell::register_routine(name, [screen = std::move(screen)](Args) {
        screen();
        return Value();
    });
}

}  // namespace

void register_books_routines(std::function<print::GraphicReports*()> reports) {
    set_graphic_reports(std::move(reports));
    register_payment_forms();
    plain("ROZRAKT", ROZRAKT);
    plain("ROZRUSTF", ROZRUSTF);
    plain("RIZUZI16", RIZUZI16);
    plain("KULMAR2", KULMAR2);
    plain("ROZRTAB", [] { correction_report_screen(CorrectionKind::Costs); });
    plain("ROZRVAT", [] { correction_report_screen(CorrectionKind::Vat); });
    plain("PRZELEWY", [] { transfer_screen(TransferList::Ordinary); });
    plain("PRZELPOD", [] { transfer_screen(TransferList::Tax); });
    // OBROTY(kind, textForm): 1 by NIP, 2 by name.
    shell::register_routine("OBROTY", [](Args args) {
        const int kind = args.empty() ? 1 : static_cast<int>(args[0].number().to_int());
        OBROTY(kind == 2 ? 2 : 1, args.size() > 1 && args[1].logical());
        return Value();
    });
}

}  // namespace tvx::books::ui

// The room's screens as routines of the program's menus.
#include <span>

#include "books/ui/books_ui.h"
#include "books/ui/screen_common.h"
#include "base/xbase.h"
#include "print/screen_printouts.h"
#include "shell/routine_registry.h"
#include "shell/working_month.h"

namespace tvx::books::ui {
namespace {

using Args = std::span<const Value>;

// Wraps a screen without parameters or result in the form the registry takes: the menu's arguments
// are ignored and an empty Value comes back.
void plain(std::string_view name, std::function<void()> screen) {
    shell::register_routine(name, [screen = std::move(screen)](Args) {
        screen();
        return Value();
    });
}

}  // namespace

void register_books_routines(std::function<print::GraphicReports*()> reports) {
    print::set_graphic_reports(std::move(reports));
    register_payment_forms();
    plain("ROZRAKT", ROZRAKT);
    plain("ROZRUSTF", ROZRUSTF);
    plain("RIZUZI16", RIZUZI16);
    plain("KULMAR2", KULMAR2);
    plain("ROZRTAB", [] { correction_report_screen(CorrectionKind::Costs); });
    plain("ROZRVAT", [] { correction_report_screen(CorrectionKind::Vat); });
    plain("PRZELEWY", [] { transfer_screen(TransferList::Ordinary); });
    plain("PRZELPOD", [] { transfer_screen(TransferList::Tax); });
    plain("SUMA_MCR", SUMA_MCR);
    plain("ROCZNE", ROCZNE);
    plain("WYKAZ13", WYKAZ13);
    plain("RIZUZI13", RIZUZI13);
    shell::register_routine("SUMA_MC", [](Args a) {
        // A call without an argument counts as true.
        SUMA_MC(a.empty() || a[0].logical());
        return Value();
    });
    plain("SPIGIEL", SPIGIEL);
    // The register printouts: (printout, company, month, S, K, I, Z); the
    // margin purchases (company, month).
    auto options = [](Args a) {
        RegisterOptions o;
        auto t = [&](size_t i, const char* fallback) {
            return a.size() > i ? RTRIM(a[i].text()) : std::string(fallback);
        };
        // Arguments 0 to 2 are the printout, company and month, so the options start at 3 and each
        // missing one gets its default: a call with four arguments sets S and leaves K "R", I "**"
        // and Z "N".
        o.S = t(3, "N");
        o.K = t(4, "R");
        o.I = a.size() > 5 ? a[5].text() : std::string("**");
        o.Z = t(6, "N");
        return o;
    };
    // The month comes as its table key (" 5"), the working month without one.
    auto month = [](Args a, size_t i) {
        return a.size() > i ? Month::from_key(a[i].text()) : shell::working_month().month;
    };
    // The menu calls the EU acquisitions (its item 7) as printout 4.
    shell::register_routine("REJVAT_ZAK_DRUKUJ", [options, month](Args a) {
        const int printout = a.empty() ? 2 : static_cast<int>(a[0].number().to_int());
        // REJVAT_ZAK_DRUKUJ tests for 7, and in the sheet layouts 4 is the margin register, so the
        // number has to change here. The company argument is not read: the header takes the
        // current record.
        REJVAT_ZAK_DRUKUJ(printout == 4 ? 7 : printout, month(a, 2), options(a));
        return Value();
    });
    shell::register_routine("REJVAT_ZAK_MARZA", [month](Args a) {
        // This call carries no printout number, so the month is argument 1 and not 2.
        REJVAT_ZAK_MARZA(month(a, 1));
        return Value();
    });
    shell::register_routine("REJVAT_SP_DRUKUJ", [options, month](Args a) {
        REJVAT_SP_DRUKUJ(a.empty() ? 1 : static_cast<int>(a[0].number().to_int()), month(a, 2), options(a));
        return Value();
    });
    // OBROTY(kind, textForm): 1 by NIP, 2 by name.
    shell::register_routine("OBROTY", [](Args args) {
        const int kind = args.empty() ? 1 : static_cast<int>(args[0].number().to_int());
        // Kinds other than 2 fall back to 1, and a missing second argument means false.
        OBROTY(kind == 2 ? 2 : 1, args.size() > 1 && args[1].logical());
        return Value();
    });
}

}  // namespace tvx::books::ui

// The form routines PRZELN and WPLATN of the form printer, and the postal
// order PRZEK, over the working values the callers set.
#include <span>

#include "base/value.h"
#include "books/payment_forms.h"
#include "books/ui/books_ui.h"
#include "print/forms.h"
#include "print/printer_codes.h"
#include "print/profile_screens.h"
#include "print/report_buffer.h"
#include "screen/screen.h"
#include "shell/drawing.h"
#include "shell/messages.h"
#include "shell/routine_registry.h"

namespace tvx::books::ui {
namespace {

// The form printer's contract: the page's lines into the report buffer;
// a refused page leaves it empty, so nothing is printed.
print::FormRoutine form_routine(FormKind kind) {
    return [kind](int top, int left, int& page, std::string_view mode) {
        if (page != 1) return;
        if (mode == "P") {
            for (const std::string& l : form_preview(kind)) print::RL(l);
            return;
        }
        auto lines = form_lines(PaymentForm::from_vars(), kind, top, left);
        if (!lines.ok()) {
            shell::KOMUN(lines.error().message);
            return;
        }
        for (const std::string& l : *lines) print::RL(l);
    };
}

std::string arg_text(std::span<const Value> args, size_t i) { return i < args.size() ? args[i].text() : std::string(); }

// PRZEK(creditor1, payer1, creditor2, payer2, creditor3, payer3, bank, account, amount, title):
// true when the order went to the printer.
bool PRZEK(std::span<const Value> args) {
    PostalOrder o;
    o.creditor1 = arg_text(args, 0);
    o.payer1 = arg_text(args, 1);
    o.creditor2 = arg_text(args, 2);
    o.payer2 = arg_text(args, 3);
    o.creditor3 = arg_text(args, 4);
    o.payer3 = arg_text(args, 5);
    o.bank = arg_text(args, 6);
    o.account = arg_text(args, 7);
    o.amount = args.size() > 8 ? args[8].number() : Decimal();
    o.title = arg_text(args, 9);
    screen::Screen& s = screen::current();
    s.clear(24, 0, 24, screen::kCols - 1);
    shell::CENTER(24, "Proszę czekać. Drukuję przekaz");
    auto cpi = print::eval_code(print::KOD_17CP);
    auto lpi = cpi.ok() ? print::eval_code(print::KOD_6WC) : cpi;
    auto lf = lpi.ok() ? print::eval_code(print::KOD_LF) : lpi;
    s.clear(24, 0, 24, screen::kCols - 1);
    if (!lf.ok()) {
        shell::KOMUN(lf.error().message);
        return false;
    }
    return print::DRUKUJNOWYPROFIL(postal_order_text(o, *cpi, *lpi, *lf));
}

}  // namespace

void register_payment_forms() {
    print::register_form("PRZELN", form_routine(FormKind::Transfer));
    print::register_form("WPLATN", form_routine(FormKind::Deposit));
    shell::register_routine("PRZEK", [](std::span<const Value> args) { return Value(PRZEK(args)); });
}

}  // namespace tvx::books::ui

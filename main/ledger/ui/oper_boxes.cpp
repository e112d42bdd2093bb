// The small boxes of the ledger screen: the fuel-cost calculator and the
// payment-state chooser.
#include "base/xbase.h"
#include "ledger/ledger.h"
#include "ledger/ui/oper_internal.h"

#include <algorithm>
#include "screen/get.h"
#include "screen/screen.h"
#include "shell/colours.h"
#include "shell/menu.h"
#include "shell/messages.h"
#include "shell/screen_guards.h"

namespace tvx::ledger::ui {

using namespace screen;

// The ledger amount is worked out when the cursor enters the last field, from the three fields
// above it; the user may then overtype it. Esc returns nothing, so the caller keeps its own value.
std::optional<Decimal> POLEPALIWO(const Decimal& start, bool vat) {
    Screen& s = current();
    shell::ScopedRegion saved(8, 10, 14, 71);
    shell::ScopedColour colour(shell::COLDLG());
    s.box(8, 10, 14, 71, std::string(kBoxDouble) + " ");
    Decimal value = start;
    // A company without VAT is not asked for the rate, yet "23" is still passed to fuel_cost along
    // with the VAT flag.
    std::string rate = "23", kind = "7";
    Decimal result;
    GetList gets;
    say(9, 12, vat ? "Wartość netto:" : "Wartość brutto:");
    gets.add(
        9, 58, [&value] { return Value(value); }, [&value](const Value& v) { value = v.number(); }, "99999999.99");
    if (vat) {
        say(10, 12, "Stawka VAT:");
        gets.add(
            10, 58, [&rate] { return Value(rate); }, [&rate](const Value& v) { rate = v.text(); }, "99");
    }
    say(11, 12, "Rodzaj odliczenia (1 - 100%, 2 - 20%, 7 - 75%):");
    gets.add(
            11, 58, [&kind] { return Value(kind); }, [&kind](const Value& v) { kind = v.text(); }, "9")
        .valid([&kind](Get&) { return kind == "1" || kind == "2" || kind == "7"; });
    say(12, 12, "Do księgi:");
    gets.add(
            12, 58, [&result] { return Value(result); }, [&result](const Value& v) { result = v.number(); },
            "99999999.99")
        .when([&](Get& g) {
            // Runs at each entry into the field, so going back to change the value, rate or kind
            // replaces an amount typed here earlier.
            result = fuel_cost(vat, value, VAL(rate), kind.empty() ? '7' : kind[0]);
            g.set_value(Value(result));
            return true;
        });
    ReadOptions options;
    options.page_keys_end = false;
    const ReadResult r = read(gets, options);
    saved.restore();
    colour.restore();
    if (r.escaped) return std::nullopt;
    return result;
}

// Full and no payment are settled by the menu alone; part payment also asks for the amount, and
// Esc there drops the whole choice.
std::optional<PaymentState> ZAPLACONO(int start, std::string_view label, int row) {
    shell::ScopedRegion saved(row, 0, std::min(row + 2, kRows - 1), kCols - 1);
    // The row's payment text ("Zapłacone") would run into the first button.
    current().clear(row, 0, row, kCols - 1);
    // A start state outside 1 to 3 puts the bar on the first button.
    const int n =
        shell::MENU({{row, 10, "[ Zapłacone ]"}, {row, 26, "[ Częściowo zapłacone ]"}, {row, 52, "[ Niezapłacone ]"}},
                    start >= 1 && start <= 3 ? start : 1);
    // The menu position becomes its digit, so 2 gives "2". After Esc n is 0, and the "0" made here
    // is not returned, because `done` is false.
    PaymentState p{std::string(1, static_cast<char>('0' + n)), Decimal()};
    bool done = n != 0;
    if (n == 2) {
        GetList gets;
        say(row + 2, 10, label);
        gets.add(
                row + 2, 21, [&p] { return Value(p.ZKWOTA); }, [&p](const Value& v) { p.ZKWOTA = v.number(); },
                "   99999999.99")
            .valid([&p](Get&) { return p.ZKWOTA > Decimal(0); });
        done = !read(gets).escaped;
    }
    saved.restore();
    if (!done) return std::nullopt;
    return p;
}

}  // namespace tvx::ledger::ui

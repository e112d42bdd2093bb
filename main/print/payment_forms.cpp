/*
 * Turns a key press into a filled payment form. The key picks the form, the form's presence is
 * checked, the payer's name may be asked, and the payment data then goes into global variables
 * that are set before the form runs. The result says whether the key was one of its own, not
 * whether anything was printed.
 */
#include "print/payment_forms.h"

#include <array>

#include "base/value.h"
#include "base/vars.h"
#include "base/xbase.h"
#include "print/forms.h"
#include "screen/get.h"
#include "screen/screen.h"
#include "shell/routine_registry.h"
#include "shell/say.h"
#include "shell/screen_guards.h"
#include "shell/table_access.h"

namespace tvx::print {

bool payment_form_key(int key, const PaymentForm& p, bool ask_payer) {
    const bool postal = key == 'P' || key == 'p';
    const bool transfer = key == 'L' || key == 'l' || key == 'N' || key == 'n';
    const bool cash = key == 'B' || key == 'b' || key == 'W' || key == 'w';
    if (!postal && !transfer && !cash) return false;
    const std::string form = postal ? "PRZEK" : transfer ? "PRZELN" : "WPLATN";
    // The postal order is looked up among the routines and the other two among the forms, matching
    // the way each is started below. A missing form still counts as a handled key.
    if (postal ? !shell::has_routine(form) : find_form(form) == nullptr) {
        shell::not_available(form);
        return true;
    }
    std::string payer = p.payer_name;
    if (ask_payer) {
        screen::Screen& s = screen::current();
        shell::ScopedRegion under(23, 0, 24, screen::kCols - 1);
        s.clear(24, 0, 24, screen::kCols - 1);
        shell::say(24, 1, "Nazwa wpłacającego");
        Value name(PADR(payer, 60));
        screen::GetList gets;
        gets.add(24, 20, name, std::string(58, 'X'));
        const bool escaped = shell::READ_(gets).escaped;
        // Restored before the Esc test, so both ways out give rows 23 and 24 back.
        under.restore();
        if (escaped) return true;
        payer = RTRIM(name.text());
    }
    VarStore& v = VarStore::global();
    v.set("ZNAZWA_WIE", Value(p.payee_name));
    v.set("ZULICA_WIE", Value(p.payee_street));
    v.set("ZMIEJSC_WIE", Value(p.payee_town));
    v.set("ZBANK_WIE", Value(p.payee_bank));
    v.set("ZKONTO_WIE", Value(p.payee_account));
    v.set("ZNAZWA_PLA", Value(payer));
    v.set("ZULICA_PLA", Value(p.payer_street));
    v.set("ZMIEJSC_PLA", Value(p.payer_town));
    v.set("ZBANK_PLA", Value(p.payer_bank));
    v.set("ZKONTO_PLA", Value(p.payer_account));
    v.set("ZKWOTA", Value(p.amount));
    v.set("ZTRESC", Value(p.title));
    v.set("ZDATA", Value(Date::today()));
    // True only while the form runs; it is set back to false below, whatever the form returned.
    v.set("ZPODATKI", Value(true));
    if (postal) {
        (void)shell::call_routine(
            form, {Value(p.payee_name), Value(payer), Value(p.payee_street), Value(p.payer_street), Value(p.payee_town),
                   Value(p.payer_town), Value(p.payee_bank), Value(p.payee_account), Value(p.amount), Value(p.title)});
    } else {
        // FORM takes ten slots; only the first is filled, with one page.
        std::array<std::string, 10> names{};
        std::array<int, 10> pages{};
        names[0] = form;
        pages[0] = 1;
        (void)FORM(names, pages, 1);
    }
    v.set("ZPODATKI", Value(false));
    return true;
}

}  // namespace tvx::print

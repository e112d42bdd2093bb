// The payment forms of the tax information screens: the cash form WPLATN
// and the transfer form PRZELN (form routines of FORM) and the postal order
// PRZEK (a routine called by name), filled from one set of payment data.
#pragma once

#include <string>

#include "base/decimal.h"

namespace tvx::print {

struct PaymentForm {
    std::string payee_name, payee_street, payee_town, payee_bank, payee_account;
    std::string payer_name, payer_street, payer_town, payer_bank, payer_account;
    Decimal amount;
    std::string title;
};

// B/W the cash form, L/N the transfer form, P the postal order; false for
// any other key.  With `ask_payer` the payer's name is asked on row 24
// first (Esc prints nothing).  A form no room has registered shows the
// not-available notice.
bool payment_form_key(int key, const PaymentForm& p, bool ask_payer);

}  // namespace tvx::print

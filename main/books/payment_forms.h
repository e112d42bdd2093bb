// The payment forms: a two-part bank transfer order (PRZELN) and a cash
// deposit slip (WPLATN) laid out for the pre-printed bank forms of a
// dot-matrix printer at 10 characters an inch, and the three-part postal
// order (PRZEK).  The lines are made here, without a screen; the form
// printer and the print dialog of main/print send them.
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "base/date.h"
#include "base/decimal.h"
#include "base/result.h"

namespace tvx::books {

// Error codes of the room (Error::code).
enum BooksErrorCode : int {
    kErrAccount = 3301,  // an account number a form cannot print whole
};

// The working values a caller sets before it prints a form (ZNAZWA_WIE ...
// ZPODATKI, without the leading Z): the creditor (payee), the payer, the
// amount, the title and, for a tax transfer, PODATKI true with the title
// in its fixed positions.
struct PaymentForm {
    std::string NAZWA_WIE, ULICA_WIE, MIEJSC_WIE, BANK_WIE, KONTO_WIE;
    std::string NAZWA_PLA, ULICA_PLA, MIEJSC_PLA, BANK_PLA, KONTO_PLA;
    Decimal KWOTA;
    std::string TRESC;
    Date DATA;
    bool PODATKI = false;

    // The program-wide working values ZNAZWA_WIE ... ZPODATKI.
    static PaymentForm from_vars();
    void to_vars() const;
};

enum class FormKind { Transfer, Deposit };

// An account's digits without blanks and hyphens.
std::string account_digits(std::string_view account);
// True when the account, without blanks and hyphens, is 26 digits.
bool account_whole(std::string_view account);
// The account regrouped as 2 + six groups of 4 digits separated by blanks.
std::string account_grouped(std::string_view account);
// The account's digits in the boxes of the form: the first 2 digits, then
// each group of 4 centred in 6, the groups separated by 2 blanks.
std::string account_boxes(std::string_view account);
// The characters of a text with a blank between each two.
std::string spaced(std::string_view text);

// The tax-transfer title's fixed positions: 1-14 identifier, 16 its type,
// 20-21 period year, 22 period type, 23-26 period number, 27-33 form or
// payment symbol, 34-54 obligation identifier.
struct TaxTitle {
    std::string identifier, type, year, period_type, number, symbol, obligation;
    static TaxTitle parse(std::string_view tresc);
    std::string text() const;  // the 54 positions
};

// The title as the form prints it: the first 104 characters, or for a tax
// transfer the identifier spaced out, 3 blanks, the type, 6 blanks, the
// period spaced out, 2 blanks, the symbol spaced out, a blank and the
// obligation identifier.
std::string printed_title(const PaymentForm& form);

// The lines of a form page (PRZELN or WPLATN, mode "D"): `top` empty lines,
// then the two parts, each line after `left` blanks and one more.  An
// account the form would print with digits cut or shifted (the creditor's,
// and for a transfer the payer's) is refused with kErrAccount naming it,
// and nothing is made.
Result<std::vector<std::string>> form_lines(const PaymentForm& form, FormKind kind, int top, int left);
// The page of the preview mode: an empty line, the centred notice that the
// form exists only for printing, and a line of "=".
std::vector<std::string> form_preview(FormKind kind);
inline constexpr std::string_view kTransferPreview =
    "PRZELEW ISTNIEJE TYLKO W FORMIE \"DO ZADRUKOWANIA\". PODGLAD NIE ISTNIEJE";
inline constexpr std::string_view kDepositPreview = "DOWOD ISTNIEJE TYLKO W FORMIE \"DO ZADRUKOWANIA\". BRAK PODGLADU";

// The postal order: what PRZEK is given, in its order.
struct PostalOrder {
    std::string creditor1, payer1, creditor2, payer2, creditor3, payer3;  // name, street, town of each
    std::string bank, account;
    Decimal amount;
    std::string title;
};
// Its 20 lines of three equal parts of 42, framed by "|".
std::vector<std::string> postal_order_lines(const PostalOrder& order);
// The printer text: the 17-cpi and 6-lpi codes, then every line ended by
// the line-end code (the evaluated printer codes of the profile's driver).
std::string postal_order_text(const PostalOrder& order, std::string_view cpi17, std::string_view lpi6,
                              std::string_view line_end);

}  // namespace tvx::books

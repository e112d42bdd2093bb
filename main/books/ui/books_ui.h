// The screens of the settlements, the statements with contractors and the
// transfers, reached from the company menu's "N - Należności i
// zobowiązania...", and the payment forms the tax, social-insurance and pay
// screens print.  They fill working values and call the operations of
// main/books; nothing here computes a balance or lays out a form itself.
#pragma once

#include <functional>
#include <string_view>

#include "books/registers.h"
#include "base/month.h"
#include "base/result.h"
#include "base/value.h"
#include "books/settlements.h"
#include "books/transfers.h"

namespace tvx::print {
class GraphicReports;
}

namespace tvx::books::ui {

// ROZRAKT: the settlements screen "A - Aktualizacja zapłat".
void ROZRAKT();
// ROZRUSTF: the company's payment-tracking defaults.
void ROZRUSTF();
// OBROTY(kind, textForm): the turnover with contractors, kind 1 by NIP, 2 by
// name, as text or through the graphic templates.
void OBROTY(int kind, bool text_form);
// KULMAR2: the statement of paid or unpaid documents, "S - Stan zapłat".
void KULMAR2();
// ROZRTAB and ROZRVAT: the reports of cost and VAT corrections.
void correction_report_screen(CorrectionKind kind);
// PRZELEWY and PRZELPOD: the transfers and the tax transfers.
void transfer_screen(TransferList list);

// SUMA_MCR, ROCZNE, WYKAZ13: the yearly flat-rate summary (graphic or
// text), the yearly income and the auxiliary statement of the working month.
void SUMA_MCR();
void ROCZNE();
void WYKAZ13();
// SUMA_MC(graphic): the month totals statement of a range of months.
void SUMA_MC(bool graphic);

// The VAT register printouts of the monthly menu (the menu's print
// options S, K, I, Z of the month): purchases 1, 2, 3 and 7, the margin
// purchases, sales 1 and 2 (corrections).
void REJVAT_ZAK_DRUKUJ(int printout, Month month, const RegisterOptions& options);
void REJVAT_ZAK_MARZA(Month month);
void REJVAT_SP_DRUKUJ(int printout, Month month, const RegisterOptions& options);
// The text form of a register printout over the rows its data builder
// chose: menu items 1, 2, 3, 7 (purchases) and 5, 6 (sales).
void text_register(int item, const Record& data, const RegisterOptions& options, Month month);
// RIZUZI13, the text ledger printout of the working month, and SPIGIEL,
// the invoice lines by contractor.
void RIZUZI13();
void SPIGIEL();
// RIZUZI16: the ledger printout of the working month (text, the graphic
// layouts, JPK_PKPIR, the spreadsheet).
void RIZUZI16();
// Its two-sheet layout "G": "[ Wszystke ]", "[ Lewe ]" or "[ Prawe ]" on
// row 24, the output, and with both sheets on the printer the question to
// change the paper between them.
Status rizuzi16_two_sheets(print::GraphicReports& reports, const Record& values);

// PRZELN and WPLATN for the form printer (the working values ZNAZWA_WIE ...
// ZPODATKI), and PRZEK, the postal order, through the print dialog.
void register_payment_forms();

// Plugs the routines of the room into the program's routine table and the
// form printer; `reports` gives the program's graphic printouts.
void register_books_routines(std::function<print::GraphicReports*()> reports = {});

}  // namespace tvx::books::ui

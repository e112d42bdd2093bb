// The printouts of the invoicing screens (private to the room).  A screen
// names the document to print in the print context and calls the printout
// by name ("FAKT2NEW", "FAKTURYN_DRUKGRAF", "FAKT3", "FAKTURY3_DRUKGRAF",
// "FAKT2W"), as the screens of the program do; the routines read the
// context's document, its company row and the rates of its sale date.
#pragma once

#include <functional>
#include <string_view>

#include "invoices/invoices.h"
#include "invoices/printouts.h"
#include "print/screen_printouts.h"

namespace tvx::invoices::ui {

struct PrintContext {
    InvoiceBooks* books = nullptr;
    int rec_no = 0;  // of FAKTURY, or of FAKTURYW for FAKT2W
    PrintInfo info;
};
PrintContext& print_context();

// The program's values a printout prints: the tax year, the issuer, today.
PrintInfo print_info(const ledger::PostingState& state);
// Runs the printout `routine` on the document rec_no.
void print_document(InvoiceBooks& books, int rec_no, const PrintInfo& info, std::string_view routine);
// The print dialog of the current invoice: recipient, address, duplicate and
// its date; the recipient is written to the invoice.  False after Esc.
bool print_dialog(InvoiceBooks& books, PrintInfo& info);

// Plugs the printouts into the program's routine table.
void register_print_routines();

}  // namespace tvx::invoices::ui

// The invoice screens: FAKTURYN, the sales invoices of a VAT company in the
// working month, with its line editor FAPOZN.  They fill the entry record of
// invoices.h and call its operations; nothing here writes a table itself.
#pragma once

#include <filesystem>

#include "base/result.h"
#include "ledger/register_books.h"

namespace tvx::invoices::ui {

// What the monthly working menu hands the screen.
struct InvoiceScreenOptions {
    std::filesystem::path folder;
    ledger::PostingState state;
    std::string PZROZRZAPF = "N";  // the company's default payment control of invoices
    std::string DATA2TYP = "D";    // the company's default meaning of the second date
};

// FAKTURYN(): the invoices of the working month.
Status FAKTURYN(const InvoiceScreenOptions& options);

// The options from the program's state (the current company, its FIRMA row,
// the working month and the settings).
InvoiceScreenOptions options_from_program(const std::filesystem::path& folder);

// Plugs "FAKTURYN" into the program's routine table (the invoicing menu
// calls it by name).
void register_invoice_routines();

}  // namespace tvx::invoices::ui

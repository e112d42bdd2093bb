// The invoicing screens of the working month: FAKTURYN, the sales invoices
// of a VAT company, with its line editor FAPOZN; FAKTURY3, the bills of a
// company outside VAT; FAKTURYW, the internal invoices with FAPOZW; and the
// printouts of all three.  They fill the entry records of the room and call
// its operations; nothing here writes a table itself.
#pragma once

#include <filesystem>
#include <functional>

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

}  // namespace tvx::invoices::ui

namespace tvx::print {
class GraphicReports;
}

namespace tvx::invoices::ui {

// FAKTURYN(): the invoices of the working month.
Status FAKTURYN(const InvoiceScreenOptions& options);
// FAKTURY3(): the bills of a company outside VAT.
Status FAKTURY3(const InvoiceScreenOptions& options);
// FAKTURYW(): the internal invoices.
Status FAKTURYW(const InvoiceScreenOptions& options);

// The options from the program's state (the current company, its FIRMA row,
// the working month and the settings).
InvoiceScreenOptions options_from_program(const std::filesystem::path& folder);

// Plugs "FAKTURYN", "FAKTURY3", "FAKTURYW", "JPK_FA_ROB" and the printouts into the
// program's routine table (the invoicing menu and the screens call them by
// name); `reports` gives the program's graphic printouts (nullptr: the text
// ones are printed).
void register_invoice_routines(std::function<print::GraphicReports*()> reports = {});

}  // namespace tvx::invoices::ui

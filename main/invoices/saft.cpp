// The month's invoices lent to the SAF-T collector of JPK_FA.
#include "invoices/invoices.h"
#include "jpk/books_saft.h"

namespace tvx::invoices {

// Bundles the open books' state, their invoice and line tables, and this room's helpers for
// numbers, documents and line identifiers, and returns the jpk collector's result unchanged.
Result<std::optional<Record>> JPK_FA_DANE(InvoiceBooks& books, const ledger::RecordCompany& company,
                                          std::string_view created) {
    // The lambda holds `books` by reference, so `lent` must not outlive them.
    const jpk::FaInvoices lent{books.state(),
                               books.faktury(),
                               books.pozycje(),
                               document_number,
                               [&books](int rec_no) { return FAKTURYN_DOKREFPOBIERZ(books, rec_no); },
                               line_ident};
    return jpk::JPK_FA_DANE(lent, company, created);
}

}  // namespace tvx::invoices

// The SAF-T files of the program's own books: JPK_FA (4) of the month's
// sales invoices, JPK_PKPIR (2) of the tax ledger over a period, and the
// data of the VAT summary printout.  No screen: the runs ask and show.
#pragma once

#include <functional>
#include <optional>
#include <string>
#include <string_view>

#include "base/date.h"
#include "base/decimal.h"
#include "base/result.h"
#include "base/value.h"
#include "ledger/books.h"
#include "jpk/writers.h"
#include "ledger/fwd.h"
#include "ledger/record_printouts.h"

namespace tvx::dbf {
class Table;
}

namespace tvx::jpk {

// JPK_FA_DEKODUJVAT: the rate mark of an invoice line for its trimmed rate
// code: "23", "22", "8", "7", "5", "3", "0"; "zw" for "ZW", "NP", "PN" and
// "PU"; "" for any other code.
std::string JPK_FA_DEKODUJVAT(std::string_view code);

// Where the net and tax of an invoice line's rate code go on the invoice
// (the JPK_FA (4) boxes, which the import reads the same way): the net box,
// the tax box ("" when none), the tax rate, the mark P_12 and the logical
// box it sets ("" when none).  nullptr for a code no slot has.
struct FaRateSlot {
    std::string_view code, net, tax;
    std::string_view rate;  // "0.23"; "" without tax
    std::string_view mark, flag;
};
const FaRateSlot* fa_rate_slot(std::string_view code);

// What JPK_FA_DANE reads of the invoices, lent by the invoices' room
// (invoices::JPK_FA_DANE), which stands above this one: the books' state,
// the invoice and line tables, the invoice numbers as printed, the
// corrected invoice with its lines (FAKTURYN_DOKREFPOBIERZ) and the key of
// an invoice's lines.
struct FaInvoices {
    const ledger::PostingState& state;
    dbf::Table& faktury;
    dbf::Table& pozycje;
    std::function<std::string(std::string_view rach, int number, std::string_view year)> document_number;
    std::function<Result<std::optional<Record>>(int rec_no)> corrected;
    std::function<std::string(int rec_no)> line_ident;
};

// JPK_FA_DANE: the JPK_FA data hash of the working month's live invoices of
// the company (the books' state), `company` the company's record, `created`
// the creation time; nothing when the month has none.  A line whose rate
// code has no slot stops with a message naming the invoice and the code; a
// correction's line is valued against the corrected invoice's line at the
// same position, in full when that invoice has none there.  The figures are
// the invoice's own: line nets to the grosz, the tax the lines' VAT (or, for
// an invoice whose VAT is computed per rate, each rate's net total times the
// rate, rounded), so P_15 is the invoice's gross.
Result<std::optional<Record>> JPK_FA_DANE(const FaInvoices& invoices, const ledger::RecordCompany& company,
                                          std::string_view created);

// What the JPK_PKPIR dialog asks (JPKPKPIRPARAM).
struct PkpirPeriod {
    Date DataOd, DataDo;
    bool correction = false;
    Decimal P_1, P_2, P_3, P_4;
    bool P_5 = false;
    Date P_5A;
    Decimal P_5B;
};

// The JPK_PKPIR header values: the dialog's "P_1" ... "P_5B", "DataOd",
// "DataDo", "CelZlozenia", "DataWytworzeniaJPK" = `created` and the
// company keys, set in `hash`.
void pkpir_header(Record& hash, const ledger::RecordCompany& company, const PkpirPeriod& period,
                  std::string_view created);

// The JPK_PKPIR data hash of the ledger rows of the company dated within the
// period (the walk starts at the first row of the month of DataOd, or the
// next row when that month has none, and stops at the first row outside),
// with the dialog's values, the company keys and the control values.  A
// ledger that cannot be opened or read is an error naming it.  Given
// `packed`, the rows go there instead of the hash's "pozycje", for a file
// written as it is made.
Result<Record> JPKPKPIR_DANE(ledger::Books& books, const ledger::RecordCompany& company, const PkpirPeriod& period,
                             std::string_view created, PackedRows* packed = nullptr);

// The name the JPK_PKPIR and JPK_FA files are stored under:
// NORMALIZUJNAZWE(prefix + short name) + "_" + year + "_" + the month's name.
std::string saft_file_name(std::string_view prefix, const ledger::RecordCompany& company, std::string_view year,
                           int month);

// VAT_INFOSUM's data: the register collector's hash of the month with
// "SP_10" ... "SP_39" and "SP_43" ... "SP_50", every box on every row of
// "sprzedaz" and "zakup"; nothing when both lists are empty.
std::optional<Record> vat_summary_data(Record collected);

}  // namespace tvx::jpk

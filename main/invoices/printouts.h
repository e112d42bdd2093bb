// The printouts of invoices, bills and internal invoices, without a screen:
// the text lines that FAKT2NEW, FAKT3 and FAKT2W hand the print engine one
// by one, and the data records that FAKTURYN_DRUKGRAF and FAKTURY3_DRUKGRAF
// hand the graphic report bridge with their templates.
//
// A document is the keyed record of FAKTURYN_DOKREFPOBIERZ (its header
// fields by name, trimmed, and "pozycje", the records of its lines); the
// seller is the company's FIRMA row as a keyed record (company_record).
// No lines: no printout (an empty list of lines).
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "base/date.h"
#include "base/decimal.h"
#include "base/value.h"
#include "vat/vat_rates.h"

namespace tvx::invoices {

class InvoiceBooks;

// What a printout takes from the program beside the document.
struct PrintInfo {
    std::string PARAM_ROK = "2024";
    std::string EWID_WYST;  // the issuer's name
    Date today;
    bool duplicate = false;  // the print dialog's "Duplikat (T/N) ?"
    Date duplicate_date;     // its "z dnia"
};

// The company's FIRMA row (the current one of the books) as a keyed record.
Record company_record(InvoiceBooks& books);

// The seller as the printouts write it: name, ", ", postcode, " ", place,
// ", ", street, " ", house number, "/" + flat when given, runs of blanks
// made one.
std::string seller_line(const Record& firma);
// The seller's NIP on a document: NIPUE when the document's EU flag is "T".
std::string seller_nip(const Record& firma, const Record& document);
// The company's account as printed: without its first 3 characters when
// the first two are blank.
std::string account_text(const Record& firma);
// "F-00012/2024"-style number and the issue date of a document.
std::string printed_number(const Record& document, std::string_view year);
Date issue_date(const Record& document, std::string_view year);

// One rate group of an invoice's printouts: the trimmed rate code (or
// "OO" for reverse charge in the text invoice), net, VAT and gross.
struct RateSum {
    std::string code;
    Decimal net, vat, gross;
};
// The line's VAT and gross as printed: with WARTRANSP "T" the stored
// values, otherwise round(rate x net / 100, 2) and net + VAT.
void printed_line_vat(const Record& line, std::string_view wartransp, const vat::Rates& rates, Decimal& vat,
                      Decimal& gross);
// The rate sums of the graphic invoice ("sumy"), in the order the codes
// first appear, summed as the text invoice sums its groups: with WARTRANSP
// other than "T" the VAT of a rate is round(net x rate / 100, 2) of its
// net total, so graphic, text and register agree.
std::vector<RateSum> rate_sums(const List& lines, std::string_view wartransp, const vat::Rates& rates);

// FAKT2NEW: the text invoice, 129 columns.
std::vector<std::string> FAKT2NEW(const Record& invoice, const Record& firma, const vat::Rates& rates,
                                  const PrintInfo& info);
// The data record of FAKTURYN_DRUKGRAF; `corrected` is the invoice a
// correction corrects (nullptr when none is loaded) with the rates of its
// sale date.
Record FAKTURYN_DRUKGRAF_DANE(const Record& invoice, const Record* corrected, const Record& firma,
                              const vat::Rates& rates, const vat::Rates& corrected_rates, const PrintInfo& info);
// The template of FAKTURYN_DRUKGRAF: "frf/kfv.frf" for a correction, else
// "frf/fv.frf".
std::string invoice_template(const Record& invoice);

// A bill's quantity: three decimals with the trailing zeros of the
// decimals dropped, and the point with them ("12.5", "12").
std::string bill_quantity(const Decimal& quantity);
// FAKT3: the text bill, 122 columns.
std::vector<std::string> FAKT3(const Record& bill, const Record& firma, const PrintInfo& info);
// The data record of FAKTURY3_DRUKGRAF ("frf/fr.frf").
Record FAKTURY3_DRUKGRAF_DANE(const Record& bill, const Record& firma, const PrintInfo& info);

}  // namespace tvx::invoices

// Bills ("R") and invoices without VAT ("F") of a company that is not a VAT
// payer: they share FAKTURY and POZYCJE with the VAT invoices, are numbered
// from the company's own counter FIRMA.NR_RACH, have no VAT, corrections or
// settlements, and reach the ledger of a book company as one row each,
// "S-00012/2024" in column 7 (a flat-rate company posts nothing from here).
//
// The bill screen fills a BillEntry and calls FAKTURY3_ZAPISZ, which writes
// the counter, the header, the lines and the ledger row as one posting.
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "base/decimal.h"
#include "base/result.h"
#include "invoices/invoices.h"

namespace tvx::invoices {

inline constexpr int kMaxBillLines = 15;
// The largest value of a line and of a whole bill.
inline const Decimal kMaxBillValue{999999999};

// Payment kinds (SPOSOB_P).
enum PaymentKind : int { kTransfer = 1, kCash = 2, kCheque = 3 };

// The Z values of one bill.  INS true: a new bill (the number shown is a
// proposal; the save gives the counter's number); false: the bill REKZAK.
struct BillEntry {
    bool INS = true;
    int REKZAK = 0;
    std::string ZRACH = "F";  // "R" bill, "F" invoice without VAT
    int ZNUMER = 0;
    std::string ZDZIEN;
    std::string ZNAZWA, ZADRES, ZNR_IDENT;
    int ZSPOSOB_P = kCash;
    int ZTERMIN_Z = 0;
    Decimal ZKWOTA;           // paid already
    std::vector<Line> lines;  // TOWAR, ILOSC, JM, CENA, WARTOSC
    // A contractor not in the catalogue is added (PARAM_AUT); the insert of
    // all buffered bills adds none.
    bool add_contractor = true;
};

// The kind of a new bill: FIRMA.RODZAJFNV when it is "F" or "R", else "F".
std::string new_bill_kind(std::string_view rodzajfnv);
// "S-00012/2024".
std::string bill_number(int number, std::string_view year);
// The ledger row's payment state: transfer or cheque "3"; cash with term 0
// "1", with nothing paid "3", partly paid "2".
std::string payment_state(int kind, int term, const Decimal& paid);
// The payment line of the bill screen.
std::string payment_line(int kind, int term, const Decimal& paid);
// The sum of the lines' values, rounded to 2.
Decimal bill_total(const std::vector<Line>& lines);
// A line's value from its quantity and price: round(quantity x price, 2);
// " Przekroczony zakres wartości " when quantity x price exceeds the limit.
Result<Decimal> bill_line_value(const Decimal& quantity, const Decimal& price);

// A new bill prefilled from a buffered one (F6, F7): kind, buyer, payment,
// paid and the lines.
BillEntry bill_from_buffer(const Record& document);
// The current FAKTURY row as a bill entry for a change.
BillEntry bill_from_row(InvoiceBooks& b);

// FAKTURY3_ZAPISZ: saves the bill (the contractor into the catalogue, a new
// one numbered from NR_RACH under the FIRMA lock past any number a live
// bill holds, REC_NO under the table lock, header, lines) and posts it
// with FAKTURY3_KSIEGUJ.  A closed month, a total above the limit or no
// lines are refused and nothing is written.  FAKTURY is left on the bill.
Result<Posted> FAKTURY3_ZAPISZ(InvoiceBooks& b, const BillEntry& e);
// FAKTURY3_KSIEGUJ inside the save's transaction (book companies only): the
// ledger row "S-nnnnn/yyyy" of the month added or rewritten with the day,
// buyer, total and payment state, its ordinal, and SUMA_MC.
Status FAKTURY3_KSIEGUJ(InvoiceBooks& b, const BillEntry& e, int number, bool old_row_wanted);
// Deletion: the ledger row removed (ordinals closed up, the month total
// less its amount), the number given back while the counter stands just
// past it, the lines and the header marked deleted.
Status FAKTURY3_USUN(InvoiceBooks& b, int rec_no);

}  // namespace tvx::invoices

// Sales invoices of a VAT company: the entry record, the line arithmetic,
// the totals per rate, and the operations that number, post, undo and
// delete an invoice.  No screen here: the invoice screen, the insert-all
// of the document buffer, the imports and the tests fill an InvoiceEntry
// and call FAKTURYN_KSIEGUJ.
//
// One invoice is one transaction of the ledger's Posting: its counter, its
// header (FAKTURY), its lines (POZYCJE), its register row (REJS), the
// month's "RS-7" row and total, and its settlements rows are written
// together or not at all.
//
// Lock order: FIRMA (the counter), FAKTURY, POZYCJE, then the ledger's
// order (KONTR, TRESC, SUMA_MC, OPER/EWID and REJS, ROZR).
#pragma once

#include <cstdint>
#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "base/date.h"
#include "base/decimal.h"
#include "base/result.h"
#include "base/value.h"
#include "ledger/fwd.h"
#include "ledger/register_books.h"
#include "vat/vat_rates.h"
#include "vat/vat_slots.h"

namespace tvx::dbf {
class Table;
class Workspace;
}  // namespace tvx::dbf

namespace tvx::invoices {

// Error codes of the room (the ledger's codes are used as they are).
enum ErrorCode : int {
    kErrNumberRange = 701,    // a number or REC_NO past the five digits of the tables
    kErrHasCorrection = 702,  // the invoice is locked by its correction
    kErrNoInvoice = 703,      // no live invoice with that REC_NO
};

inline constexpr int kMaxNumber = 99999;

// One line of an invoice (POZYCJE).
struct Line {
    std::string TOWAR;  // description (512)
    Decimal ILOSC;      // quantity, three decimals
    std::string JM;     // unit (5)
    Decimal CENA;       // net unit price
    Decimal WARTOSC;    // net value
    std::string VAT;    // rate code, two characters: "23", "8 ", "0 ", "ZW", "NP", "PN", "PU"
    Decimal VATWART;    // the line's VAT
    Decimal BRUTTO;     // the line's gross
    // A line with value 0, quantity 0 and no unit continues the description
    // of the line before it.
    bool continuation() const;
};

// ---- rate codes ------------------------------------------------------------

// The slot of a rate code under the rates in force: 'A' to 'D', '0' (0 %),
// 'Z' (exempt), 'N' ("NP", "PN", "PU"), or 0 for a code that is none.
char rate_slot(std::string_view code, const vat::Rates& rates);
// The percentage of a code: the rate's number for A to D, 0 otherwise.
Decimal rate_percent(std::string_view code, const vat::Rates& rates);
// The code of a slot as lines store it (rate A with two digits, B, C and D
// with one, padded to two characters).
std::string rate_code(char slot, const vat::Rates& rates);
// VSTAWKAFN: rate A (two digits), B, C or D (one digit), "0 ", "ZW", "NP",
// "PN" or "PU".
bool VSTAWKAFN(std::string_view code, const vat::Rates& rates);
// The words a refused rate code is answered with: the codes VSTAWKAFN takes
// under these rates ("Nieznana stawka VAT. Wpisz: 23, 8, 5, 0, ZW, NP, PN lub PU").
std::string rate_refusal(const vat::Rates& rates);

// ---- line arithmetic -------------------------------------------------------

// VWARTOSCFN2 of the line box (VAT summed from the lines): kinds 1 to 3
// after quantity, net price or rate: the gross price, value, gross and VAT
// of the line; kind 4 after the gross price (only while the net price is 0):
// the net price from it, then the same.  Returns the gross unit price.
Decimal VWARTOSCFN2(Line& line, int kind, const Decimal& gross_price, const vat::Rates& rates);
// VWARTOSCFN of the list row (VAT per rate): value := round(quantity x net
// price, 2); VAT and gross stay as they are.
void VWARTOSCFN(Line& line);

// The totals of an invoice by rate slot, as the register row keeps them.
struct RateTotals {
    Decimal ZWARTZW, ZWART08, ZWART00, ZWART07, ZWART02, ZWART22, ZWART12;
    Decimal ZVAT07, ZVAT02, ZVAT22, ZVAT12;
    Decimal ZBRUT07, ZBRUT02, ZBRUT22, ZBRUT12;
    std::string ZSEK_CV7 = "  ";
    Decimal RAZEM;  // the seven nets
    Decimal vat() const { return vat::vat_sum(*this); }
    Decimal gross() const { return RAZEM + vat(); }
    RateTotals& operator-=(const RateTotals& o);
};
// The totals of lines: nets per slot, the lines' VAT and gross, and with
// `WARTRANSP` other than "T" the VAT of A to D per rate (round(net x
// rate/100, 2)) with gross = net + VAT.  "PN"/"PU" lines set ZSEK_CV7 to
// their code; split payment sets "SP" unless the invoice is reverse charge
// (the return keeps the reverse-charge net under that code).
RateTotals line_totals(const std::vector<Line>& lines, std::string_view wartransp, std::string_view splitpay,
                       const vat::Rates& rates);

// ---- the entry record ------------------------------------------------------

// The Z values of one invoice.  INS true: a new invoice (the number is a
// proposal; the posting gives the counter's number); false: the invoice
// REKZAK is changed, and its old posting choice, sale date and document type
// are read from its stored header.
struct InvoiceEntry {
    bool INS = true;
    int REKZAK = 0;  // REC_NO of the invoice being changed
    std::string ZRACH = "F";
    int ZNUMER = 0;  // the number shown
    std::string ZDZIEN;
    Date ZDATAS;
    std::string ZDATA2TYP = "D";
    std::string ZNAZWA, ZADRES, ZNR_IDENT;
    std::string ZEXPORT = "N", ZUE = "N", ZKRAJ = "PL";
    std::string ZKOMENTARZ, ZZAMOWIENIE, ZFAKTTYP;
    std::string ZSPLITPAY = "N";
    std::string ZOPCJE, ZPROCEDUR, ZRODZDOW;
    std::string ZWARTRANSP = "T";
    std::string ZROZRZAPF = "N";
    int ZZAP_TER = 0;
    Date ZZAP_DAT;
    Decimal ZZAP_WART;
    int ZKSGDATA = 0;  // 0 post in the working month, 1 do not post, 2 post in the previous month
    std::string ZKOREKTA = "N";
    int ZDOKKORID = 0;  // a correction: REC_NO of the corrected invoice
    std::string ZPRZYCZKOR;
    std::vector<Line> lines;
    // A correction made from the document buffer: the corrected invoice's
    // lines as they were copied; otherwise they are read from the invoice
    // ZDOKKORID names.
    std::optional<std::vector<Line>> corrected_lines;
};

// What a posting gave the invoice.
struct Posted {
    int REC_NO = 0;
    int NUMER = 0;  // may differ from the number shown when another workstation took it
    RateTotals totals;
};

// ---- the books -------------------------------------------------------------

// The tables of the invoicing screens: the register books over REJS (with
// the ledger or record, SUMA_MC, ROZR, TRESC, KONTR) and FAKTURY, POZYCJE,
// FAKTURYW, POZYCJEW and FIRMA in the same workspace.
class InvoiceBooks {
public:
    static Result<std::unique_ptr<InvoiceBooks>> OPENOPER(dbf::Workspace& workspace,
                                                          const std::filesystem::path& folder,
                                                          ledger::PostingState state);
    ledger::RegisterBooks& books() { return *m_books; }
    ledger::PostingState& state() { return m_books->state(); }
    const std::filesystem::path& folder() const { return m_folder; }
    dbf::Table& faktury() { return *m_faktury; }
    dbf::Table& pozycje() { return *m_pozycje; }
    dbf::Table& firma() { return *m_firma; }
    // The internal invoices and their lines.
    dbf::Table& fakturyw() { return *m_fakturyw; }
    dbf::Table& pozycjew() { return *m_pozycjew; }
    // The company's FIRMA row made current; false when it is missing.
    bool company_row();
    // The rates of a date (0 when the table has none).
    vat::Rates rates_on(const Date& date) const;

private:
    InvoiceBooks() = default;
    std::filesystem::path m_folder;
    std::unique_ptr<ledger::RegisterBooks> m_books;
    dbf::Table* m_faktury = nullptr;
    dbf::Table* m_pozycje = nullptr;
    dbf::Table* m_firma = nullptr;
    dbf::Table* m_fakturyw = nullptr;
    dbf::Table* m_pozycjew = nullptr;
};

// "F-00012/2024": kind, "-", the number as five digits, "/", the year.
std::string document_number(std::string_view rach, int number, std::string_view year);
// IDENT of the lines of an invoice: STR(REC_NO, 8).
std::string line_ident(int rec_no);

// JPK_FA_DANE (jpk/books_saft.h) of the working month's invoices of these books.
Result<std::optional<Record>> JPK_FA_DANE(InvoiceBooks& books, const ledger::RecordCompany& company,
                                          std::string_view created);

// Positions FAKTURY on the live invoice with that REC_NO; false when none.
Result<bool> find_invoice(InvoiceBooks& b, int rec_no);
// The live lines of an invoice, in their order.
std::vector<Line> read_lines(InvoiceBooks& b, int rec_no);
// The current FAKTURY row as an entry record for a change (INS false).
InvoiceEntry entry_from_row(InvoiceBooks& b);
// A new invoice prefilled from a buffered one (F6, F7): buyer and header
// values and the lines; a correction also refers to it and keeps its lines
// for the differences.
InvoiceEntry entry_from_buffer(const Record& document, bool correction);
// True when the invoice of the current row is locked by a correction.
bool has_correction(const dbf::Table& faktury);

// The totals an invoice posts: its lines' totals, less, for a correction,
// those of the corrected invoice's lines.
RateTotals invoice_totals(InvoiceBooks& b, const InvoiceEntry& e);

// FAKTURY_MCKSIEG: the posting month: the month before for choice 2, else
// the month.
Month FAKTURY_MCKSIEG(int choice, Month month);

// FAKTURYN_KSIEGUJ: numbers (a new invoice takes the counter as it stands,
// under the FIRMA lock, never a number a live invoice holds), writes the
// header and the lines, and posts: settlements, the undo of a changed
// posting, the register row, "RS-7" and the month total.  A closed month
// (the working month, the posting month, the old posting month) is refused
// naming it, and nothing is written.  FAKTURY is left on the invoice.
Result<Posted> FAKTURYN_KSIEGUJ(InvoiceBooks& b, const InvoiceEntry& e);

// Deletion of the invoice REC_NO (Del): refused in a closed month and for an
// invoice locked by its correction; undoes its posting, gives the number
// back when it was the last one issued, removes lines, header and
// settlements, and releases the invoice a correction referred to.
Status FAKTURYN_USUN(InvoiceBooks& b, int rec_no);

// FAKTURYN_USTAWREF: DOKKORID of the invoice rec_no := ref; true when found.
Result<bool> FAKTURYN_USTAWREF(InvoiceBooks& b, int rec_no, int ref);
// Ctrl+F10: the lock of a corrected invoice released (DOKKORID := 0) when it
// is no correction, refers to one, and that one is missing or no correction;
// false when the release is not allowed.
Result<bool> FAKTURYN_ODBLOKUJ(InvoiceBooks& b, int rec_no);

// FAKTURYN_DOKREFPOBIERZ: the invoice as a keyed record of its header fields
// plus "pozycje" (its line records), "suma_netto" and "suma_brutto";
// nothing when absent, an error when a row of either table cannot be read.
// The positions of both tables are kept.
Result<std::optional<Record>> FAKTURYN_DOKREFPOBIERZ(InvoiceBooks& b, int rec_no);
// FAKTURYN_POBIERZDOK: the current invoice as a document-buffer entry of kind
// "faktury" ("ID" its row's ID).
Result<Record> FAKTURYN_POBIERZDOK(InvoiceBooks& b);

// The print dialog's values written to the invoice under its record lock.
Status write_recipient(InvoiceBooks& b, int rec_no, std::string_view name, std::string_view address,
                       std::string_view person);

}  // namespace tvx::invoices

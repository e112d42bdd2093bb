// The settlements of receivables and payables (table ROZR) as the company
// menu works on them, without a screen: the company's rows and the balance
// of a document key (company + NIP + WYR), the status update, the payments
// and invoices the settlements screen enters (source "R"), the key change
// and the deletion of own rows, the payment-tracking defaults of the
// company, and the two reports of corrections for unpaid purchases.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "base/date.h"
#include "base/decimal.h"
#include "base/result.h"
#include "ledger/books.h"

namespace tvx::books {

// One settlements row as the screens and reports read it.
struct RozrRow {
    uint32_t recno = 0;
    std::string NIP, WYR, NRDOK, ZRODLO, RODZDOK, UWAGI, STATUS, ROKKS;
    Date DATAKS, DATADOK, TERMIN;
    int DNIPLAT = 0;
    int MNOZNIK = 1;
    int64_t RECNOZROD = 0;
    Decimal KWOTA, KWOTAVAT, SPRZEDAZ, ZAKUP;

    static RozrRow of(const dbf::Table& rozr);
    Decimal value() const { return Decimal(MNOZNIK) * KWOTA; }  // MNOZNIK x KWOTA
    bool invoice() const { return RODZDOK == "FS" || RODZDOK == "FZ"; }
    bool sale_side() const { return RODZDOK == "FS" || RODZDOK == "ZS"; }
    // The document key within the company.
    std::string key() const { return NIP + '\x01' + WYR; }
};

// The sums of MNOZNIK x KWOTA of a key's rows by kind.
struct Balance {
    Decimal FS, FZ, ZS, ZZ;
    void add(const RozrRow& r);
    Decimal invoices() const { return FS + FZ; }
    Decimal payments() const { return ZS + ZZ; }
    Decimal total() const { return invoices() + payments(); }
    Decimal sales() const { return FS + ZS; }
    Decimal purchases() const { return FZ + ZZ; }
};

// The company's live rows (IDENT_FIR of the books' context) in the order of
// the index "rozr" (NIP, WYR, kind, year, due date); with `nip` given only
// that contractor's rows.
Result<std::vector<RozrRow>> company_rows(ledger::Books& books, std::string_view nip = {});
// True when the company has a settlements row.
Result<bool> has_rows(ledger::Books& books);
// The balance of the key of a row.
Result<Balance> key_balance(ledger::Books& books, std::string_view nip, std::string_view wyr);

// The status update: every key of the company whose sales balance (FS + ZS)
// and purchase balance (FZ + ZZ) are both 0 gets STATUS "R" on all its
// rows, every other key a blank STATUS.  Only rows whose status changes are
// written, under the table lock.  Returns the number of rows changed.
Result<int> update_status(ledger::Books& books);

// A payment entered on an invoice row: "ZS" after "FS" (MNOZNIK 1, SPRZEDAZ
// = amount), "ZZ" after "FZ" (MNOZNIK -1, ZAKUP = -amount), the invoice's
// NIP and WYR, booked, dated and due on the payment date, source "R".
struct Payment {
    Date paid;
    std::string document = "WBnr";  // the payment's proof (NRDOK)
    Decimal amount;
    std::string remarks;  // UWAGI
};
inline constexpr std::string_view kMsgPaymentOnPayment =
    "Nacisnij INSERT na pozycji z faktura do ktorej naniesc zaplate,nie na zaplacie";
// Refuses a payment on a payment row (kErrRefused with the message above).
Result<uint32_t> add_payment(ledger::Books& books, const RozrRow& invoice, const Payment& payment);

// An invoice entered on the settlements screen: WYR = the tax year + "-" +
// the number, kind "FS" (sale) or "FZ" (purchase), source "R".
struct InvoiceEntry {
    std::string nip;
    std::string number;
    bool sale = true;
    Date booked, issued, due;
    int days = 0;
    Decimal gross, vat;
    std::string remarks;
};
Result<uint32_t> add_invoice(ledger::Books& books, const InvoiceEntry& entry);

// The due date of a term in days, and the days of a due date (WTER_ROZR,
// VTER_ROZR).
Date due_date(const Date& issued, int days);
int days_to_pay(const Date& issued, const Date& due);

// W: the row's WYR replaced (upper case) under its record lock.
Status change_key(ledger::Books& books, uint32_t recno, std::string_view wyr);
// Del: only a row entered on the settlements screen (source "R") is
// deleted (the table engine's delete mark, under its record lock).
inline constexpr std::string_view kMsgOnlyOwnRows =
    "Tutaj mozesz usuwac tylko pozycje ktore wprowadziles w tej funkcji";
Status delete_own_row(ledger::Books& books, uint32_t recno);

// Error codes (Error::code) of refusals the screens show as notices.
enum SettlementErrorCode : int {
    kErrRefused = 3311,
};

// The company's payment-tracking defaults (FIRMA ROZRZAPK, ROZRZAPS,
// ROZRZAPZ, ROZRZAPF): "T" track, "N" do not, " " ask at entry.
struct Tracking {
    std::string ledger = " ", sales = " ", purchases = " ", invoices = " ";
};
Result<Tracking> read_tracking(ledger::Books& books, uint32_t company_recno);
Status write_tracking(ledger::Books& books, uint32_t company_recno, const Tracking& t);

// ---- the correction reports ----------------------------------------------

enum class CorrectionKind { Costs, Vat };  // ROZRTAB, ROZRVAT

// The correction parameters (PARAR_TER, PARAR_KOK, PARAR_KOD, PARAR_VAT).
struct CorrectionParams {
    int TER = 60, KOK = 30, KOD = 90, VAT = 150;
    static CorrectionParams from_settings();
};

// One purchase key of a report.
struct CorrectionLine {
    Date day;       // the correction day
    Date document;  // DATADOK of the invoice
    std::string NIP, WYR;
    Decimal invoice;                        // F
    Date due;                               // D
    int days = 0;                           // DNIPLAT
    Decimal on_time, after_due, after_day;  // T, U, P
    Decimal to_correct() const { return invoice + on_time + after_due; }
    Decimal remainder() const { return to_correct() + after_day; }
};

// The correction day of a purchase invoice: for the costs report the due
// date + KOK when the term is at most TER days, else the document date +
// KOD; for VAT the due date + VAT.
Date correction_day(CorrectionKind kind, const CorrectionParams& p, const Date& document, const Date& due, int days);

// The keys of the company's purchase rows ("FZ", "ZZ") to correct on the
// asked date: a correction day not after it, and something paid after the
// correction day or something left unpaid; sorted by correction day,
// document date, NIP and WYR.
std::vector<CorrectionLine> correction_lines(const std::vector<RozrRow>& rows, CorrectionKind kind,
                                             const CorrectionParams& params, const Date& asked);

// What a report's heading names besides its own texts.
struct ReportHeader {
    std::string symbol;      // the company's symbol
    std::string user_label;  // the program user's label
    Date today;
};

// The report's lines (124 wide), in pages of `lines_per_page` - 14 lines;
// no line: empty.
std::vector<std::string> correction_report(const std::vector<CorrectionLine>& lines, CorrectionKind kind,
                                           const Date& asked, const ReportHeader& header, int lines_per_page);

}  // namespace tvx::books

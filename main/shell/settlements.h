// Settlements rows (table ROZR): the posting operations of the ledger, the
// registers and the invoices keep one row for every document that creates a
// receivable or a payable, and the settlements screen adds payment rows.
// Rows of one document are tied by WYR (year, "-", document number) and the
// contractor's NIP; MNOZNIK is -1 for "FS" and "ZZ", else 1.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "base/date.h"
#include "base/decimal.h"
#include "base/result.h"

namespace tvx::shell {

// Sources (ZRODLO) and kinds (RODZDOK) of settlements rows.
inline constexpr std::string_view kSourceLedger = "K", kSourceSales = "S", kSourcePurchases = "Z", kSourceInvoice = "F",
                                  kSourceSettlements = "R";
inline constexpr std::string_view kKindSale = "FS", kKindPurchase = "FZ", kKindSalePayment = "ZS",
                                  kKindPurchasePayment = "ZZ";

// The arguments of ROZRAPP, in its order.
struct RozrRow {
    std::string source;   // ZRODLO
    std::string kind;     // RODZDOK
    std::string nip;      // the contractor's NIP
    std::string number;   // document number (NRDOK; WYR is built from it)
    Date booked;          // DATAKS
    Date document;        // DATADOK
    Date due;             // TERMIN
    int days_to_pay = 0;  // DNIPLAT
    // RECNOZROD: the source row's number.  It must stay valid for the
    // source's life: the record number of a never-packed table (REJS, REJZ),
    // else the row's own REC_NO (OPER, invoices).
    int64_t source_record = 0;
    Decimal amount;    // KWOTA
    std::string text;  // UWAGI
    Decimal vat;       // KWOTAVAT
};

// MNOZNIK of a kind: -1 for "FS" and "ZZ", else 1.
int rozr_multiplier(std::string_view kind);
// WYR of a document number in the year PARAM_ROK.
std::string rozr_key(std::string_view number);

// ROZRAPP: appends a settlements row to the current work area (ROZR open
// and selected) under its append lock (DOPAP), for the current company and year: SPRZEDAZ = amount x
// MNOZNIK for "FS" and "ZS", else ZAKUP = amount x MNOZNIK.  Written and
// unlocked before it returns.
Status ROZRAPP(const RozrRow& row);

// ROZRDEL: in the current work area (ROZR), puts the delete mark on every
// row of the current company and year from this source row (index
// "rozr1"), under the table lock (BLOKADA); the
// controlling order is put back.  No rows is no change.  A posting
// operation calls it before it writes a changed document's rows again.
Status ROZRDEL(std::string_view source, int64_t source_record);

}  // namespace tvx::shell

// Settlements rows (ROZR) written by the postings: ROZRAPP adds one row,
// ROZRDEL removes every row of one source row.  Both work inside the
// posting's transaction, so a failed posting leaves no stray row.  Every
// posting that keeps settlements (the ledger, the registers, the invoices)
// writes them through these.
#pragma once

#include <string>
#include <string_view>

#include "base/date.h"
#include "base/decimal.h"
#include "base/result.h"
#include "ledger/books.h"

namespace tvx::ledger {

// The arguments of ROZRAPP.
struct SettlementRow {
    std::string ZRODLO;   // source: "K" ledger, "S" sales, "Z" purchases, "F" invoice, "R" settlements screen
    std::string RODZDOK;  // "FS", "FZ", "ZS", "ZZ"
    std::string NIP;
    std::string NRDOK;  // document number
    Date DATAKS, DATADOK, TERMIN;
    int DNIPLAT = 0;
    Decimal RECNOZROD;  // the link: the source row's own number
    Decimal KWOTA;
    std::string UWAGI;
    Decimal KWOTAVAT;
};

// MNOZNIK of a kind: -1 for "FS" and "ZZ", else 1.
int settlement_multiplier(std::string_view kind);

// ROZRAPP: appends the row with FIRMA = IDENT_FIR, WYR = PARAM_ROK + "-" +
// the number, ROKKS = PARAM_ROK, MNOZNIK, and SPRZEDAZ (for "FS" and "ZS")
// or ZAKUP = amount x MNOZNIK.
Status ROZRAPP(Posting& p, const SettlementRow& row);
// ROZRDEL: removes every row of the company and year with the source and
// the record number; none is no error.
Status ROZRDEL(Posting& p, std::string_view source, const Decimal& recno);

}  // namespace tvx::ledger

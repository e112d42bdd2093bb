// Company records: the operations on FIRMA rows behind the company screens
// and every subsystem that reads or writes the current company: making a
// company current, reading and writing fields of its row, in-memory copies
// of rows, and adding, changing, deleting and accepting a company.  No
// screen: the company list (ui/) and the tests call these.
//
// The current company's key and its program-wide copies are in
// data/company.h.  The routines open their tables through the program's
// table access, so a busy table is waited for with its notice.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "base/date.h"
#include "base/result.h"
#include "base/value.h"
#include "data/company.h"

namespace tvx::company {

using data::company_key;
using data::company_recno;
using data::current_recno;

// Error codes of the company routines (Error::code); the messages are Polish.
enum CompanyErrorCode : int {
    kErrNoCompany = 201,      // no current company, or the record is not a live company
    kErrSymbolTaken = 202,    // another live company has the symbol
    kErrSymbolEmpty = 203,    // a company needs a symbol
    kErrTablesNotOpen = 204,  // FIRMA or SUMA_MC is not open
    kErrXmlFiles = 205,       // a stored document's file could not be removed
};

// Sets the current-company copies (and the company's accident-insurance
// rates PARAP_FUW, PARAP_FWW) from the FIRMA row of `recno`, and empties
// the document buffer.
Status make_current(uint32_t recno);
// The current-company copies read again from the current company's row
// after a screen changed it; the document buffer stays.
Status refresh_current_company();

// ---- fields of the current company's row ---------------------------------

// FIRMA_WCZYTAJ: the named fields of the current company's row, keyed by
// the names as given.
Result<Record> FIRMA_WCZYTAJ(const std::vector<std::string>& fields);
// FIRMA_ZAPISZ: writes the values (field name -> value) into the current
// company's row under a record lock and commits.
Status FIRMA_ZAPISZ(const Record& values);
// The current company's EMAIL, trimmed.
Result<std::string> FIRMA_WCZYTAJEMAIL();
Status FIRMA_ZAPISZEMAIL(std::string_view address);

// ---- in-memory copies ------------------------------------------------------

// FIRMA_UTWORZTABLICEEXP: an in-memory table with the dictionary layout of
// `table` (its autoincrement ID as N(8)) and a field RECNO_ N(8), opened
// under `alias` in work area `area` (a new one when 0), which becomes
// current.  False when the dictionary does not know the table.
Result<bool> FIRMA_UTWORZTABLICEEXP(std::string_view table, std::string_view alias, int area = 0);

// FIRMA_IMPORTREC: copies the current record of `from` into a new record of
// `to` (or into its current record when `append` is false), field by field
// where the names are equal, except the `skipped` names; RECNO_ of the
// target gets the source's record number when it has that field; then the
// `values` are assigned by field name.  A new record is committed.  Empty
// field lists are filled from the tables and handed back for the next call.
Status FIRMA_IMPORTREC(std::string_view from, std::string_view to, std::vector<std::string>& from_fields,
                       std::vector<std::string>& to_fields, const std::vector<std::string>& skipped = {},
                       const Record& values = {}, bool append = true);

// ---- the company list's operations ----------------------------------------

// The fields a user types for a company, in the order of the entry.
struct CompanyEntry {
    std::string SYMBOL, NAZWA, MIEJSC, GMINA, ULICA, NR_DOMU, NR_MIESZK, KOD_P, POCZTA, TEL, FAX, TLX;
    bool SPOLKA = false;  // a partnership; false: one natural person
    Date DATA_ZAL;

    // The entry of a FIRMA row.
    static CompanyEntry of(const Record& firma_row);
};

// Opens FIRMA (by symbol), SUMA_MC and SPOLKA shared in new work areas
// under their names, as the company list works with them; false when the
// user gave up.
Result<bool> open_company_tables();

// The symbol as stored: trimmed on the left, upper case, 10 characters.
std::string normalize_symbol(std::string_view symbol);
// True when a live company other than `except` (a record number, 0 for
// none) has the symbol.  The position of the open FIRMA table is kept.
Result<bool> symbol_taken(std::string_view symbol, uint32_t except = 0);

// A new company: its row by the record-creation rule (so a deleted
// company's row may be taken back) with the defaults NR_FAKT, NR_FAKTW,
// NR_RACH, LICZBA, LICZBA_WYP 1, RODZNRKS "R", RODZAJDRFV "G", the typed
// fields in upper case, and its 12 rows of SUMA_MC.  Needs the tables of
// open_company_tables().  Returns the new record number.
Result<uint32_t> company_add(const CompanyEntry& entry);
// Writes the typed fields of a company under its record lock.
Status company_modify(uint32_t recno, const CompanyEntry& entry);

// Removes everything of a company: every row keyed by it in every
// per-company table of the dictionary (the tables with a FIRMA field, the
// rows of its owners, persons, invoices and assets in the tables that key
// them by their own number, its correction texts), the files of its stored
// documents in "XML", and last its FIRMA row (DEL "-").  Each row is changed
// under its record lock; every open waits until it succeeds.  A deletion
// cut short can be run again.
Status company_delete(uint32_t recno);

// The tables company_delete clears, in its order (for tests and reports).
std::vector<std::string> company_tables();

// True when the typed company password (trailing blanks removed) is the
// stored one; an empty stored text means no password.  A password an older
// folder keeps in clear matches as it stands.
bool company_password_matches(std::string_view stored, std::string_view typed);
// The stored form of a typed company password: its salted hash, or "" for
// an empty text (no password).
Result<std::string> company_password_stored(std::string_view typed);

// The 13-character tax summary under the list: "VAT" + the form code for a
// VAT payer, "Rycz" for a flat-rate company, "Det" for retail, and for a
// ledger company " Lin" or " Prog" by its first owner's SPOSOB.
Result<std::string> company_summary(uint32_t recno);

// ---- settings kept in the companies' rows -----------------------------------

// The tax-free amount of the settings (PARAM_KW, PARAM_KWD, PARAM_KW2) into
// every live owner (SPOLKA), each row under its record lock.
Status set_tax_free_amount_in_owners();

}  // namespace tvx::company

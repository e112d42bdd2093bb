// Company records: the current company and its program-wide copies, the
// routines that read and write single fields of its FIRMA row, in-memory
// copies of rows, and the operations behind the company list (adding,
// changing, deleting and accepting a company).
//
// A company is a row of FIRMA; its key is the record number as three
// characters right-aligned ("  7").  The routines open their tables through
// the program's table access, so a busy table is waited for with its notice.
#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include "base/date.h"
#include "base/result.h"
#include "base/value.h"
#include "base/vars.h"

namespace tvx::data {

// Error codes of the company routines (Error::code); the messages are Polish.
enum CompanyErrorCode : int {
    kErrNoCompany = 201,      // no current company, or the record is not a live company
    kErrSymbolTaken = 202,    // another live company has the symbol
    kErrSymbolEmpty = 203,    // a company needs a symbol
    kErrTablesNotOpen = 204,  // FIRMA or SUMA_MC is not open
    kErrXmlFiles = 205,       // a stored document's file could not be removed
};

// The company key of a record number: STR(recno, 3).
std::string company_key(uint32_t recno);
// The record number of a key (0 for "  0" or a blank key).
uint32_t company_recno(std::string_view key);

// ---- the current company -------------------------------------------------

// The copies of the current company's row that every subsystem reads
// instead of the row itself: program-wide variables, which start-up
// creates with their first values ("  0" for IDENT_FIR: no company).
inline const TextVar IDENT_FIR{"IDENT_FIR"};                // the company key
inline const TextVar SYMBOL_FIR{"SYMBOL_FIR"};              // SYMBOL
inline const TextVar FIRMA_RODZNRKS{"FIRMA_RODZNRKS"};      // ledger numbering: "M" monthly, otherwise yearly
inline const TextVar SALCOMPANYPROGRAMID{"SALCOMPANYPROGRAMID"};  // SALPRGID trimmed (document service)
inline const TextVar ZVAT{"ZVAT"};                          // VAT payer "T", else "N"
inline const TextVar ZVATOKRES{"ZVATOKRES"};                // VAT period "M" monthly, "K" quarterly
inline const TextVar ZVATOKRESDR{"ZVATOKRESDR"};            // VATOKRESDR
inline const TextVar ZVATFORDR{"ZVATFORDR"};                // VAT return form: "7 ", "7K", "8 ", "9M"
inline const TextVar ZUEOKRES{"ZUEOKRES"};                  // EU sales list period "K" or "M"
inline const TextVar DETALISTA{"DETALISTA"};                // retail "T"
inline const TextVar ZRYCZALT{"ZRYCZALT"};                  // flat-rate company "T"
inline const TextVar PZROZRZAPK{"PZROZRZAPK"}, PZROZRZAPS{"PZROZRZAPS"}, PZROZRZAPZ{"PZROZRZAPZ"},
    PZROZRZAPF{"PZROZRZAPF"};                               // settlements kept: ledger, sales, purchases, invoices
inline const TextVar FIRMA_RODZAJDRFV{"FIRMA_RODZAJDRFV"};  // invoice print kind "G" graphic, "T" text
inline const TextVar FSYGNALVAT{"FSYGNALVAT"};              // warn when the VAT exemption limit is reached

// The record number of the current company, 0 when none is chosen.
uint32_t current_recno();
// Back to no company chosen: the variables get their start-up values.
void reset_current_company();

// The document buffer of the entry screens, a keyed record of six lists
// ("oper", "rycz", "rejs", "rejz", "faktury", "faktury3"); emptied whenever
// a company is accepted.
inline const AnyVar BUFOR_DOK{"BUFOR_DOK"};
void empty_document_buffer();

// The VAT return form code of a row's VATFORDR and VATOKRES: VATFORDR, or
// when blank "7 " for a monthly period and "7K" for a quarterly one.
std::string vat_form_code(std::string_view vatfordr, std::string_view vatokres);

// Sets the current-company copies (and the company's accident-insurance
// rates PARAP_FUW, PARAP_FWW) from the FIRMA row of `recno`, and empties
// the document buffer.
Status make_current(uint32_t recno);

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

// ---- the company list -------------------------------------------------------

// What the company list hands to other subsystems.  Each may be empty.
struct CompanyListHooks {
    // NOTES(false): the highlighted company's notes, shown read-only on the
    // left of the list (columns 14 to 38 of rows 3 to 22 are left to it).
    std::function<void(std::string_view company_key)> show_notes;
    // "K": FIRMA_KONWERTUJ of the highlighted company.
    std::function<void(uint32_t recno)> convert;
    // Alt+S: SALPOLACZFIRME, the link of the company with the document service.
    std::function<void(uint32_t recno)> link_document_service;
};

// FIRMA1: the company list.  True with the chosen company current (its
// tables closed); false when the user left without choosing (Esc is then
// the last key) or the tables could not be opened.
Result<bool> FIRMA1(const CompanyListHooks& hooks = {});

}  // namespace tvx::data

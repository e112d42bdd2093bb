// The tax ledger of revenue and expenses (table OPER): the entry record,
// the posting operation OPER_KSIEGUJ with everything that depends on a
// document, and the other changes of ledger rows (deletion, summary sums,
// ordinal swaps, IFT-2R marks, health-insurance income).  No screen here:
// the entry screen fills an OperEntry and calls OPER_KSIEGUJ, and the
// imports and tests call it the same way.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "base/date.h"
#include "base/decimal.h"
#include "base/result.h"
#include "base/value.h"
#include "ledger/books.h"
#include "ledger/errors.h"

namespace tvx::ledger {

// The entry record of one ledger document, named as the program names the
// entry values.  INS true: a new document; false: the current OPER row is
// changed.
struct OperEntry {
    bool INS = true;
    std::string ZDZIEN;           // day, "5" or " 5"
    std::string ZNUMER;           // document number (100)
    std::string ZNAZWA;           // contractor's name (200)
    std::string ZADRES;           // contractor's address (200)
    std::string ZNR_IDENT;        // contractor's NIP (30)
    std::string ZTRESC;           // description of the business event (30)
    Decimal ZWYR_TOW;             // (7) goods and services sold
    Decimal ZUSLUGI;              // (8) other revenue
    Decimal ZZAKUP;               // (10) purchase of goods and materials
    Decimal ZUBOCZNE;             // (11) incidental costs of purchase
    Decimal ZWYNAGR_G;            // (12) remuneration
    Decimal ZWYDATKI;             // (13) other expenses
    Decimal ZPUSTA;               // (15)
    std::string ZUWAGI;           // (17) remarks (14)
    std::string ZK16OPIS;         // (16) research cost description (30)
    Decimal ZK16WART;             // (16) research cost value
    std::string ZROZRZAPK = "N";  // "T": payment control
    int ZZAP_TER = 0;             // payment term in days
    Date ZZAP_DAT;                // due date
    Decimal ZZAP_WART;            // amount already paid
    // Contractor flags for the catalogue.
    std::string ZEXPORT = "N", ZUE = "N", ZKRAJ = "PL";
};

// The signed amount of a document for the description's running amount:
// -(7) -(8) +(10) +(11) +(12) +(13) +(15).
Decimal signed_amount(const OperEntry& e);
// The same of the current row of OPER.
Decimal signed_amount(const dbf::Table& oper);

// ---- document numbers ----

// Stock-taking numbers and their stored forms (a sort character in front).
inline constexpr std::string_view kRemP = "REM-P";
inline constexpr std::string_view kRemK = "REM-K";
inline constexpr char kRemPSort = '\x01';
inline const std::string kRemKSort = "■";  // CHR(254) of code page 852
// True for "REM-P" or "REM-K" (trailing blanks cut).
bool is_stock_taking(std::string_view number);
// True when a stored number carries the stock-taking sort character.
bool has_sort_character(std::string_view stored);
// The stored number as screens, buffers and copies show it.
std::string shown_number(std::string_view stored);
// The number as it is stored (sort character added for stock-taking).
std::string stored_number(std::string_view number);

// The reserved prefix ("S-", "F-", "R-", "KF-", "KR-", "RS-", "RZ-") the
// number begins with after leading blanks, or "".
std::string_view reserved_prefix(std::string_view number);
// DOCSYS's message for a row with that prefix (K, M, F, S, F5 refused).
std::string_view docsys_message(std::string_view prefix);
// The message for a reserved number typed into the number field.
std::string_view typed_reserved_message(std::string_view prefix);
// DOCSYS: true when the current OPER row belongs to another module.
bool DOCSYS(const dbf::Table& oper);

// ---- the posting --------------------------------------------------------

// OPER_KSIEGUJ: posts one ledger document.  A new document is added to the
// working month; a changed one is the current OPER row.  Updates the
// contractor catalogue, the descriptions' running amounts, the month
// totals, the ordinals and the settlements rows, all or nothing.  Returns
// the row's record number; OPER is left positioned on it.
Result<uint32_t> OPER_KSIEGUJ(Books& books, const OperEntry& entry);

// The screen's deletion (Del, "."): refuses closed months and rows of other
// modules with their messages; removes the row and everything it moved.
Status OPER_KASUJ(Books& books);
// Ctrl+Del: removes an "RZ-" row whose purchase document no longer exists.
Status OPER_KASUJRZ(Books& books);
// The refusal either deletion would give for the current row, so a screen
// asks its question only about a row that may go.
enum class Deletion { Del, CtrlDel };
Status deletion_refusal(Books& books, Deletion kind);

// Ctrl+F10 on a summary row: "RS-7" takes `value` in column 7, another
// "RS-" row in column 8, an "RZ-" row takes the column 16 description and
// value.  The month totals follow the change, so they keep equal to the
// ledger rows.
Status OPER_ZMIENSUME(Books& books, const Decimal& value, std::string_view k16opis = {});

// Ctrl+PgUp / Ctrl+PgDn with row order "3": the current row exchanges its
// ordinal with the previous (direction -1) or next (+1) row of the same day.
Status OPER_PRZESUN(Books& books, int direction);

// OPERIFT2: writes the IFT-2R mark of the current row: shown ("T"/"N"),
// revenue kind 1-9 (stored as three characters right-aligned) and amount.
Status OPER_ZAPISZIFT2(Books& books, bool shown, int kind, const Decimal& amount);
// OPER_WARTZUS: writes the health-insurance income of the current row.
Status OPER_ZAPISZWARTZUS(Books& books, const Decimal& amount);

// OPER_POBIERZDOK: the current row as a document-buffer entry of kind "oper".
Record OPER_POBIERZDOK(const dbf::Table& oper);
// The entry record prefilled from a buffer entry or from a row (K, M, F6).
OperEntry entry_from_record(const Record& document);
OperEntry entry_from_row(const dbf::Table& oper);

// ---- the fuel-cost calculator (POLEPALIWO) ------------------------------

// "Do księgi": for a VAT company net + net x rate/100 x 0.5, otherwise the
// gross value; then x 1 for kind "1", x 0.2 for "2", x 0.75 for "7";
// rounded half away from zero to the grosz.
Decimal fuel_cost(bool vat_company, const Decimal& value, const Decimal& rate, char kind);

}  // namespace tvx::ledger

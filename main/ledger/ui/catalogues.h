// The description and register catalogues' screens and pickers, the field
// routines of document types, procedures and VAT-return marks that the
// catalogues, the registers, the invoices and the imports share, and the
// internal vouchers' screen.  The operations behind them are
// ledger/catalogues.h.
#pragma once

#include <optional>
#include <string>
#include <string_view>

#include "base/value.h"
#include "data/dictionary.h"
#include "ledger/books.h"

namespace tvx::ledger::ui {

// TRESC_: the picker over the company's descriptions with the filter
// `start_filter` ("S", "Z" or "O"; another value or a filter that finds
// nothing is "O", all); F5 turns it O -> Z -> S -> O.  On Enter or a double
// click the TRESC row is current and its values are returned: "TRESC"
// (the first 30 characters), "KOLUMNA", "RODZAJ", "OPCJE", "PROCEDUR",
// "RODZDOW", "SEK_CV7"; nothing after Esc.
std::optional<Record> TRESC_(Books& books, std::string_view start_filter = "O");
// True when the company has any description.
bool has_descriptions(Books& books);

// The field routines by kind ("S" sales, "Z" purchases; "O" has none).
// W14_PROCEDUR: the procedure multi-choice of a sales row (a list wider
// than the field is refused with a message); false, the field is not typed.
bool W14_PROCEDUR(std::string_view kind, std::string& value);
// W14_RODZDOW: the document-type box of the kind; true when a type was
// accepted into `value`.  V14_RODZDOW: true for a type of the kind.
bool W14_RODZDOW(std::string_view kind, std::string& value);
bool V14_RODZDOW(std::string_view kind, std::string_view value);
// W14_SEKCV7 / V14_SEKCV7: the same for the VAT-return marks.
bool W14_SEKCV7(std::string_view kind, std::string& value);
bool V14_SEKCV7(std::string_view kind, std::string_view value);

// KAT_REJ_WYBIERZ: the register picker over the catalogue of `kind` ("S"
// sales, "Z" purchases) in a table handle of its own, starting on `symbol`
// (or the nearest row); on acceptance the chosen symbol goes into `symbol`
// and, when a position is given, is shown there.  True when a register was
// chosen; the caller's tables are not moved.
bool KAT_REJ_WYBIERZ(std::string& symbol, std::optional<int> top, std::optional<int> left, std::string_view kind);

// The screens: TRESC ("Z - Zdarzenia gospodarcze"), KAT_REJ for "KAT_SPR"
// or "KAT_ZAK", DOWEW (" DOWODY WEWNĘTRZNE " of the booking menu).
void TRESC(data::Session& session);
void KAT_REJ(data::Session& session, std::string_view table);
void DOWEW(data::Session& session);

// Plugs "TRESC", "TRESC_", "KAT_REJ", "KAT_REJ_WYBIERZ" into the program's
// routine table and "DOWEW" into the booking menu.
void register_catalogue_routines();

}  // namespace tvx::ledger::ui

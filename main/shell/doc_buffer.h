// The document buffer BUFOR_DOK: while the program runs, every document an
// entry screen saves is kept here, one list per document kind, so that a new
// document can be prefilled from one entered before.  It lives in memory only
// and is emptied whenever a company is accepted.
//
// A document is a keyed record: upper-case field names of its table, "ID"
// (the row's ID) and, for invoices, "suma_netto" and "suma_brutto".
#pragma once

#include <optional>
#include <span>
#include <string>
#include <string_view>

#include "base/value.h"

namespace tvx {
class VarStore;
}
namespace tvx::dbf {
class Table;
}

namespace tvx::shell {

// The six kinds, in the buffer's order.
inline constexpr std::string_view kBufferKinds[] = {"oper", "rycz", "rejs", "rejz", "faktury", "faktury3"};

// BUFOR_DOK itself (the program-wide variable data::BUFOR_DOK, which
// data::empty_document_buffer() empties): kind -> list of documents.
Record& BUFOR_DOK();

// BUFOR_DOK_ZNAJDZ: the position (from 1) of the document of that kind whose
// "ID" equals `id`, 0 when absent.
int BUFOR_DOK_ZNAJDZ(std::string_view kind, const Value& id);
// Keeps a saved document: replaces the one with the same "ID", else adds it
// at the end, so a document saved twice is kept once with its later values.
void store_in_buffer(std::string_view kind, Record document);

// BUFOR_DOK_WYBIERZ: "Brak dokumentów w buforze" when the kind has no
// documents; otherwise its picker.  Returns the chosen document, nothing
// after Esc (or when the user deleted every document).  `correction` is true
// only when an invoice was chosen with "K" as the base of a correction.
std::optional<Record> BUFOR_DOK_WYBIERZ(std::string_view kind, bool& correction);

// The pickers of each kind (BUFOR_DOK_WYBIERZ calls the one of its kind).
std::optional<Record> BUFOR_DOK_WYBIERZ_OPER();
std::optional<Record> BUFOR_DOK_WYBIERZ_RYCZ();
std::optional<Record> BUFOR_DOK_WYBIERZ_REJS();
std::optional<Record> BUFOR_DOK_WYBIERZ_REJZ();
std::optional<Record> BUFOR_DOK_WYBIERZ_FAKTURY(bool& correction);
std::optional<Record> BUFOR_DOK_WYBIERZ_FAKTURY3();

// The current row of a table as a document: "ID" and the named fields
// (upper case; names the table lacks are left out).
Record document_from_row(const dbf::Table& table, std::span<const std::string_view> fields);

// The prefill of a new entry: for each field the document has, the entry
// value "Z" + field takes the document's value.  An entry screen passes the
// fields it takes over (never "ID").
void prefill_entry(const Record& document, Record& entry, std::span<const std::string_view> fields);
// The same into the program-wide entry variables.
void prefill_entry(const Record& document, VarStore& store, std::span<const std::string_view> fields);

}  // namespace tvx::shell

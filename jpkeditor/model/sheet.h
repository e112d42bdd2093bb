// The editor's fields and row lists: what each kind's pages show, how a
// typed text becomes a value of the JPK data hash and back, and the edits
// of the row lists (add, delete, move, renumber) with their footer sums and
// control sums.  No widgets: the window shows these and calls them.
#pragma once

#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "base/result.h"
#include "base/value.h"
#include "model/kinds.h"

namespace tvx::jpkeditor {

enum class FieldKind { Integer, Text, Date, Amount, Logical, Quantity, Stamp };

struct Column {
    std::string_view key;      // in the row record (the writer's key)
    std::string_view caption;  // the grid's title
    FieldKind kind = FieldKind::Text;
    int size = 0;      // characters of a text, 0 when not limited
    bool sum = false;  // a footer with the column's sum
    std::string_view hint = {};
};

// One row list of a kind's document.
struct ListDef {
    std::string_view key;      // the list in the hash ("sprzedaz")
    std::string_view page;     // the tab's caption ("Sprzedaż")
    std::string_view element;  // the row element of the file ("SprzedazWiersz")
    std::span<const Column> columns;
    std::string_view number;  // the renumbering field, "" when none
};
std::span<const ListDef> lists_of(const EditorKind& kind);
const Column* column_of(const ListDef& list, std::string_view key);

// A field of the header pages ("Nagłówek", and "Informacje" of the ledger).
struct HeaderField {
    std::string_view key;  // in the hash; a control value is "SprzedazCtrl/PodatekNalezny"
    std::string_view caption;
    std::string_view group;
    FieldKind kind = FieldKind::Text;
    int size = 0;
};
// The fields of a kind's header page, then its other forms ("Informacje",
// the control sums of the row pages), each named by its group.
std::span<const HeaderField> header_fields(const EditorKind& kind);
// The fields the variant leaves to the user: JPK_VAT (3) has no tax
// office, currency, REGON or address, the others no e-mail.
bool header_enabled(const EditorKind& kind, std::string_view key);
// "Cel złożenia": "0 - Pierwsze złożenie", "1 - Korekta nr 1" ... for
// JPK_VAT (3); "Złożenie informacji" (1) and "Korekta informacji" (2) else.
std::vector<std::pair<std::string, int>> purposes(const EditorKind& kind);
// The tax offices as "0202 - Urząd Skarbowy w Bolesławcu", with their codes.
std::vector<std::pair<std::string, std::string>> tax_offices();

// "1 234,56" whatever the locale.
std::string format_amount(const Decimal& amount);
// A value as the grid shows it ("" for none).
std::string cell_text(const Value& value, FieldKind kind);
// A typed text as a value: amounts "1 234,56" or "1234.56", dates
// "yyyy-mm-dd" or "dd.mm.yyyy"; an empty text is no value (nil).  A text
// that is not one is refused naming the field.
Result<Value> parse_cell(std::string_view text, FieldKind kind, std::string_view caption);

// A new document of a kind: "PLN", the kind's code and variant, the purpose
// (0 for JPK_VAT (3), else 1) and the time of creation; no rows.
EditorDocument new_document(const EditorKind& kind);

List& rows(EditorDocument& document, const ListDef& list);
const List& rows(const EditorDocument& document, const ListDef& list);

Status set_cell(EditorDocument& document, const ListDef& list, size_t row, const Column& column, std::string_view text);
Status set_header(EditorDocument& document, const HeaderField& field, std::string_view text);
Value header_value(const EditorDocument& document, const HeaderField& field);

// A new row at `at` (the end when past it); a numbered row gets the number
// after the list's highest, a new invoice has its marks false, a new
// invoice line the number of the current invoice.
size_t add_row(EditorDocument& document, const ListDef& list, size_t at, const Record* current_invoice = nullptr);
// "Usuń zaznaczone wiersze".
void delete_rows(EditorDocument& document, const ListDef& list, std::vector<size_t> selected);
// "Przesuń w górę" (-1) and "Przesuń w dół" (+1): each selected row one
// place; the selection after the move.
std::vector<size_t> move_rows(EditorDocument& document, const ListDef& list, std::vector<size_t> selected,
                              int direction);
// "Przenumeruj": from the current row's number (1 when empty) onwards.
void renumber(EditorDocument& document, const ListDef& list, size_t from);

// The footer sum of an amount column, kept up to date by set_cell.
Decimal footer_sum(const EditorDocument& document, const ListDef& list, const Column& column);

// "Aktualizuj" and the kind hook: 1 the sales control sums, 2 the
// purchases', another value both (the ledger has one pair).  With no rows
// the control values are cleared.
void update_controls(EditorDocument& document, int which);

// The invoice lines shown under an invoice on "Faktura/wiersz": those whose
// trimmed number is the invoice's trimmed number.
std::vector<size_t> lines_of_invoice(const EditorDocument& document, const Record& invoice);

}  // namespace tvx::jpkeditor

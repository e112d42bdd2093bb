/*
 * Keeps copied documents in one program-wide record, a list under each kind's name, and lets the
 * user pick one to fill a new entry. A table row becomes a Record in document_from_row,
 * store_in_buffer files it by its ID, BUFOR_DOK_WYBIERZ sends a kind to its columns and to pick(),
 * and prefill_entry copies the chosen fields to the entry's names. Access goes through buffer() or
 * documents(), which create what is missing, so no set-up call is needed. Positions handed out
 * count from 1, with 0 for none.
 */
#include "shell/doc_buffer.h"

#include <algorithm>
#include <string>
#include <vector>

#include "base/codec.h"

#include "base/vars.h"
#include "data/book_columns.h"
#include "data/company.h"
#include "base/xbase.h"
#include "dbf/dbf.h"
#include "screen/screen.h"
#include "shell/colours.h"
#include "shell/drawing.h"
#include "shell/letters.h"
#include "shell/messages.h"
#include "shell/array_editor.h"
#include "shell/screen_guards.h"

namespace tvx::shell {
namespace {

using namespace screen;

// The buffer lives in the program-wide variable that accepting a company empties.
Record& buffer() {
    Value& v = data::BUFOR_DOK.ref();
    if (!v.is_record()) data::empty_document_buffer();
    // Taken from the variable again, since emptying the buffer gives it a new value.
    return data::BUFOR_DOK.ref().record();
}

// The kind's list, created when missing (a caller may have replaced the record).
List& documents(std::string_view kind) {
    Value& v = buffer()[std::string(kind)];
    if (!v.is_list()) v = Value(List{});
    return v.list();
}

// One column of the picker: `key` is the field's name in the buffered document.
struct Column {
    std::string heading;
    std::string_view key;
    int cut = 0;  // texts cut to this many characters (0: whole)
};

// Numbers are not padded here, so pick() can measure them first; a value of another type shows as
// blank.
std::string shown(const Value& v, int cut) {
    switch (v.type()) {
        case ValueType::Text: {
            std::string t = RTRIM(v.text());
            return cut > 0 ? LEFT(t, cut) : t;
        }
        case ValueType::Number: return v.number().to_string();
        case ValueType::Date: return DTOC(v.date());
        case ValueType::Logical: return v.logical() ? "T" : "F";
        default: return "";
    }
}

constexpr std::string_view kKeysPlain = "Enter - wybór,   Delete - usunięcie z bufora,   ESC - anuluj";
constexpr std::string_view kKeysInvoices = "Enter - wybór,  K - korekta,  Delete - usunięcie z bufora,  ESC - anuluj";
constexpr std::string_view kKeysBills = "Enter - wybór,  Delete - usunięcie z bufora,  ESC - anuluj";

const std::vector<Column> kOper = {
    {"Dz.", "DZIEN"},          {"Nr dowodu", "NUMER", 16}, {"NIP", "NR_IDENT", 12},       {"Nazwa", "NAZWA", 20},
    {"Adres", "ADRES", 20},    {"Opis", "TRESC", 20},      {"Wart. sprz.", "WYR_TOW"},    {"Poz. przych.", "USLUGI"},
    {"Zak. tow.", "ZAKUP"},    {"Koszty", "UBOCZNE"},      {"Wynagrodzenia", "WYNAGR_G"}, {"Pozostałe", "WYDATKI"},
    {"Wart. bad.", "K16WART"}, {"Uwagi", "UWAGI"},
};
// Built at start-up because its amount columns follow kRecordPageColumns, one for each entry
// there.
const std::vector<Column> kRycz = [] {
    std::vector<Column> c = {
        {"Dz.", "DZIEN"}, {"Data przych.", "DATAPRZY"}, {"Nr faktury", "NUMER", 15}, {"Opis zdarzenia", "TRESC", 20}};
    for (const data::RecordColumn& r : data::kRecordPageColumns)
        c.push_back({"Warość kol." + std::to_string(r.column), r.field});
    c.push_back({"Uwagi", "UWAGI"});
    return c;
}();
const std::vector<Column> kRejs = {
    {"Dz.", "DZIEN"},
    {"Rej.", "SYMB_REJ"},
    {"Nr dowodu", "NUMER", 16},
    {"NIP", "NR_IDENT", 12},
    {"Nazwa", "NAZWA", 20},
    {"Adres", "ADRES", 20},
    {"Opis", "TRESC", 20},
    {"Data sprz.", "DATAS"},
    {"Data wyst.", "DATATRAN"},
    {"Kor.", "KOREKTA"},
    {"Rodz.dow.", "RODZDOW"},
    {"Exp", "EXPORT"},
    {"UE", "UE"},
    {"Kraj", "KRAJ"},
    {"Oznaczenia", "OPCJE"},
    {"Procedury", "PROCEDUR"},
    {"Sekc.VAT", "SEK_CV7"},
    {"Netto 23%", "WART22"},
    {"VAT 23%", "VAT22"},
    {"Netto 8%", "WART07"},
    {"VAT 8%", "VAT07"},
    {"Netto 5%", "WART02"},
    {"VAT 5%", "VAT02"},
    {"Netto 7%", "WART12"},
    {"VAT 7%", "VAT12"},
    {"Netto 0%", "WART00"},
    {"ZW", "WARTZW"},
    {"NP", "WART08"},
    {"Sprzedaż marża", "VATMARZA"},
    {"Do księgi", "NETTO"},
    {"Kol", "KOLUMNA"},
    {"Do księgi", "NETTO2"},
    {"Kol", "KOLUMNA2"},
};
const std::vector<Column> kRejz = {
    {"Dz.", "DZIEN"},        {"Rej.", "SYMB_REJ"},     {"Nr dowodu", "NUMER", 16},
    {"NIP", "NR_IDENT", 12}, {"Nazwa", "NAZWA", 20},   {"Adres", "ADRES", 20},
    {"Opis", "TRESC", 20},   {"Data zak.", "DATAS"},   {"Data wpły.", "DATATRAN"},
    {"Kor.", "KOREKTA"},     {"Rodz.dow.", "RODZDOW"}, {"UE", "UE"},
    {"Kraj", "KRAJ"},        {"Opcje", "OPCJE"},       {"TT", "TROJSTR"},
    {"Sekc.VAT", "SEK_CV7"}, {"Netto 23%", "WART22"},  {"VAT 23%", "VAT22"},
    {"Netto 8%", "WART07"},  {"VAT 8%", "VAT07"},      {"Netto 5%", "WART02"},
    {"VAT 5%", "VAT02"},     {"Netto 7%", "WART12"},   {"VAT 7%", "VAT12"},
    {"Netto 0%", "WART00"},  {"ZW", "WARTZW"},         {"Sprzedaż marża", "VATMARZA"},
    {"Do księgi", "NETTO"},  {"Kol", "KOLUMNA"},       {"Do księgi", "NETTO2"},
    {"Kol", "KOLUMNA2"},
};
const std::vector<Column> kFaktury = {
    {"Dz.", "DZIEN"},       {"Nr fakt.", "NUMER"},        {"NIP", "NR_IDENT", 12},        {"Nazwa", "NAZWA", 20},
    {"Adres", "ADRES", 20}, {"Wart.netto", "suma_netto"}, {"Wart.brutto", "suma_brutto"},
};
const std::vector<Column> kFaktury3 = {
    {"Dz.", "DZIEN"},       {"Nr fakt.", "NUMER"},  {"NIP", "NR_IDENT", 12},
    {"Nazwa", "NAZWA", 20}, {"Adres", "ADRES", 20}, {"Wartosc", "suma_netto"},
};

// The picker of one kind: the list editor over the kind's documents,
// Del removing from the buffer and Enter choosing.
std::optional<Record> pick(std::string_view kind, const std::vector<Column>& columns, std::string_view key_line,
                           bool* correction) {
    // `correction` is null for the kinds without the K key; otherwise it tells the caller whether
    // K or Enter ended the list.
    Screen& s = current();
    if (correction) *correction = false;
    // A reference into the buffer, not a copy: what the editor deletes is gone from the buffer
    // even when the user then leaves with Esc.
    List& docs = documents(kind);
    auto saved = ScopedRegion::whole_screen();
    ScopedColour old(COLSTD());
    CENTER(2, "BUFOR DOKUMENTÓW");
    CENTER(22, key_line);

    // Amounts read better right-aligned, in the width of the widest one.
    std::vector<AreditColumn> grid;
    for (const Column& c : columns) {
        size_t width = 0;
        bool numeric = false;
        for (const Value& d : docs) {
            const Value& v = d.record().get(c.key);
            // One number among the documents is enough to right-align the whole column. The width
            // is that of the longest: 5.00 and 1250.00 give 7.
            if (!v.is_number()) continue;
            numeric = true;
            width = std::max(width, utf8::length(shown(v, 0)));
        }
        // The editor's row `i` counts from 1. The width is captured by value, so it stays as
        // measured when rows are deleted.
        grid.push_back({c.heading, [key = c.key, cut = c.cut, numeric, width](const List& list, int i) {
                            const std::string text = shown(list[static_cast<size_t>(i - 1)].record().get(key), cut);
                            return numeric ? PADL(text, static_cast<int>(width)) : text;
                        }});
    }

    AreditOptions options;
    options.colours = ",,,,N+/N";
    bool chose_correction = false;
    if (correction) {
        options.keys.push_back({{'K', 'k'}, [&](int& i, List& list, AreditGrid&, bool& exit) {
                                    const Record& doc = list[static_cast<size_t>(i - 1)].record();
                                    // A document that is itself a correction (KOREKTA "T") passes
                                    // even with a DOKKORID; another one with a DOKKORID other than
                                    // zero is refused.
                                    const bool has_correction = !doc.get("DOKKORID").number().is_zero() &&
                                                                RTRIM(doc.get("KOREKTA").text()) != "T";
                                    if (has_correction) {
                                        // Returns without setting `exit`, so the list stays open
                                        // for another choice.
                                        KOMUN("Ten dokument posiada już korektę.");
                                        return;
                                    }
                                    chose_correction = true;
                                    exit = true;
                                }});
    }
    const int element = QX_AREDIT(3, 0, 21, kCols - 1, docs, 1, grid, options);
    // Leaving with any key but Enter or K chooses nothing, whatever row the editor returns.
    const bool chosen = element > 0 && (chose_correction || s.last_key() == K_ENTER);

    s.clear_typeahead();
    saved.restore();
    old.restore();
    // The size is checked again because deletions may have shortened the list.
    if (!chosen || static_cast<size_t>(element) > docs.size()) return std::nullopt;
    if (correction) *correction = chose_correction;
    // The caller gets a copy; the document stays in the buffer and can be chosen again.
    return docs[static_cast<size_t>(element - 1)].record();
}

}  // namespace

Record& BUFOR_DOK() { return buffer(); }

// Looks without creating the kind's list, so a search leaves no empty one behind.
int BUFOR_DOK_ZNAJDZ(std::string_view kind, const Value& id) {
    const Value* v = nullptr;
    const Record& b = buffer();
    if (b.has(kind)) v = &b.get(kind);
    if (!v || !v->is_list()) return 0;
    const List& docs = v->list();
    for (size_t i = 0; i < docs.size(); ++i)
        if (docs[i].record().get("ID") == id) return static_cast<int>(i) + 1;
    return 0;
}

void store_in_buffer(std::string_view kind, Record document) {
    // The ID is looked up before the document is moved away. With IDs 4 and 9 stored, a new 9
    // gives 2 and replaces docs[1] in place; an ID not found goes to the end.
    const int at = BUFOR_DOK_ZNAJDZ(kind, document.get("ID"));
    List& docs = documents(kind);
    if (at > 0) docs[static_cast<size_t>(at - 1)] = Value(std::move(document));
    else docs.emplace_back(std::move(document));
}

std::optional<Record> BUFOR_DOK_WYBIERZ_OPER() { return pick("oper", kOper, kKeysPlain, nullptr); }
std::optional<Record> BUFOR_DOK_WYBIERZ_RYCZ() { return pick("rycz", kRycz, kKeysPlain, nullptr); }
std::optional<Record> BUFOR_DOK_WYBIERZ_REJS() { return pick("rejs", kRejs, kKeysPlain, nullptr); }
std::optional<Record> BUFOR_DOK_WYBIERZ_REJZ() { return pick("rejz", kRejz, kKeysPlain, nullptr); }
std::optional<Record> BUFOR_DOK_WYBIERZ_FAKTURY(bool& correction) {
    return pick("faktury", kFaktury, kKeysInvoices, &correction);
}
std::optional<Record> BUFOR_DOK_WYBIERZ_FAKTURY3() { return pick("faktury3", kFaktury3, kKeysBills, nullptr); }

std::optional<Record> BUFOR_DOK_WYBIERZ(std::string_view kind, bool& correction) {
    // Set first, so it is false on every path but an invoice chosen with K.
    correction = false;
    const Record& b = buffer();
    const Value& v = b.get(kind);
    if (!v.is_list() || v.list().empty()) {
        KOMUN("Brak dokumentów w buforze");
        return std::nullopt;
    }
    if (kind == "oper") return BUFOR_DOK_WYBIERZ_OPER();
    if (kind == "rycz") return BUFOR_DOK_WYBIERZ_RYCZ();
    if (kind == "rejs") return BUFOR_DOK_WYBIERZ_REJS();
    if (kind == "rejz") return BUFOR_DOK_WYBIERZ_REJZ();
    if (kind == "faktury") return BUFOR_DOK_WYBIERZ_FAKTURY(correction);
    if (kind == "faktury3") return BUFOR_DOK_WYBIERZ_FAKTURY3();
    // A kind with documents but no column table of its own chooses nothing.
    return std::nullopt;
}

// The ID is stored even when `fields` does not name it, as store_in_buffer() and the search go by
// it. Names are put in upper case, and those the table does not have are passed over.
Record document_from_row(const dbf::Table& table, std::span<const std::string_view> fields) {
    Record doc;
    doc.set("ID", table.get("ID"));
    for (std::string_view f : fields) {
        const std::string name = UPPER(f);
        if (name == "ID" || table.field_index(name) < 0) continue;
        doc.set(name, table.get(name));
    }
    return doc;
}

// The field NAZWA goes to ZNAZWA. A field the document lacks leaves the entry's value alone. Names
// are used as given, not put in upper case as in document_from_row().
void prefill_entry(const Record& document, Record& entry, std::span<const std::string_view> fields) {
    for (std::string_view f : fields) {
        if (!document.has(f)) continue;
        entry.set("Z" + std::string(f), document.get(f));
    }
}

// The same for entry screens that keep their fields in a variable store instead of a Record.
void prefill_entry(const Record& document, VarStore& store, std::span<const std::string_view> fields) {
    for (std::string_view f : fields) {
        if (!document.has(f)) continue;
        store.set("Z" + std::string(f), document.get(f));
    }
}

}  // namespace tvx::shell

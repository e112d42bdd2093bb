// The editor's kinds, the reading of a document into the JPK data hash and
// its saving through the program's writers.
#include "model/kinds.h"

#include <array>

#include "model/sheet.h"
#include "xsdcheck/xsdcheck.h"

#include "base/files.h"
#include "base/packed_record.h"
#include "base/xbase.h"
#include "jpk/collector.h"
#include "jpk/import.h"
#include "jpk/writers.h"
#include "xml/xml.h"

namespace tvx::jpkeditor {

namespace {

constexpr std::array<EditorKind, 4> kKinds = {{
    {"JPK_PKPIR", "2", "JPK_PKPIR (1)", "JPK_PKPIR (2)", "JPKKPR-2"},
    {"JPK_VAT", "2", "JPK_VAT (2)", "JPK_VAT (2)", "JPKVAT-2"},
    {"JPK_VAT", "3", "JPK_VAT (3)", "JPK_VAT (3)", "JPKVAT-3"},
    {"JPK_FA", "1", "JPK_FA (1)", "JPK_FA (1)", ""},
}};

// The first child element of a local name, any prefix or none.
xml::Element child(xml::Element parent, std::string_view local) {
    for (xml::Element e = parent.first_child(); e; e = e.next_sibling())
        if (e.local_view() == local) return e;
    return {};
}

std::string trimmed(xml::Element e) { return ALLTRIM(e.text()); }

// An element of a row as read: its local name and its text.
struct Field {
    std::string_view name;
    std::string_view text;
};

Error bad_value(std::string_view element, size_t row, std::string_view value) {
    std::string where = row ? " w wierszu " + std::to_string(row) : std::string();
    return Error(kErrValue,
                 "Niepoprawna wartość elementu " + std::string(element) + where + ": \"" + std::string(value) + "\"");
}

// An amount in the schema's form (TKwotowy: digits, an optional sign and
// point, at most two places): "100.005" is refused, never rounded.
Result<Value> amount(const Field& e, size_t row) {
    const std::string t = ALLTRIM(e.text);
    const auto d = jpk::schema_amount(t);
    if (!d) return bad_value(e.name, row, t);
    return Value(*d);
}

// A quantity as xs:decimal writes it: digits with an optional sign and point.
Result<Value> quantity(const Field& e, size_t row) {
    const std::string t = ALLTRIM(e.text);
    size_t digits = 0, points = 0;
    for (size_t i = 0; i < t.size(); ++i) {
        const char c = t[i];
        if (std::isdigit(static_cast<unsigned char>(c))) ++digits;
        else if (c == '.') ++points;
        else if (i != 0 || (c != '-' && c != '+')) return bad_value(e.name, row, t);
    }
    const auto d = digits > 0 && points <= 1 ? Decimal::parse(t) : std::nullopt;
    if (!d) return bad_value(e.name, row, t);
    return Value(*d);
}

// A date "yyyy-mm-dd" as xs:date writes it, a zone after it allowed
// ("2024-05-01Z", "2024-05-01+02:00"); "2O24-01-10", "2024-01-10junk" and
// "2024- 1-10" are refused, never read as some other day.
Result<Value> date(const Field& e, size_t row) {
    const std::string t = ALLTRIM(e.text);
    const std::string_view zone = t.size() > 10 ? std::string_view(t).substr(10) : std::string_view();
    auto two_digits = [](std::string_view z) {
        return std::isdigit(static_cast<unsigned char>(z[0])) && std::isdigit(static_cast<unsigned char>(z[1]));
    };
    const bool zone_ok = zone.empty() || zone == "Z" ||
                         (zone.size() == 6 && (zone[0] == '+' || zone[0] == '-') && two_digits(zone.substr(1)) &&
                          zone[3] == ':' && two_digits(zone.substr(4)));
    const auto d = t.size() >= 10 && zone_ok ? jpk::schema_date(std::string_view(t).substr(0, 10)) : std::nullopt;
    if (!d) return bad_value(e.name, row, t);
    return Value(*d);
}

Result<Value> logical(const Field& e, size_t row) {
    const std::string t = ALLTRIM(e.text);
    if (t == "true" || t == "1") return Value(true);
    if (t == "false" || t == "0") return Value(false);
    return bad_value(e.name, row, t);
}

Result<Value> integer(const Field& e, size_t row) {
    const std::string t = ALLTRIM(e.text);
    bool lexical = !t.empty();
    for (size_t i = 0; i < t.size(); ++i)
        lexical =
            lexical && (std::isdigit(static_cast<unsigned char>(t[i])) || (i == 0 && (t[i] == '-' || t[i] == '+')));
    if (!lexical) return bad_value(e.name, row, t);
    return Value(*Decimal::parse(t));
}

Field field(const xml::Element& e, const std::string& text) { return {e.local_view(), text}; }

Result<Value> typed(const Field& e, FieldKind kind, size_t row) {
    switch (kind) {
        case FieldKind::Integer: return integer(e, row);
        case FieldKind::Amount: return amount(e, row);
        case FieldKind::Quantity: return quantity(e, row);
        case FieldKind::Date: return date(e, row);
        case FieldKind::Logical: return logical(e, row);
        case FieldKind::Text:
        case FieldKind::Stamp: return Value(std::string(e.text));
    }
    return Value();
}

// The writer's key of a ledger element ("K_12" is "k13": the ledger's own
// column numbers), or the element's name in the other kinds.
std::string key_of(const ListDef& list, const std::string& element) {
    static constexpr std::pair<std::string_view, std::string_view> kKeys[] = {
        {"K_1", "k1"},   {"K_2", "k2"},   {"K_3", "k3"},   {"K_4", "k4"},     {"K_5", "k5"},     {"K_6", "k6"},
        {"K_7", "k7"},   {"K_8", "k8"},   {"K_9", "k9"},   {"K_10", "k10"},   {"K_11", "k11"},   {"K_12", "k13"},
        {"K_13", "k14"}, {"K_14", "k15"}, {"K_15", "k16"}, {"K_16A", "k16o"}, {"K_16B", "k16w"}, {"K_17", "k17"}};
    if (list.element != "PKPIRWiersz") return element;
    for (const auto& [e, k] : kKeys)
        if (e == element) return std::string(k);
    return "";
}

// The rows of a document as read: per row element, each row's elements
// (local name, text) in document order, packed.
using RawRows = std::map<std::string, std::vector<PackedRecord>, std::less<>>;

// The names of the row elements of every kind.
bool is_row_element(std::string_view name) {
    for (const EditorKind& k : editor_kinds())
        for (const ListDef& l : lists_of(k))
            if (l.element == name) return true;
    return false;
}

// A row's elements, each one value: an element twice, one inside a value or
// text beside the values refuse the file naming the row and the element.
Result<PackedRecord> raw_row(const xml::Element& e, size_t row) {
    auto values = xml::leaf_values(e);
    if (!values)
        return Error(kErrValue, "Błędna struktura pliku w wierszu " + std::to_string(row) + " (" + e.local_name() +
                                    "): " + values.error().message);
    return PackedRecord(*values);
}

Status read_list(RawRows& raw, const ListDef& list, List& into) {
    const auto found = raw.find(list.element);
    if (found == raw.end()) return {};
    for (PackedRecord& packed : found->second) {
        const Record fields = packed.unpack();
        packed = PackedRecord();
        Record r;
        const size_t n = into.size() + 1;
        for (const auto& [name, value] : fields) {
            const Column* c = column_of(list, key_of(list, name));
            if (!c) continue;
            r.set(std::string(c->key), TRY(typed(Field{name, value.text()}, c->kind, n)));
        }
        // An empty date is refused, never turned into a day of its own.
        if (list.element == "PKPIRWiersz" && !r.has("k2")) return bad_value("K_2", n, "");
        into.emplace_back(std::move(r));
    }
    return {};
}

// Header and subject, for every kind.
Status read_header(xml::Element root, Record& h) {
    const xml::Element head = child(root, "Naglowek");
    for (std::string_view name :
         {"CelZlozenia", "DataWytworzeniaJPK", "DomyslnyKodWaluty", "KodUrzedu", "NazwaSystemu"})
        if (const xml::Element e = child(head, name); e && !trimmed(e).empty())
            h.set(std::string(name), Value(trimmed(e)));
    for (std::string_view name : {"DataOd", "DataDo"})
        if (const xml::Element e = child(head, name); e && !trimmed(e).empty())
            h.set(std::string(name), TRY(date(field(e, e.text()), 0)));
    const xml::Element subject = child(root, "Podmiot1");
    // The identification under IdentyfikatorPodmiotu, then directly under Podmiot1 (the later wins).
    for (xml::Element part : {child(subject, "IdentyfikatorPodmiotu"), subject, child(subject, "AdresPodmiotu")})
        for (xml::Element e = part.first_child(); e; e = e.next_sibling())
            if (!e.first_child()) h.set(e.local_name(), Value(e.text()));
    return {};
}

// The control values as the file gives them; an unreadable one stays empty
// (they are computed again from the rows).
void read_controls(xml::Element root, std::string_view block, std::initializer_list<std::string_view> names, Record& h,
                   bool nested) {
    const xml::Element b = child(root, block);
    if (!b) return;
    Record c;
    for (std::string_view name : names)
        if (const xml::Element e = child(b, name)) {
            const std::string text = e.text();
            const auto v = name.rfind("Liczba", 0) == 0 ? integer(field(e, text), 0) : amount(field(e, text), 0);
            if (v.ok()) (nested ? c : h).set(std::string(name), *v);
        }
    if (nested && !c.empty()) h.set(std::string(block), Value(std::move(c)));
}

// The document's kind, header, lists and control values: `doc` the
// document (without its rows when it was read as it went), `raw` its rows.
Result<EditorDocument> read(const xml::Document& doc, RawRows& raw) {
    const xml::Element root = doc.root();
    const xml::Element head = root && root.local_view() == "JPK" ? child(root, "Naglowek") : xml::Element();
    const xml::Element code = child(head, "KodFormularza");
    const std::string kod = trimmed(code), wariant = trimmed(child(head, "WariantFormularza"));
    if (kod.empty() || wariant.empty()) return Error(kErrUnknownFormat, "Nieznany format pliku");
    const std::string system = ALLTRIM(code.attribute("kodSystemowy"));
    EditorDocument d;
    for (const EditorKind& k : kKinds)
        if (k.Kod == kod && k.Wariant == wariant && (system.empty() || system == k.system_code)) d.kind = &k;
    if (!d.kind)
        return Error(kErrUnsupported,
                     "Edytor nie obsługuje plików " + (system.empty() ? kod + " (" + wariant + ")" : system));
    TRYV(read_header(root, d.hash));
    for (const ListDef& list : lists_of(*d.kind)) {
        List rows;
        TRYV(read_list(raw, list, rows));
        d.hash.set(std::string(list.key), Value(std::move(rows)));
    }
    if (d.kind->Kod == "JPK_VAT") {
        read_controls(root, "SprzedazCtrl", {"LiczbaWierszySprzedazy", "PodatekNalezny"}, d.hash, true);
        read_controls(root, "ZakupCtrl", {"LiczbaWierszyZakupow", "PodatekNaliczony"}, d.hash, true);
    } else if (d.kind->Kod == "JPK_PKPIR") {
        if (const xml::Element info = child(root, "PKPIRInfo"))
            for (std::string_view name : {"P_1", "P_2", "P_3", "P_4"})
                if (const xml::Element e = child(info, name))
                    d.hash.set(std::string(name), TRY(amount(field(e, e.text()), 0)));
        if (const xml::Element spis = child(root, "PKPIRSpis")) {
            if (const xml::Element e = child(spis, "P_5A")) d.hash.set("P_5A", TRY(date(field(e, e.text()), 0)));
            if (const xml::Element e = child(spis, "P_5B")) d.hash.set("P_5B", TRY(amount(field(e, e.text()), 0)));
        }
        read_controls(root, "PKPIRCtrl", {"LiczbaWierszy", "SumaPrzychodow"}, d.hash, false);
    } else {
        read_controls(root, "FakturaCtrl", {"LiczbaFaktur", "WartoscFaktur"}, d.hash, true);
        read_controls(root, "FakturaWierszCtrl", {"LiczbaWierszyFaktur", "WartoscWierszyFaktur"}, d.hash, true);
    }
    return d;
}

}  // namespace

std::span<const EditorKind> editor_kinds() { return kKinds; }

Result<EditorDocument> open_document(const std::filesystem::path& file) {
    // Read as it goes: the rows of a large file are kept, never its tree.
    RawRows raw;
    xml::RowReading rows;
    rows.is_row = [](const xml::Element& e) {
        const xml::Element up = e.parent();
        return up && !up.parent() && is_row_element(e.local_view());
    };
    rows.row = [&](const xml::Element& e) -> Status {
        auto it = raw.find(e.local_view());
        if (it == raw.end()) it = raw.emplace(e.local_name(), std::vector<PackedRecord>{}).first;
        it->second.push_back(TRY(raw_row(e, it->second.size() + 1)));
        return {};
    };
    const xml::Document doc = TRY(xml::Document::read_file(file, rows));
    return read(doc, raw);
}

Result<EditorDocument> read_document(std::string_view text) {
    const xml::Document doc = TRY(xml::Document::parse_text(text));
    RawRows raw;
    if (const xml::Element root = doc.root())
        for (xml::Element e = root.first_child(); e; e = e.next_sibling())
            if (is_row_element(e.local_view())) {
                std::vector<PackedRecord>& list = raw[e.local_name()];
                list.push_back(TRY(raw_row(e, list.size() + 1)));
            }
    return read(doc, raw);
}

namespace {

// The amount pairs of one rate: an empty member goes as 0.00 beside a partner that is not 0.
constexpr std::pair<std::string_view, std::string_view> kPairs[] = {
    {"K_15", "K_16"}, {"K_17", "K_18"}, {"K_19", "K_20"}, {"K_23", "K_24"}, {"K_25", "K_26"}, {"K_27", "K_28"},
    {"K_29", "K_30"}, {"K_32", "K_33"}, {"K_34", "K_35"}, {"K_43", "K_44"}, {"K_45", "K_46"}};

// A row as the writer takes it: texts cut to their fields' sizes (30
// characters for a counterparty's number), empty values left out, the
// partner of a paired amount filled.
Record written_row(const ListDef& list, const Record& r) {
    Record out;
    out.reserve(r.size() + 2);
    for (const auto& [key, value] : r) {
        if (value.is_nil()) continue;
        const Column* c = column_of(list, key);
        if (c && value.is_text() && c->kind == FieldKind::Text && c->size > 0) {
            const int limit = key == "NrKontrahenta" || key == "NrDostawcy" ? 30 : std::min(c->size, 256);
            out.set(key, Value(LEFT(value.text(), limit)));
        } else {
            out.set(key, value);
        }
    }
    for (const auto& [net, tax] : kPairs) {
        const bool has_net = out.has(net), has_tax = out.has(tax);
        if (has_net && !has_tax && !out.get(net).number().is_zero()) out.set(std::string(tax), Value(Decimal()));
        if (has_tax && !has_net && !out.get(tax).number().is_zero()) out.set(std::string(net), Value(Decimal()));
    }
    if (list.element == "PKPIRWiersz") {
        // The ledger's amount columns are always there, an empty one as 0.00.
        for (const char* key : {"k7", "k8", "k9", "k10", "k11", "k13", "k14", "k15", "k16"})
            if (!out.has(key)) out.set(key, Value(Decimal()));
        if (!out.has("k1")) out.set("k1", Value(Decimal()));
        // The research cost goes with its value only.
        if (!out.has("k16w")) out.erase("k16o");
    }
    return out;
}

}  // namespace

Result<std::string> document_text(const EditorDocument& d) {
    if (!d.kind || d.kind->writer_code.empty())
        return Error(kErrViewOnly, "Plik " + std::string(d.kind ? d.kind->system_code : "") +
                                       " można tylko przeglądać i drukować; nie został zapisany");
    Record h = d.hash;
    for (const ListDef& list : lists_of(*d.kind)) {
        List out;
        const Value& in = d.hash.get(list.key);
        if (in.is_list()) {
            out.reserve(in.list().size());
            for (const Value& v : in.list()) out.emplace_back(written_row(list, v.record()));
        }
        h.set(std::string(list.key), Value(std::move(out)));
    }
    // The control values follow the rows, whatever the file said.
    if (d.kind->Kod == "JPK_VAT") {
        jpk::vat_control_sums(h, false);
        for (const auto& [list, block] : {std::pair{"sprzedaz", "SprzedazCtrl"}, std::pair{"zakup", "ZakupCtrl"}})
            if (h.get(list).list().empty()) h.erase(block);
        if (d.kind->Wariant == "3" && ALLTRIM(h.get("NazwaSystemu").text()).empty())
            h.set("NazwaSystemu", Value("RE-ZED"));
    } else {
        Decimal revenue;
        for (const Value& v : h.get("pozycje").list()) revenue += v.record().get("k9").number();
        h.set("LiczbaWierszy", Value(Decimal(static_cast<int64_t>(h.get("pozycje").list().size()))));
        h.set("SumaPrzychodow", Value(revenue));
        // The stocktaking of the year goes only with its date and value.
        h.set("P_5", Value(h.get("P_5A").is_date() && h.get("P_5B").is_number()));
    }
    return jpk::writer_of(d.kind->writer_code)(h);
}

Status save_text(const std::string& text, const std::filesystem::path& file) {
    if (Status s = write_file_atomic(file, text); !s.ok())
        return Error(kErrWrite, "Nie można zapisać pliku " + file.string() + ": " + s.error().message);
    return {};
}

std::optional<std::string> schema_question(const std::string& text, const std::filesystem::path& schemas) {
    xsdcheck::SchemaFinding first;
    const auto r = xsdcheck::verify_text(text, schemas, &first);
    if (r.ok() && *r == 0) return std::nullopt;
    std::string where;
    if (!first.row_element.empty())
        where = "wiersz " + std::to_string(first.row) + " (" + first.row_element + "), element " + first.element + ": ";
    else if (!first.element.empty()) where = "element " + first.element + ": ";
    std::string message = r.ok() ? std::string() : r.error().message;
    if (const size_t at = message.find(";;"); at != std::string::npos) message.erase(at);
    // An enumeration's error lists all its values: the set is left out.
    if (const size_t at = message.find(" {'"); at != std::string::npos) message.erase(at);
    return "Plik nie jest zgodny ze schematem (" + where + message + "). Czy mimo to zapisać plik?";
}

Status save_document(const EditorDocument& d, const std::filesystem::path& file) {
    return save_text(TRY(document_text(d)), file);
}

}  // namespace tvx::jpkeditor

// The editor's kinds, the reading of a document into the JPK data hash and
// its saving through the program's writers.
#include "model/kinds.h"

#include <array>

#include "base/files.h"
#include "base/xbase.h"
#include "jpk/collector.h"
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

Error bad_value(std::string_view element, size_t row, std::string_view value) {
    std::string where = row ? " w wierszu " + std::to_string(row) : std::string();
    return Error(kErrValue, "Niepoprawna wartość elementu " + std::string(element) + where + ": \"" +
                                std::string(value) + "\"");
}

Result<Value> amount(xml::Element e, size_t row) {
    const std::string t = trimmed(e);
    const auto d = Decimal::parse(t);
    // Only the schema's decimal form: digits with an optional sign and point.
    bool lexical = !t.empty();
    for (char c : t) lexical = lexical && (std::isdigit(static_cast<unsigned char>(c)) || c == '.' || c == '-' || c == '+');
    if (!d || !lexical) return bad_value(e.local_name(), row, t);
    return Value(*d);
}

Result<Value> date(xml::Element e, size_t row) {
    const std::string t = trimmed(e);
    // "yyyy-mm-dd", a zone after it allowed ("2024-05-01Z", "+02:00").
    const auto d = t.size() >= 10 && t[4] == '-' && t[7] == '-'
                       ? Date::from_ymd(static_cast<int>(VAL(t.substr(0, 4)).to_int()),
                                        static_cast<int>(VAL(t.substr(5, 2)).to_int()),
                                        static_cast<int>(VAL(t.substr(8, 2)).to_int()))
                       : std::nullopt;
    if (!d) return bad_value(e.local_name(), row, t);
    return Value(*d);
}

bool is_box(std::string_view name) {
    return name.size() == 4 && name[0] == 'K' && name[1] == '_' && std::isdigit(static_cast<unsigned char>(name[2])) &&
           std::isdigit(static_cast<unsigned char>(name[3]));
}

// Header and subject, for every kind.
Status read_header(xml::Element root, Record& h) {
    const xml::Element head = child(root, "Naglowek");
    for (std::string_view name : {"CelZlozenia", "DataWytworzeniaJPK", "DomyslnyKodWaluty", "KodUrzedu", "NazwaSystemu"})
        if (const xml::Element e = child(head, name); e && !trimmed(e).empty()) h.set(std::string(name), Value(trimmed(e)));
    for (std::string_view name : {"DataOd", "DataDo"})
        if (const xml::Element e = child(head, name); e && !trimmed(e).empty()) h.set(std::string(name), TRY(date(e, 0)));
    const xml::Element subject = child(root, "Podmiot1");
    // The identification under IdentyfikatorPodmiotu, then directly under Podmiot1 (the later wins).
    for (xml::Element part : {child(subject, "IdentyfikatorPodmiotu"), subject, child(subject, "AdresPodmiotu")})
        for (xml::Element e = part.first_child(); e; e = e.next_sibling())
            if (!e.first_child()) h.set(e.local_name(), Value(e.text()));
    return {};
}

// The rows of one list: leaves by local name, boxes as amounts, dates as dates.
Status read_rows(xml::Element root, std::string_view row_name, std::string_view key, std::string_view number,
                 Record& h) {
    List rows;
    for (xml::Element e = root.first_child(); e; e = e.next_sibling()) {
        if (e.local_view() != row_name) continue;
        Record r;
        const size_t n = rows.size() + 1;
        for (xml::Element f = e.first_child(); f; f = f.next_sibling()) {
            const std::string name = f.local_name();
            if (name == number) continue;  // renumbered by the writer
            if (is_box(name)) r.set(name, TRY(amount(f, n)));
            else if (name.rfind("Data", 0) == 0) r.set(name, TRY(date(f, n)));
            else r.set(name, Value(f.text()));
        }
        rows.emplace_back(std::move(r));
    }
    h.set(std::string(key), Value(std::move(rows)));
    return {};
}

// The ledger rows of JPK_PKPIR into the keys its writer reads.
Status read_ledger(xml::Element root, Record& h) {
    static constexpr std::pair<std::string_view, std::string_view> kKeys[] = {
        {"K_1", "k1"},   {"K_2", "k2"},   {"K_3", "k3"},   {"K_4", "k4"},   {"K_5", "k5"},   {"K_6", "k6"},
        {"K_7", "k7"},   {"K_8", "k8"},   {"K_9", "k9"},   {"K_10", "k10"}, {"K_11", "k11"}, {"K_12", "k13"},
        {"K_13", "k14"}, {"K_14", "k15"}, {"K_15", "k16"}, {"K_16A", "k16o"}, {"K_16B", "k16w"}, {"K_17", "k17"}};
    if (const xml::Element info = child(root, "PKPIRInfo"))
        for (std::string_view name : {"P_1", "P_2", "P_3", "P_4"})
            if (const xml::Element e = child(info, name)) h.set(std::string(name), TRY(amount(e, 0)));
    if (const xml::Element spis = child(root, "PKPIRSpis")) {
        h.set("P_5", Value(true));
        if (const xml::Element e = child(spis, "P_5A")) h.set("P_5A", TRY(date(e, 0)));
        if (const xml::Element e = child(spis, "P_5B")) h.set("P_5B", TRY(amount(e, 0)));
    }
    List rows;
    for (xml::Element e = root.first_child(); e; e = e.next_sibling()) {
        if (e.local_view() != "PKPIRWiersz") continue;
        Record r;
        const size_t n = rows.size() + 1;
        for (xml::Element f = e.first_child(); f; f = f.next_sibling()) {
            const std::string name = f.local_name();
            for (const auto& [element, key] : kKeys) {
                if (name != element) continue;
                if (name == "K_1") {
                    r.set(std::string(key), TRY(amount(f, n)));
                } else if (name == "K_2") {
                    // An empty date is refused, never turned into a day of its own.
                    r.set(std::string(key), TRY(date(f, n)));
                } else if (name == "K_3" || name == "K_4" || name == "K_5" || name == "K_6" || name == "K_16A" ||
                           name == "K_17") {
                    r.set(std::string(key), Value(f.text()));
                } else {
                    r.set(std::string(key), TRY(amount(f, n)));
                }
            }
        }
        if (!r.has("k2")) return bad_value("K_2", n, "");
        rows.emplace_back(std::move(r));
    }
    h.set("pozycje", Value(std::move(rows)));
    return {};
}

Result<EditorDocument> read(const xml::Document& doc) {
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
        return Error(kErrUnsupported, "Edytor nie obsługuje plików " + (system.empty() ? kod + " (" + wariant + ")" : system));
    TRYV(read_header(root, d.hash));
    if (d.kind->Kod == "JPK_VAT") {
        TRYV(read_rows(root, "SprzedazWiersz", "sprzedaz", "LpSprzedazy", d.hash));
        TRYV(read_rows(root, "ZakupWiersz", "zakup", "LpZakupu", d.hash));
    } else if (d.kind->Kod == "JPK_PKPIR") {
        TRYV(read_ledger(root, d.hash));
    }
    return d;
}

}  // namespace

std::span<const EditorKind> editor_kinds() { return kKinds; }

Result<EditorDocument> open_document(const std::filesystem::path& file) {
    const xml::Document doc = TRY(xml::Document::parse_file(file));
    return read(doc);
}

Result<EditorDocument> read_document(std::string_view text) {
    const xml::Document doc = TRY(xml::Document::parse_text(text));
    return read(doc);
}

Result<std::string> document_text(const EditorDocument& d) {
    if (!d.kind || d.kind->writer_code.empty())
        return Error(kErrViewOnly, "Plik " + std::string(d.kind ? d.kind->system_code : "") +
                                       " można tylko przeglądać i drukować; nie został zapisany");
    Record h = d.hash;
    // The control values follow the rows, whatever the file said.
    if (d.kind->Kod == "JPK_VAT") {
        jpk::vat_control_sums(h, false);
        if (d.kind->Wariant == "3" && ALLTRIM(h.get("NazwaSystemu").text()).empty()) h.set("NazwaSystemu", Value("RE-ZED"));
    } else {
        Decimal revenue;
        for (const Value& v : h.get("pozycje").list()) revenue += v.record().get("k9").number();
        h.set("LiczbaWierszy", Value(Decimal(static_cast<int64_t>(h.get("pozycje").list().size()))));
        h.set("SumaPrzychodow", Value(revenue));
    }
    return jpk::writer_of(d.kind->writer_code)(h);
}

Status save_document(const EditorDocument& d, const std::filesystem::path& file) {
    const std::string text = TRY(document_text(d));
    if (Status s = write_file_atomic(file, text); !s.ok())
        return Error(kErrWrite, "Nie można zapisać pliku " + file.string() + ": " + s.error().message);
    return {};
}

}  // namespace tvx::jpkeditor

// Reading an outside SAF-T file: the header, the subject, the rows with
// their values converted, and the checks against the company and month.
#include <algorithm>
#include <array>
#include <cctype>
#include <cstdint>
#include <optional>
#include <string>

#include "base/box_name.h"
#include "base/xbase.h"
#include "edecl/xml_values.h"
#include "jpk/import.h"
#include "jpk/writers.h"
#include "xml/xml.h"

namespace tvx::jpk {

namespace fs = std::filesystem;

namespace {

// A name matches the wanted local name with no prefix or one of letters,
// digits and underscores.
bool local_named(const xml::Element& e, std::string_view wanted) {
    if (e.local_view() != wanted) return false;
    for (char c : e.prefix_view())
        if (!(std::isalnum(static_cast<unsigned char>(c)) || c == '_')) return false;
    return true;
}

// The first element of the local name below `top` (itself included).
xml::Element first_below(const xml::Element& top, std::string_view wanted) {
    if (local_named(top, wanted)) return top;
    xml::Element found;
    top.each_descendant([&](xml::Element e) {
        if (!local_named(e, wanted)) return true;
        found = e;
        return false;
    });
    return found;
}

std::string row_label(size_t n, std::string_view element) {
    return "w pozycji " + std::to_string(n) + " element " + std::string(element);
}

// An amount in the schema's form; anything else refuses the file, whether
// or not the schema check was made: "1,234" read as 1.23, or an empty
// element read as 0.00, would post a wrong amount in silence.  (An amount
// the row does not have is not read at all.)
Result<Decimal> amount(std::string_view text, size_t row, std::string_view element) {
    const std::string_view t = alltrim_view(text);
    if (t.empty()) return Error(kErrJpkData, "Błędna kwota " + row_label(row, element) + ": pusty element");
    if (auto d = schema_amount(t)) return *d;
    return Error(kErrJpkData, "Błędna kwota " + row_label(row, element) + ": \"" + std::string(t) + "\"");
}

// A date "YYYY-MM-DD": the empty date when empty; anything else refuses the file.
Result<Date> date(std::string_view text, size_t row, std::string_view element) {
    const std::string_view t = alltrim_view(text);
    if (t.empty()) return Date();
    if (auto d = schema_date(t)) return *d;
    return Error(kErrJpkData, "Błędna data " + row_label(row, element) + ": \"" + std::string(t) + "\"");
}

// The value under the key, none when the row has none.  A row's keys are
// few, so they are looked along; a value put under a key the row has
// takes its place without a key made for it, as Record::set keeps it.
Value* find(Record& r, std::string_view key) {
    for (auto& [k, v] : r)
        if (k == key) return &v;
    return nullptr;
}
void put(Record& r, std::string_view key, Value v) {
    if (Value* at = find(r, key)) *at = std::move(v);
    else r.add_new(std::string(key), std::move(v));
}

// A mark is set by "1" or "true" (any case), blanks around ignored.
bool mark(const Value& v) {
    std::string_view t = v.text();
    while (!t.empty() && std::isspace(static_cast<unsigned char>(t.front()))) t.remove_prefix(1);
    while (!t.empty() && std::isspace(static_cast<unsigned char>(t.back()))) t.remove_suffix(1);
    if (t == "1") return true;
    if (t.size() != 4) return false;
    return (t[0] == 't' || t[0] == 'T') && (t[1] == 'r' || t[1] == 'R') && (t[2] == 'u' || t[2] == 'U') &&
           (t[3] == 'e' || t[3] == 'E');
}

// The amount elements of a kind of row, in the file's numbering: "K_from"
// ... "K_to" and one named extra.
struct AmountKeys {
    int from, to;
    std::string_view extra;
    // The key's place among the sums, -1 for a key that is no amount.
    int index(std::string_view key) const {
        if (!extra.empty() && key == extra) return to - from + 1;
        if (key.size() < 3 || key.size() > 4 || key[0] != 'K' || key[1] != '_') return -1;
        int n = 0;
        for (char c : key.substr(2)) {
            if (c < '0' || c > '9') return -1;
            n = n * 10 + (c - '0');
        }
        return n >= from && n <= to ? n - from : -1;
    }
    std::string name(int i) const { return i == to - from + 1 ? std::string(extra) : box_name("K_", from + i); }
    int size() const { return to - from + 1 + (extra.empty() ? 0 : 1); }
};

// Every amount of the row converted in place and added to the kind's sums.
Status convert_amounts(Record& r, const AmountKeys& keys, std::vector<Decimal>& sums, size_t row) {
    if (sums.empty()) sums.resize(static_cast<size_t>(keys.size()));
    for (auto& [key, value] : r) {
        const int i = keys.index(key);
        if (i < 0) continue;
        const Decimal v = TRY(amount(value.text(), row, key));
        value = Value(v);
        sums[static_cast<size_t>(i)] += v;
    }
    return {};
}

void store_sums(Record& into, const AmountKeys& keys, const std::vector<Decimal>& sums) {
    for (size_t i = 0; i < sums.size(); ++i) into.set(keys.name(static_cast<int>(i)), Value(sums[i]));
}

// A date of the row; a date the schema requires (no fallback given) refuses
// the file when it is missing or empty, never becoming the empty date.
Status convert_date(Record& r, std::string_view key, size_t row, std::string_view fallback_key = {}) {
    Value* at = find(r, key);
    Date d = TRY(date(at != nullptr ? std::string_view(at->text()) : std::string_view(), row, key));
    if (d.empty() && fallback_key.empty())
        return Error(kErrJpkData, "Brak daty " + row_label(row, key) + (at != nullptr ? ": pusty element" : ""));
    if (d.empty()) d = r.get(fallback_key).date();
    if (at != nullptr) *at = Value(d);
    else r.add_new(std::string(key), Value(d));
    return {};
}

// SXMLTRIM, with a text that needs nothing of it left as it is.
bool needs_trim(std::string_view t) {
    if (t.empty()) return false;
    if (t.front() == ' ' || t.back() == ' ') return true;
    for (size_t i = 0; i < t.size(); ++i) {
        const char c = t[i];
        if (c == '\n' || c == '\r' || c == '\t' || (c == ' ' && i + 1 < t.size() && t[i + 1] == ' ')) return true;
    }
    return false;
}

void trim_texts(Record& r, std::initializer_list<std::string_view> keys) {
    for (auto& [key, value] : r) {
        bool listed = false;
        for (std::string_view k : keys) listed = listed || key == k;
        if (listed && needs_trim(value.text())) value = Value(edecl::SXMLTRIM(value.text()));
    }
}

void default_text(Record& r, std::string_view key, std::string_view fallback) {
    if (alltrim_view(r.get(key).text()).empty()) put(r, key, Value(std::string(fallback)));
}

constexpr std::array<std::string_view, 12> kProcedureMarks = {
    "WSTO_EE", "IED",  "TP",   "TT_WNT", "TT_D",          "MR_T",
    "MR_UZ",   "I_42", "I_63", "B_SPV",  "B_SPV_DOSTAWA", "B_MPV_PROWIZJA"};

const AmountKeys kSalesVat{10, 39, {}}, kSalesV7{10, 36, "SprzedazVAT_Marza"};
const AmountKeys kPurchasesVat{43, 50, {}}, kPurchasesV7{40, 47, "ZakupVAT_Marza"};
const AmountKeys kLedgerKeys{7, 15, "K_16B"};

Status convert_sale(Record& r, FileKind kind, std::vector<Decimal>& sums, size_t n) {
    TRYV(convert_date(r, "DataWystawienia", n));
    TRYV(convert_date(r, "DataSprzedazy", n, "DataWystawienia"));
    trim_texts(r, {"NazwaKontrahenta", "AdresKontrahenta", "NrKontrahenta", "DowodSprzedazy"});
    if (kind == FileKind::V7) {
        TRYV(convert_amounts(r, kSalesV7, sums, n));
        default_text(r, "NazwaKontrahenta", "BRAK");
        default_text(r, "NrKontrahenta", "BRAK");
        default_text(r, "KodKrajuNadaniaTIN", "PL");
        put(r, "TypDokumentu", Value(alltrim_view(r.get("TypDokumentu").text())));
        // One pass over the row's marks; the texts list them in the schema's order.
        uint32_t groups_set = 0, procedures_set = 0;
        for (const auto& [key, value] : r) {
            if (key.size() == 6 && key.compare(0, 4, "GTU_") == 0) {
                const int g = (key[4] - '0') * 10 + (key[5] - '0');
                if (g >= 1 && g <= 13 && mark(value)) groups_set |= 1u << (g - 1);
                continue;
            }
            // The marks' names hold no small letters; most of a row's names do.
            if (std::any_of(key.begin(), key.end(), [](char c) { return c >= 'a' && c <= 'z'; })) continue;
            for (size_t i = 0; i < kProcedureMarks.size(); ++i)
                if ((key == kProcedureMarks[i] || (i == 0 && key == "EE")) && mark(value)) procedures_set |= 1u << i;
        }
        std::string groups, procedures;
        for (int g = 1; g <= 13; ++g)
            if (groups_set & (1u << (g - 1))) groups += (groups.empty() ? "" : ",") + std::to_string(g);
        put(r, "Oznaczenie", Value(std::move(groups)));
        for (size_t i = 0; i < kProcedureMarks.size(); ++i)
            if (procedures_set & (1u << i))
                procedures += (procedures.empty() ? "" : ",") + std::string(kProcedureMarks[i]);
        put(r, "Procedura", Value(std::move(procedures)));
        put(r, "MPP", Value(mark(r.get("MPP"))));
        put(r, "KorektaPodstawyOpodt", Value(mark(r.get("KorektaPodstawyOpodt"))));
    } else {
        TRYV(convert_amounts(r, kSalesVat, sums, n));
    }
    return {};
}

Status convert_purchase(Record& r, FileKind kind, std::vector<Decimal>& sums, size_t n) {
    TRYV(convert_date(r, "DataZakupu", n));
    TRYV(convert_date(r, "DataWplywu", n, "DataZakupu"));
    trim_texts(r, {"NazwaDostawcy", "AdresDostawcy", "NrDostawcy", "DowodZakupu"});
    if (kind == FileKind::V7) {
        TRYV(convert_amounts(r, kPurchasesV7, sums, n));
        default_text(r, "NazwaDostawcy", "BRAK");
        default_text(r, "NrDostawcy", "BRAK");
        default_text(r, "KodKrajuNadaniaTIN", "PL");
        r.set("DokumentZakupu", Value(ALLTRIM(r.get("DokumentZakupu").text())));
        r.set("MPP", Value(mark(r.get("MPP"))));
        r.set("IMP", Value(mark(r.get("IMP"))));
    } else {
        TRYV(convert_amounts(r, kPurchasesVat, sums, n));
    }
    return {};
}

Status convert_invoice_amounts(Record& r, const std::vector<std::string>& keys, Record& sums, size_t row) {
    for (const std::string& k : keys) {
        if (!r.has(k)) continue;
        const Decimal v = TRY(amount(r.get(k).text(), row, k));
        r.set(k, Value(v));
        sums.set(k, Value(sums.get(k).number() + v));
    }
    return {};
}

Status convert_invoice(Record& r, Record& sums, size_t n) {
    TRYV(convert_date(r, "P_1", n));
    TRYV(convert_date(r, "P_6", n, "P_1"));
    trim_texts(r, {"P_2A", "P_3A", "P_3B", "P_3C", "P_3D", "P_4B", "P_5B"});
    default_text(r, "P_5A", "PL");
    std::vector<std::string> keys;
    for (int i = 1; i <= 7; ++i) keys.push_back("P_13_" + std::to_string(i));
    for (int i = 1; i <= 5; ++i) keys.push_back("P_14_" + std::to_string(i));
    for (int i = 1; i <= 4; ++i) keys.push_back("P_14_" + std::to_string(i) + "W");
    keys.emplace_back("P_15");
    TRYV(convert_invoice_amounts(r, keys, sums, n));
    for (std::string_view m :
         {"P_16", "P_17", "P_18", "P_18A", "P_19", "P_20", "P_21", "P_22", "P_23", "P_106E_2", "P_106E_3"})
        r.set(std::string(m), Value(mark(r.get(m))));
    return {};
}

Status convert_ledger_row(Record& r, std::vector<Decimal>& sums, size_t n) {
    trim_texts(r, {"K_1", "K_3", "K_4", "K_5", "K_6", "K_16A", "K_17"});
    TRYV(convert_date(r, "K_2", n));
    return convert_amounts(r, kLedgerKeys, sums, n);
}

// The one element of the local name below `top`: one that occurs twice, or
// a value (`leaf`) that holds an element, refuses the file naming the
// element, as a row's value does ("w nagłówku", "w danych podmiotu").
enum class Holds { Elements, Value };
Result<xml::Element> single_below(const xml::Element& top, std::string_view wanted, std::string_view where,
                                  Holds holds = Holds::Value) {
    xml::Element found;
    int count = local_named(top, wanted) ? 1 : 0;
    if (count) found = top;
    top.each_descendant([&](xml::Element e) {
        if (!local_named(e, wanted)) return true;
        if (!found) found = e;
        return ++count < 2;
    });
    auto refuse = [&](const std::string& why) {
        return Error(kErrJpkData,
                     "Błędna struktura pliku " + std::string(where) + ": element " + std::string(wanted) + " " + why);
    };
    if (count > 1) return refuse("występuje więcej niż raz");
    if (holds == Holds::Value && found && found.first_child())
        return refuse("zawiera element " + found.first_child().name());
    return found;
}

Result<Record> header_of(const xml::Document& doc) {
    Record h;
    const xml::Element top = TRY(single_below(doc.root(), "Naglowek", "w nagłówku", Holds::Elements));
    if (!top) return h;
    auto take = [&](std::string_view name) -> Result<xml::Element> {
        const xml::Element e = TRY(single_below(top, name, "w nagłówku"));
        if (e) h.set(std::string(name), Value(ALLTRIM(e.text())));
        return e;
    };
    if (const xml::Element code = TRY(take("KodFormularza"))) {
        const std::string system = ALLTRIM(code.attribute("kodSystemowy"));
        h.set("KodSystemowy", Value(system.empty() ? h.get("KodFormularza").text() : system));
        // A JPK_V7 file names itself JPK_VAT and tells its kind in kodSystemowy.
        if (h.get("KodFormularza").text() == "JPK_VAT" && system.rfind("JPK_V7", 0) == 0)
            h.set("KodFormularza", Value(system.substr(0, 7)));
    }
    for (std::string_view n : {"WariantFormularza", "DataWytworzeniaJPK", "CelZlozenia", "DataOd", "DataDo",
                               "DomyslnyKodWaluty", "KodUrzedu", "Rok", "Miesiac"})
        TRY(take(n));
    return h;
}

Result<Record> subject_of(const xml::Document& doc) {
    Record p;
    const xml::Element top = first_below(doc.root(), "Podmiot1");
    if (!top) return p;
    constexpr std::string_view kWhere = "w danych podmiotu";
    if (const xml::Element nip = TRY(single_below(top, "NIP", kWhere))) p.set("NIP", Value(ALLTRIM(nip.text())));
    if (const xml::Element name = TRY(single_below(top, "PelnaNazwa", kWhere))) {
        p.set("PelnaNazwa", Value(edecl::SXMLTRIM(name.text())));
    } else {
        const xml::Element first = TRY(single_below(top, "ImiePierwsze", kWhere));
        const xml::Element last = TRY(single_below(top, "Nazwisko", kWhere));
        if (first || last) p.set("PelnaNazwa", Value(edecl::SXMLTRIM(first.text() + " " + last.text())));
    }
    return p;
}

FileKind kind_of(std::string_view code) {
    if (code == "JPK_V7M" || code == "JPK_V7K") return FileKind::V7;
    if (code == "JPK_FA") return FileKind::Fa;
    if (code == "JPK_PKPIR") return FileKind::Pkpir;
    return FileKind::Vat;
}

// The rows the reading keeps, by the element they come from.
enum RowList { kSales, kPurchases, kInvoices, kLedger, kRowLists };
constexpr std::string_view kRowElements[kRowLists] = {"SprzedazWiersz", "ZakupWiersz", "Faktura", "PKPIRWiersz"};

// The rows of a list as read, packed one after another in blocks of their
// own (no allocation a row) until they are converted; a block is let go
// once its rows are.
class RawRows {
public:
    size_t size() const { return m_at.size(); }
    // The row's values, checked as xml::leaf_values checks them.
    Status add(const xml::Element& row) {
        if (m_blocks.empty() || m_blocks.back().size() >= kBlockBytes) {
            m_blocks.emplace_back();
            m_blocks.back().reserve(kBlockBytes + kBlockBytes / 8);
        }
        std::string& block = m_blocks.back();
        const size_t begin = block.size();
        std::optional<PackedRecord::Appender> out;
        TRYV(xml::each_leaf_value(
            row, [&](size_t count) { out.emplace(block, count); },
            [&](std::string_view name, std::string_view text) { out->add_text(name, text); }));
        m_at.push_back({static_cast<uint32_t>(m_blocks.size() - 1), begin, block.size() - begin});
        return {};
    }
    // The i-th row into `r`; the rows are read in turn, and the blocks
    // before the row's are let go.
    void read(size_t i, Record& r) {
        const Place& at = m_at[i];
        for (; m_released < at.block; ++m_released) std::string().swap(m_blocks[m_released]);
        PackedRecord::unpack_bytes(std::string_view(m_blocks[at.block]).substr(at.offset, at.size), r);
    }
    void clear() {
        m_blocks = {};
        m_at = {};
        m_released = 0;
    }

private:
    static constexpr size_t kBlockBytes = 1u << 20;
    struct Place {
        uint32_t block;
        size_t offset, size;
    };
    std::vector<std::string> m_blocks;
    std::vector<Place> m_at;
    uint32_t m_released = 0;
};

// A SAF-T file read as it goes: its header and subject stay in the document
// returned, every element of the wanted row names anywhere in it becomes a
// row of its children's texts, packed, in document order.  A document that
// is no JPK, or has another root or namespace, is refused before any row of
// it is kept.
struct ReadFile {
    xml::Document doc;
    std::array<RawRows, kRowLists> rows;
};

// Whether an element lies in the header or the subject, the only parts of
// the file beside its rows that the reading looks at.
bool in_header_or_subject(const xml::Element& e) {
    for (xml::Element up = e; up; up = up.parent())
        if (local_named(up, "Naglowek") || local_named(up, "Podmiot1")) return true;
    return false;
}

Result<ReadFile> read_rows(const fs::path& file, const std::array<bool, kRowLists>& wanted) {
    std::error_code ec;
    if (!fs::is_regular_file(file, ec)) return Error(kErrJpkData, std::string(kMsgNoInputFile));
    std::array<RawRows, kRowLists> rows;
    std::string refused, row_refused, file_namespace;
    xml::RowReading reading;
    reading.is_row = [&](const xml::Element& e) {
        if (!e.parent()) {
            file_namespace = e.namespace_uri();
            if (e.local_view() != "JPK" || (file_namespace.rfind("http://jpk.mf.gov.pl/wzor/", 0) != 0 &&
                                            file_namespace.rfind("http://crd.gov.pl/wzor/", 0) != 0))
                refused = "Plik " + file.filename().string() + " nie jest plikiem JPK (element główny " + e.name() +
                          (file_namespace.empty() ? "" : ", przestrzeń nazw " + file_namespace) + ")";
            return false;
        }
        if (!refused.empty()) return false;
        for (size_t i = 0; i < kRowLists; ++i)
            if (wanted[i] && local_named(e, kRowElements[i])) return true;
        return false;
    };
    // Only the root, the header and the subject are kept beside the rows:
    // whatever else a file holds costs nothing, however much of it there is.
    reading.keep = [&](const xml::Element& e) { return !e.parent() || in_header_or_subject(e); };
    reading.row = [&](const xml::Element& e) -> Status {
        size_t list = 0;
        while (list < kRowLists && !(wanted[list] && local_named(e, kRowElements[list]))) ++list;
        const size_t n = rows[list].size() + 1;
        auto refuse = [&](const std::string& why) {
            row_refused = "Błędna struktura pliku w pozycji " + std::to_string(n) + " (" + e.name() + "): " + why;
            return Error(kErrJpkData, row_refused);
        };
        // A row of another namespace is no row of this file, whatever its name.
        if (e.namespace_uri() != file_namespace)
            return refuse("element spoza przestrzeni nazw pliku (" +
                          (e.namespace_uri().empty() ? std::string("brak") : e.namespace_uri()) + ")");
        // Each value is one value: an element twice, an element inside a
        // value or text beside the values refuse the file, whether or not it
        // was checked against its schema.
        if (Status s = rows[list].add(e); !s.ok()) return refuse(s.error().message);
        return {};
    };
    xml::ParseOptions options;
    options.max_bytes = kMaxImportBytes;
    // The root, header and subject with one row: a few hundred elements in
    // any file a system writes.
    options.max_elements = kMaxImportElements;
    auto doc = xml::Document::read_file(file, reading, options);
    if (!doc.ok()) {
        if (!row_refused.empty()) return Error(kErrJpkData, row_refused);
        if (doc.error().code == xml::kErrTooLarge || doc.error().code == xml::kErrDoctype ||
            doc.error().code == xml::kErrElements)
            return Error(kErrJpkData, doc.error().message);
        return Error(kErrJpkData, std::string(kMsgOpenError) + std::to_string(doc.error().code));
    }
    if (!refused.empty()) return Error(kErrJpkData, refused);
    return ReadFile{std::move(*doc), std::move(rows)};
}

// The rows of a list converted one by one, each raw row let go as soon as
// its converted one is kept.
template <class Convert>
Status convert_rows(RawRows& raw, std::vector<FileRow>& into, Convert convert) {
    into.resize(raw.size());
    // One record for every row: the rows have much the same keys, so each
    // takes the room of the one before.
    Record r;
    for (size_t i = 0; i < raw.size(); ++i) {
        raw.read(i, r);
        TRYV(convert(r, i + 1));
        into[i].values = PackedRecord(r);
    }
    raw.clear();
    return {};
}

Result<JpkFile> read(const fs::path& path, const ImportTarget& target, int purpose, bool purchases) {
    std::array<bool, kRowLists> wanted{};
    if (purpose == 4) {
        wanted[kLedger] = true;
    } else {
        wanted[kSales] = wanted[kInvoices] = true;
        wanted[kPurchases] = purchases;
    }
    ReadFile read = TRY(read_rows(path, wanted));
    const xml::Document& doc = read.doc;
    JpkFile f;
    std::error_code ec;
    f.bytes = fs::file_size(path, ec);
    if (ec) f.bytes = 0;
    f.Naglowek = TRY(header_of(doc));
    f.Podmiot = TRY(subject_of(doc));
    f.kind = kind_of(f.code());
    if (Status s = JPKIMP_WERYF(f, target, purpose); !s.ok()) return s.error();
    if (purpose == 4) {
        std::vector<Decimal> sums;
        TRYV(convert_rows(read.rows[kLedger], f.Wiersze,
                          [&](Record& r, size_t n) { return convert_ledger_row(r, sums, n); }));
        for (FileRow& row : f.Wiersze) row.Importuj = true;
        store_sums(f.WierszeSum, kLedgerKeys, sums);
        f.WierszeSum.set("Ilosc", Value(static_cast<long long>(f.Wiersze.size())));
        if (f.Wiersze.empty()) return Error(kErrJpkData, std::string(kMsgNoRows));
        return f;
    }
    if (f.kind == FileKind::Fa) {
        read.rows[kSales].clear();
        read.rows[kPurchases].clear();
        TRYV(convert_rows(read.rows[kInvoices], f.Faktura,
                          [&](Record& r, size_t n) { return convert_invoice(r, f.FakturaSum, n); }));
        f.FakturaSum.set("Ilosc", Value(static_cast<long long>(f.Faktura.size())));
        if (f.Faktura.empty()) return Error(kErrJpkData, std::string(kMsgNoInvoices));
        return f;
    }
    read.rows[kInvoices].clear();
    const bool v7 = f.kind == FileKind::V7;
    std::vector<Decimal> sales_sums;
    TRYV(convert_rows(read.rows[kSales], f.Sprzedaz,
                      [&](Record& r, size_t n) { return convert_sale(r, f.kind, sales_sums, n); }));
    store_sums(f.SprzedazSum, v7 ? kSalesV7 : kSalesVat, sales_sums);
    f.SprzedazSum.set("Ilosc", Value(static_cast<long long>(f.Sprzedaz.size())));
    if (purchases) {
        std::vector<Decimal> purchase_sums;
        TRYV(convert_rows(read.rows[kPurchases], f.Zakup,
                          [&](Record& r, size_t n) { return convert_purchase(r, f.kind, purchase_sums, n); }));
        store_sums(f.ZakupSum, v7 ? kPurchasesV7 : kPurchasesVat, purchase_sums);
        f.ZakupSum.set("Ilosc", Value(static_cast<long long>(f.Zakup.size())));
    } else if (f.Sprzedaz.empty()) {
        return Error(kErrJpkData, std::string(kMsgNoSales));
    }
    return f;
}

std::string year_month(const Date& d) { return STRZERO(Decimal(d.year()), 4) + "-" + STRZERO(Decimal(d.month()), 2); }
std::string year_month(int year, int month) { return STRZERO(Decimal(year), 4) + "-" + STRZERO(Decimal(month), 2); }

}  // namespace

std::optional<Decimal> schema_amount(std::string_view text) {
    auto blank = [](char c) { return c == ' ' || c == '\t' || c == '\r' || c == '\n'; };
    while (!text.empty() && blank(text.front())) text.remove_prefix(1);
    while (!text.empty() && blank(text.back())) text.remove_suffix(1);
    std::string_view digits = text;
    if (!digits.empty() && (digits.front() == '+' || digits.front() == '-')) digits.remove_prefix(1);
    const size_t point = digits.find('.');
    std::string_view whole = digits.substr(0, point);
    std::string_view fraction = point == std::string_view::npos ? std::string_view() : digits.substr(point + 1);
    auto all_digits = [](std::string_view s) {
        return std::all_of(s.begin(), s.end(), [](char c) { return c >= '0' && c <= '9'; });
    };
    if ((whole.empty() && fraction.empty()) || !all_digits(whole) || !all_digits(fraction)) return std::nullopt;
    // The facets count the digits of the value: leading and trailing zeros do not count.
    while (!whole.empty() && whole.front() == '0') whole.remove_prefix(1);
    while (!fraction.empty() && fraction.back() == '0') fraction.remove_suffix(1);
    if (fraction.size() > 2 || whole.size() + fraction.size() > 18) return std::nullopt;
    std::string value = text.front() == '-' ? "-" : "";
    value += whole.empty() ? std::string_view("0") : whole;
    if (!fraction.empty()) value.append(".").append(fraction);
    return Decimal::parse(value);
}

std::optional<Date> schema_date(std::string_view text) {
    auto blank = [](char c) { return c == ' ' || c == '\t' || c == '\r' || c == '\n'; };
    while (!text.empty() && blank(text.front())) text.remove_prefix(1);
    while (!text.empty() && blank(text.back())) text.remove_suffix(1);
    if (text.size() != 10 || text[4] != '-' || text[7] != '-') return std::nullopt;
    int parts[3] = {0, 0, 0};
    for (size_t i = 0, part = 0; i < text.size(); ++i) {
        if (i == 4 || i == 7) {
            ++part;
            continue;
        }
        if (text[i] < '0' || text[i] > '9') return std::nullopt;
        parts[part] = parts[part] * 10 + (text[i] - '0');
    }
    // The schemas' dates have no year 0.
    if (parts[0] == 0) return std::nullopt;
    return Date::from_ymd(parts[0], parts[1], parts[2]);
}

Result<JpkFile> JPKIMP_VATS_WCZYTAJ(const fs::path& file, bool purchases, const ImportTarget& target) {
    return read(file, target, 1, purchases);
}

Result<JpkFile> JPKIMP_PKPIR_WCZYTAJ(const fs::path& file, const ImportTarget& target) {
    return read(file, target, 4, false);
}

Status JPKIMP_WERYF(JpkFile& file, const ImportTarget& t, int purpose) {
    auto fail = [](std::string message) { return Error(kErrJpkData, std::move(message)); };
    const Record& h = file.Naglowek;
    const std::string code = ALLTRIM(h.get("KodFormularza").text());
    if (code.empty()) return fail("Brak kodu formularza (KodFormularza)");
    if (purpose != 1 && purpose != 2 && purpose != 4)
        return fail("Nieobsługiwany cel importu: " + std::to_string(purpose));
    const bool vat_kinds = purpose != 4;
    const bool allowed = vat_kinds ? (code == "JPK_VAT" || code == "JPK_FA" || code == "JPK_V7M" || code == "JPK_V7K")
                                   : code == "JPK_PKPIR";
    if (!allowed)
        return fail("Błędny kod formularza (odczytany: " + code +
                    " wymagane: " + (vat_kinds ? "JPK_VAT, JPK_FA, JPK_V7M, JPK_V7K" : "JPK_PKPIR"));
    file.kind = kind_of(code);
    const bool v7 = file.kind == FileKind::V7;
    const std::string wanted = year_month(t.year, t.month);
    auto in_month = [&](const Date& d) { return d.year() == t.year && d.month() == t.month; };
    if (!v7) {
        auto from = date(h.get("DataOd").text(), 0, "DataOd");
        if (!h.has("DataOd") || !from.ok() || from->empty()) return fail("Brak daty początkowej okresu (DataOd)");
        if (!in_month(*from))
            return fail("Błędny początek okresu (odczytany rok-miesiac: " + year_month(*from) + " wymagany: " + wanted);
        auto to = date(h.get("DataDo").text(), 0, "DataDo");
        if (!h.has("DataDo") || !to.ok() || to->empty()) return fail("Brak daty końcowej okresu (DataDo)");
        if (!in_month(*to))
            return fail("Błędny koniec okresu (odczytany rok-miesiac: " + year_month(*to) + " wymagany: " + wanted);
    } else {
        const std::string year = ALLTRIM(h.get("Rok").text()), month = ALLTRIM(h.get("Miesiac").text());
        if (year.empty() || month.empty()) return fail("Brak roku lub miesiąca w nagłówku deklaracji");
        // "2024abc" is no year: VAL would read its digits and pass it.
        auto digits = [](const std::string& t, size_t most) {
            return t.size() <= most && std::all_of(t.begin(), t.end(), [](char c) { return c >= '0' && c <= '9'; });
        };
        if (!digits(year, 4)) return fail("Błędna wartość elementu Rok w nagłówku deklaracji: \"" + year + "\"");
        if (!digits(month, 2)) return fail("Błędna wartość elementu Miesiac w nagłówku deklaracji: \"" + month + "\"");
        if (VAL(year) != Decimal(t.year) || VAL(month) != Decimal(t.month))
            return fail("Błędny okres danych w pliku (odcytany rok-miesiąc: " + year + "-" + month);
    }
    const std::string nip = edecl::TRIMNIP(file.Podmiot.get("NIP").text());
    if (nip.empty()) return fail("Brak nr NIP podmiotu na formlularzu JPK");
    const std::string company = edecl::TRIMNIP(t.nip);
    if (nip != company) return fail("Nieprawidłowy NIP dokumentu (odczytany: " + nip + " wymagany: " + company);
    if (v7) {
        const Date first = *Date::from_ymd(t.year, t.month, 1);
        file.Naglowek.set("DataOd", Value(edecl::DATE2STRXML(first)));
        file.Naglowek.set("DataDo", Value(edecl::DATE2STRXML(first.end_of_month())));
    }
    return {};
}

}  // namespace tvx::jpk

#include "jpk/writers.h"

#include <sys/mman.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <charconv>
#include <cstdint>
#include <cstring>
#include <initializer_list>
#include <optional>
#include <span>

#include "base/box_name.h"
#include "base/helpers.h"
#include "base/xbase.h"
#include "edecl/xml_values.h"
#include "jpk/register_box.h"

// Linux 5.14; older headers lack the name, older kernels refuse the advice.
#ifndef MADV_POPULATE_WRITE
#define MADV_POPULATE_WRITE 23
#endif

namespace tvx::jpk {

// ---- the boxes' names --------------------------------------------------------------------

namespace {

// The names of the boxes by their places, made once: the rows are read and
// written by the ten thousand.
struct BoxNames {
    std::array<std::string, kBoxPlaces> by_place;
    BoxNames() {
        for (int n = kFirstBox; n <= kLastBox; ++n) by_place[Box{n}.place()] = box_name("K_", n);
        by_place[kReverseChargeTax.place()] = box_name("K_", kReverseChargeTax.number, "V");
    }
};
const BoxNames& box_names() {
    static const BoxNames names;
    return names;
}

}  // namespace

std::string_view box_key(Box box) { return box_names().by_place[box.place()]; }

std::optional<Box> box_of_key(std::string_view key) {
    // The box is read from the key's two digits (and box 32's "V"); the key
    // names it only when it is the box's name itself, so "K_190" or "K_19 "
    // are none.
    const auto digit = [&](size_t i) { return key[i] >= '0' && key[i] <= '9'; };
    if (key.size() < 4 || key.size() > 5 || !key.starts_with("K_") || !digit(2) || !digit(3)) return std::nullopt;
    const int n = (key[2] - '0') * 10 + (key[3] - '0');
    if (n < kFirstBox || n > kLastBox) return std::nullopt;
    const Box box = key.size() == 5 ? kReverseChargeTax : Box{n};
    if (box_key(box) != key) return std::nullopt;
    return box;
}

namespace {

using edecl::BOOL2SXML;
using edecl::DATE2STRXML;
using edecl::STR2SXML;
using edecl::TILOSCIJPK;
using edecl::TKWOTA2;
using edecl::TKWOTAC;
using edecl::TRIMNIP;

constexpr std::string_view kSystemName = "Talvorex";
constexpr std::string_view kXsi = "http://www.w3.org/2001/XMLSchema-instance";
constexpr std::string_view kKck = "http://crd.gov.pl/xml/schematy/dziedzinowe/mf/2013/05/23/eD/KodyCECHKRAJOW/";
constexpr std::string_view kEtd2016 = "http://crd.gov.pl/xml/schematy/dziedzinowe/mf/2016/01/25/eD/DefinicjeTypy/";

// The namespaces are the published schemas' own (onlinelib/xsd); JPK_EWP
// (3) has no schema at hand: its namespace is the one the online library's
// schema table names for it, its shared types those of the JPK_EWP (2)
// edition.
constexpr std::array<SaftKind, 7> kKinds = {{
    {"JPKV7M-2", "JPK_V7M (2)", "1-0E", "JPK_VAT", 2, "http://crd.gov.pl/wzor/2021/12/27/11148/",
     "http://crd.gov.pl/xml/schematy/dziedzinowe/mf/2021/06/08/eD/DefinicjeTypy/", "", false, true, false,
     "JPK_V7M_2/Schemat_JPK_V7M(2)_v1-0E.xsd"},
    {"JPKV7K-2", "JPK_V7K (2)", "1-0E", "JPK_VAT", 2, "http://crd.gov.pl/wzor/2021/12/27/11149/",
     "http://crd.gov.pl/xml/schematy/dziedzinowe/mf/2021/06/08/eD/DefinicjeTypy/", "", false, true, false,
     "JPK_V7K_2/Schemat_JPK_V7K(2)_v1-0E.xsd"},
    {"JPKVAT-3", "JPK_VAT (3)", "1-1", "JPK_VAT", 3, "http://jpk.mf.gov.pl/wzor/2017/11/13/1113/", kEtd2016, "", true,
     false, false, "JPK_VAT_3/Schemat_JPK_VAT(3)_v1-1.xsd"},
    {"JPKVAT-2", "JPK_VAT (2)", "1-0", "JPK_VAT", 2, "http://jpk.mf.gov.pl/wzor/2016/10/26/10261/", kEtd2016, "", true,
     false, false, "JPK_VAT_2/Schemat_JPK_VAT(2)_v1-0.xsd"},
    {"JPKFA-4", "JPK_FA (4)", "1-0", "JPK_FA", 4, "http://jpk.mf.gov.pl/wzor/2022/02/17/02171/",
     "http://crd.gov.pl/xml/schematy/dziedzinowe/mf/2018/08/24/eD/DefinicjeTypy/", "", false, false, true,
     "JPK_FA_4/Schemat_JPK_FA(4)_v1-0.xsd"},
    {"JPKKPR-2", "JPK_PKPIR (2)", "1-0", "JPK_PKPIR", 2, "http://jpk.mf.gov.pl/wzor/2016/10/26/10262/", kEtd2016, kKck,
     false, false, true, "JPK_PKPIR_2/Schemat_JPK_PKPIR(2)_v1-0.xsd"},
    {"JPKEWP-3", "JPK_EWP (3)", "1-1", "JPK_EWP", 3, "http://jpk.mf.gov.pl/wzor/2022/02/01/02011/",
     "http://crd.gov.pl/xml/schematy/dziedzinowe/mf/2020/03/11/eD/DefinicjeTypy/", kKck, false, false, false, ""},
}};

// ---- the text ------------------------------------------------------------------------

// JPKSTRND of `text` appended to `out`.
void append_jpkstrnd(std::string& out, std::string_view text) {
    const std::string_view t = alltrim_view(text);
    if (t.empty()) out += "brak";
    else edecl::append_sxml(out, t);
}

// A text as held, trimmed; a number as its digits; a date as "YYYY-MM-DD".
void append_plain(std::string& out, const Value& v) {
    switch (v.type()) {
        case ValueType::Text: out += alltrim_view(v.text()); break;
        case ValueType::Number: out += NUMTOSTR(v.number()); break;
        case ValueType::Date: edecl::append_xml_date(out, v.date()); break;
        case ValueType::Logical: out += v.logical() ? "1" : "0"; break;
        default: break;
    }
}

// A leaf element's start at its depth and its end, made once: the row
// writers put them out by the million.
class LeafTag {
public:
    LeafTag(int depth, std::string_view tag)
        : m_open(std::string(static_cast<size_t>(2 * depth), ' ') + "<" + std::string(tag) + ">"),
          m_close("</" + std::string(tag) + ">\r\n") {}
    std::string_view open() const { return m_open; }
    std::string_view close() const { return m_close; }

private:
    std::string m_open, m_close;
};

// One element a line, two spaces a level, CR LF after each line.  The text
// is kept whole for a writer that returns it, or handed to a TextOut a part
// at a time (after a row, once the part is large enough).
class Out {
public:
    explicit Out(size_t reserve, const TextOut* out = nullptr) : m_out(out) {
        m_text.reserve(out != nullptr ? kPart + 65536 : reserve);
    }
    void raw(std::string_view s) { m_text += s; }
    void eol() { put({"\r\n"}); }
    void open(int depth, std::string_view tag, std::string_view attributes = {}) {
        put({indent(depth), "<", tag, attributes, ">\r\n"});
    }
    void close(int depth, std::string_view tag) { put({indent(depth), "</", tag, ">\r\n"}); }
    // `value` is XML text already.
    void leaf(int depth, std::string_view tag, std::string_view value, std::string_view attributes = {}) {
        put({indent(depth), "<", tag, attributes, ">", value, "</", tag, ">\r\n"});
    }
    // A leaf whose XML text `fill` appends to the text itself: the values of
    // a year's rows are not made as strings of their own first.
    template <class Fill>
    void leaf_by(int depth, std::string_view tag, Fill&& fill) {
        put({indent(depth), "<", tag, ">"});
        fill(m_text);
        put({"</", tag, ">\r\n"});
    }
    template <class Fill>
    void leaf_by(const LeafTag& tag, Fill&& fill) {
        m_text += tag.open();
        fill(m_text);
        m_text += tag.close();
    }
    // The leaves of the values the rows carry: a free text as JPKSTRND
    // writes it, an amount as TKWOTA2, a value as plain() gives it.
    void text_leaf(int depth, std::string_view tag, std::string_view text) {
        leaf_by(depth, tag, [&](std::string& out) { append_jpkstrnd(out, text); });
    }
    void amount_leaf(int depth, std::string_view tag, const Decimal& amount) {
        leaf_by(depth, tag, [&](std::string& out) { edecl::append_amount(out, amount); });
    }
    void plain_leaf(int depth, std::string_view tag, const Value& value) {
        leaf_by(depth, tag, [&](std::string& out) { append_plain(out, value); });
    }
    void text_leaf(const LeafTag& tag, std::string_view text) {
        leaf_by(tag, [&](std::string& out) { append_jpkstrnd(out, text); });
    }
    void amount_leaf(const LeafTag& tag, const Decimal& amount) {
        leaf_by(tag, [&](std::string& out) { edecl::append_amount(out, amount); });
    }
    void plain_leaf(const LeafTag& tag, const Value& value) {
        leaf_by(tag, [&](std::string& out) { append_plain(out, value); });
    }
    void leaf(const LeafTag& tag, std::string_view value) {
        m_text += tag.open();
        m_text += value;
        m_text += tag.close();
    }
    // After each row: a large enough part goes out; the error of the
    // output, once there was one.
    Status part_done() {
        if (m_out != nullptr && m_text.size() >= kPart) return hand_on();
        return m_failed;
    }
    Status finish() { return m_out != nullptr ? hand_on() : m_failed; }
    std::string take() { return std::move(m_text); }

private:
    // Parts of a quarter of a megabyte: large for the writes, small beside a year's rows.
    static constexpr size_t kPart = 256 * 1024;
    Status hand_on() {
        if (m_failed.ok() && !m_text.empty()) m_failed = (*m_out)(m_text);
        m_text.clear();
        return m_failed;
    }
    static std::string_view indent(int depth) {
        static constexpr std::string_view kSpaces = "                ";
        return kSpaces.substr(0, static_cast<size_t>(2 * depth));
    }
    // The pieces of a line copied at once: a year's rows make millions of them.
    void put(std::initializer_list<std::string_view> pieces) {
        size_t n = 0;
        for (std::string_view p : pieces) n += p.size();
        const size_t at = m_text.size();
        m_text.resize(at + n);
        char* to = m_text.data() + at;
        for (std::string_view p : pieces) {
            // An empty piece may have no bytes to point at.
            if (p.empty()) continue;
            std::memcpy(to, p.data(), p.size());
            to += p.size();
        }
    }
    std::string m_text;
    const TextOut* m_out = nullptr;
    Status m_failed;
};

// The lists of a document: the hash's own, or the sources that stand in
// for them.
class Lists {
public:
    Lists(const Record& hash, const RowSources* sources) : m_hash(hash), m_sources(sources) {}
    size_t size(std::string_view key) const {
        if (const RowSource* s = source(key)) return s->size();
        return m_hash.get(key).list().size();
    }
    Status each(std::string_view key, const std::function<Status(const Record&)>& row) const {
        if (const RowSource* s = source(key)) return s->each(row);
        for (const Value& v : m_hash.get(key).list()) TRYV(row(v.record()));
        return {};
    }

    // The list's rows packed, when its source keeps them so.
    const PackedRows* packed(std::string_view key) const {
        const RowSource* s = source(key);
        return s != nullptr ? s->packed() : nullptr;
    }

private:
    const RowSource* source(std::string_view key) const {
        if (m_sources != nullptr)
            for (const auto& [k, s] : *m_sources)
                if (k == key) return s;
        return nullptr;
    }
    const Record& m_hash;
    const RowSources* m_sources;
};

std::string attr(std::string_view name, std::string_view value) {
    return " " + std::string(name) + "=\"" + STR2SXML(value) + "\"";
}

// The procedure marks of a JPK_V7 sales row, in the schema's order.
constexpr std::array<std::string_view, 12> kProcedures = {"WSTO_EE",       "IED",           "TP",   "TT_WNT", "TT_D",
                                                          "MR_T",          "MR_UZ",         "I_42", "I_63",   "B_SPV",
                                                          "B_SPV_DOSTAWA", "B_MPV_PROWIZJA"};

// ---- reading the hash -----------------------------------------------------------------

bool present(const Record& r, std::string_view key) { return !r.get(key).is_nil(); }

std::string plain(const Value& v) {
    std::string out;
    append_plain(out, v);
    return out;
}
std::string plain(const Record& r, std::string_view key) { return plain(r.get(key)); }

// A date element: a date value, or a date text as held.
std::string date_text(const Record& r, std::string_view key) { return plain(r, key); }

Decimal number(const Record& r, std::string_view key) {
    const Value& v = r.get(key);
    if (v.is_number()) return v.number();
    if (v.is_text()) return VAL(v.text());
    return Decimal();
}
bool logical(const Record& r, std::string_view key) { return r.get(key).logical(); }
std::string whole_digits(const Record& r, std::string_view key) { return TKWOTAC(number(r, key)); }
std::string amount(const Record& r, std::string_view key) { return TKWOTA2(number(r, key)); }
std::string free_text(const Record& r, std::string_view key) { return JPKSTRND(r.get(key).text()); }
const List& list(const Record& r, std::string_view key) { return r.get(key).list(); }
// A number without a leading "#", the mark of a number that collided on
// import: the text JPKSTRND is to write.
std::string_view document_number_view(std::string_view text) {
    std::string_view number = alltrim_view(text);
    if (!number.empty() && number.front() == '#') number.remove_prefix(1);
    return number;
}
std::string_view document_number_view(const Value& v) { return document_number_view(std::string_view(v.text())); }
std::string_view document_number_view(const Record& r, std::string_view key) {
    return document_number_view(r.get(key));
}
std::string tax_number(const Record& r, std::string_view key) { return JPKSTRND(TRIMNIP(r.get(key).text())); }
// The runs write złoty; a file the editor opened keeps its own currency.
std::string currency(const Record& h) {
    const std::string c = ALLTRIM(h.get("DomyslnyKodWaluty").text());
    return c.empty() ? std::string("PLN") : STR2SXML(c);
}

// ---- shared parts -------------------------------------------------------------------

std::string root_attributes(const SaftKind& k) {
    std::string a = attr("xmlns", k.ns) + attr("xmlns:etd", k.etd);
    if (!k.kck.empty()) a += attr("xmlns:kck", k.kck);
    if (k.binds_xsi) a += attr("xmlns:xsi", kXsi);
    if (k.binds_tns) a += attr("xmlns:tns", k.ns);
    return a;
}

void start_document(Out& o, const SaftKind& k, bool break_after_declaration) {
    o.raw("<?xml version=\"1.0\" encoding=\"UTF-8\"?>");
    if (break_after_declaration) o.eol();
    o.open(0, "JPK", root_attributes(k));
}

void form_code(Out& o, const SaftKind& k) {
    o.leaf(2, "KodFormularza", k.form_code,
           attr("kodSystemowy", k.system_code) + attr("wersjaSchemy", k.schema_version));
    o.leaf(2, "WariantFormularza", std::to_string(k.variant));
}

std::string purpose(const Record& h, const SaftKind& k) {
    if (k.purpose_one_only) return "1";
    const std::string p = plain(h, "CelZlozenia");
    return p.empty() ? "1" : p;
}

// AdresPodmiotu's children, with the prefix the variant gives them.
void address(Out& o, const Record& h, std::string_view prefix, bool with_post_office) {
    auto tag = [&](std::string_view name) { return std::string(prefix) + std::string(name); };
    auto text = [&](std::string_view key) { return STR2SXML(h.get(key).text()); };
    // The program's companies are Polish; a file the editor opened keeps its own code.
    const std::string country = ALLTRIM(h.get("KodKraju").text());
    o.leaf(3, tag("KodKraju"), country.empty() ? std::string("PL") : STR2SXML(country));
    o.leaf(3, tag("Wojewodztwo"), text("Wojewodztwo"));
    o.leaf(3, tag("Powiat"), text("Powiat"));
    o.leaf(3, tag("Gmina"), text("Gmina"));
    if (!ALLTRIM(h.get("Ulica").text()).empty()) o.leaf(3, tag("Ulica"), text("Ulica"));
    o.leaf(3, tag("NrDomu"), text("NrDomu"));
    if (!ALLTRIM(h.get("NrLokalu").text()).empty()) o.leaf(3, tag("NrLokalu"), text("NrLokalu"));
    o.leaf(3, tag("Miejscowosc"), text("Miejscowosc"));
    o.leaf(3, tag("KodPocztowy"), text("KodPocztowy"));
    if (with_post_office) o.leaf(3, tag("Poczta"), text("Poczta"));
}

// Podmiot1 of the variants that identify the company with an address.
void subject_with_address(Out& o, const Record& h, std::string_view id_prefix, std::string_view address_prefix,
                          bool with_post_office) {
    o.open(1, "Podmiot1");
    o.open(2, "IdentyfikatorPodmiotu");
    o.leaf(3, std::string(id_prefix) + "NIP", STR2SXML(TRIMNIP(h.get("NIP").text())));
    o.leaf(3, std::string(id_prefix) + "PelnaNazwa", STR2SXML(h.get("PelnaNazwa").text()));
    if (const std::string regon = ALLTRIM(h.get("REGON").text()); !regon.empty())
        o.leaf(3, std::string(id_prefix) + "REGON", STR2SXML(regon));
    o.close(2, "IdentyfikatorPodmiotu");
    o.open(2, "AdresPodmiotu");
    address(o, h, address_prefix, with_post_office);
    o.close(2, "AdresPodmiotu");
    o.close(1, "Podmiot1");
}

// The boxes of a row in a fixed order, each written when the row holds it.
void boxes(Out& o, int depth, const Record& row,
           std::initializer_list<std::pair<std::string_view, std::string_view>> map) {
    for (const auto& [element, key] : map)
        if (present(row, key)) o.amount_leaf(depth, element, number(row, key));
}

// One pass over a register row: its boxes by number and its marks, so a
// year's rows are not searched key by key for thirty boxes each.
struct RowView {
    std::array<const Value*, kBoxPlaces> box{};  // by Box::place()
    uint32_t groups = 0;                         // GTU_01 ... GTU_13 set, bit n-1
    uint32_t procedures = 0;                     // kProcedures set, bit i

    RowView(const Record& r, std::span<const std::string_view> procedure_marks) {
        for (const auto& [key, value] : r) {
            if (value.is_nil()) continue;
            if (const std::optional<Box> b = box_of_key(key)) {
                box[b->place()] = &value;
            } else if (key.size() == 6 && key.compare(0, 4, "GTU_") == 0) {
                const int n = (key[4] - '0') * 10 + (key[5] - '0');
                if (n >= 1 && n <= 13 && value.logical()) groups |= 1u << (n - 1);
            } else if (value.is_logical() && value.logical()) {
                for (size_t i = 0; i < procedure_marks.size(); ++i)
                    if (key == procedure_marks[i]) procedures |= 1u << i;
            }
        }
    }
    // The box's amount element, when the row holds the box.
    void write(Out& o, Box b, const LeafTag& element) const {
        if (const Value* v = box[b.place()]) o.amount_leaf(element, v->number());
    }
};

// The leaves "K_10" ... "K_50" of a row's boxes, each made once: the rows
// are written by the ten thousand.
const std::vector<LeafTag>& register_boxes() {
    static const std::vector<LeafTag> leaves = [] {
        std::vector<LeafTag> a;
        for (int i = 0; i <= 50; ++i) a.emplace_back(2, box_name("K_", i));
        return a;
    }();
    return leaves;
}

void control(Out& o, int depth, const Record& h, std::string_view block, std::string_view count, std::string_view sum) {
    if (!h.get(block).is_record()) return;
    const Record& c = h.get(block).record();
    o.open(depth, block);
    o.leaf(depth + 1, count, whole_digits(c, count));
    o.leaf(depth + 1, sum, amount(c, sum));
    o.close(depth, block);
}

// ---- JPK_V7M (2), JPK_V7K (2) ------------------------------------------------------------

void v7_declaration(Out& o, const Record& h, bool quarterly) {
    const Record& d = h.get("DekV7").record();
    auto mark = [&](std::string_view box) {
        if (logical(d, box)) o.leaf(3, box, "1");
    };
    o.open(1, "Deklaracja");
    o.open(2, "Naglowek");
    o.leaf(3, "KodFormularzaDekl", quarterly ? "VAT-7K" : "VAT-7",
           attr("kodSystemowy", quarterly ? "VAT-7K (16)" : "VAT-7 (22)") + attr("kodPodatku", "VAT") +
               attr("rodzajZobowiazania", "Z") + attr("wersjaSchemy", "1-0E"));
    o.leaf(3, "WariantFormularzaDekl", quarterly ? "16" : "22");
    if (quarterly) o.leaf(3, "Kwartal", plain(h, "Kwartal"));
    o.close(2, "Naglowek");
    o.open(2, "PozycjeSzczegolowe");
    for (int i = 10; i <= 53; ++i) {
        const std::string box = box_name("P_", i);
        o.leaf(3, box, whole_digits(d, box));
    }
    if (!number(d, "P_54").is_zero()) o.leaf(3, "P_54", whole_digits(d, "P_54"));
    for (std::string_view box : {"P_540", "P_55", "P_56", "P_560", "P_57", "P_58"}) mark(box);
    if (logical(d, "P_59")) {
        o.leaf(3, "P_59", "1");
        o.leaf(3, "P_60", whole_digits(d, "P_60"));
        o.leaf(3, "P_61", STR2SXML(d.get("P_61").text()));
    }
    if (number(d, "P_62") > Decimal(0)) o.leaf(3, "P_62", whole_digits(d, "P_62"));
    for (std::string_view box : {"P_63", "P_64", "P_65", "P_66", "P_660"}) mark(box);
    if (!number(d, "P_68").is_zero() || !number(d, "P_69").is_zero()) {
        o.leaf(3, "P_68", whole_digits(d, "P_68"));
        o.leaf(3, "P_69", whole_digits(d, "P_69"));
    }
    if (logical(d, "ORDZUrob") && !ALLTRIM(d.get("ORDZU").text()).empty()) {
        std::string text = d.get("ORDZU").text();
        for (char& c : text)
            if (c == '\r' || c == '\n') c = ' ';
        o.leaf(3, "P_ORDZU", STR2SXML(text));
    }
    o.close(2, "PozycjeSzczegolowe");
    o.leaf(2, "Pouczenia", "1");
    o.close(1, "Deklaracja");
}

void v7_sale(Out& o, const Record& r, size_t lp) {
    // The rows stand at the level of Ewidencja, their children one deeper.
    constexpr int d = 2;
    o.open(1, "SprzedazWiersz");
    o.leaf(d, "LpSprzedazy", std::to_string(lp));
    if (present(r, "KodKrajuNadaniaTIN")) o.leaf(d, "KodKrajuNadaniaTIN", STR2SXML(plain(r, "KodKrajuNadaniaTIN")));
    o.text_leaf(d, "NrKontrahenta", TRIMNIP(r.get("NrKontrahenta").text()));
    o.text_leaf(d, "NazwaKontrahenta", r.get("NazwaKontrahenta").text());
    o.text_leaf(d, "DowodSprzedazy", document_number_view(r, "DowodSprzedazy"));
    o.plain_leaf(d, "DataWystawienia", r.get("DataWystawienia"));
    if (const std::string sold = date_text(r, "DataSprzedazy"); !sold.empty()) o.leaf(d, "DataSprzedazy", sold);
    if (const std::string type = plain(r, "TypDokumentu"); !type.empty()) o.leaf(d, "TypDokumentu", STR2SXML(type));
    const RowView v(r, kProcedures);
    for (int g = 1; g <= 13; ++g)
        if (v.groups & (1u << (g - 1))) o.leaf(d, std::string(g < 10 ? "GTU_0" : "GTU_") + std::to_string(g), "1");
    for (size_t i = 0; i < kProcedures.size(); ++i)
        if (v.procedures & (1u << i)) o.leaf(d, kProcedures[i], "1");
    if (logical(r, "KorektaPodstawyOpodt")) {
        o.leaf(d, "KorektaPodstawyOpodt", "1");
        if (!date_text(r, "TerminPlatnosci").empty()) o.leaf(d, "TerminPlatnosci", date_text(r, "TerminPlatnosci"));
        if (!date_text(r, "DataZaplaty").empty()) o.leaf(d, "DataZaplaty", date_text(r, "DataZaplaty"));
    }
    const std::vector<LeafTag>& boxes = register_boxes();
    for (int k = kFirstBox; k <= 31; ++k) v.write(o, Box{k}, boxes[static_cast<size_t>(k)]);
    v.write(o, kReverseChargeTax, boxes[static_cast<size_t>(kReverseChargeTax.number)]);
    // The declaration's boxes 33 to 36 are the register's 36 to 39.
    for (int k = 36; k <= 39; ++k) v.write(o, Box{k}, boxes[static_cast<size_t>(k - 3)]);
    if (present(r, "SprzedazVAT_Marza")) o.amount_leaf(d, "SprzedazVAT_Marza", number(r, "SprzedazVAT_Marza"));
    o.close(1, "SprzedazWiersz");
}

void v7_purchase(Out& o, const Record& r, size_t lp) {
    constexpr int d = 2;
    o.open(1, "ZakupWiersz");
    o.leaf(d, "LpZakupu", std::to_string(lp));
    if (present(r, "KodKrajuNadaniaTIN")) o.leaf(d, "KodKrajuNadaniaTIN", STR2SXML(plain(r, "KodKrajuNadaniaTIN")));
    o.text_leaf(d, "NrDostawcy", TRIMNIP(r.get("NrDostawcy").text()));
    o.text_leaf(d, "NazwaDostawcy", r.get("NazwaDostawcy").text());
    o.text_leaf(d, "DowodZakupu", document_number_view(r, "DowodZakupu"));
    o.plain_leaf(d, "DataZakupu", r.get("DataZakupu"));
    if (const std::string came = date_text(r, "DataWplywu"); !came.empty()) o.leaf(d, "DataWplywu", came);
    if (const std::string type = plain(r, "DokumentZakupu"); !type.empty()) o.leaf(d, "DokumentZakupu", STR2SXML(type));
    if (logical(r, "IMP")) o.leaf(d, "IMP", "1");
    // The declaration's boxes 40 to 47 are the register's 43 to 50.
    const RowView v(r, {});
    const std::vector<LeafTag>& boxes = register_boxes();
    for (int k = 43; k <= kLastBox; ++k) v.write(o, Box{k}, boxes[static_cast<size_t>(k - vat::kV7InputBoxShift)]);
    if (present(r, "ZakupVAT_Marza")) o.amount_leaf(d, "ZakupVAT_Marza", number(r, "ZakupVAT_Marza"));
    o.close(1, "ZakupWiersz");
}

Status v7(const Record& h, const Lists& l, Out& o, const SaftKind& k, bool quarterly) {
    start_document(o, k, true);
    o.open(1, "Naglowek");
    form_code(o, k);
    o.leaf(2, "DataWytworzeniaJPK", STR2SXML(plain(h, "DataWytworzeniaJPK")));
    o.leaf(2, "NazwaSystemu", kSystemName);
    o.leaf(2, "CelZlozenia", purpose(h, k), attr("poz", "P_7"));
    o.leaf(2, "KodUrzedu", STR2SXML(plain(h, "KodUrzedu")));
    o.leaf(2, "Rok", plain(h, "Rok"));
    o.leaf(2, "Miesiac", plain(h, "Miesiac"));
    o.close(1, "Naglowek");

    o.open(1, "Podmiot1", attr("rola", "Podatnik"));
    const std::string email = STR2SXML(h.get("EMail").text());
    const std::string phone = ALLTRIM(h.get("Tel").text());
    if (logical(h, "Spolka")) {
        o.open(2, "OsobaNiefizyczna");
        o.leaf(3, "NIP", STR2SXML(TRIMNIP(h.get("NIP").text())));
        o.leaf(3, "PelnaNazwa", STR2SXML(h.get("PelnaNazwa").text()));
        o.leaf(3, "Email", email);
        if (!phone.empty()) o.leaf(3, "Telefon", STR2SXML(phone));
        o.close(2, "OsobaNiefizyczna");
    } else {
        o.open(2, "OsobaFizyczna");
        o.leaf(3, "etd:NIP", STR2SXML(TRIMNIP(h.get("NIP").text())));
        o.leaf(3, "etd:ImiePierwsze", STR2SXML(h.get("ImiePierwsze").text()));
        o.leaf(3, "etd:Nazwisko", STR2SXML(h.get("Nazwisko").text()));
        o.leaf(3, "etd:DataUrodzenia", date_text(h, "DataUrodzenia"));
        o.leaf(3, "tns:Email", email);
        if (!phone.empty()) o.leaf(3, "tns:Telefon", STR2SXML(phone));
        o.close(2, "OsobaFizyczna");
    }
    o.close(1, "Podmiot1");

    if (logical(h, "Deklaracja")) v7_declaration(o, h, quarterly);
    if (logical(h, "Rejestry")) {
        o.open(1, "Ewidencja");
        size_t lp = 0;
        TRYV(l.each("sprzedaz", [&](const Record& row) {
            v7_sale(o, row, ++lp);
            return o.part_done();
        }));
        control(o, 1, h, "SprzedazCtrl", "LiczbaWierszySprzedazy", "PodatekNalezny");
        lp = 0;
        TRYV(l.each("zakup", [&](const Record& row) {
            v7_purchase(o, row, ++lp);
            return o.part_done();
        }));
        control(o, 1, h, "ZakupCtrl", "LiczbaWierszyZakupow", "PodatekNaliczony");
        o.close(1, "Ewidencja");
    }
    o.close(0, "JPK");
    return o.finish();
}

// ---- JPK_VAT (3), JPK_VAT (2) -------------------------------------------------------------

// One side of the register: its list, its row element, the leaves every
// row starts with in the schema's order (number, the other party's number,
// name and address, the document, its date, and a second date left out
// when empty) and the boxes it carries.
struct RegisterSide {
    const char* list;
    const char* row;
    std::array<const char*, 7> leaves;
    int first_box, last_box;
};
constexpr RegisterSide kSales{"sprzedaz",
                              "SprzedazWiersz",
                              {"LpSprzedazy", "NrKontrahenta", "NazwaKontrahenta", "AdresKontrahenta", "DowodSprzedazy",
                               "DataWystawienia", "DataSprzedazy"},
                              10,
                              39};
constexpr RegisterSide kPurchases{
    "zakup",
    "ZakupWiersz",
    {"LpZakupu", "NrDostawcy", "NazwaDostawcy", "AdresDostawcy", "DowodZakupu", "DataZakupu", "DataWplywu"},
    43,
    50};

// A value of a register row as Value's typed reads give it (the empty
// text, zero, the empty date, false for a value of another type), taken
// from a record or from the row's packed bytes where they lie.
struct RowValue {
    ValueType type = ValueType::Nil;
    std::string_view text;
    Decimal number;
    Date date;
    bool logical = false;

    static RowValue of(const Value& v) { return {v.type(), v.text(), v.number(), v.date(), v.logical()}; }
    static RowValue of(const PackedRecord::Items& i) { return {i.type(), i.text(), i.number(), i.date(), i.logical()}; }
};

// append_plain of such a value.
void append_plain(std::string& out, const RowValue& v) {
    switch (v.type) {
        case ValueType::Text: out += alltrim_view(v.text); break;
        case ValueType::Number: out += NUMTOSTR(v.number); break;
        case ValueType::Date: edecl::append_xml_date(out, v.date); break;
        case ValueType::Logical: out += v.logical ? "1" : "0"; break;
        default: break;
    }
}

// What a register row's element is written from, found in one pass over
// the row's keys: the side's leading leaves (the first key of each name,
// as Record::get finds it) and the amounts of the boxes that hold a value.
// Packed rows are read in place, their keys told apart by their numbers,
// so a year's rows are neither unpacked nor their keys compared one by one.
class RegisterRow {
public:
    explicit RegisterRow(const RegisterSide& side) : m_side(side) {}

    void read(const Record& r) {
        start();
        size_t place = 0;
        for (const auto& [key, value] : r) {
            const int role = role_at(place++, key);
            if (role != kNone) take(role, value.is_nil(), [&] { return RowValue::of(value); });
        }
    }
    void read(std::string_view packed) {
        start();
        PackedRecord::Items items(packed);
        while (items.next()) {
            const int role = role_of(items.key_number(), items.key());
            if (role != kNone) take(role, items.type() == ValueType::Nil, [&] { return RowValue::of(items); });
        }
    }
    const RowValue& leaf(size_t i) const { return m_leaves[i]; }
    // The box's amount, when the row holds the box.
    const Decimal* box(Box b) const { return (m_boxes_held >> b.place()) & 1 ? &m_boxes[b.place()] : nullptr; }

private:
    static_assert(kBoxPlaces <= 64, "the boxes held are bits of one word");
    static constexpr int kNone = -1, kUnknown = -2, kFirstBoxRole = 16;

    void start() {
        m_leaves_held = 0;
        m_boxes_held = 0;
        for (RowValue& v : m_leaves) v = RowValue();
    }
    // A leaf takes the first value of its key, a box the last that is not nil.
    template <class Of>
    void take(int role, bool nil, Of&& of) {
        if (role < kFirstBoxRole) {
            if ((m_leaves_held >> role) & 1) return;
            m_leaves_held |= 1u << role;
            m_leaves[static_cast<size_t>(role)] = of();
            return;
        }
        if (nil) return;
        const auto place = static_cast<size_t>(role - kFirstBoxRole);
        m_boxes_held |= uint64_t{1} << place;
        m_boxes[place] = of().number;
    }
    // What a key is to the row: one of the leaves (its index), a box
    // (kFirstBoxRole and its place) or nothing.
    int role_of(std::string_view key) const {
        for (size_t i = 0; i < m_side.leaves.size(); ++i)
            if (key == m_side.leaves[i]) return static_cast<int>(i);
        if (const std::optional<Box> b = box_of_key(key)) return kFirstBoxRole + static_cast<int>(b->place());
        return kNone;
    }
    int role_of(uint32_t key_number, std::string_view key) {
        if (key_number == 0) return role_of(key);
        if (key_number >= m_by_number.size()) m_by_number.resize(key_number + 1, kUnknown);
        int16_t& role = m_by_number[key_number];
        if (role == kUnknown) role = static_cast<int16_t>(role_of(key));
        return role;
    }
    // A record's keys: the rows of a list hold much the same keys in much
    // the same order, so the key met at a place before is compared first.
    int role_at(size_t place, std::string_view key) {
        if (place >= m_by_place.size()) m_by_place.resize(place + 1, {std::string(), kUnknown});
        auto& [known, role] = m_by_place[place];
        if (role == kUnknown || known != key) {
            known = key;
            role = role_of(key);
        }
        return role;
    }

    const RegisterSide& m_side;
    std::array<RowValue, 7> m_leaves;
    std::array<Decimal, kBoxPlaces> m_boxes;
    uint32_t m_leaves_held = 0;
    uint64_t m_boxes_held = 0;
    std::vector<int16_t> m_by_number;
    std::vector<std::pair<std::string, int>> m_by_place;
};

Status register_rows(Out& o, const Lists& l, const std::string& typ, const RegisterSide& side) {
    const auto& n = side.leaves;
    const LeafTag lp_tag(2, n[0]), party_tag(2, n[1]), name_tag(2, n[2]), address_tag(2, n[3]), number_tag(2, n[4]),
        issued_tag(2, n[5]), second_tag(2, n[6]);
    const std::vector<LeafTag>& boxes = register_boxes();
    RegisterRow row(side);
    std::string second;
    size_t lp = 0;
    const auto write_row = [&] {
        o.open(1, side.row, typ);
        // A row's own number (the editor keeps a file's numbering), else the next one.
        ++lp;
        o.leaf_by(lp_tag, [&](std::string& out) {
            const size_t at = out.size();
            append_plain(out, row.leaf(0));
            if (out.size() == at) {
                char digits[24];
                out.append(digits, std::to_chars(digits, digits + sizeof digits, lp).ptr);
            }
        });
        o.text_leaf(party_tag, TRIMNIP(row.leaf(1).text));
        o.text_leaf(name_tag, row.leaf(2).text);
        o.text_leaf(address_tag, row.leaf(3).text);
        o.text_leaf(number_tag, document_number_view(row.leaf(4).text));
        o.leaf_by(issued_tag, [&](std::string& out) { append_plain(out, row.leaf(5)); });
        second.clear();
        append_plain(second, row.leaf(6));
        if (!second.empty()) o.leaf(second_tag, second);
        for (int b = side.first_box; b <= side.last_box; ++b)
            if (const Decimal* amount = row.box(Box{b})) o.amount_leaf(boxes[static_cast<size_t>(b)], *amount);
        o.close(1, side.row);
        return o.part_done();
    };
    if (const PackedRows* packed = l.packed(side.list))
        return packed->each_packed([&](std::string_view bytes) {
            row.read(bytes);
            return write_row();
        });
    return l.each(side.list, [&](const Record& r) {
        row.read(r);
        return write_row();
    });
}

Status vat(const Record& h, const Lists& l, Out& o, const SaftKind& k, bool version3) {
    start_document(o, k, false);
    o.open(1, "Naglowek");
    form_code(o, k);
    o.leaf(2, "CelZlozenia", purpose(h, k));
    o.leaf(2, "DataWytworzeniaJPK", STR2SXML(plain(h, "DataWytworzeniaJPK")));
    o.leaf(2, "DataOd", date_text(h, "DataOd"));
    o.leaf(2, "DataDo", date_text(h, "DataDo"));
    if (version3) {
        // The program's name, unless the hash names the system (the editor keeps a file's own).
        const std::string system = ALLTRIM(h.get("NazwaSystemu").text());
        o.leaf(2, "NazwaSystemu", system.empty() ? std::string(kSystemName) : STR2SXML(system));
    } else {
        o.leaf(2, "DomyslnyKodWaluty", currency(h));
        o.leaf(2, "KodUrzedu", STR2SXML(plain(h, "KodUrzedu")));
    }
    o.close(1, "Naglowek");
    if (version3) {
        o.open(1, "Podmiot1");
        o.leaf(2, "NIP", STR2SXML(TRIMNIP(h.get("NIP").text())));
        o.leaf(2, "PelnaNazwa", STR2SXML(h.get("PelnaNazwa").text()));
        if (const std::string e = ALLTRIM(h.get("Email").text()); !e.empty()) o.leaf(2, "Email", STR2SXML(e));
        o.close(1, "Podmiot1");
    } else {
        subject_with_address(o, h, "etd:", "", true);
    }
    const std::string typ = version3 ? "" : attr("typ", "G");
    TRYV(register_rows(o, l, typ, kSales));
    control(o, 1, h, "SprzedazCtrl", "LiczbaWierszySprzedazy", "PodatekNalezny");
    TRYV(register_rows(o, l, typ, kPurchases));
    control(o, 1, h, "ZakupCtrl", "LiczbaWierszyZakupow", "PodatekNaliczony");
    o.close(0, "JPK");
    return o.finish();
}

// ---- JPK_FA (4) -----------------------------------------------------------------------------

Status fa(const Record& h, const Lists& l, Out& o, const SaftKind& k) {
    start_document(o, k, false);
    o.open(1, "Naglowek");
    form_code(o, k);
    o.leaf(2, "CelZlozenia", purpose(h, k));
    o.leaf(2, "DataWytworzeniaJPK", STR2SXML(plain(h, "DataWytworzeniaJPK")));
    o.leaf(2, "DataOd", date_text(h, "DataOd"));
    o.leaf(2, "DataDo", date_text(h, "DataDo"));
    o.leaf(2, "KodUrzedu", STR2SXML(plain(h, "KodUrzedu")));
    o.close(1, "Naglowek");
    subject_with_address(o, h, "", "etd:", false);
    TRYV(l.each("Faktury", [&](const Record& f) {
        o.open(1, "Faktura");
        o.leaf(2, "KodWaluty", "PLN");
        o.leaf(2, "P_1", date_text(f, "P_1"));
        for (std::string_view box : {"P_2A", "P_3A", "P_3B", "P_3C", "P_3D", "P_4A"}) o.leaf(2, box, free_text(f, box));
        o.leaf(2, "P_4B", tax_number(f, "P_4B"));
        if (!ALLTRIM(f.get("P_5A").text()).empty()) o.leaf(2, "P_5A", STR2SXML(f.get("P_5A").text()));
        if (!ALLTRIM(f.get("P_5B").text()).empty()) o.leaf(2, "P_5B", STR2SXML(TRIMNIP(f.get("P_5B").text())));
        o.leaf(2, "P_6", date_text(f, "P_6"));
        for (int n = 1; n <= 5; ++n) {
            const std::string net = "P_13_" + std::to_string(n), tax = "P_14_" + std::to_string(n);
            if (number(f, net).is_zero() && number(f, tax).is_zero()) continue;
            o.leaf(2, net, amount(f, net));
            // Supplies outside the country carry a tax only under the one-stop shop.
            if (n < 5 || !number(f, tax).is_zero()) o.leaf(2, tax, amount(f, tax));
        }
        for (std::string_view net : {"P_13_6", "P_13_7"})
            if (!number(f, net).is_zero()) o.leaf(2, net, amount(f, net));
        o.leaf(2, "P_15", amount(f, "P_15"));
        for (std::string_view box :
             {"P_16", "P_17", "P_18", "P_18A", "P_19", "P_20", "P_21", "P_22", "P_23", "P_106E_2", "P_106E_3"})
            o.leaf(2, box, BOOL2SXML(logical(f, box)));
        o.leaf(2, "RodzajFaktury", STR2SXML(f.get("RodzajFaktury").text()));
        if (present(f, "PrzyczynaKorekty")) o.leaf(2, "PrzyczynaKorekty", free_text(f, "PrzyczynaKorekty"));
        if (present(f, "NrFaKorygowanej")) o.leaf(2, "NrFaKorygowanej", free_text(f, "NrFaKorygowanej"));
        o.close(1, "Faktura");
        return o.part_done();
    }));
    control(o, 1, h, "FakturaCtrl", "LiczbaFaktur", "WartoscFaktur");
    TRYV(l.each("Pozycje", [&](const Record& p) -> Status {
        // A line whose rate the program could not name has no lawful P_12.
        const std::string rate = ALLTRIM(p.get("P_12").text());
        if (rate.empty())
            return Error(kErrJpkData,
                         "Pozycja faktury " + ALLTRIM(p.get("P_2B").text()) + " nie ma oznaczenia stawki VAT (P_12)");
        o.open(1, "FakturaWiersz");
        o.leaf(2, "P_2B", free_text(p, "P_2B"));
        o.leaf(2, "P_7", free_text(p, "P_7"));
        o.leaf(2, "P_8A", free_text(p, "P_8A"));
        o.leaf(2, "P_8B", TILOSCIJPK(number(p, "P_8B")));
        o.leaf(2, "P_9A", amount(p, "P_9A"));
        o.leaf(2, "P_11", amount(p, "P_11"));
        o.leaf(2, "P_12", STR2SXML(rate));
        o.close(1, "FakturaWiersz");
        return o.part_done();
    }));
    control(o, 1, h, "FakturaWierszCtrl", "LiczbaWierszyFaktur", "WartoscWierszyFaktur");
    o.close(0, "JPK");
    return o.finish();
}

// ---- JPK_PKPIR (2), JPK_EWP (3) ----------------------------------------------------------------

void ledger_header(Out& o, const Record& h, const SaftKind& k) {
    o.open(1, "Naglowek");
    form_code(o, k);
    o.leaf(2, "CelZlozenia", purpose(h, k));
    o.leaf(2, "DataWytworzeniaJPK", STR2SXML(plain(h, "DataWytworzeniaJPK")));
    o.leaf(2, "DataOd", date_text(h, "DataOd"));
    o.leaf(2, "DataDo", date_text(h, "DataDo"));
    o.leaf(2, "DomyslnyKodWaluty", currency(h));
    o.leaf(2, "KodUrzedu", STR2SXML(plain(h, "KodUrzedu")));
    o.close(1, "Naglowek");
}

Status pkpir(const Record& h, const Lists& l, Out& o, const SaftKind& k) {
    start_document(o, k, false);
    ledger_header(o, h, k);
    subject_with_address(o, h, "etd:", "", true);
    o.open(1, "PKPIRInfo");
    for (std::string_view box : {"P_1", "P_2", "P_3", "P_4"}) o.leaf(2, box, amount(h, box));
    o.close(1, "PKPIRInfo");
    if (logical(h, "P_5")) {
        o.open(1, "PKPIRSpis", attr("typ", "G"));
        o.leaf(2, "P_5A", date_text(h, "P_5A"));
        o.leaf(2, "P_5B", amount(h, "P_5B"));
        o.close(1, "PKPIRSpis");
    }
    const bool by_day = h.has("rok");
    TRYV(l.each("pozycje", [&](const Record& r) {
        o.open(1, "PKPIRWiersz", attr("typ", "G"));
        o.plain_leaf(2, "K_1", r.get("k1"));
        // A row of a period longer than a month carries its whole date; a
        // row of the monthly printout its day only.
        if (by_day && !r.get("k2").is_date()) {
            o.leaf(2, "K_2", JPKDATA(plain(h, "rok"), plain(h, "miesiac"), plain(r.get("k2"))));
        } else {
            o.plain_leaf(2, "K_2", r.get("k2"));
        }
        o.text_leaf(2, "K_3", r.get("k3").text());
        o.text_leaf(2, "K_4", r.get("k4").text());
        o.text_leaf(2, "K_5", r.get("k5").text());
        o.text_leaf(2, "K_6", r.get("k6").text());
        boxes(o, 2, r,
              {{"K_7", "k7"},
               {"K_8", "k8"},
               {"K_9", "k9"},
               {"K_10", "k10"},
               {"K_11", "k11"},
               {"K_12", "k13"},
               {"K_13", "k14"},
               {"K_14", "k15"},
               {"K_15", "k16"}});
        // The schema needs a description of at least one character beside
        // the research amount, so the pair goes only with a description.
        if (const std::string& research = r.get("k16o").text(); !alltrim_view(research).empty()) {
            o.leaf_by(2, "K_16A", [&](std::string& out) { edecl::append_sxml(out, research); });
            o.amount_leaf(2, "K_16B", number(r, "k16w"));
        }
        if (const std::string& remarks = r.get("k17").text(); !alltrim_view(remarks).empty())
            o.leaf_by(2, "K_17", [&](std::string& out) { edecl::append_sxml(out, remarks); });
        o.close(1, "PKPIRWiersz");
        return o.part_done();
    }));
    o.open(1, "PKPIRCtrl");
    o.leaf(2, "LiczbaWierszy", whole_digits(h, "LiczbaWierszy"));
    o.leaf(2, "SumaPrzychodow", amount(h, "SumaPrzychodow"));
    o.close(1, "PKPIRCtrl");
    o.close(0, "JPK");
    return o.finish();
}

Status ewp(const Record& h, const Lists& l, Out& o, const SaftKind& k) {
    start_document(o, k, false);
    ledger_header(o, h, k);
    subject_with_address(o, h, "etd:", "etd:", false);
    const List& columns = list(h, "kolumny");
    TRYV(l.each("pozycje", [&](const Record& r) {
        o.open(1, "EWPWiersz");
        o.leaf(2, "K_1", plain(r, "k1"));
        o.leaf(2, "K_2", STR2SXML(plain(r, "k2")));
        o.leaf(2, "K_3", STR2SXML(plain(r, "k3")));
        o.leaf(2, "K_4", free_text(r, "k4"));
        for (size_t c = 0; c < 9; ++c) {
            const std::string key = c < columns.size() ? ALLTRIM(columns[c].text()) : "";
            o.leaf(2, box_name("K_", 5 + static_cast<int>(c)), key.empty() ? TKWOTA2(Decimal()) : amount(r, key));
        }
        o.leaf(2, "K_14", amount(r, "k14"));
        if (!ALLTRIM(r.get("k15").text()).empty()) o.leaf(2, "K_15", STR2SXML(r.get("k15").text()));
        o.close(1, "EWPWiersz");
        return o.part_done();
    }));
    o.open(1, "EWPCtrl");
    o.leaf(2, "LiczbaWierszy", whole_digits(h, "LiczbaWierszy"));
    o.leaf(2, "SumaPrzychodow", amount(h, "SumaPrzychodow"));
    o.close(1, "EWPCtrl");
    o.close(0, "JPK");
    return o.finish();
}

const SaftKind& kind(std::string_view code) { return *saft_kind(code); }

// The room a document's text is given before it is written: about the
// bytes of its rows, so that a year of rows is not copied as it grows.
size_t expected_size(std::string_view code, const Lists& l) {
    if (code == "JPKFA-4") return 4096 + (l.size("Faktury") + l.size("Pozycje")) * 800;
    if (code == "JPKKPR-2") return 4096 + l.size("pozycje") * 900;
    if (code == "JPKEWP-3") return 4096 + l.size("pozycje") * 700;
    return 4096 + (l.size("sprzedaz") + l.size("zakup")) * 700;
}

Status write(std::string_view code, const Record& h, const Lists& l, Out& o) {
    if (code == "JPKV7M-2") return v7(h, l, o, kind(code), false);
    if (code == "JPKV7K-2") return v7(h, l, o, kind(code), true);
    if (code == "JPKVAT-3") return vat(h, l, o, kind(code), true);
    if (code == "JPKVAT-2") return vat(h, l, o, kind(code), false);
    if (code == "JPKFA-4") return fa(h, l, o, kind(code));
    if (code == "JPKKPR-2") return pkpir(h, l, o, kind(code));
    if (code == "JPKEWP-3") return ewp(h, l, o, kind(code));
    return Error(kErrJpkData, "Brak programu zapisu dokumentu " + std::string(code));
}

Result<std::string> text_of(std::string_view code, const Record& h) {
    const Lists l(h, nullptr);
    Out o(expected_size(code, l));
    TRYV(write(code, h, l, o));
    return o.take();
}

}  // namespace

std::span<const SaftKind> saft_kinds() { return kKinds; }

const SaftKind* saft_kind(std::string_view code) {
    for (const SaftKind& k : kKinds)
        if (k.code == code) return &k;
    return nullptr;
}

Status saft_schema_at_hand(const SaftKind& kind) {
    if (!kind.schema_file.empty()) return {};
    return Error(kErrJpkNoSchema, "Brak schematu formularza " + std::string(kind.system_code) + " w wersji " +
                                      std::string(kind.schema_version) + ":;plik nie został utworzony");
}

std::string JPKDATA(std::string_view year, std::string_view month, std::string_view day) {
    return STRZERO(VAL(ALLTRIM(year)), 4) + "-" + STRZERO(VAL(ALLTRIM(month)), 2) + "-" + STRZERO(VAL(ALLTRIM(day)), 2);
}

std::string JPKSTRND(std::string_view text) {
    std::string out;
    append_jpkstrnd(out, text);
    return out;
}

Result<std::string> JPK_V7M_2(const Record& hash) { return text_of("JPKV7M-2", hash); }
Result<std::string> JPK_V7K_2(const Record& hash) { return text_of("JPKV7K-2", hash); }
Result<std::string> JPK_VAT3(const Record& hash) { return text_of("JPKVAT-3", hash); }
Result<std::string> JPK_VAT(const Record& hash) { return text_of("JPKVAT-2", hash); }
Result<std::string> JPK_FA4(const Record& hash) { return text_of("JPKFA-4", hash); }
Result<std::string> JPK_PKPIR(const Record& hash) { return text_of("JPKKPR-2", hash); }
Result<std::string> JPK_EWP_3(const Record& hash) { return text_of("JPKEWP-3", hash); }

Writer writer_of(std::string_view code) {
    if (code == "JPKV7M-2") return JPK_V7M_2;
    if (code == "JPKV7K-2") return JPK_V7K_2;
    if (code == "JPKVAT-3") return JPK_VAT3;
    if (code == "JPKVAT-2") return JPK_VAT;
    if (code == "JPKFA-4") return JPK_FA4;
    if (code == "JPKKPR-2") return JPK_PKPIR;
    if (code == "JPKEWP-3") return JPK_EWP_3;
    return nullptr;
}

namespace {

// A year's rows fill tens or hundreds of megabytes, and every page costs a
// fault when it is first written: a new block's pages are made ready with
// one call to the kernel instead (an older kernel without the advice
// faults them in one by one).
void make_ready(const char* bytes, size_t size) {
    static const auto page = static_cast<uintptr_t>(::sysconf(_SC_PAGESIZE));
    const uintptr_t from = (reinterpret_cast<uintptr_t>(bytes) + page - 1) / page * page;
    const uintptr_t to = (reinterpret_cast<uintptr_t>(bytes) + size) / page * page;
    if (to > from) (void)::madvise(reinterpret_cast<void*>(from), to - from, MADV_POPULATE_WRITE);
}

}  // namespace

void PackedRows::push(const Record& row, Date order) {
    thread_local std::string bytes;
    bytes.clear();
    PackedRecord::append_packed(row, bytes);
    push_packed(bytes, order);
}

void PackedRows::push_packed(std::string_view bytes, Date order) {
    constexpr size_t kBlock = 64 * 1024;
    if (m_blocks.empty() || m_blocks.back().capacity() - m_blocks.back().size() < bytes.size()) {
        m_blocks.emplace_back();
        m_blocks.back().reserve(std::max(kBlock, bytes.size()));
        make_ready(m_blocks.back().data(), m_blocks.back().capacity());
    }
    std::string& block = m_blocks.back();
    if (m_at.size() == m_at.capacity()) {
        // The places move to a larger room, whose pages are made ready first.
        std::vector<Place> larger;
        larger.reserve(std::max<size_t>(1024, 2 * m_at.capacity()));
        make_ready(reinterpret_cast<const char*>(larger.data()), m_at.size() * sizeof(Place));
        larger.assign(m_at.begin(), m_at.end());
        m_at = std::move(larger);
    }
    m_at.push_back(Place{static_cast<uint32_t>(m_blocks.size() - 1), static_cast<uint32_t>(block.size()),
                         static_cast<uint32_t>(bytes.size()), order.julian()});
    block.append(bytes);
}

void PackedRows::sort() {
    // Rows of one date in the order they came, which their places keep:
    // sorted in place, without the buffer of a stable sort.
    const auto before = [](const Place& a, const Place& b) {
        if (a.order != b.order) return a.order < b.order;
        return a.block != b.block ? a.block < b.block : a.offset < b.offset;
    };
    // The rows come mostly in order already: a register walked by its days,
    // then the few the other register adds.  The run in order at the front
    // stays where it is; the rest, sorted, is merged into it from the back,
    // in a room of its own size only.
    const auto run = std::is_sorted_until(m_at.begin(), m_at.end(), before);
    if (run == m_at.end()) return;
    if (static_cast<size_t>(m_at.end() - run) > m_at.size() / 4) return std::sort(m_at.begin(), m_at.end(), before);
    std::vector<Place> rest(run, m_at.end());
    std::sort(rest.begin(), rest.end(), before);
    auto to = m_at.end(), from = run;
    for (auto next = rest.end(); next != rest.begin();)
        *--to = from != m_at.begin() && before(*(next - 1), *(from - 1)) ? *--from : *--next;
}

Status PackedRows::each_packed(const std::function<Status(std::string_view bytes)>& row) const {
    for (const Place& p : m_at) TRYV(row(std::string_view(m_blocks[p.block]).substr(p.offset, p.size)));
    return {};
}

Status PackedRows::each(const std::function<Status(const Record& row)>& row) const {
    Record r;
    for (const Place& p : m_at) {
        PackedRecord::unpack_bytes(std::string_view(m_blocks[p.block]).substr(p.offset, p.size), r);
        TRYV(row(r));
    }
    return {};
}

Status write_document(std::string_view code, const Record& hash, const RowSources& rows, const TextOut& out) {
    const Lists l(hash, &rows);
    Out o(0, &out);
    return write(code, hash, l, o);
}

Result<StagedFile> write_document_file(std::string_view code, const Record& hash, const RowSources& rows,
                                       const std::filesystem::path& folder, FileFollower* follower) {
    StagedFile file = TRY(StagedFile::create(folder));
    if (follower == nullptr) {
        TRYV(write_document(code, hash, rows, [&](std::string_view part) { return file.write(part); }));
        TRYV(file.finish());
        return file;
    }
    follower->started(file.path());
    uint64_t told = 0;
    Status written = write_document(code, hash, rows, [&](std::string_view part) {
        Status put = file.write(part);
        // Told only when a part has reached the file, not at every piece.
        if (put.ok() && file.in_file() != told) follower->written(told = file.in_file());
        return put;
    });
    if (written.ok()) written = file.finish();
    if (written.ok()) follower->written(file.size());
    follower->ended(written.ok());
    TRYV(written);
    return file;
}

}  // namespace tvx::jpk

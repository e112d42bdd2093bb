// The stored VAT returns VAT-7, VAT-7K, VAT-7D (every version), VAT-8 (11)
// and VAT-9M (10): the declaration mapping steps over each version's table
// of subject elements and boxes, on the forms the computed returns print on,
// with the VAT-ZZ and VAT-ZD attachments their versions carry.
#include "base/box_name.h"
#include "base/xbase.h"
#include "edecl/xml_values.h"
#include "xmlprint/readers.h"
#include "xmlprint/stored_forms.h"
#include "xmlprint/stored_versions.h"
#include "xmlprint/xmlprint.h"

namespace tvx::xmlprint {

namespace {

// How a version group names its subject.
struct Subject {
    // The element names are given with their namespace prefix, since versions differ in whether
    // the subject's elements are written plain or under "etd:".
    std::string_view nip;            // the element of "P_1"
    bool nip_else_plain;             // "NIP" when that one is empty
    std::string_view person_prefix;  // of "Nazwisko", "ImiePierwsze", "DataUrodzenia"
    std::string_view company_name;   // "PelnaNazwa" or "etd:PelnaNazwa"
    std::string_view company_id;     // of "P_8_R": "REGON", "etd:REGON", "NIP", "etd:NIP"
    bool long_line;                  // "P_9" with the birth date or the company's identifier
};

// The five shapes differ in the prefix, in whether the company is identified by REGON or NIP, and
// in the short or long "P_9" line. Mixed cases are deliberate: kEtdNip reads persons under "etd:"
// but company elements plain.
constexpr Subject kPlain{"NIP", false, "", "PelnaNazwa", "REGON", true};
constexpr Subject kEtd{"etd:NIP", false, "etd:", "etd:PelnaNazwa", "etd:REGON", true};
constexpr Subject kEtdNip{"etd:NIP", true, "etd:", "PelnaNazwa", "NIP", true};
constexpr Subject kShort{"NIP", false, "", "PelnaNazwa", "NIP", false};
constexpr Subject kEtdShort{"etd:NIP", false, "etd:", "etd:PelnaNazwa", "etd:NIP", false};

const Subject& subject_of(SubjectGroup group) {
    switch (group) {
        case SubjectGroup::Plain: return kPlain;
        case SubjectGroup::Etd: return kEtd;
        case SubjectGroup::EtdNip: return kEtdNip;
        case SubjectGroup::Short: return kShort;
        case SubjectGroup::EtdShort: break;
    }
    // EtdShort leaves the switch by break and lands here, so every path returns a reference to a
    // constant with static lifetime.
    return kEtdShort;
}

// The number a raw text stands for; 0 for an absent or empty element.
Value number_or_zero(const Value& raw) {
    // Text that does not convert to a number also ends up as 0, so callers can store the result as
    // a number unconditionally.
    const Value n = edecl::SXML2NUM(raw);
    return n.is_number() ? n : Value(Decimal(0));
}

// An attachment that was not asked for still gets its key in the hash, holding only "rob" as false
// where the filled records have true.
Record attachment_off() { return Record{{"rob", false}}; }

// Takes the payer's data from the finished form hash and only the attachment's own boxes from the
// document, so it must run after map_vat has set the subject fields.
Record vat_zz(const xml::Document& document, const Record& hash) {
    Record zz = EDEKXMLVATZZ5(document);
    Record out{{"rob", true}, {"P_1", hash.get("P_1")}, {"P_2", hash.get("P_2")}};
    // One of the two is always empty, because map_vat fills the company name or the surname but
    // never both; joining them picks the one that applies.
    out.set("P_4", Value(hash.get("P_8_N").text() + hash.get("P_9_N").text()));
    out.set("P_5", hash.get("P_9_I"));
    out.set("P_6", hash.get("P_9_D"));
    out.set("P_7", hash.get("P_8_R"));
    for (const char* key : {"P_8", "P_9", "P_10"}) out.set(key, zz.get(key));
    return out;
}

Record vat_zd(const xml::Document& document, const Record& hash, ZdPeriod period) {
    Record zd = EDEKXMLVATZD1(document);
    Record out{{"rob", true}, {"P_1", hash.get("P_1")}, {"P_2", hash.get("P_2")}};
    const bool quarter = period == ZdPeriod::Quarter;
    // The form hash keeps a month or a quarter in the same "P_4", and here it goes to one of two
    // boxes. For quarter 3, "P_4" is empty and "P_5" is 3; for month 3 it is the reverse.
    out.set("P_4", quarter ? Value("") : hash.get("P_4"));
    out.set("P_5", quarter ? hash.get("P_4") : Value(""));
    out.set("P_6", hash.get("P_5"));
    out.set("P_7", Value("1"));
    for (const char* key : {"P_8_1", "P_8_2", "P_9"}) out.set(key, hash.get(key));
    for (const char* key : {"P_10", "P_11", "PB"}) out.set(key, zd.get(key));
    return out;
}

// Builds the hash in dependent steps: period and subject first, then the version's boxes, then the
// attachments, which copy fields already set in the hash.
Result<Record> map_vat(const VatVersion& v, const xml::Document& document, const Value& reference) {
    const Record header = EDEKXMLNAGLOWEK(document);
    const Record subject = EDEKXMLPODMIOT1(document);
    const Record boxes = EDEKXMLGRUPA(document, "PozycjeSzczegolowe");
    Record out = declaration_header(header, reference, 6, 7);
    out.set("P_4", edecl::SXML2NUM(header.get(v.period)));
    out.set("P_5", edecl::SXML2NUM(header.get("Rok")));
    const bool natural = is_natural(subject);
    set_person_kind(out, 8, natural);
    const Subject& s = subject_of(v.subject);
    auto e = [&](std::string_view name) { return XMLWARTOSCH(subject, name).text(); };
    std::string nip = e(s.nip);
    // An element holding only spaces counts as empty here, so the plain one is tried then as well.
    if (s.nip_else_plain && ALLTRIM(nip).empty()) nip = e("NIP");
    out.set("P_1", Value(nip));
    const std::string pre(s.person_prefix);
    // Fields of the other kind of subject are left as empty texts, not skipped, so the keys set
    // below exist for persons and companies alike.
    const std::string surname = natural ? e(pre + "Nazwisko") : "", first = natural ? e(pre + "ImiePierwsze") : "",
                      birth = natural ? e(pre + "DataUrodzenia") : "";
    const std::string company = natural ? "" : e(s.company_name), id = natural ? "" : e(s.company_id);
    const std::string sep = ",      ";
    // With surname A, first name B and birth date 1980-01-02 the long line reads "A, B,
    // 1980-01-02" and the short one "A, B".
    if (natural) out.set("P_9", Value(surname + ", " + first + (s.long_line ? sep + birth : std::string())));
    else out.set("P_9", Value(company + (s.long_line ? sep + id : std::string())));
    out.set("P_9_N", Value(surname));
    out.set("P_9_I", Value(first));
    out.set("P_9_D", Value(birth));
    out.set("P_8_N", Value(company));
    out.set("P_8_R", Value(id));
    if (v.signer)
        for (const char* key : {"P_PODPIS_IMIE", "P_PODPIS_NAZWISKO", "P_PODPIS_TEL", "P_PODPIS_DATA"})
            out.set(key, Value(""));
    map_boxes(out, boxes, v.boxes);
    // The pairs tie each justification field to a key of the form hash, so the subject fields have
    // to be set before this call.
    add_ordzu(out, document, header,
              Record{{"ORDZU_5_N1", "P_8_N"},
                     {"ORDZU_8", "P_8_N"},
                     {"ORDZU_5_N2", "P_9_N"},
                     {"ORDZU_6", "P_9_I"},
                     {"ORDZU_7", "P_9_D"}});
    if (v.attachment != Attachment::None) {
        // The trigger is read from the raw boxes of the document, and only "1" after trimming asks
        // for the attachment; an absent box or another answer leaves it off.
        const bool asked = ALLTRIM(boxes.get(box_name("P_", v.trigger)).text()) == "1";
        if (v.attachment == Attachment::VatZz)
            out.set("VATZZ", Value(asked ? vat_zz(document, out) : attachment_off()));
        else out.set("VATZD", Value(asked ? vat_zd(document, out, v.zd_period) : attachment_off()));
    }
    return out;
}

}  // namespace

Record EDEKXMLVATZZ5(const xml::Document& document) {
    // These defaults stand when an element is absent, so the result has all three keys even for a
    // document without the attachment.
    Record out{{"P_8", Decimal(0)}, {"P_9", Decimal(0)}, {"P_10", ""}};
    for (const char* key : {"P_8", "P_9"})
        if (Value raw = EDEKXMLPOBIERZWARTOSC(document, std::string("vzz:") + key); !raw.is_nil())
            out.set(key, number_or_zero(raw));
    if (Value raw = EDEKXMLPOBIERZWARTOSC(document, "vzz:P_10"); !raw.is_nil())
        out.set("P_10", Value(edecl::SXML2STR(raw.text())));
    return out;
}

Record EDEKXMLVATZD1(const xml::Document& document) {
    Record out{{"P_10", Decimal(0)}, {"P_11", Decimal(0)}};
    for (const char* key : {"P_10", "P_11"})
        if (Value raw = EDEKXMLPOBIERZWARTOSC(document, std::string("vzd:") + key); !raw.is_nil())
            out.set(key, number_or_zero(raw));
    List rows;
    // Row values stay texts as read, unlike "P_10" and "P_11" above, which are converted to
    // numbers. Without rows "PB" is an empty list.
    for (const Value& row : EDEKXMLGRUPATAB(document, "vzd:PozycjeSzczegolowe", "vzd:P_B")) {
        Record r;
        for (const char* key : {"P_BB", "P_BC", "P_BD1", "P_BD2", "P_BE", "P_BF", "P_BG"})
            r.set(key, Value(XMLWARTOSCH(row.record(), std::string("vzd:") + key).text()));
        rows.push_back(Value(std::move(r)));
    }
    out.set("PB", Value(std::move(rows)));
    return out;
}

void register_stored_vat_mappers() {
    // The lambda captures the table entry itself by reference, not a copy, so the entries of
    // vat_versions() must outlive the registered mappers.
    for (const VatVersion& v : vat_versions())
        register_mapper(v.mapper,
                        [&v](const xml::Document& d, const Value& reference) { return map_vat(v, d, reference); });
}

}  // namespace tvx::xmlprint

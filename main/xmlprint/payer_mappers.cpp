// The stored payer's returns PIT-4R and PIT-8AR, every version: the
// declaration mapping steps over each version's table of subject elements
// and boxes, on the forms the computed returns print on.
#include "base/xbase.h"
#include "data/tax_office_codes.h"
#include "edecl/xml_values.h"
#include "xmlprint/readers.h"
#include "xmlprint/stored_forms.h"
#include "xmlprint/xmlprint.h"

namespace tvx::xmlprint {

namespace {

// How a version names its payer.  Old: the person kind in "P_7", the name
// line in "P_8" with "P_8_N"/"P_8_R" and "P_9_N"/"P_9_I"/"P_9_D"; New4R: the
// kind in "P_8", the name line in "P_9" with "P_9_N" … "P_9_R"; New8AR: as
// New4R, but the non-natural payer's name and REGON in "P_8_N"/"P_8_R".
enum class Naming { Old, New4R, New8AR };

struct PayerVersion {
    std::string_view mapper;
    Naming naming;
    std::string_view natural_nip, company_nip;  // the element of "P_1" by kind
    std::string_view person_prefix;             // of the natural payer's name elements
    std::vector<BoxRun> boxes;
};

const PayerVersion kVersions[] = {
    {"DANEXML_PIT4RW6", Naming::Old, "NIP", "etd:NIP", "", {{BoxKind::Number, 9, 168}, {BoxKind::Text, 169, 169}}},
    {"DANEXML_PIT4RW8", Naming::Old, "etd:NIP", "etd:NIP", "etd:", {{BoxKind::Number, 9, 168}, {BoxKind::Text, 169, 169}}},
    {"DANEXML_PIT4RW9", Naming::New4R, "etd:NIP", "NIP", "etd:", {{BoxKind::Number, 10, 169}, {BoxKind::Text, 170, 170}}},
    {"DANEXML_PIT4RW10", Naming::New4R, "etd:NIP", "NIP", "etd:",
     {{BoxKind::Number, 10, 157}, {BoxKind::Text, 158, 158}, {BoxKind::TextZero, 159, 161}}},
    {"DANEXML_PIT4RW11", Naming::New4R, "etd:NIP", "NIP", "etd:",
     {{BoxKind::Number, 10, 157}, {BoxKind::Text, 158, 158}, {BoxKind::TextZero, 159, 164}}},
    {"DANEXML_PIT4RW12", Naming::New4R, "etd:NIP", "NIP", "etd:",
     {{BoxKind::Number, 10, 157}, {BoxKind::Text, 158, 158}, {BoxKind::TextZero, 159, 170}}},
    {"DANEXML_PIT4RW13", Naming::New4R, "etd:NIP", "NIP", "etd:",
     {{BoxKind::Number, 10, 157}, {BoxKind::Pair, 158, 158}, {BoxKind::Number, 159, 182}, {BoxKind::Text, 183, 183},
      {BoxKind::TextZero, 184, 195}}},
    {"DANEXML_PIT8ARW6", Naming::Old, "NIP", "etd:NIP", "", {{BoxKind::Number, 9, 212}}},
    {"DANEXML_PIT8ARW7", Naming::Old, "NIP", "etd:NIP", "", {{BoxKind::Number, 9, 356}}},
    {"DANEXML_PIT8ARW8", Naming::New8AR, "etd:NIP", "NIP", "etd:", {{BoxKind::Number, 10, 357}}},
    {"DANEXML_PIT8ARW9", Naming::New8AR, "etd:NIP", "NIP", "etd:", {{BoxKind::Number, 10, 429}, {BoxKind::Mark, 430, 432}}},
    {"DANEXML_PIT8ARW10", Naming::New8AR, "etd:NIP", "NIP", "etd:",
     {{BoxKind::Number, 10, 429}, {BoxKind::Mark, 430, 435}}},
    {"DANEXML_PIT8ARW11", Naming::New8AR, "etd:NIP", "NIP", "etd:",
     {{BoxKind::Number, 10, 429}, {BoxKind::Mark, 430, 441}}},
    {"DANEXML_PIT8ARW12", Naming::New8AR, "etd:NIP", "NIP", "etd:",
     {{BoxKind::Number, 10, 441}, {BoxKind::Mark, 442, 453}}},
    {"DANEXML_PIT8ARW13", Naming::New8AR, "etd:NIP", "NIP", "etd:",
     {{BoxKind::Number, 10, 465}, {BoxKind::Pair, 466, 466}, {BoxKind::Number, 467, 502}, {BoxKind::Mark, 503, 514}}},
};

Result<Record> map_payer(const PayerVersion& v, const xml::Document& document, const Value& reference) {
    const Record header = EDEKXMLNAGLOWEK(document);
    const Record subject = EDEKXMLPODMIOT1(document);
    const Record boxes = EDEKXMLGRUPA(document, "PozycjeSzczegolowe");
    Record out = declaration_header(header, reference, 5, 6);
    out.set("P_4", edecl::SXML2NUM(header.get("Rok")));
    const bool natural = is_natural(subject);
    const std::string pre(v.person_prefix);
    auto s = [&](const std::string& name) { return XMLWARTOSCH(subject, name).text(); };
    const std::string surname = natural ? s(pre + "Nazwisko") : "", first = natural ? s(pre + "ImiePierwsze") : "",
                      birth = natural ? s(pre + "DataUrodzenia") : "";
    const std::string nip = s(std::string(natural ? v.natural_nip : v.company_nip));
    out.set("P_1", Value(nip));
    const std::string sep = ",      ";
    if (v.naming == Naming::Old) {
        set_person_kind(out, 7, natural);
        const std::string company = natural ? "" : s("etd:PelnaNazwa"), regon = natural ? "" : s("etd:REGON");
        out.set("P_8", Value(natural ? surname + ", " + first + sep + birth : company + sep + regon));
        out.set("P_8_N", Value(company));
        out.set("P_8_R", Value(regon));
    } else {
        set_person_kind(out, 8, natural);
        set_pair(out, 7, boxes.get("P_7"));
        const std::string company = natural ? "" : s("PelnaNazwa"), regon = natural ? "" : s("REGON");
        out.set("P_9", Value(natural ? surname + ", " + first + sep + birth : company + sep + regon));
        if (v.naming == Naming::New4R) {
            out.set("P_9_N", Value(natural ? surname : company));
            out.set("P_9_R", Value(regon));
        } else {
            out.set("P_9_N", Value(surname));
            out.set("P_8_N", Value(company));
            out.set("P_8_R", Value(regon));
        }
    }
    out.set("P_9_I", Value(first));
    out.set("P_9_D", Value(birth));
    if (v.naming == Naming::Old) out.set("P_9_N", Value(surname));
    map_boxes(out, boxes, v.boxes);
    const std::string company_name = v.naming == Naming::New4R ? "P_9_N" : "P_8_N";
    add_ordzu(out, document, header,
              Record{{"ORDZU_5_N1", Value(company_name)}, {"ORDZU_8", Value(company_name)}, {"ORDZU_5_N2", "P_9_N"},
                     {"ORDZU_6", "P_9_I"}, {"ORDZU_7", "P_9_D"}});
    return out;
}

}  // namespace

void register_stored_payer_mappers() {
    for (const PayerVersion& v : kVersions)
        register_mapper(v.mapper, [&v](const xml::Document& d, const Value& reference) { return map_payer(v, d, reference); });
}

}  // namespace tvx::xmlprint

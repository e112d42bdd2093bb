// The stored payer's returns PIT-4R and PIT-8AR, every version: the
// declaration mapping steps over each version's table of subject elements
// and boxes, on the forms the computed returns print on.
#include "base/xbase.h"
#include "data/tax_office_codes.h"
#include "edecl/xml_values.h"
#include "xmlprint/readers.h"
#include "xmlprint/stored_forms.h"
#include "xmlprint/stored_versions.h"
#include "xmlprint/xmlprint.h"

namespace tvx::xmlprint {

namespace {

// Maps a stored payer's return to the boxes of its print form, with a PayerVersion supplying the
// subject's key names, the box table and the naming scheme. Header, subject and detail boxes are
// read first, then the subject is written under the names the scheme calls for, then the amounts
// and the ORDZU part are added. That last step comes at the end because it is given names of boxes
// in the record. One registered mapper per version calls this function.
Result<Record> map_payer(const PayerVersion& v, const xml::Document& document, const Value& reference) {
    const Record header = EDEKXMLNAGLOWEK(document);
    const Record subject = EDEKXMLPODMIOT1(document);
    const Record boxes = EDEKXMLGRUPA(document, "PozycjeSzczegolowe");
    Record out = declaration_header(header, reference, 5, 6);
    out.set("P_4", edecl::SXML2NUM(header.get("Rok")));
    const bool natural = is_natural(subject);
    const std::string pre(v.person_prefix);
    auto s = [&](const std::string& name) { return XMLWARTOSCH(subject, name).text(); };
    // These stay empty for a company, so the person's boxes further down can be set without asking
    // again.
    const std::string surname = natural ? s(pre + "Nazwisko") : "", first = natural ? s(pre + "ImiePierwsze") : "",
                      birth = natural ? s(pre + "DataUrodzenia") : "";
    const std::string nip = s(std::string(natural ? v.natural_nip : v.company_nip));
    out.set("P_1", Value(nip));
    const std::string sep = ",      ";
    if (v.naming == Naming::Old) {
        set_person_kind(out, 7, natural);
        const std::string company = natural ? "" : s("etd:PelnaNazwa"), regon = natural ? "" : s("etd:REGON");
        // One line for either kind: surname, first name and birth date, or company name and REGON,
        // with the wide separator before the last part.
        out.set("P_8", Value(natural ? surname + ", " + first + sep + birth : company + sep + regon));
        out.set("P_8_N", Value(company));
        out.set("P_8_R", Value(regon));
    } else {
        set_person_kind(out, 8, natural);
        set_pair(out, 7, boxes.get("P_7"));
        const std::string company = natural ? "" : s("PelnaNazwa"), regon = natural ? "" : s("REGON");
        out.set("P_9", Value(natural ? surname + ", " + first + sep + birth : company + sep + regon));
        // In this scheme P_9_N holds the surname or the company name, whichever applies; the other
        // new scheme keeps the company apart in P_8_N.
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
    // Names the box holding the company name, which the New4R branch puts in P_9_N without setting
    // P_8_N.
    const std::string company_name = v.naming == Naming::New4R ? "P_9_N" : "P_8_N";
    add_ordzu(out, document, header,
              Record{{"ORDZU_5_N1", Value(company_name)},
                     {"ORDZU_8", Value(company_name)},
                     {"ORDZU_5_N2", "P_9_N"},
                     {"ORDZU_6", "P_9_I"},
                     {"ORDZU_7", "P_9_D"}});
    return out;
}

}  // namespace

void register_stored_payer_mappers() {
    // The lambda keeps a reference to v, so the table of versions must outlive the registered
    // mappers.
    for (const PayerVersion& v : payer_versions())
        register_mapper(v.mapper,
                        [&v](const xml::Document& d, const Value& reference) { return map_payer(v, d, reference); });
}

}  // namespace tvx::xmlprint

// The stored PIT-11 of every version: the payer, the taxpayer of the second
// subject and the boxes, by each version's table of element names.
#include "base/box_name.h"
#include "base/xbase.h"
#include "edecl/xml_values.h"
#include "payroll/persons.h"
#include "xmlprint/readers.h"
#include "xmlprint/stored_forms.h"
#include "xmlprint/stored_versions.h"
#include "xmlprint/xmlprint.h"

namespace tvx::xmlprint {

namespace {

// Turns a stored PIT-11 document into one flat record of printable values keyed by box name. A row
// of the version table supplies the element names, prefixes and box runs, and registration binds
// each row to its mapper name, so one routine serves them all. The readers first flatten the
// header, both subjects and the box group; the routine then fills the header boxes, payer,
// taxpayer and numbered boxes. The correction attachment comes last because it copies values out
// of the record built so far.
std::string box(int n, std::string_view suffix = {}) { return box_name("P_", n, suffix); }

Result<Record> map_pit11(const Pit11Version& v, const xml::Document& document, const Value& reference) {
    const Record header = EDEKXMLNAGLOWEK(document);
    const Record payer = EDEKXMLPODMIOT1(document);
    const Record taxpayer = EDEKXMLPODMIOT2(document);
    const Record boxes = EDEKXMLGRUPA(document, "PozycjeSzczegolowe");
    // Layouts that are not old carry an extra P_5, which pushes the boxes up to the address one
    // number higher: the payer's kind is P_7 when old and P_8 otherwise. From P_28 on the numbers
    // are the same in both.
    const int shift = v.old ? 0 : 1;
    Record out = declaration_header(header, reference, 5 + shift, 6 + shift);
    // No year is made up: a document without one prints the box blank.
    out.set("P_4", Value(XMLWARTOSCH(header, "Rok").text()));
    if (!v.old) out.set("P_5", Value(XMLWARTOSCH(boxes, "P_5").text()));
    const bool natural = is_natural(payer);
    set_person_kind(out, 7 + shift, natural);
    auto p = [&](std::string_view prefix, std::string_view name) {
        return XMLWARTOSCH(payer, std::string(prefix) + std::string(name)).text();
    };
    out.set("P_1", Value(p("", natural ? v.natural_nip : v.company_nip)));
    out.set(box(8 + shift, "_N"), Value(natural ? "" : p(v.company_prefix, "PelnaNazwa")));
    out.set(box(8 + shift, "_R"), Value(natural ? "" : p(v.company_prefix, "REGON")));
    out.set(box(9 + shift, "_N"), Value(natural ? p(v.person_prefix, "Nazwisko") : ""));
    out.set(box(9 + shift, "_I"), Value(natural ? p(v.person_prefix, "ImiePierwsze") : ""));
    out.set(box(9 + shift, "_D"), Value(natural ? p(v.person_prefix, "DataUrodzenia") : ""));
    // A nonzero duty is the number of the element to read, while the ticks go to box 10 + shift,
    // so the two numbers may differ.
    if (v.duty) {
        set_pair(out, 10 + shift, boxes.get(box(v.duty)));
    } else {
        out.set("P_10_1", Value("1"));
        out.set("P_10_2", Value("0"));
    }
    auto t = [&](std::string_view name) {
        return XMLWARTOSCH(taxpayer, std::string(v.taxpayer_prefix) + std::string(name)).text();
    };
    // Trimming makes a blank NIP count as missing. The letter and the identifier must switch
    // together: "N" goes with the NIP, "P" with the PESEL.
    const std::string nip = ALLTRIM(t("NIP"));
    out.set(box(11 + shift, "_R"), Value(nip.empty() ? "P" : "N"));
    out.set(box(11 + shift, "_N"), Value(nip.empty() ? t("PESEL") : nip));
    if (v.foreign) {
        out.set(box(12 + shift), Value(t("NrId")));
        out.set(box(13 + shift), Value(payroll::PRACDOKRODZAJSTR(ALLTRIM(t("RodzajNrId")))));
        out.set(box(14 + shift), Value(t("KodKrajuWydania")));
    }
    out.set(box(15 + shift), Value(t("Nazwisko")));
    out.set(box(16 + shift), Value(t("ImiePierwsze")));
    out.set(box(17 + shift), Value(t("DataUrodzenia")));
    out.set(box(18 + shift), Value(v.country ? t("KodKraju") : std::string("POLSKA")));
    // With shift 0 the eight address fields take P_19 to P_26 and leave n at 27 for the post
    // office, so reordering the list renumbers boxes.
    int n = 19 + shift;
    for (const char* name :
         {"Wojewodztwo", "Powiat", "Gmina", "Ulica", "NrDomu", "NrLokalu", "Miejscowosc", "KodPocztowy"})
        out.set(box(n++), Value(t(name)));
    if (v.post_office) out.set(box(n), Value(t("Poczta")));
    set_pair(out, 28, boxes.get("P_28"), 4);
    map_boxes(out, boxes, v.boxes);
    // These values are box names, not contents: add_ordzu looks each one up in out, so the boxes
    // must already be set.
    add_ordzu(out, document, header,
              Record{{"ORDZU_2_R", Value(box(11 + shift, "_R"))},
                     {"ORDZU_2_N", Value(box(11 + shift, "_N"))},
                     {"ORDZU_5_N1", Value(box(8 + shift, "_N"))},
                     {"ORDZU_8", Value(box(8 + shift, "_N"))},
                     {"ORDZU_5_N2", Value(box(9 + shift, "_N"))},
                     {"ORDZU_6", Value(box(9 + shift, "_I"))},
                     {"ORDZU_7", Value(box(9 + shift, "_D"))},
                     {"ORDZU_9", Value(box(15 + shift))},
                     {"ORDZU_10", Value(box(16 + shift))},
                     {"ORDZU_11", Value(box(17 + shift))}});
    return out;
}

}  // namespace

void register_stored_pit11_mappers() {
    // The lambda keeps a reference to the table row, so the rows must outlive the registered
    // mappers.
    for (const Pit11Version& v : pit11_versions())
        register_mapper(v.mapper,
                        [&v](const xml::Document& d, const Value& reference) { return map_pit11(v, d, reference); });
}

}  // namespace tvx::xmlprint

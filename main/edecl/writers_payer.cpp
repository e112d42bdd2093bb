// The payer's returns PIT-4R (13) and PIT-8AR (12) and (13) and the information
// PIT-11 (29), from the working values of their computing screens.
#include "base/xbase.h"
#include "edecl/writer_internal.h"
#include "edecl/xml_values.h"

namespace tvx::edecl {

using detail::attribute;
using detail::Values;
using detail::XmlText;

namespace {

// PIT-4R and PIT-8AR share everything but their facts, boxes and texts.
Result<std::string> payer_return(std::string_view writer, std::string_view justification_name, const Record& r,
                                 const WriterOptions& options) {
    // The writer's name selects the edition, and everything specific to the form then comes
    // through it. That is how one body serves three editions.
    const detail::Edition e = TRY(detail::edition(writer, options.form));
    const Values v{&r};
    // Anything other than "D", a blank included, counts as a correction. EDEK_PIT11_29 tests the
    // other way round, so the two conditions are not interchangeable.
    const bool correction = v.text("ZDEKLKOR") != "D";
    XmlText x;
    detail::open_root(x, e);
    detail::Header h;
    h.purpose = correction ? 2 : 1;
    h.year = v.text("P4R");
    h.office = v.text("P6K");
    TRYV(detail::write_header(x, e, h));
    TRYV(detail::write_subject(x, e,
                               detail::subject_of(v.logical("SPOLKA_"), v.text("P1"), v.text("P8N"), v.date("P8D"))));
    x.close("Podmiot1");
    // The justification is looked up by the name the caller gave, since each form keeps its text
    // under its own key. The correction flag is the one that set the header's purpose.
    return detail::finish(x, e, v, correction, v.get(justification_name).text(), options);
}

}  // namespace

Result<std::string> EDEK_PIT4R_13(const Record& values, const WriterOptions& options) {
    return payer_return("EDEK_PIT4R_13", "TRESC_KOREKTY_PIT4R", values, options);
}

// Both PIT-8AR editions read the same justification key and differ only in the edition they ask
// for.
Result<std::string> EDEK_PIT8AR_12(const Record& values, const WriterOptions& options) {
    return payer_return("EDEK_PIT8AR_12", "TRESC_KOREKTY_PIT8AR", values, options);
}

Result<std::string> EDEK_PIT8AR_13(const Record& values, const WriterOptions& options) {
    return payer_return("EDEK_PIT8AR_13", "TRESC_KOREKTY_PIT8AR", values, options);
}

// Picks the edition by the year of the return, P4R, the same field that payer_return puts in the
// header: 2022 goes to edition 12, while 2023 and later years go to edition 13.
Result<std::string> pit_8ar(const Record& values, const WriterOptions& options) {
    return Values{&values}.number("P4R") < Decimal(2023) ? EDEK_PIT8AR_12(values, options)
                                                         : EDEK_PIT8AR_13(values, options);
}

Result<std::string> EDEK_PIT11_29(const Record& r, const WriterOptions& options) {
    const detail::Edition e = TRY(detail::edition("EDEK_PIT11_29", options.form));
    const Values v{&r};
    // Only "K" makes a correction; every other value gives a first filing with purpose 1.
    const bool correction = v.text("JAKICEL") == "K";
    XmlText x;
    detail::open_root(x, e);
    detail::Header h;
    h.purpose = correction ? 2 : 1;
    // The year is taken from the date P4D, so 31 December 2023 gives "2023". Without a date the
    // year stays blank, since an empty date has no year to read.
    const Date issued = v.date("P4D");
    h.year = issued.empty() ? "" : std::to_string(issued.year());
    h.office = v.text("P6_KOD");
    TRYV(detail::write_header(x, e, h));
    TRYV(detail::write_subject(x, e,
                               detail::subject_of(v.logical("SPOLKA_"), v.text("P1S"), v.text("P8N"), v.date("P8D"))));
    x.close("Podmiot1");

    // The taxpayer: the NIP when there is one, else the PESEL.
    x.open("Podmiot2", attribute("rola", e.form->role2));
    x.open("OsobaFizyczna");
    // With both numbers blank, neither element is written.
    if (!v.text("P29").empty()) x.leaf("NIP", TRIMNIP(v.text("P29")));
    else if (!v.text("P30").empty()) x.leaf("PESEL", TRIMNIP(v.text("P30")));
    x.leaf("ImiePierwsze", STR2SXML(v.text("P32")));
    x.leaf("Nazwisko", STR2SXML(v.text("P31")));
    x.leaf("DataUrodzenia", DATE2STRXML(v.date("P36D")));
    // The document number decides for all three elements: a type or country without a number is
    // left out here.
    if (!v.text("P_DOKIDNR").empty()) {
        x.leaf("NrId", STR2SXML(v.text("P_DOKIDNR")), attribute("poz", "P_13"));
        x.leaf("RodzajNrId", STR2SXML(v.text("P_DOKIDTYP")), attribute("poz", "P_14"));
        x.leaf("KodKrajuWydania", STR2SXML(v.text("P_KRAJID")), attribute("poz", "P_15A"));
    }
    x.close("OsobaFizyczna");
    x.open("AdresZamieszkania", attribute("rodzajAdresu", "RAD"));
    // The same country as in the identity document above, but written even when there is no
    // document.
    x.leaf("KodKraju", STR2SXML(v.text("P_KRAJID")), attribute("poz", "P_19A"));
    // The second argument is the key of the working value and the third the box of the form, and
    // their numbers differ: P40 goes to box P_23. An empty box name leaves the poz attribute out.
    auto optional = [&](const char* element, const char* name, const char* box) {
        if (!v.text(name).empty()) x.leaf(element, STR2SXML(v.text(name)), box[0] ? attribute("poz", box) : "");
    };
    optional("Wojewodztwo", "P38", "");
    optional("Powiat", "P38A", "");
    optional("Gmina", "P39", "");
    optional("Ulica", "P40", "P_23");
    optional("NrDomu", "P41", "P_24");
    optional("NrLokalu", "P42", "P_25");
    x.leaf("Miejscowosc", STR2SXML(v.text("P43")), attribute("poz", "P_26"));
    optional("KodPocztowy", "P44", "P_27");
    x.close("AdresZamieszkania");
    x.close("Podmiot2");

    // finish receives the document with Deklaracja still open, after both subjects, and its
    // result, error or text, is returned as it is.
    return detail::finish(x, e, v, correction, v.get("TRESC_KOREKTY_PIT11").text(), options);
}

}  // namespace tvx::edecl

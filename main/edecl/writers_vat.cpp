// The VAT returns VAT-8 (11) and VAT-9M (10) and the EU sales lists VAT-UE
// (5) and its correction VAT-UEK (4), (5).
#include "base/helpers.h"
#include "base/xbase.h"
#include "edecl/writer_internal.h"
#include "edecl/xml_values.h"

namespace tvx::edecl {

using detail::Values;
using detail::XmlText;

namespace {

// Both VAT returns run through here, and only the writer name differs between them, which
// detail::edition turns into the edition to write. Each TRY or TRYV leaves at the first failure,
// so a caller gets either a whole document or an error. The body after the subject is left to
// detail::finish, which is why this routine, unlike the EU lists below, does not close Deklaracja
// itself.
Result<std::string> vat_return(std::string_view writer, const Record& declaration, const Record& working,
                               const WriterOptions& options) {
    const detail::Edition e = TRY(detail::edition(writer, options.form));
    const Values v{&declaration, &working};
    // Only the exact text "K" makes a correction. A blank or any other mark files the return with
    // purpose 1.
    const bool correction = v.text("KORDEK") == "K";
    XmlText x;
    detail::open_root(x, e);
    detail::Header h;
    h.purpose = correction ? 2 : 1;
    h.year = v.text("P5B");
    h.month = v.text("P5A");
    h.office = v.text("P6A");
    TRYV(detail::write_header(x, e, h));
    detail::Subject s = detail::subject_of(v.logical("SPOLKA_"), v.text("P4"), v.text("P8NI"), v.date("P11D"));
    // The name from P8 is set for a legal person only. The EU lists take it from P8N instead.
    if (s.legal) s.name = v.text("P8");
    TRYV(detail::write_subject(x, e, s));
    // write_subject leaves Podmiot1 open, so each caller has to close it before going on.
    x.close("Podmiot1");
    return detail::finish(x, e, v, correction, v.get("TRESC_KOREKTY_VAT7").text(), options);
}

// A row of the EU lists: a list (country, VAT number, value, triangular
// mark) or a record of the same under "kraj", "nip", "wartosc", "trojstr".
const Value& field(const Value& row, size_t index, std::string_view key) {
    // The empty value is static because the function returns a reference, and a local one would be
    // gone when the caller reads it. A list row shorter than the index also ends here, so a row of
    // two items gives an empty third column instead of a read past its end.
    static const Value none;
    if (row.is_list()) return index < row.list().size() ? row.list()[index] : none;
    if (row.is_record()) return row.record().get(key);
    return none;
}

std::string country(const Value& v) { return STR2SXML(detail::plain(v)); }
// The number without the code of the row's own country, which the form
// has in its own element ("DE123456789" of DE is filed as 123456789).
std::string vat_number(const Value& v, const Value& of_country) {
    // The country code goes first, then the blanks inside the number, and the escaping comes last
    // so that the text reaches leaf already in XML form.
    return STR2SXML(EDEKNIPUE(vat_number_without_country(detail::plain(v), detail::plain(of_country))));
}
std::string amount(const Value& v) { return TKWOTAC(detail::number_of(v)); }
std::string triangular(const Value& v) { return v.logical() ? "2" : "1"; }
// 2 for a return of goods ("T"), 1 for "N", nothing for anything else.
std::string returned(const Value& v) {
    // The empty string tells the callers to leave the element out altogether.
    const std::string p = detail::plain(v);
    return p == "T" ? "2" : p == "N" ? "1" : "";
}

// A missing field, or one that is not a list, reads as a shared empty list, so the loops over it
// run zero times and no group element is written.
const List& rows(const Values& v, std::string_view name) {
    static const List none;
    const Value& l = v.get(name);
    return l.is_list() ? l.list() : none;
}

// Writes the sales list in one pass: header, subject, the three groups of plain rows, then the
// Grupa4 rows. Each row becomes a group of its own without a test for blank fields, in contrast to
// eu_correction, which tests each side.
Result<std::string> eu_list(std::string_view writer, const Record& r, const WriterOptions& options) {
    const detail::Edition e = TRY(detail::edition(writer, options.form));
    const Values v{&r};
    XmlText x;
    detail::open_root(x, e);
    detail::Header h;
    h.year = v.text("P5B");
    h.month = v.text("MIESIAC");
    h.office = v.text("P6A");
    TRYV(detail::write_header(x, e, h));
    detail::Subject s = detail::subject_of(v.logical("SPOLKA_"), v.text("P4"), v.text("P8NI"), v.date("P11D"));
    if (s.legal) s.name = v.text("P8N");
    TRYV(detail::write_subject(x, e, s));
    x.close("Podmiot1");
    x.open("PozycjeSzczegolowe");
    // One line of the table below: the field holding the rows, the element each row becomes, the
    // start of its leaf names, and whether the row has the triangular mark.
    struct Group {
        const char* list;
        const char* group;
        const char* prefix;
        bool has_mark;
    };
    // The leaf name is the prefix and a letter, so a row of AUES gives P_Da to P_Dd, while a row
    // of AUEU stops at P_Uc because it has no mark.
    for (const Group& g : {Group{"AUES", "Grupa1", "P_D", true}, Group{"AUEZ", "Grupa2", "P_N", true},
                           Group{"AUEU", "Grupa3", "P_U", false}}) {
        for (const Value& row : rows(v, g.list)) {
            const std::string p = g.prefix;
            x.open(g.group);
            // These three lists may hold rows of either shape, so each column is asked for by both
            // its index and its key.
            x.leaf(p + "a", country(field(row, 0, "kraj")));
            x.leaf(p + "b", vat_number(field(row, 1, "nip"), field(row, 0, "kraj")));
            x.leaf(p + "c", amount(field(row, 2, "wartosc")));
            if (g.has_mark) x.leaf(p + "d", triangular(field(row, 3, "trojstr")));
            x.close(g.group);
        }
    }
    // Rows of this list are read as records only; there is no form by position as in the three
    // lists above.
    for (const Value& row : rows(v, "ASEKCJAF")) {
        const Record& c = row.record();
        x.open("Grupa4");
        x.leaf("P_Ca", country(c.get("kraj")));
        x.leaf("P_Cb", vat_number(c.get("nip"), c.get("kraj")));
        // The two leaves exclude each other: when "nipz" is given, P_Cc is written and "powrot" is
        // not looked at. With neither given the row ends after P_Cb.
        if (!detail::plain(c.get("nipz")).empty()) x.leaf("P_Cc", vat_number(c.get("nipz"), c.get("kraj")));
        else if (const std::string back = returned(c.get("powrot")); !back.empty()) x.leaf("P_Cd", back);
        x.close("Grupa4");
    }
    x.close("PozycjeSzczegolowe");
    detail::write_instruction(x, e);
    x.close("Deklaracja");
    return x.take();
}

// Serves the correction in all its editions. `regon` passes the REGON on to the subject, and
// `call_off` adds the Grupa4 rows from "poz_f". The field names are those of the correction's own
// record, not the P-numbered ones that eu_list reads.
Result<std::string> eu_correction(std::string_view writer, const Record& r, bool regon, bool call_off,
                                  const WriterOptions& options) {
    const detail::Edition e = TRY(detail::edition(writer, options.form));
    const Values v{&r};
    XmlText x;
    detail::open_root(x, e);
    detail::Header h;
    h.year = v.text("rok");
    h.month = v.text("miesiac");
    h.office = v.text("kod_urzedu");
    TRYV(detail::write_header(x, e, h));
    // The subject is filled field by field here, not by subject_of. The company name and the
    // personal names are both set, and `legal` tells which kind of taxpayer it is.
    detail::Subject s;
    s.legal = v.logical("spolka");
    s.nip = v.text("nip");
    s.name = v.text("nazwa");
    if (regon) s.regon = v.text("regon");
    s.first_name = v.text("imie");
    s.surname = v.text("nazwisko");
    s.birth = v.date("data_ur");
    TRYV(detail::write_subject(x, e, s));
    x.close("Podmiot1");
    x.open("PozycjeSzczegolowe");
    // Each part of a row (B before the correction, J after it) only when its
    // country and VAT number are both given.
    auto part_given = [](const Record& row, const std::string& k, const std::string& n) {
        return !detail::plain(row.get(k)).empty() && !detail::plain(row.get(n)).empty();
    };
    // The same table shape as in eu_list, but each row can give two sets of leaves, one for each
    // side.
    struct Group {
        const char* list;
        const char* group;
        const char* prefix;
        bool has_mark;
    };
    for (const Group& g : {Group{"poz_c", "Grupa1", "P_D", true}, Group{"poz_d", "Grupa2", "P_N", true},
                           Group{"poz_e", "Grupa3", "P_U", false}}) {
        for (const Value& item : rows(v, g.list)) {
            const Record& row = item.record();
            x.open(g.group);
            for (const char* side : {"B", "J"}) {
                // In these three lists the state before has bare keys and the state after has a
                // "j" in front. For "poz_c", "kraj" therefore goes to P_DBa and "jkraj" to P_DJa.
                const std::string k = side[0] == 'B' ? "" : "j";
                if (!part_given(row, k + "kraj", k + "nip")) continue;
                const std::string p = std::string(g.prefix) + side;
                x.leaf(p + "a", country(row.get(k + "kraj")));
                x.leaf(p + "b", vat_number(row.get(k + "nip"), row.get(k + "kraj")));
                x.leaf(p + "c", amount(row.get(k + "wartosc")));
                if (g.has_mark) x.leaf(p + "d", triangular(row.get(k + "trojstr")));
            }
            x.close(g.group);
        }
    }
    if (call_off) {
        for (const Value& item : rows(v, "poz_f")) {
            const Record& row = item.record();
            x.open("Grupa4");
            for (const char* side : {"B", "J"}) {
                // Here both sides have a letter, so the state before is read from "bkraj" and
                // "bnip", not from bare keys as above.
                const std::string k = side[0] == 'B' ? "b" : "j";
                if (!part_given(row, k + "kraj", k + "nip")) continue;
                const std::string p = std::string("P_C") + side;
                x.leaf(p + "a", country(row.get(k + "kraj")));
                x.leaf(p + "b", vat_number(row.get(k + "nip"), row.get(k + "kraj")));
                // The same choice as in Grupa4 of eu_list, made for each side on its own: one side
                // can give a number and the other a return mark.
                if (!detail::plain(row.get(k + "nipz")).empty())
                    x.leaf(p + "c", vat_number(row.get(k + "nipz"), row.get(k + "kraj")));
                else if (const std::string back = returned(row.get(k + "powrot")); !back.empty()) x.leaf(p + "d", back);
            }
            x.close("Grupa4");
        }
    }
    x.close("PozycjeSzczegolowe");
    detail::write_instruction(x, e);
    x.close("Deklaracja");
    return x.take();
}

}  // namespace

Result<std::string> EDEK_VAT8_11(const Record& declaration, const Record& values, const WriterOptions& options) {
    return vat_return("EDEK_VAT8_11", declaration, values, options);
}

Result<std::string> EDEK_VAT9M_10(const Record& declaration, const Record& values, const WriterOptions& options) {
    return vat_return("EDEK_VAT9M_10", declaration, values, options);
}

Result<std::string> EDEK_VATUE_5(const Record& values, const WriterOptions& options) {
    return eu_list("EDEK_VATUE_5", values, options);
}

Result<std::string> EDEK_VATUE_5E2(const Record& values, const WriterOptions& options) {
    return eu_list("EDEK_VATUE_5E2", values, options);
}

// This edition passes the REGON and writes no Grupa4; the two editions below do the opposite.
Result<std::string> EDEK_VATUEK_4(const Record& declaration, const WriterOptions& options) {
    return eu_correction("EDEK_VATUEK_4", declaration, true, false, options);
}

Result<std::string> EDEK_VATUEK_5(const Record& declaration, const WriterOptions& options) {
    return eu_correction("EDEK_VATUEK_5", declaration, false, true, options);
}

Result<std::string> EDEK_VATUEK_5E2(const Record& declaration, const WriterOptions& options) {
    return eu_correction("EDEK_VATUEK_5E2", declaration, false, true, options);
}

// The 2-0E and 2-1E editions serve the tax years from 2021.
Result<std::string> vat_ue_5(const Record& values, const WriterOptions& options) {
    // The comparison is strict, so 2020 still goes to the first edition and 2021 is the first year
    // of the second.
    return detail::Values{&values}.number("P5B") < Decimal(2021) ? EDEK_VATUE_5(values, options)
                                                                 : EDEK_VATUE_5E2(values, options);
}

Result<std::string> vat_uek_5(const Record& declaration, const WriterOptions& options) {
    // The same boundary as in vat_ue_5, but the year stands in "rok" in a correction.
    return detail::Values{&declaration}.number("rok") < Decimal(2021) ? EDEK_VATUEK_5(declaration, options)
                                                                      : EDEK_VATUEK_5E2(declaration, options);
}

}  // namespace tvx::edecl

// The stored EU sales lists (VAT-UE, VAT-UEK), domestic reverse-charge
// lists (VAT-27), one-stop-shop returns (VIU-DO) and IFT forms: the
// declaration mapping steps for the header and the subject, the repeated
// sections as datasets, on the forms the computed ones print on.
#include "base/box_name.h"
#include "base/helpers.h"
#include "base/xbase.h"
#include "data/tax_office_codes.h"
#include "edecl/xml_values.h"
#include "payroll/persons.h"
#include "xmlprint/readers.h"
#include "xmlprint/stored_forms.h"
#include "xmlprint/xmlprint.h"

namespace tvx::xmlprint {

namespace {

// Turns stored tax declaration XML into flat records of named print boxes, with repeated sections
// as lists of rows under one key. A mapper reads the header and subject records, writes the boxes
// of the first part, then builds its lists or numbered runs; nothing is kept between calls, and
// all results travel in the record `out`. VAT-UE, VAT-UEK and VAT-27 share the name, office and
// row helpers, VIU-DO walks elements by position, and IFT counts its box numbers along with the
// fields. register_stored_eu_mappers ties each mapper to the name it is looked up by, with its
// edition fixed in the call.
const char* tick(bool on) { return on ? "1" : "0"; }
// Box keys for callers that count: the IFT mapper raises a number field by field and asks here for
// the key.
std::string box(int n) { return box_name("P_", n); }
// A comma and six blanks, set between the name and the birth date or REGON in the combined name
// line.
const std::string kSixBlanks = ",      ";

std::string office_name(const Record& header) {
    // The code is trimmed before the test, so one made of blanks counts as empty and gives an
    // empty name without a lookup.
    const std::string code = ALLTRIM(header.get("KodUrzedu").text());
    return code.empty() ? std::string() : data::KODUS2NAZWA(code);
}
// A reference that is not text prints as an empty box.
std::string reference_text(const Value& reference) { return reference.is_text() ? reference.text() : std::string(); }
std::string text_of(const Record& r, std::string_view key) { return XMLWARTOSCH(r, key).text(); }
// A stored date, blank (the empty date) when the element is absent or empty:
// a printout never shows a date the document does not hold.
Value date_of(const Record& r, std::string_view key) { return Value(XML2DATE(text_of(r, key), Date())); }

// The subject's name keys: the combined name line and its parts.  `natural`
// and `company` name the elements of the two kinds (surname, first name,
// birth date / full name, REGON), `join` what stands before the birth date
// or the REGON.
struct NameElements {
    std::string surname, first_name, birth, full_name, regon;
};
void set_names(Record& out, const std::string& line_key, const Record& subject, bool natural, const NameElements& e,
               const std::string& join) {
    // Only the elements of the subject's own kind are read; the fields of the other kind stay
    // empty strings. All five part keys are written below either way, so a form can refer to each
    // of them without asking which kind it has.
    const std::string surname = natural ? text_of(subject, e.surname) : "",
                      first = natural ? text_of(subject, e.first_name) : "",
                      birth = natural ? text_of(subject, e.birth) : "",
                      name = natural ? "" : text_of(subject, e.full_name),
                      regon = natural ? "" : text_of(subject, e.regon);
    // With surname A, first name B, birth date 1980-01-31 and `join` ", " the line reads "A, B,
    // 1980-01-31"; a company C with REGON 123 gives "C, 123". The separator stays even if the last
    // part is empty, so C without a REGON gives "C, ".
    out.set(line_key, Value(natural ? surname + ", " + first + join + birth : name + join + regon));
    // The part keys are fixed and don't follow `line_key`: VAT-27 puts its line in P_10 but its
    // parts still go to P_9_* and P_8_*.
    out.set("P_9_N", Value(surname));
    out.set("P_9_I", Value(first));
    out.set("P_9_D", Value(birth));
    out.set("P_8_N", Value(name));
    out.set("P_8_R", Value(regon));
}
const NameElements kEtdNames{"etd:Nazwisko", "etd:ImiePierwsze", "etd:DataUrodzenia", "etd:PelnaNazwa", "etd:REGON"};
const NameElements kPlainNames{"Nazwisko", "ImiePierwsze", "DataUrodzenia", "PelnaNazwa", "REGON"};

// ---- VAT-UE and VAT-UEK -------------------------------------------------------------

Record eu_header(const xml::Document& document, const Value& reference, bool quarter) {
    // Common first part of both EU lists. The caller passes `quarter` for the edition that has a
    // quarter box; otherwise P_5 is not set at all, rather than set blank.
    const Record header = EDEKXMLNAGLOWEK(document);
    const Record subject = EDEKXMLPODMIOT1(document);
    Record out;
    out.set("P_1", Value(text_of(subject, "etd:NIP")));
    out.set("P_2", Value(reference_text(reference)));
    out.set("P_4", edecl::SXML2NUM(header.get("Miesiac")));
    if (quarter) out.set("P_5", edecl::SXML2NUM(header.get("Kwartal")));
    out.set("P_6", edecl::SXML2NUM(header.get("Rok")));
    out.set("P_7", Value(office_name(header)));
    const bool natural = is_natural(subject);
    set_person_kind(out, 8, natural);
    set_names(out, "P_9", subject, natural, kEtdNames, kSixBlanks);
    return out;
}

List rows_of(const xml::Document& document, std::string_view group) {
    return EDEKXMLGRUPATAB(document, "PozycjeSzczegolowe", group);
}

// A choice "1"/"2" of a row and its check beside it ("1" for 2).
void mark(Record& row, const std::string& choice, const std::string& check) {
    // Compares the trimmed choice with "2" only, so "1", an empty choice or any other text gives
    // "0".
    row.set(check, Value(tick(ALLTRIM(row.get(choice).text()) == "2")));
}

// Keeps the stored fields of each row as read and adds `pusty` plus, if asked, the check. An empty
// row always closes the list, so three stored rows give four and none gives one; vat_uek_group
// differs here, adding its empty row only to a group without rows.
List vat_ue_group(const xml::Document& document, const char* group, const std::string& p, bool has_mark) {
    List out;
    for (Value& item : rows_of(document, group)) {
        // The loop owns the list that rows_of returned by value, so each record can be moved out
        // of it instead of copied.
        Record row = std::move(item.record());
        row.set("pusty", Value("0"));
        if (has_mark) mark(row, p + "d", p + "d1");
        out.push_back(Value(std::move(row)));
    }
    // `pusty` "1" tells this row from the stored ones, which carry "0". The text fields are
    // present but blank, and the choice is "0", which is neither of the two real choices.
    Record empty{{"pusty", "1"}, {p + "a", ""}, {p + "b", ""}, {p + "c", ""}};
    if (has_mark) {
        empty.set(p + "d", Value("0"));
        empty.set(p + "d1", Value("0"));
    }
    out.push_back(Value(std::move(empty)));
    return out;
}

Result<Record> vat_ue(const xml::Document& document, const Value& reference, int version) {
    // Edition 3 alone asks for the quarter box.
    Record out = eu_header(document, reference, version == 3);
    out.set("Grupa1", Value(vat_ue_group(document, "Grupa1", "P_D", true)));
    out.set("Grupa2", Value(vat_ue_group(document, "Grupa2", "P_N", true)));
    out.set("Grupa3", Value(vat_ue_group(document, "Grupa3", "P_U", false)));
    // Grupa4 exists in edition 5 only, and is built here because vat_ue_group has no defaults for
    // missing fields. A row without P_Cd is taken as choice "1", so its check P_Cdl becomes "0"; a
    // stored "2" gives "1".
    if (version == 5) {
        List rows;
        for (Value& item : rows_of(document, "Grupa4")) {
            Record row = std::move(item.record());
            row.set("pusty", Value("0"));
            if (!row.has("P_Cc")) row.set("P_Cc", Value(""));
            if (!row.has("P_Cd")) row.set("P_Cd", Value("1"));
            mark(row, "P_Cd", "P_Cdl");
            rows.push_back(Value(std::move(row)));
        }
        // No choice is drawn on the empty row.
        rows.push_back(
            Value(Record{{"pusty", "1"}, {"P_Ca", ""}, {"P_Cb", ""}, {"P_Cc", ""}, {"P_Cd", "0"}, {"P_Cdl", "0"}}));
        out.set("Grupa4", Value(std::move(rows)));
    }
    return out;
}

// A VAT-UEK group: each row's fields by name, before (B) and after (J) the
// correction; a group without rows gets the empty row.
List vat_uek_group(const xml::Document& document, const char* group, const std::string& prefix, bool has_mark,
                   bool call_off) {
    List out;
    for (const Value& item : rows_of(document, group)) {
        // The row is built afresh from named fields, not moved over as in vat_ue_group, so stored
        // fields outside the names below don't reach the printout.
        const Record& stored = item.record();
        Record row{{"pusty", "0"}};
        for (const char* side : {"B", "J"}) {
            // Keys are group prefix, side, then letter: "P_D" with "B" and "a" gives "P_DBa", and
            // the same field after the correction is "P_DJa".
            const std::string p = prefix + side;
            for (const char* f : {"a", "b", "c"}) row.set(p + f, Value(text_of(stored, p + f)));
            // `call_off` is tested first and wins over `has_mark`. Its choice falls back to "1"
            // when not stored and its check ends in "dl"; the ordinary choice has no such fallback
            // and its check ends in "d1". The empty row below must use the same endings.
            if (call_off) {
                row.set(p + "d", XMLWARTOSCH(stored, p + "d", Value("1")));
                mark(row, p + "d", p + "dl");
            } else if (has_mark) {
                row.set(p + "d", Value(text_of(stored, p + "d")));
                mark(row, p + "d", p + "d1");
            }
        }
        out.push_back(Value(std::move(row)));
    }
    // Unlike the VAT-UE lists, a group with rows gets no closing empty row here.
    if (out.empty()) {
        Record empty{{"pusty", "1"}};
        for (const char* side : {"B", "J"}) {
            const std::string p = prefix + side;
            for (const char* f : {"a", "b", "c"}) empty.set(p + f, Value(""));
            if (has_mark || call_off) {
                empty.set(p + "d", Value("0"));
                empty.set(p + (call_off ? "dl" : "d1"), Value("0"));
            }
        }
        out.push_back(Value(std::move(empty)));
    }
    return out;
}

Result<Record> vat_uek(const xml::Document& document, const Value& reference, int version) {
    // No edition of this list gets the quarter box, hence the fixed false.
    Record out = eu_header(document, reference, false);
    // The two flags are `has_mark` and `call_off`: groups 1 and 2 carry the ordinary choice, group
    // 3 none, and group 4, in edition 5, the call-off one.
    out.set("Grupa1", Value(vat_uek_group(document, "Grupa1", "P_D", true, false)));
    out.set("Grupa2", Value(vat_uek_group(document, "Grupa2", "P_N", true, false)));
    out.set("Grupa3", Value(vat_uek_group(document, "Grupa3", "P_U", false, false)));
    if (version == 5) out.set("Grupa4", Value(vat_uek_group(document, "Grupa4", "P_C", false, true)));
    return out;
}

// ---- VAT-27 ----------------------------------------------------------------------------

List vat27_group(const xml::Document& document, const char* group, const std::string& p, bool mark_default,
                 Decimal& sum) {
    // Works like vat_ue_group, closing empty row included, but also turns the amount into a number
    // and totals it. `sum` is only added to, never reset, so the caller must pass a fresh total
    // for each group.
    List out;
    for (Value& item : rows_of(document, group)) {
        Record row = std::move(item.record());
        // A row without an amount counts as 0, so it stays in the list and leaves the total alone.
        // Amounts 100.50 and 20 add 120.50 to `sum`.
        const Value amount = edecl::SXML2NUM(row.get(p + "4"), Value(Decimal(0)));
        row.set(p + "4", amount);
        row.set("pusty", Value("0"));
        // Only a missing field gets the "0"; a stored value is left as it is.
        if (mark_default && !row.has(p + "1")) row.set(p + "1", Value("0"));
        sum += amount.number();
        out.push_back(Value(std::move(row)));
    }
    // The amount here is the number 0, not blank text, so the column holds numbers in every row,
    // and this row is not part of the sum.
    out.push_back(Value(Record{{"pusty", "1"}, {p + "2", ""}, {p + "3", ""}, {p + "4", Decimal(0)}}));
    return out;
}

Result<Record> vat27(const xml::Document& document, const Value& reference, int version) {
    const Record header = EDEKXMLNAGLOWEK(document);
    const Record subject = EDEKXMLPODMIOT1(document);
    Record out;
    // Edition 1 stores the subject's elements without the etd: prefix. The choice of name elements
    // further down must follow the same test, or the name line would be looked up under the wrong
    // names.
    out.set("P_1", Value(text_of(subject, version == 1 ? "NIP" : "etd:NIP")));
    out.set("P_2", Value(reference_text(reference)));
    // Edition 1 has separate month and quarter boxes; the later one has a single P_4 for the
    // month.
    if (version == 1) {
        out.set("P_4_M", edecl::SXML2NUM(header.get("Miesiac")));
        out.set("P_4_K", edecl::SXML2NUM(header.get("Kwartal")));
    } else {
        out.set("P_4", edecl::SXML2NUM(header.get("Miesiac")));
    }
    out.set("P_5", edecl::SXML2NUM(header.get("Rok")));
    out.set("P_7", Value(office_name(header)));
    set_pair(out, 8, header.get("CelZlozenia"));
    const bool natural = is_natural(subject);
    set_person_kind(out, 9, natural);
    set_names(out, "P_10", subject, natural, version == 1 ? kPlainNames : kEtdNames, kSixBlanks);
    if (version == 2)
        for (const char* key : {"P_PODPIS_IMIE", "P_PODPIS_NAZWISKO", "P_PODPIS_TEL", "P_PODPIS_DATA"})
            out.set(key, Value(""));
    Decimal goods, services;
    // vat27_group fills `goods` through its reference parameter, so the sum can be stored only
    // after this call; the same holds for `services` below.
    out.set("Grupa1", Value(vat27_group(document, "Grupa_C", "P_C", version == 2, goods)));
    out.set("Grupa1Sum", Value(goods));
    out.set("Grupa2", Value(vat27_group(document, "Grupa_D", "P_D", version == 2, services)));
    out.set("Grupa2Sum", Value(services));
    return out;
}

// ---- VIU-DO -------------------------------------------------------------------------------

// The walk over the return's English-named sections: every step to a child
// or a sibling that is not there gives an empty element, whose text is ""
// and whose value is 0, so a short section never stops the printout.
Value amount_of(xml::Element e) { return edecl::SXML2NUM(Value(e.text()), Value(Decimal(0))); }
// The country code is taken from the section's first child, whatever its name, so this fits only
// sections that begin with their country.
std::string country_of(xml::Element section) { return KRAJUENAZWA(ALLTRIM(section.first_child().text())); }

// The elements named `name` below `section`, in document order.
std::vector<xml::Element> below(xml::Element section, std::string_view name) {
    // Searches one section at any depth, while all_of searches the whole document. An empty
    // section gives an empty list, which lets callers pass the result of a failed lookup straight
    // in.
    std::vector<xml::Element> out;
    if (!section) return out;
    section.each_descendant([&](xml::Element e) {
        if (e.name() == name) out.push_back(e);
        return true;
    });
    return out;
}

std::vector<xml::Element> all_of(const xml::Document& document, std::string_view name) {
    std::vector<xml::Element> out;
    // An element that is not there tests false, which ends the loop after the last match and skips
    // it when there is none.
    for (xml::Element e = document.first(name); e; e = document.next(e, name)) out.push_back(e);
    return out;
}

// One supply detail: its kind, then the rate (with its kind as the
// attribute), the net and the VAT amounts, as the row's last five fields.
void detail_fields(Record& row, xml::Element detail) {
    // The four parts are found by position, not by name, each one from the sibling before it. If a
    // part were missing, those after it would move up one place.
    const xml::Element kind = detail.first_child(), rate = kind.next_sibling(), net = rate.next_sibling(),
                       vat = net.next_sibling();
    // Only the exact text "GOODS" gives the goods wording; anything else, an empty element
    // included, prints as services. The rate kind on the next line works alike, with "STANDARD"
    // against all the rest.
    row.set("rodzaj", Value(ALLTRIM(kind.text()) == "GOODS" ? "Dostawa towarów" : "Świadczenie usług"));
    row.set("stawkard", Value(rate.attribute("type") == "STANDARD" ? "Podstawowa" : "Obniżona"));
    row.set("stawka", amount_of(rate));
    row.set("nettoeur", amount_of(net));
    row.set("vateur", amount_of(vat));
}

// Reads the first element of that name in the document and gives 0 when there is none, so the
// total boxes always hold a number.
Value first_amount(const xml::Document& document, std::string_view name) {
    const xml::Element e = document.first(name);
    return e ? amount_of(e) : Value(Decimal(0));
}

// The subject boxes come from the same header and subject records as in the other mappers, but
// sections C2 to C6 are read by walking the elements. These lists get no empty row: a return
// without such a section gives a list without rows.
Result<Record> DANEXML_VIUDOW1(const xml::Document& document, const Value& reference) {
    const Record header = EDEKXMLNAGLOWEK(document);
    const Record subject = EDEKXMLPODMIOT1(document);
    Record out;
    out.set("P_1", Value(text_of(subject, "dto:NIP")));
    out.set("P_2", Value(reference_text(reference)));
    out.set("P_3", Value(""));
    out.set("P_4", Value(text_of(header, "Kwartal")));
    out.set("P_5", Value(text_of(header, "Rok")));
    out.set("P_6", Value(office_name(header)));
    set_pair(out, 7, header.get("CelZlozenia"));
    out.set("P_8", Value(text_of(header, "DataWypelnienia")));
    // The kind is read from the subject's own flag here, not through is_natural as in the other
    // mappers.
    const bool natural = subject.get("OsobaFizyczna").logical();
    set_person_kind(out, 9, natural);
    // The name line has neither birth date nor REGON, so set_names is not used and the P_8_* and
    // P_9_* part keys are not set.
    out.set("P_10", Value(natural ? text_of(subject, "dto:Nazwisko") + "    " + text_of(subject, "dto:ImiePierwsze")
                                  : text_of(subject, "dto:PelnaNazwa")));
    const xml::Element period = document.first("Period");
    const std::vector<xml::Element> start = below(period, "dto:StartDate"), end = below(period, "dto:EndDate");
    // Takes the first date found inside the period; with no Period element both lists are empty
    // and the boxes stay blank.
    out.set("P_11", Value(start.empty() ? std::string() : start.front().text()));
    out.set("P_12", Value(end.empty() ? std::string() : end.front().text()));

    List c2;
    // One row for each supply detail, with the country repeated: two country sections with three
    // details and one give four rows.
    for (xml::Element supplies : all_of(document, "MSIDSupplies")) {
        const std::string country = country_of(supplies);
        for (xml::Element detail : below(supplies, "dto:OSSVATReturnDetail")) {
            Record row{{"kraj", country}};
            detail_fields(row, detail);
            c2.push_back(Value(std::move(row)));
        }
    }
    out.set("SekcjaC2", Value(std::move(c2)));
    out.set("P_13", first_amount(document, "GrandTotalMSIDServices"));
    out.set("P_14", first_amount(document, "GrandTotalMSIDGoods"));

    List c3;
    for (xml::Element supplies : all_of(document, "MSESTSupplies")) {
        const std::string country = country_of(supplies);
        for (xml::Element supply : below(supplies, "MSESTSupply")) {
            // Goes down the first children: the supply holds its details, which begin with the
            // trader, which begins with its identifier. The supply detail is then the trader's
            // next sibling, passed to detail_fields below.
            const xml::Element details = supply.first_child(), trader = details.first_child(),
                               id = trader.first_child();
            // The name of the identifier element decides which of the two number columns is
            // filled; the other stays blank, so a row never shows the number twice.
            const bool vat_number = id.name() == "dto:VATIdentificationNumber";
            Record row{{"kraj", country},
                       {"krajdz", KRAJUENAZWA(id.attribute("issuedBy"))},
                       {"nr_idvat", vat_number ? id.text() : std::string()},
                       {"nr_idpod", vat_number ? std::string() : id.text()}};
            detail_fields(row, trader.next_sibling());
            c3.push_back(Value(std::move(row)));
        }
    }
    out.set("SekcjaC3", Value(std::move(c3)));
    out.set("P_15", first_amount(document, "GrandTotalMSESTServices"));
    out.set("P_16", first_amount(document, "GrandTotalMSESTGoods"));
    out.set("P_17", first_amount(document, "GrandTotal"));

    List c5;
    for (xml::Element corrections : all_of(document, "Corrections")) {
        const std::string country = country_of(corrections);
        for (xml::Element correction : below(corrections, "dto:Correction")) {
            // The correction begins with its period, holding year and then quarter, and the amount
            // is the period's next sibling. Year 2021, quarter 3 and amount -15.20 give `rok`
            // "2021", `kwartal` "3" and `kwota` -15.20.
            const xml::Element period_of = correction.first_child(), year = period_of.first_child();
            c5.push_back(Value(Record{{"kraj", country},
                                      {"rok", year.text()},
                                      {"kwartal", year.next_sibling().text()},
                                      {"kwota", amount_of(period_of.next_sibling())}}));
        }
    }
    out.set("SekcjaC5", Value(std::move(c5)));
    List c6;
    // Each balance is one row, with the country from its first child and the amount from its
    // second.
    for (xml::Element balance : all_of(document, "MSCONBalance"))
        c6.push_back(
            Value(Record{{"kraj", country_of(balance)}, {"kwota", amount_of(balance.first_child().next_sibling())}}));
    out.set("SekcjaC6", Value(std::move(c6)));
    out.set("P_18", first_amount(document, "TotalAmountOfVATDue"));
    return out;
}

// ---- IFT-1 and IFT-2 ---------------------------------------------------------------------

enum class Ift { One13, One15, One16, Two };

Result<Record> ift(const xml::Document& document, const Value& reference, Ift form) {
    // One mapper for four layouts: `two` chooses between the company and the person recipient,
    // `thirteen` the element prefixes and an extra address box. The counter `n` numbers the boxes
    // in order, so adding or removing a field shifts all the counted ones after it, and the fixed
    // box runs must then move too.
    const Record header = EDEKXMLNAGLOWEK(document);
    const Record subject = EDEKXMLPODMIOT1(document);
    const Record person = EDEKXMLPODMIOT2(document);
    const Record boxes = EDEKXMLGRUPA(document, "PozycjeSzczegolowe");
    const bool two = form == Ift::Two, thirteen = form == Ift::One13;
    Record out = declaration_header(header, reference, 6, 7);
    // The yearly variant is known from an R in the form's system code: a code containing "IFT-1R"
    // gives "1", while plain "IFT-1" gives "0".
    out.set("ROCZNY", Value(tick(header.get("KodFormularza:kodSystemowy").text().find(two ? "IFT-2R" : "IFT-1R") !=
                                 std::string::npos)));
    out.set("P_4", date_of(header, "OkresOd"));
    out.set("P_5", date_of(header, "OkresDo"));
    const bool natural = is_natural(subject);
    set_person_kind(out, 8, natural);
    // IFT-1 (13) names a natural payer without the prefix, the later
    // editions the other way round.
    const bool etd_person = !thirteen;
    // True when both sides agree. In edition 13 a natural payer gives true == false, so "NIP", and
    // a company "etd:NIP"; in the other forms, IFT-2 included, a natural payer gives "etd:NIP" and
    // a company "NIP". The name elements below follow the same test.
    const std::string nip = natural == etd_person ? "etd:NIP" : "NIP";
    out.set("P_1", Value(text_of(subject, nip)));
    const NameElements& names = natural == etd_person ? kEtdNames : kPlainNames;
    set_names(out, "P_9", subject, natural, names, ", ");
    out.set("P_10", Value("POLSKA"));
    // Eight address fields fill boxes 11 to 18 and leave `n` at 19.
    int n = 11;
    for (const char* key : {"etd:Wojewodztwo", "etd:Powiat", "etd:Gmina", "etd:Ulica", "etd:NrDomu", "etd:NrLokalu",
                            "etd:Miejscowosc", "etd:KodPocztowy"})
        out.set(box(n++), Value(text_of(subject, key)));
    // Edition 13 has the post office as box 19, so its later boxes stand one higher than in the
    // other IFT-1 editions.
    if (thirteen) out.set(box(n++), Value(text_of(subject, "etd:Poczta")));

    if (two) {
        // The numbers are written out up to P_23, continuing from the address that ended at 18.
        out.set("P_19", Value(text_of(person, "etd:NIP")));
        out.set("P_20", Value(text_of(person, "etd:PelnaNazwa")));
        out.set("P_21", Value(text_of(person, "etd:SkroconaNazwa")));
        // A missing start date prints as blank text here, whereas the other dates of this mapper
        // go through date_of and give the empty date.
        out.set("P_22",
                person.has("DataRozpoczeciaDzialalnosci") ? date_of(person, "DataRozpoczeciaDzialalnosci") : Value(""));
        out.set("P_23", Value(text_of(person, "RodzajIdentyfikacji")));
        set_pair(out, 23, person.get("RodzajIdentyfikacji"));
        // The eight fields fill boxes 24 to 31, and the number run therefore starts at 32.
        n = 24;
        for (const char* key : {"NumerIdentyfikacyjnyPodatnika", "KodKrajuWydania", "KodKraju", "Miejscowosc",
                                "KodPocztowy", "Ulica", "NrDomu", "NrLokalu"})
            out.set(box(n++), Value(text_of(person, key)));
        const BoxRun runs[] = {{BoxKind::Number, 32, 116}};
        map_boxes(out, boxes, runs);
        out.set("P_117", date_of(boxes, "P_117"));
        out.set("P_118", date_of(boxes, "P_118"));
    } else {
        // Fifteen recipient fields follow the address: boxes 20 to 34 in edition 13, 19 to 33 in
        // the later ones. That is why the number runs below start at 35 and 34.
        for (const char* key : {"Nazwisko", "ImiePierwsze", "ImieOjca", "ImieMatki"})
            out.set(box(n++), Value(text_of(person, key)));
        out.set(box(n++), date_of(person, "DataUrodzenia"));
        out.set(box(n++), Value(text_of(person, "MiejsceUrodzenia")));
        out.set(box(n++), Value(text_of(person, "NrId")));
        // The stored kind of identity document is a code; the printout gets its wording from the
        // payroll table.
        out.set(box(n++), Value(payroll::PRACDOKRODZAJSTR(ALLTRIM(text_of(person, "RodzajNrId")))));
        out.set(box(n++), Value(text_of(person, "KodKrajuWydania")));
        for (const char* key :
             {"etd:KodKraju", "etd:Miejscowosc", "etd:KodPocztowy", "etd:Ulica", "etd:NrDomu", "etd:NrLokalu"})
            out.set(box(n++), Value(text_of(person, key)));
        if (thirteen) {
            const BoxRun runs[] = {{BoxKind::Number, 35, 74}};
            map_boxes(out, boxes, runs);
        } else if (form == Ift::One15) {
            const BoxRun runs[] = {{BoxKind::Number, 34, 73}};
            map_boxes(out, boxes, runs);
        } else {
            const BoxRun runs[] = {{BoxKind::Number, 34, 69}};
            map_boxes(out, boxes, runs);
            // In edition 16 boxes 70 to 73 are not in the plain run but in the repeated group P_D,
            // and only its first row is printed. Box 70 comes from P_D70, and so on.
            const List rows = EDEKXMLGRUPATAB(document, "PozycjeSzczegolowe", "P_D");
            // Stands in when the group has no rows, so the four boxes come out as 0. It is a named
            // record because `first` is a reference and needs something that outlives the
            // condition.
            const Record none;
            const Record& first = rows.empty() ? none : rows.front().record();
            for (int k = 70; k <= 73; ++k)
                out.set(box(k), edecl::SXML2NUM(first.get("P_D" + std::to_string(k)), Value(Decimal(0))));
        }
        // The two dates follow the last number box: 75 and 76 in edition 13, whose run ends at 74,
        // and 74 and 75 in the later ones, which end at 73.
        const int dates = thirteen ? 75 : 74;
        out.set(box(dates), date_of(boxes, box(dates)));
        out.set(box(dates + 1), date_of(boxes, box(dates + 1)));
    }
    const bool later = !thirteen;
    // The keys on the right are boxes filled above, so this step stands last. For IFT-1 the last
    // three are the recipient's surname, first name and birth date: 20, 21 and 24 in edition 13,
    // one lower in the later editions. A change to the box counting must be carried over here.
    add_ordzu(out, document, header,
              Record{{"ORDZU_5_N1", "P_8_N"},
                     {"ORDZU_8", "P_8_N"},
                     {"ORDZU_5_N2", "P_9_N"},
                     {"ORDZU_6", "P_9_I"},
                     {"ORDZU_7", "P_9_D"},
                     {"ORDZU_9", later ? "P_19" : "P_20"},
                     {"ORDZU_10", later ? "P_20" : "P_21"},
                     {"ORDZU_11", later ? "P_23" : "P_24"}});
    return out;
}

}  // namespace

// The lambdas capture nothing and only fix the edition, while DANEXML_VIUDOW1 already has the
// needed parameters and is registered directly. The mappers compare editions by exact number, so a
// new one takes the branches of none of the others until those tests are extended.
void register_stored_eu_mappers() {
    using Doc = const xml::Document&;
    using Ref = const Value&;
    register_mapper("DANEXML_VATUEW3", [](Doc d, Ref r) { return vat_ue(d, r, 3); });
    register_mapper("DANEXML_VATUEW4", [](Doc d, Ref r) { return vat_ue(d, r, 4); });
    register_mapper("DANEXML_VATUEW5", [](Doc d, Ref r) { return vat_ue(d, r, 5); });
    register_mapper("DANEXML_VATUEKW4", [](Doc d, Ref r) { return vat_uek(d, r, 4); });
    register_mapper("DANEXML_VATUEKW5", [](Doc d, Ref r) { return vat_uek(d, r, 5); });
    register_mapper("DANEXML_VAT27W1", [](Doc d, Ref r) { return vat27(d, r, 1); });
    register_mapper("DANEXML_VAT27W2", [](Doc d, Ref r) { return vat27(d, r, 2); });
    register_mapper("DANEXML_VIUDOW1", DANEXML_VIUDOW1);
    register_mapper("DANEXML_IFT1W13", [](Doc d, Ref r) { return ift(d, r, Ift::One13); });
    register_mapper("DANEXML_IFT1W15", [](Doc d, Ref r) { return ift(d, r, Ift::One15); });
    register_mapper("DANEXML_IFT1W16", [](Doc d, Ref r) { return ift(d, r, Ift::One16); });
    register_mapper("DANEXML_IFT2W9", [](Doc d, Ref r) { return ift(d, r, Ift::Two); });
}

}  // namespace tvx::xmlprint

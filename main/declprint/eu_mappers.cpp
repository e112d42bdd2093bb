// The mappers of the EU sales lists VAT-UE and VAT-UEK, the domestic
// reverse-charge list VAT-27, the one-stop-shop return VIU-DO and the
// information on payments to foreign persons IFT-1 and IFT-2: the working
// values or the record of their computing screens turned into form field
// hashes whose repeated sections are datasets ("Grupa1" ...), each row
// marked real ("pusty" "0") or the empty row the form always shows ("1").
#include "base/box_name.h"
#include "base/helpers.h"
#include "base/xbase.h"
#include "data/tax_office_codes.h"
#include "declprint/declprint.h"
#include "edecl/xml_values.h"
#include "payroll/persons.h"

namespace tvx::declprint {

namespace {

const char* tick(bool on) { return on ? "1" : "0"; }
std::string box(int n) { return box_name("P_", n); }
std::string office_name(const std::string& code) { return code.empty() ? std::string() : data::KODUS2NAZWA(code); }
// Stands between a payer's name and the REGON or birth date in one box.
const std::string kSixBlanks = ",      ";

// Reads the input by name; the first key missing is remembered and makes
// the mapper fail, naming it.
class Input {
public:
    // The record and the mapper's name are kept by reference, so both must outlive the Input; in
    // the mappers below it is a local of the call that got them.
    Input(const Record& in, std::string_view mapper) : m_in(in), m_mapper(mapper) {}
    const Value& get(std::string_view name) {
        // A miss doesn't stop the mapper: the name is noted and reading goes on, and result()
        // turns it into an error at the end. A key that is present counts as found whatever its
        // value is.
        if (!m_in.has(name) && m_missing.empty()) m_missing = std::string(name);
        return m_in.get(name);
    }
    std::string text(std::string_view name) { return plain(get(name)); }
    std::string trimmed(std::string_view name) { return ALLTRIM(text(name)); }
    Decimal number(std::string_view name) { return number_of(get(name)); }
    bool logical(std::string_view name) { return get(name).logical(); }
    // A value of another type gives the shared empty record and is not an error. It is static
    // because a reference is returned, which must stay valid after the call.
    const Record& record(std::string_view name) {
        static const Record none;
        const Value& v = get(name);
        return v.is_record() ? v.record() : none;
    }
    // Works as record() does: a value that isn't a list reads as a list without rows, and the
    // group built from it has no real rows.
    const List& list(std::string_view name) {
        static const List none;
        const Value& v = get(name);
        return v.is_list() ? v.list() : none;
    }
    // Has to come after a mapper's reads, as a key read later would go unnoticed. ift1 also calls
    // it with an empty record just to learn whether something was missing.
    Result<Record> result(Record out) const {
        if (!m_missing.empty()) return missing_value(m_missing, m_mapper);
        return out;
    }
    // A value's text: texts as they are, numbers plain, dates as the program shows them.
    static std::string plain(const Value& v) {
        if (v.is_number()) return v.number().to_string();
        if (v.is_date()) return v.date().empty() ? std::string() : DTOC(v.date());
        return v.text();
    }
    static Decimal number_of(const Value& v) { return v.is_number() ? v.number() : VAL(ALLTRIM(v.text())); }

private:
    const Record& m_in;
    std::string_view m_mapper;
    // Empty as long as nothing was missing. Only keys asked of this Input are noted: keys read
    // straight from a nested record, such as the firm's, aren't.
    std::string m_missing;
};

// A field of a list entry: the position of a row [country, number, amount,
// flag] or the key of a keyed row.
const Value& field(const Value& row, size_t i, std::string_view key) {
    // Returned by reference, hence static. A short row [country, number, amount] asked for index 3
    // gives this value instead of reading past its end.
    static const Value none;
    if (row.is_list()) return i < row.list().size() ? row.list()[i] : none;
    return row.is_record() ? row.record().get(key) : none;
}

// The date as the stored forms hold it, "" for none.
Value xml_date(const Value& v) {
    // An empty date becomes "" without going through DATE2STRXML; a value that is no date is taken
    // as text already in its final form.
    if (v.is_date()) return Value(v.date().empty() ? std::string() : edecl::DATE2STRXML(v.date()));
    return Value(ALLTRIM(v.text()));
}

// Exactly one of the two boxes is ticked: set_pair(out, "P_8", true) gives P_8_1 "1" and P_8_2
// "0".
void set_pair(Record& out, const std::string& key, bool first) {
    out.set(key + "_1", Value(tick(first)));
    out.set(key + "_2", Value(tick(!first)));
}

// For 10.70 Round gives 11 and Truncate gives 10; which applies depends on the edition, see
// register_eu_mappers.
enum class Whole { Round, Truncate };
Decimal whole(const Decimal& amount, Whole w) { return w == Whole::Round ? amount.round(0) : amount.trunc(0); }

// A VAT number as the lists file it: without spaces and without the code of
// the row's own country, which has its column.
std::string eu_number(const Value& number, const Value& country) {
    return edecl::EDEKNIPUE(vat_number_without_country(Input::plain(number), Input::plain(country)));
}

// ---- VAT-UE ---------------------------------------------------------------------

// One group of VAT-UE from its list: the rows, then the empty row.
List vat_ue_group(const List& rows, std::string_view prefix, bool has_mark, Whole w) {
    // The prefix and a column letter make the key: with "P_D" the country goes to "P_Da", the
    // number to "P_Db" and the amount to "P_Dc". Rows may be lists or keyed records, as field()
    // reads both.
    const std::string p(prefix);
    List out;
    for (const Value& row : rows) {
        Record r{{"pusty", "0"}};
        r.set(p + "a", Value(ALLTRIM(Input::plain(field(row, 0, "kraj")))));
        r.set(p + "b", Value(eu_number(field(row, 1, "nip"), field(row, 0, "kraj"))));
        r.set(p + "c", Value(whole(Input::number_of(field(row, 2, "wartosc")), w)));
        if (has_mark) {
            const bool triangular = field(row, 3, "trojstr").logical();
            r.set(p + "d", Value(triangular ? "2" : "1"));
            r.set(p + "d1", Value(tick(triangular)));
        }
        out.push_back(Value(std::move(r)));
    }
    // Added whatever the list held, so two entries give three rows and no entries give one. Its
    // amount is an empty text, not a zero.
    Record empty{{"pusty", "1"}, {p + "a", ""}, {p + "b", ""}, {p + "c", ""}};
    if (has_mark) {
        empty.set(p + "d", Value("0"));
        empty.set(p + "d1", Value("0"));
    }
    out.push_back(Value(std::move(empty)));
    return out;
}

Result<Record> vat_ue(const Record& in, std::string_view mapper, Whole w, bool call_off) {
    Input v(in, mapper);
    Record out;
    out.set("P_1", Value(v.trimmed("P4")));
    out.set("P_2", Value(""));
    out.set("P_4", Value(v.trimmed("MIESIAC")));
    out.set("P_6", Value(v.trimmed("P5B")));
    out.set("P_7", Value(office_name(v.trimmed("P6A"))));
    // This flag decides which keys are needed: P8N and P11 are read for a company, P8NI and P11D
    // otherwise, so the ones of the other branch may be missing.
    const bool company = v.logical("SPOLKA_");
    set_pair(out, "P_8", company);
    if (company) {
        out.set("P_9", Value(v.trimmed("P8N") + kSixBlanks + v.trimmed("P11")));
    } else {
        // P8NI holds surname and given name in one text, which is split here so that a comma can
        // stand between them.
        const std::string name = v.text("P8NI");
        out.set("P_9", Value(edecl::NAZ_IMIE_NAZ(name) + ", " + edecl::NAZ_IMIE_IMIE(name) + kSixBlanks +
                             Input::plain(v.get("P11D"))));
    }
    out.set("Grupa1", Value(vat_ue_group(v.list("AUES"), "P_D", true, w)));
    out.set("Grupa2", Value(vat_ue_group(v.list("AUEZ"), "P_N", true, w)));
    // Rows of this group have no mark, so the d and d1 keys aren't made at all, even in its empty
    // row.
    out.set("Grupa3", Value(vat_ue_group(v.list("AUEU"), "P_U", false, w)));
    // ASEKCJAF is asked for only here; for an edition without the group the key may be missing and
    // Grupa4 isn't set.
    if (call_off) {
        List rows;
        for (const Value& item : v.list("ASEKCJAF")) {
            const bool back = ALLTRIM(Input::plain(field(item, 3, "powrot"))) == "T";
            rows.push_back(Value(Record{{"pusty", "0"},
                                        {"P_Ca", ALLTRIM(Input::plain(field(item, 0, "kraj")))},
                                        {"P_Cb", eu_number(field(item, 1, "nip"), field(item, 0, "kraj"))},
                                        {"P_Cc", eu_number(field(item, 2, "nipz"), field(item, 0, "kraj"))},
                                        {"P_Cd", back ? "2" : "1"},
                                        {"P_Cdl", tick(back)}}));
        }
        rows.push_back(
            Value(Record{{"pusty", "1"}, {"P_Ca", ""}, {"P_Cb", ""}, {"P_Cc", ""}, {"P_Cd", "1"}, {"P_Cdl", "0"}}));
        out.set("Grupa4", Value(std::move(rows)));
    }
    return v.result(std::move(out));
}

// ---- VAT-UEK ----------------------------------------------------------------------

// The triangular mark of a VAT-UEK row: a logical in (5), the text "T" in (4).
enum class Mark { Logical, Text };
bool triangular_of(const Value& v, Mark m) { return m == Mark::Logical ? v.logical() : ALLTRIM(v.text()) == "T"; }

// Joins a box letter to a key prefix. With group "P_D" the pair {"J", "j"} reads "jkraj" into
// "P_DJa", while {"B", ""} reads "kraj" into "P_DBa".
struct Side {
    const char* letter;  // "B" before the correction, "J" after it
    const char* key;     // prefix of the record's keys: "" or "j" ("b" / "j" in call-off rows)
};

List vat_uek_group(const List& rows, std::string_view prefix, bool has_mark, Whole w, Mark m) {
    List out;
    for (const Value& item : rows) {
        const Record& row = item.record();
        Record r{{"pusty", "0"}};
        // Both sides go into the same output row, so one entry of the list gives one row with the
        // keys of B and of J.
        for (const Side s : {Side{"B", ""}, Side{"J", "j"}}) {
            const std::string p = std::string(prefix) + s.letter, k = s.key;
            r.set(p + "a", Value(ALLTRIM(Input::plain(row.get(k + "kraj")))));
            // The number is stripped of the country of its own side, since a correction may change
            // the country.
            r.set(p + "b", Value(eu_number(row.get(k + "nip"), row.get(k + "kraj"))));
            r.set(p + "c", Value(whole(Input::number_of(row.get(k + "wartosc")), w)));
            if (has_mark) {
                const bool triangular = triangular_of(row.get(k + "trojstr"), m);
                r.set(p + "d", Value(triangular ? "2" : "1"));
                r.set(p + "d1", Value(tick(triangular)));
            }
        }
        out.push_back(Value(std::move(r)));
    }
    // Here the empty row stands in for a list without entries; with entries it is left out,
    // whereas vat_ue_group adds it in both cases.
    if (out.empty()) {
        Record empty{{"pusty", "1"}};
        for (const char* side : {"B", "J"}) {
            const std::string p = std::string(prefix) + side;
            for (const char* f : {"a", "b", "c"}) empty.set(p + f, Value(""));
            if (has_mark) {
                empty.set(p + "d", Value("0"));
                empty.set(p + "d1", Value("0"));
            }
        }
        out.push_back(Value(std::move(empty)));
    }
    return out;
}

Result<Record> vat_uek(const Record& in, std::string_view mapper, Whole w, bool call_off) {
    Input v(in, mapper);
    Record out;
    out.set("P_1", Value(v.trimmed("nip")));
    out.set("P_2", Value(""));
    out.set("P_4", Value(v.trimmed("miesiac")));
    out.set("P_6", Value(v.trimmed("rok")));
    out.set("P_7", Value(office_name(v.trimmed("kod_urzedu"))));
    const bool company = v.logical("spolka");
    set_pair(out, "P_8", company);
    if (company) out.set("P_9", Value(v.trimmed("nazwa") + kSixBlanks + v.trimmed("regon")));
    else
        out.set("P_9",
                Value(v.trimmed("nazwisko") + ", " + v.trimmed("imie") + kSixBlanks + Input::plain(v.get("data_ur"))));
    // call_off is true for edition 5 and false for 4, so it also tells how the triangular mark is
    // stored.
    const Mark m = call_off ? Mark::Logical : Mark::Text;
    out.set("Grupa1", Value(vat_uek_group(v.list("poz_c"), "P_D", true, w, m)));
    out.set("Grupa2", Value(vat_uek_group(v.list("poz_d"), "P_N", true, w, m)));
    out.set("Grupa3", Value(vat_uek_group(v.list("poz_e"), "P_U", false, w, m)));
    if (call_off) {
        List rows;
        for (const Value& item : v.list("poz_f")) {
            const Record& row = item.record();
            Record r{{"pusty", "0"}};
            // The keys before the correction have a prefix of their own in these rows: "bkraj"
            // goes to "P_CBa" and "jkraj" to "P_CJa".
            for (const Side s : {Side{"B", "b"}, Side{"J", "j"}}) {
                const std::string p = std::string("P_C") + s.letter, k = s.key;
                const bool back = ALLTRIM(Input::plain(row.get(k + "powrot"))) == "T";
                r.set(p + "a", Value(ALLTRIM(Input::plain(row.get(k + "kraj")))));
                r.set(p + "b", Value(eu_number(row.get(k + "nip"), row.get(k + "kraj"))));
                r.set(p + "c", Value(eu_number(row.get(k + "nipz"), row.get(k + "kraj"))));
                r.set(p + "d", Value(back ? "2" : "1"));
                r.set(p + "dl", Value(tick(back)));
            }
            rows.push_back(Value(std::move(r)));
        }
        if (rows.empty())
            rows.push_back(Value(Record{{"pusty", "1"},
                                        {"P_CBa", ""},
                                        {"P_CBb", ""},
                                        {"P_CBc", ""},
                                        {"P_CBd", "0"},
                                        {"P_CBdl", "0"},
                                        {"P_CJa", ""},
                                        {"P_CJb", ""},
                                        {"P_CJc", ""},
                                        {"P_CJd", "0"},
                                        {"P_CJdl", "0"}}));
        out.set("Grupa4", Value(std::move(rows)));
    }
    return v.result(std::move(out));
}

// ---- VIU-DO ------------------------------------------------------------------------

std::string supply_kind(const Value& kind) {
    // Whatever isn't "U", a blank included, counts as goods. Sums::add makes the same test, so a
    // row's label and the total it goes into agree.
    return ALLTRIM(Input::plain(kind)) == "U" ? "Świadczenie usług" : "Dostawa towarów";
}
std::string rate_kind(const Value& kind) { return ALLTRIM(Input::plain(kind)) == "O" ? "Obniżona" : "Podstawowa"; }

Result<Record> DANEDEK_VIUDOW1(const Record& in) {
    Input v(in, "DANEDEK_VIUDOW1");
    const Record& firm = v.record("firma");
    auto f = [&](const char* key) { return Input::plain(firm.get(key)); };
    Record out;
    out.set("P_1", Value(f("NIP")));
    out.set("P_2", Value(""));
    out.set("P_3", Value(""));
    out.set("P_4", v.get("kwartal"));
    out.set("P_5", v.get("rok"));
    out.set("P_6", Value(office_name(v.trimmed("kod_urzedu"))));
    const std::string purpose = v.trimmed("cel");
    // Two separate tests instead of set_pair, so a purpose other than "D" or "R" leaves both boxes
    // unticked.
    out.set("P_7_1", Value(tick(purpose == "D")));
    out.set("P_7_2", Value(tick(purpose == "R")));
    out.set("P_8", xml_date(v.get("data_wypelnienia")));
    const bool company = firm.get("Spolka").logical();
    set_pair(out, "P_9", company);
    out.set("P_10", Value(company ? f("PelnaNazwa") : f("Nazwisko") + "    " + f("ImiePierwsze")));
    out.set("P_11", xml_date(v.get("okres_od")));
    out.set("P_12", xml_date(v.get("okres_do")));

    struct Sums {
        Decimal services, goods;
        void add(const Value& kind, const Decimal& vat) {
            (ALLTRIM(Input::plain(kind)) == "U" ? services : goods) += vat;
        }
    };
    // home gathers the VAT of section C2 and established that of C3; they are kept apart because
    // they go to separate boxes, P_13 and P_14 against P_15 and P_16.
    Sums home, established;
    // The section is nested by country, kind and rate and is flattened to one row per rate. Kind
    // and rate are keys there, not values, so the rate is read from the key's text.
    List c2;
    for (const auto& [country, kinds] : v.record("sekcja_c2"))
        for (const auto& [kind, rates] : kinds.record())
            for (const auto& [rate, detail] : rates.record()) {
                const Record& d = detail.record();
                const Decimal vat = Input::number_of(d.get("vateur"));
                c2.push_back(Value(Record{{"kraj", KRAJUENAZWA(country)},
                                          {"rodzaj", supply_kind(Value(kind))},
                                          {"stawkard", rate_kind(d.get("stawkard"))},
                                          {"stawka", VAL(ALLTRIM(rate))},
                                          {"nettoeur", Input::number_of(d.get("nettoeur"))},
                                          {"vateur", vat}}));
                home.add(Value(kind), vat);
            }
    out.set("SekcjaC2", Value(std::move(c2)));
    out.set("P_13", Value(home.services));
    out.set("P_14", Value(home.goods));
    List c3;
    for (const auto& [country, rows] : v.record("sekcja_c3"))
        for (const Value& item : rows.list()) {
            const Record& r = item.record();
            const Decimal vat = Input::number_of(r.get("vateur"));
            c3.push_back(Value(Record{{"kraj", KRAJUENAZWA(country)},
                                      {"krajdz", KRAJUENAZWA(ALLTRIM(Input::plain(r.get("krajdz"))))},
                                      {"nr_idvat", ALLTRIM(Input::plain(r.get("nr_idvat")))},
                                      {"nr_idpod", ALLTRIM(Input::plain(r.get("nr_idpod")))},
                                      {"rodzaj", supply_kind(r.get("rodzdost"))},
                                      {"stawkard", rate_kind(r.get("stawkard"))},
                                      {"stawka", Input::number_of(r.get("stawka"))},
                                      {"nettoeur", Input::number_of(r.get("nettoeur"))},
                                      {"vateur", vat}}));
            established.add(r.get("rodzdost"), vat);
        }
    out.set("SekcjaC3", Value(std::move(c3)));
    out.set("P_15", Value(established.services));
    out.set("P_16", Value(established.goods));
    // The sum of P_13 to P_16: 100, 50, 20 and 0 give 170. The amounts of section C5 aren't part
    // of it.
    out.set("P_17", Value(home.services + home.goods + established.services + established.goods));
    List c5;
    for (const auto& [country, rows] : v.record("sekcja_c5"))
        for (const Value& item : rows.list()) {
            const Record& r = item.record();
            c5.push_back(Value(Record{{"kraj", KRAJUENAZWA(country)},
                                      {"rok", ALLTRIM(Input::plain(r.get("rok")))},
                                      {"kwartal", ALLTRIM(Input::plain(r.get("kwartal")))},
                                      {"kwota", Input::number_of(r.get("kwota"))}}));
        }
    out.set("SekcjaC5", Value(std::move(c5)));
    List c6;
    Decimal due;
    for (const auto& [country, balance] : v.record("sekcja_c6")) {
        const Decimal amount = Input::number_of(balance);
        // The row shows the balance with its sign, while P_18 adds up the positive ones: 120, -30
        // and 50 give three rows and 170.
        c6.push_back(Value(Record{{"kraj", KRAJUENAZWA(country)}, {"kwota", amount}}));
        // A country owed back does not lower what is due to the others.
        if (amount.sign() > 0) due += amount;
    }
    out.set("SekcjaC6", Value(std::move(c6)));
    out.set("P_18", Value(due));
    return v.result(std::move(out));
}

// ---- VAT-27 -------------------------------------------------------------------------

List vat27_group(const List& rows, const char* prefix, Decimal& sum) {
    const std::string p = prefix;
    List out;
    for (const Value& item : rows) {
        const Record& r = item.record();
        const Decimal amount = Input::number_of(r.get("wartosc"));
        out.push_back(Value(Record{{p + "1", tick(r.get("zmiana").logical())},
                                   {p + "2", ALLTRIM(Input::plain(r.get("nazwa")))},
                                   {p + "3", ALLTRIM(Input::plain(r.get("nip")))},
                                   {p + "4", amount},
                                   {"pusty", "0"}}));
        // Adds to the caller's sum, so each group needs a Decimal of its own that starts at zero.
        sum += amount;
    }
    // Added after the real rows in all cases. It has no "1" key, and its amount is a zero, where
    // VAT-UE puts an empty text.
    out.push_back(Value(Record{{p + "2", ""}, {p + "3", ""}, {p + "4", Decimal(0)}, {"pusty", "1"}}));
    return out;
}

Result<Record> DANEDEK_VAT27W2(const Record& in) {
    Input v(in, "DANEDEK_VAT27W2");
    const Record& firm = v.record("firma");
    // Two things share this name: the owner's record at the top level, and inside firma the flag
    // that tells a company from a single owner.
    const Record& owner = v.record("spolka");
    auto f = [&](const char* key) { return ALLTRIM(Input::plain(firm.get(key))); };
    Record out;
    out.set("P_1", Value(f("nip")));
    out.set("P_2", Value(""));
    out.set("P_4", Value(v.number("MIESIAC")));
    out.set("P_5", Value(v.number("PARAM_ROK")));
    out.set("P_7", Value(office_name(ALLTRIM(Input::plain(v.record("urzad").get("kodurzedu"))))));
    const bool correction = v.logical("cel");
    // A true cel means a correction, so it is negated: the first box is for filing, the second for
    // correcting.
    set_pair(out, "P_8", !correction);
    const bool company = firm.get("spolka").logical();
    set_pair(out, "P_9", company);
    if (company) {
        // SUBSTR takes nine characters from the third on, counted from 1: "12345678901" gives
        // "345678901".
        out.set("P_10", Value(f("nazwa") + kSixBlanks + SUBSTR(Input::plain(firm.get("nr_regon")), 3, 9)));
    } else {
        const std::string name = Input::plain(owner.get("naz_imie"));
        out.set("P_10", Value(edecl::NAZ_IMIE_NAZ(name) + ", " + edecl::NAZ_IMIE_IMIE(name) + kSixBlanks +
                              Input::plain(owner.get("data_ur"))));
    }
    out.set("P_PODPIS_IMIE", Value(v.trimmed("ZDEKLIMIE")));
    out.set("P_PODPIS_NAZWISKO", Value(v.trimmed("ZDEKLNAZWI")));
    out.set("P_PODPIS_TEL", Value(v.trimmed("ZDEKLTEL")));
    out.set("P_PODPIS_DATA", Value(""));
    Decimal goods, services;
    // The group has to be built before its sum is read, as vat27_group fills goods on the way.
    out.set("Grupa1", Value(vat27_group(v.list("pozycje"), "P_C", goods)));
    out.set("Grupa1Sum", Value(goods));
    out.set("Grupa2", Value(vat27_group(v.list("pozycje_u"), "P_D", services)));
    out.set("Grupa2Sum", Value(services));
    return v.result(std::move(out));
}

// ---- IFT-1 ---------------------------------------------------------------------------

// IFT-1 (13) has the payer's post office in box 19 and every later box one on.
enum class Ift1Edition { Thirteen, Fifteen };

Result<Record> ift1(const Record& in, std::string_view mapper, Ift1Edition edition) {
    Input top(in, mapper);
    const Record& parameters = top.record("Parametry");
    const Record& data = top.record("Dane");
    // Checked at once: without Parametry or Dane the reads below would go to an empty record, and
    // the error would name one of its keys instead of the missing section.
    if (Result<Record> r = top.result({}); !r.ok()) return r;
    // Each record has its own Input, so a miss in one isn't seen by the other and both must be
    // asked at the end.
    Input p(parameters, mapper), d(data, mapper);
    Record out;
    out.set("P_1", Value(d.text("FirmaNIP")));
    out.set("P_2", Value(""));
    out.set("P_4", p.get("DataOd"));
    out.set("P_5", p.get("DataDo"));
    out.set("P_6", Value(office_name(d.trimmed("KodUrzedu"))));
    set_pair(out, "P_7", !p.logical("Korekta"));
    const bool company = d.logical("FirmaSpolka");
    set_pair(out, "P_8", company);
    out.set("P_9", Value(company ? d.text("FirmaNazwa") + ", " + d.text("FirmaREGON")
                                 : d.text("FirmaNazwisko") + ", " + d.text("FirmaImie") + ", " +
                                       Input::plain(d.get("FirmaData"))));
    out.set("P_10", Value("POLSKA"));
    // n runs through the boxes, so the order of the keys is the numbering. The first eight fill 11
    // to 18.
    int n = 11;
    for (const char* key : {"FirmaWojewodztwo", "FirmaPowiat", "FirmaGmina", "FirmaUlica", "FirmaNrDomu",
                            "FirmaNrLokalu", "FirmaMiejscowosc", "FirmaKodPocztowy"})
        out.set(box(n++), d.get(key));
    // This extra box moves what follows: OsobaNazwisko lands in box 20 in Thirteen and in 19 in
    // Fifteen, and OsobaNrLokalu in 34 or 33.
    if (edition == Ift1Edition::Thirteen) out.set(box(n++), d.get("FirmaPoczta"));
    for (const char* key : {"OsobaNazwisko", "OsobaImiePierwsze", "OsobaImieOjca", "OsobaImieMatki",
                            "OsobaDataUrodzenia", "OsobaMiejsceUrodzenia", "OsobaNrId"})
        out.set(box(n++), d.get(key));
    out.set(box(n++), Value(payroll::PRACDOKRODZAJSTR(d.trimmed("OsobaRodzajNrId"))));
    out.set(box(n++), d.get("OsobaKraj"));
    // The same country goes into two boxes in a row, 28 and 29 in Thirteen, 27 and 28 in Fifteen.
    out.set(box(n++), d.get("OsobaKraj"));
    for (const char* key : {"OsobaMiejscowosc", "OsobaKodPocztowy", "OsobaUlica", "OsobaNrDomu", "OsobaNrLokalu"})
        out.set(box(n++), d.get(key));
    if (edition == Ift1Edition::Thirteen) {
        out.set("P_71", Value(Decimal(0)));
        // Input and form use the same box name here, so the values have to arrive under the
        // numbers of the edition printed, P_72 to P_74 or P_71 to P_73.
        for (int k = 72; k <= 74; ++k) out.set(box(k), d.get(box(k)));
        out.set("P_75", p.get("DataZlozenia"));
        out.set("P_76", p.get("DataPrzekazania"));
    } else {
        out.set("P_70", Value(Decimal(0)));
        for (int k = 71; k <= 73; ++k) out.set(box(k), d.get(box(k)));
        out.set("P_74", p.get("DataZlozenia"));
        out.set("P_75", p.get("DataPrzekazania"));
    }
    out.set("ROCZNY", Value(tick(p.logical("Roczny"))));
    if (Result<Record> r = p.result({}); !r.ok()) return r;
    return d.result(std::move(out));
}

// ---- IFT-2 ---------------------------------------------------------------------------

Result<Record> DANEDEK_IFT2W9(const Record& in) {
    Input v(in, "DANEDEK_IFT2W9");
    const Record& firm = v.record("Firma");
    // Nil values of the firm become empty texts, and v doesn't note what is missing among them.
    auto f = [&](const char* key) { return firm.get(key).is_nil() ? Value("") : firm.get(key); };
    Record out;
    out.set("P_1", f("NIP"));
    out.set("P_2", Value(""));
    out.set("P_4", v.get("data_od"));
    out.set("P_5", v.get("data_do"));
    out.set("P_6", Value(office_name(ALLTRIM(Input::plain(firm.get("KodUrzedu"))))));
    const std::string correction = v.trimmed("korekta");
    // Two tests, so a korekta other than "1" or "2" ticks neither box.
    out.set("P_7_1", Value(tick(correction == "1")));
    out.set("P_7_2", Value(tick(correction == "2")));
    const bool company = firm.get("Spolka").logical();
    set_pair(out, "P_8", company);
    out.set("P_9", Value(company ? Input::plain(firm.get("PelnaNazwa"))
                                 : Input::plain(firm.get("Nazwisko")) + ", " + Input::plain(firm.get("ImiePierwsze")) +
                                       ", " + Input::plain(firm.get("DataUrodzenia"))));
    out.set("P_10", Value("POLSKA"));
    int n = 11;
    for (const char* key :
         {"Wojewodztwo", "Powiat", "Gmina", "Ulica", "NrDomu", "NrLokalu", "Miejscowosc", "KodPocztowy"})
        out.set(box(n++), f(key));
    out.set("P_19", Value(""));
    out.set("P_20", v.get("nazwa"));
    out.set("P_21", v.get("nazwaskr"));
    const Value& started = v.get("datarozp");
    out.set("P_22", started.empty() ? Value("") : started);
    const std::string kind = v.trimmed("rodzajid");
    out.set("P_23", Value(kind));
    out.set("P_23_1", Value(tick(kind == "1")));
    out.set("P_23_2", Value(tick(kind == "2")));
    n = 24;
    for (const char* key : {"nridpod", "krajwyd", "kraj", "miasto", "kodpoczt", "ulica", "nrbud", "nrlok"})
        out.set(box(n++), v.get(key));
    // Nine rows of four columns fill boxes 32 to 67: D1D goes to 32, D1E to 33, D2D to 36 and D9G
    // to 67.
    n = 32;
    for (int row = 1; row <= 9; ++row)
        for (const char column : {'D', 'E', 'F', 'G'}) out.set(box(n++), v.get("D" + std::to_string(row) + column));
    // Section E: the months of the year in rows of six, the taxable amounts
    // (K) above the tax (P), the last row of five with the year's totals.
    n = 68;
    // Each step takes six K boxes and then six P boxes, the four steps filling 68 to 115. With
    // first at 7, K07 goes to 80 and P07 to 86.
    for (int first = 1; first <= 19; first += 6) {
        // The last row stops at 23, which leaves its sixth box for the total: KR goes to 109 and
        // PR to 115.
        const int last = first == 19 ? 23 : first + 5;
        for (const char* letter : {"K", "P"}) {
            for (int m = first; m <= last; ++m) out.set(box(n++), v.get(letter + STRZERO(Decimal(m), 2)));
            if (first == 19) out.set(box(n++), v.get(std::string(letter) + "R"));
        }
    }
    const bool annual = v.logical("rocznie");
    // P_116 is filled for an annual form and P_117 for the others. Just the key of the branch
    // taken is read, so the other one may be missing.
    out.set("P_116", annual ? v.get("miesiace") : Value(""));
    out.set("P_117", annual ? Value("") : v.get("data_zl"));
    out.set("P_118", v.get("data_prz"));
    out.set("ROCZNY", Value(tick(annual)));
    return v.result(std::move(out));
}

}  // namespace

// Called from mappers() when the first mapper is wanted. The shared functions are given the name
// they are registered under, because a missing value's error names the mapper.
void register_eu_mappers() {
    // The oldest editions of VAT-UE and VAT-27 carry no computed values: they print blank.
    for (const char* name : {"DANEDEK_VATUEW3", "DANEDEK_VAT27W1"})
        register_mapper(name, [](const Record&) -> Result<Record> { return Record{}; });
    // Edition 5 rounds amounts and has the call-off group; edition 4 below cuts them off and has
    // three groups.
    register_mapper("DANEDEK_VATUEW5",
                    [](const Record& in) { return vat_ue(in, "DANEDEK_VATUEW5", Whole::Round, true); });
    register_mapper("DANEDEK_VATUEW4",
                    [](const Record& in) { return vat_ue(in, "DANEDEK_VATUEW4", Whole::Truncate, false); });
    register_mapper("DANEDEK_VATUEKW5",
                    [](const Record& in) { return vat_uek(in, "DANEDEK_VATUEKW5", Whole::Round, true); });
    register_mapper("DANEDEK_VATUEKW4",
                    [](const Record& in) { return vat_uek(in, "DANEDEK_VATUEKW4", Whole::Truncate, false); });
    register_mapper("DANEDEK_VIUDOW1", DANEDEK_VIUDOW1);
    register_mapper("DANEDEK_VAT27W2", DANEDEK_VAT27W2);
    // 16 and 15 have the same box numbers, so they differ here only in the name given in errors.
    register_mapper("DANEDEK_IFT1W16",
                    [](const Record& in) { return ift1(in, "DANEDEK_IFT1W16", Ift1Edition::Fifteen); });
    register_mapper("DANEDEK_IFT1W15",
                    [](const Record& in) { return ift1(in, "DANEDEK_IFT1W15", Ift1Edition::Fifteen); });
    register_mapper("DANEDEK_IFT1W13",
                    [](const Record& in) { return ift1(in, "DANEDEK_IFT1W13", Ift1Edition::Thirteen); });
    // The dispatch table names this mapper for IFT2-10 and IFT2R-10 too, so a change here reaches
    // both templates.
    register_mapper("DANEDEK_IFT2W9", DANEDEK_IFT2W9);
}

}  // namespace tvx::declprint

// The stored EU sales lists, VAT-27, VIU-DO, IFT-1 and IFT-2 printed from
// their XML: each writer's file of a computed declaration maps onto what
// its computed print shows, hand-written documents of the versions without
// a writer, and the guard taking these forms' codes.
#include <gtest/gtest.h>

#include <fstream>
#include <set>

#include "base/tests/testing.h"
#include "base/xbase.h"
#include "declprint/declprint.h"
#include "declprint/tests/eu_fixtures.h"
#include "edecl/declarations.h"
#include "print/graphic_report.h"
#include "xml/xml.h"
#include "xmlprint/xmlprint.h"

namespace tvx::xmlprint {
namespace {

namespace fs = std::filesystem;
using namespace declprint::testing;

// What a form shows of a value: numbers (and texts that are numbers) by
// what they denote, dates by their digits.
std::string printed(const Value& v) {
    // Two decimals on both sides let 10 and 10.00 compare equal. A zero then reads "0.00", the
    // spelling differences() looks for when the stored side is blank.
    if (v.is_number()) return v.number().to_string(2);
    // An empty date gives "" so that it equals an absent field; a filled one gives its eight
    // digits, as in 20120101, whatever separators a form would put between them.
    if (v.is_date()) return v.date().empty() ? "" : v.date().dtos();
    // A text that parses is compared as a number: "5260250274" becomes "5260250274.00", while
    // "526-025-02-74" does not parse and stays as it is, which is why P_1 stands among the
    // expected differences. The blank check keeps an empty text from passing as a number.
    if (auto n = Decimal::parse(v.text()); n && !ALLTRIM(v.text()).empty()) return n->to_string(2);
    return v.text();
}

// The value objects of a form, by dataset: "" for the boxes.
std::map<std::string, std::set<std::string>> form_keys(std::string_view code) {
    // The code must be one find_code() knows, as its result is dereferenced here. The keys come
    // from the printed template itself, so a box added to a form joins the comparison with no
    // change in this test.
    const fs::path file = fs::path(TVX_SOURCE_DIR) / std::string(find_code(code)->template_file);
    auto d = xml::Document::parse_file(file);
    std::map<std::string, std::set<std::string>> out;
    // A form that cannot be read gives an empty map, for which differences() returns an empty set.
    // The cases below expect at least the P_2 difference, so they still fail then, and the later
    // lookups with at("") throw.
    if (!d.ok()) return out;
    for (xml::Element e : d->elements()) {
        if (e.name() != "text" || e.attribute("value").empty()) continue;
        std::string dataset;
        // A text inside a "row" belongs to the dataset named on the row's parent; one placed
        // elsewhere keeps the dataset "" and counts as a box.
        if (const xml::Element band = e.parent(); band && band.name() == "row")
            dataset = band.parent().attribute("dataset");
        out[dataset].insert(e.attribute("value"));
        // A value that decides whether a box prints counts as printed (the
        // choice of a mark shown as its X); the empty row's "pusty" does not.
        const std::string v = e.attribute("visible");
        // The separator is 7 characters long, so at + 7 is both the start of the next operand and
        // the place to search on from. Of "A .AND. B = 1 .AND. C" this takes B and C, each cut at
        // its first space; the operand before the first separator is not taken.
        for (size_t at = v.find(" .AND. "); at != std::string::npos; at = v.find(" .AND. ", at + 7)) {
            const std::string part = v.substr(at + 7);
            out[dataset].insert(part.substr(0, part.find(' ')));
        }
    }
    return out;
}

// Every difference between the computed and the stored print of a form, as
// "key: computed | stored" ("Grupa1[0].P_Dc" for a row's field).
std::set<std::string> differences(std::string_view code, const Record& computed, const Record& stored) {
    std::set<std::string> out;
    // Values are compared as printed() spells them, so two types that look alike on paper do not
    // differ. The excuse for a blank works one way only: computed 0.00 against a stored blank is
    // dropped, while 1.00 against a blank, or a computed blank against a stored 0.00, is kept.
    auto note = [&](const std::string& where, const Value& a, const Value& b) {
        const std::string x = printed(a), y = printed(b);
        // A box the writer leaves out when zero prints blank.
        if (x != y && !(y.empty() && x == "0.00")) out.insert(where + ": " + x + " | " + y);
    };
    for (const auto& [dataset, keys] : form_keys(code)) {
        if (dataset.empty()) {
            for (const std::string& key : keys) note(key, computed.get(key), stored.get(key));
            continue;
        }
        const List &a = computed.get(dataset).list(), &b = stored.get(dataset).list();
        // A row count that differs is an entry of its own, so a lost or extra row is reported even
        // when the rows both sides share are equal.
        if (a.size() != b.size())
            out.insert(dataset + " rows: " + std::to_string(a.size()) + " | " + std::to_string(b.size()));
        // Only rows that both lists have are compared, which keeps the shorter one from being read
        // past its end. With 3 rows against 2 the result holds "rows: 3 | 2" and whatever differs
        // in rows 0 and 1.
        for (size_t i = 0; i < std::min(a.size(), b.size()); ++i)
            for (const std::string& key : keys)
                note(dataset + "[" + std::to_string(i) + "]." + key, a[i].record().get(key), b[i].record().get(key));
    }
    return out;
}

// Gives the tests the two ways to a form's values: computed() maps a declaration's record
// directly, stored() maps a document's XML. Each goes through its own module's table of codes and
// mappers, which must be filled before a test looks a mapper up.
class StoredEuForms : public ::testing::Test {
protected:
    // Runs once, before the first test of the suite, since find_mapper() in both modules is
    // dereferenced without a further look. The getters hand out a null report store; the test that
    // prints passes a store of its own.
    static void SetUpTestSuite() {
        print::GraphicReports* none = nullptr;
        declprint::register_declprint_routines([none] { return none; });
        register_xmlprint_routines([none] { return none; });
    }
    // Maps the document without asking whether it is of the given code, so a test can feed it a
    // bare fragment; that check belongs to DRUKUJ_DEKLARXML. The reference is what the form shows
    // as P_2, and a parse error is handed back to the caller.
    static Result<Record> stored(std::string_view code, const std::string& xml, const Value& reference = Value()) {
        auto d = xml::Document::parse_text(xml);
        if (!d.ok()) return d.error();
        return (*find_mapper(find_code(code)->mapper))(*d, reference);
    }
    // The annual IFT-1 prints under the period code when computed.
    static Record computed(std::string_view code, const Record& in) {
        const std::string computed_code = code == "IFT1R-16" ? "IFT1-16" : std::string(code);
        auto r = (*declprint::find_mapper(declprint::find_code(computed_code)->mapper))(in);
        // A failed mapping is reported here and an empty record goes back, so the caller carries
        // on and its comparison fails as well instead of dereferencing an error.
        EXPECT_TRUE(r.ok()) << code << ": " << (r.ok() ? "" : r.error().message);
        return r.ok() ? *r : Record{};
    }
    tvx::testing::TempFolder folder{"tvx-xmlprint-eu"};
};

// A variant whose schema is not here: the writer is given a test namespace.
edecl::WriterOptions test_edition() {
    edecl::WriterOptions o;
    // The writers called without this option, those ending in 5E2, use their own namespaces. The
    // mappers must read the elements the same way under these invented ones.
    o.form = edecl::FormEdition{"urn:test:form", "urn:test:etd", "urn:test:dto", ""};
    return o;
}

// Turns the company's sales list into a person's: SPOLKA_ goes false and the name and birth date
// take the company's place. AUEU and ASEKCJAF are replaced by one row each, so the rows of the
// base record do not matter there.
Record natural_vat_ue(std::string_view year) {
    Record v = vat_ue_values();
    v.set("P5B", Value(std::string(year)));
    v.set("SPOLKA_", Value(false));
    v.set("P8NI", Value("Kowalska Anna"));
    v.set("P11D", Value(ymd(1980, 5, 6)));
    v.set("AUEU", Value(List{Value(List{"AT", "ATU1", Value(money("7.49")), false})}));
    v.set("ASEKCJAF", Value(List{Value(Record{{"kraj", "DE"}, {"nip", "DE 1"}, {"nipz", "DE 2"}, {"powrot", "N"}})}));
    return v;
}

// The correction record as a company's. The name holds & and angle brackets, so it comes back
// whole only if the writer escapes them and the reader undoes it.
Record company_uek() {
    Record r = vat_uek_record();
    r.set("spolka", Value(true));
    r.set("nazwa", Value("ALFA & <SYN> SP. Z O.O."));
    r.set("regon", Value("123456789"));
    // The first half of the row is blank with a zero amount and only the j fields are filled: an
    // entry that was not there before the correction.
    r.set("poz_d", Value(List{Value(Record{{"kraj", ""},
                                           {"nip", ""},
                                           {"wartosc", money("0")},
                                           {"trojstr", "N"},
                                           {"jkraj", "CZ"},
                                           {"jnip", "CZ 9"},
                                           {"jwartosc", money("300")},
                                           {"jtrojstr", "T"}})}));
    // Both halves carry the same country and number; jnipz is filled only in the second and the
    // mark goes from T to N, so a mapper that mixed the halves up would show it.
    r.set("poz_f", Value(List{Value(Record{{"bkraj", "DE"},
                                           {"bnip", "DE1"},
                                           {"bnipz", ""},
                                           {"bpowrot", "T"},
                                           {"jkraj", "DE"},
                                           {"jnip", "DE1"},
                                           {"jnipz", "DE3"},
                                           {"jpowrot", "N"}})}));
    return r;
}

// Each case sends one record down two paths: computed() maps it straight to the form's values,
// while the writer turns it into XML that stored() parses and maps. A change in a writer, in a
// mapper or in a template shows up as an entry missing from the expected set or added to it.
TEST_F(StoredEuForms, TheWritersFilePrintsWhatTheComputedDeclarationPrints) {
    using Writer = std::function<Result<std::string>(const Record&)>;
    struct Case {
        std::string name, code;
        Record in;
        Writer writer;
        std::set<std::string> expected;  // the differences there must be, exactly
    };
    Record company_ue = vat_ue_values();
    company_ue.set("P5B", Value("2021"));
    Record ift2_company = ift2_record(false), ift1_annual = ift1_record(true), ift1_company = ift1_record(false);
    // d refers into ift1_company, so these lines change that record in place. They have to come
    // before the table below, where each Case holds its own Record.
    Record& d = ift1_company["Dane"].record();
    d.set("FirmaSpolka", Value(true));
    d.set("FirmaNazwa", Value("ALFA SA"));
    d.set("FirmaREGON", Value("123456789"));
    ift1_company["Parametry"].record().set("Korekta", Value(true));
    // The expected entries are of a few kinds. P_2 is blank when computed and "REF" when stored,
    // as only stored() is given a reference. P_9 differs where the file writes a birth date with
    // dashes instead of dots, or where the stored print lacks the company's 123456789. P_1 differs
    // by the dashes in the tax number. The rest are values the file does not hold or holds in
    // another form, such as Grupa4[1].P_Cd with 1.00 computed and 0.00 stored.
    const Case cases[] = {
        {"VAT-UE (5) of 2021, company",
         "VATUE-5",
         company_ue,
         [](const Record& r) { return edecl::EDEK_VATUE_5E2(r); },
         {"P_1: 526-025-02-74 | 5260250274.00", "P_2:  | REF",
          "P_9: ALFA SP. Z O.O.,      123456789 | ALFA SP. Z O.O.,      ", "Grupa4[1].P_Cd: 1.00 | 0.00"}},
        {"VAT-UE (5) of 2020, person",
         "VATUE-5",
         natural_vat_ue("2020"),
         [](const Record& r) { return edecl::EDEK_VATUE_5(r, test_edition()); },
         {"P_1: 526-025-02-74 | 5260250274.00", "P_2:  | REF",
          "P_9: Kowalska, Anna,      1980.05.06 | Kowalska, Anna,      1980-05-06", "Grupa4[1].P_Cd: 1.00 | 0.00"}},
        {"VAT-UEK (5), person",
         "VATUEK-5",
         vat_uek_record(),
         [](const Record& r) { return edecl::EDEK_VATUEK_5E2(r); },
         {"P_2:  | REF", "P_9: Kowalska, Anna,      1980.05.06 | Kowalska, Anna,      1980-05-06"}},
        {"VAT-UEK (5), company",
         "VATUEK-5",
         company_uek(),
         [](const Record& r) { return edecl::EDEK_VATUEK_5E2(r); },
         {"P_2:  | REF", "P_9: ALFA & <SYN> SP. Z O.O.,      123456789 | ALFA & <SYN> SP. Z O.O.,      ",
          "Grupa2[0].P_NBd: 1.00 | "}},
        {"VAT-UEK (4), company",
         "VATUEK-4",
         company_uek(),
         [](const Record& r) { return edecl::EDEK_VATUEK_4(r, test_edition()); },
         // The writer of (4) rounds and takes the marks as logicals, as the
         // screen makes them; the form of (4) cuts and reads "T".
         {"P_2:  | REF", "Grupa2[0].P_NBd: 1.00 | ", "Grupa1[0].P_DBc: 10.00 | 11.00", "Grupa1[0].P_DJd: 1.00 | 2.00",
          "Grupa1[0].P_DJd1: 0.00 | 1.00", "Grupa2[0].P_NJd: 2.00 | 1.00", "Grupa2[0].P_NJd1: 1.00 | 0.00"}},
        {"VIU-DO (1), person",
         "VIUDO-1",
         viudo_record(),
         [](const Record& r) { return edecl::EDEK_VIUDO_1(r, test_edition()); },
         {"P_2:  | REF"}},
        {"IFT-1R (16), person",
         "IFT1R-16",
         ift1_annual,
         [](const Record& r) { return edecl::EDEK_IFT1_16(r, test_edition()); },
         {"P_2:  | REF", "P_9: Kowalski, Jan, 1970.01.02 | Kowalski, Jan, 1970-01-02", "P_74: 20250120 | "}},
        {"IFT-1 (16) correction, company",
         "IFT1-16",
         ift1_company,
         [](const Record& r) { return edecl::EDEK_IFT1_16(r, test_edition()); },
         {"P_2:  | REF", "P_9: ALFA SA, 123456789 | ALFA SA, "}},
        {"IFT-2R (10), company",
         "IFT2R-10",
         ift2_record(true),
         [](const Record& r) { return edecl::EDEK_IFT2_10(r, true, test_edition()); },
         {"P_2:  | REF", "P_9: ALFA SP. Z O.O. | ALFA SP. Z O.O., "}},
        {"IFT-2 (10), company",
         "IFT2-10",
         ift2_company,
         [](const Record& r) { return edecl::EDEK_IFT2_10(r, false, test_edition()); },
         // A period's file holds no months.
         {"P_2:  | REF", "P_9: ALFA SP. Z O.O. | ALFA SP. Z O.O., ", "P_70: 1000.00 | ", "P_76: 200.00 | ",
          "P_109: 1000.00 | ", "P_115: 200.00 | "}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        auto xml = c.writer(c.in);
        // An ASSERT, because the XML is dereferenced two lines on; a failure here ends the test,
        // so the cases after it are not run.
        ASSERT_TRUE(xml.ok()) << xml.error().message;
        const Record from_computed = computed(c.code, c.in);
        // Passing a reference makes P_2 part of each comparison, which proves that it reaches the
        // form.
        auto from_file = stored(c.code, *xml, Value("REF"));
        ASSERT_TRUE(from_file.ok()) << from_file.error().message;
        // The sets must match exactly. A difference that disappears fails the test just as a new
        // one does, so the expected list has to be kept up when a writer starts to carry a value.
        EXPECT_EQ(differences(c.code, from_computed, *from_file), c.expected);
    }
}

// VIU-DO: the file's total and the computed one part after a negative
// balance, and the walk lists both countries' supplies in order.
constexpr const char* kViudo = R"XML(<Deklaracja xmlns:dto="urn:dto"><Naglowek>
<KodFormularza kodSystemowy="VIU-DO (1)">VIU-DO</KodFormularza><WariantFormularza>1</WariantFormularza>
<DataWypelnienia>2024-07-10</DataWypelnienia><CelZlozenia>1</CelZlozenia><Rok>2024</Rok><Kwartal>2</Kwartal>
<KodUrzedu>1471</KodUrzedu></Naglowek>
<Podmiot1><dto:OsobaNiefizyczna><dto:NIP>5260250274</dto:NIP><dto:PelnaNazwa>ALFA &amp; SYN</dto:PelnaNazwa></dto:OsobaNiefizyczna></Podmiot1>
<PozycjeSzczegolowe><Period><dto:StartDate>2024-04-01</dto:StartDate><dto:EndDate>2024-06-30</dto:EndDate></Period>
<VATReturnMSCON><Supplies>
<MSIDSupplies><MSCONCountryCode>DE</MSCONCountryCode><MSIDSupply><dto:OSSVATReturnDetail><dto:SupplyType>GOODS</dto:SupplyType>
<dto:VATRate type="STANDARD">19.00</dto:VATRate><dto:TaxableAmount>100.00</dto:TaxableAmount><dto:VATAmount>19.00</dto:VATAmount>
</dto:OSSVATReturnDetail></MSIDSupply></MSIDSupplies>
<MSIDSupplies><MSCONCountryCode>FR</MSCONCountryCode><MSIDSupply><dto:OSSVATReturnDetail><dto:SupplyType>SERVICES</dto:SupplyType>
<dto:VATRate type="REDUCED">5.50</dto:VATRate><dto:TaxableAmount>10.00</dto:TaxableAmount><dto:VATAmount>0.55</dto:VATAmount>
</dto:OSSVATReturnDetail></MSIDSupply></MSIDSupplies>
<MSESTSupplies><MSCONCountryCode>IT</MSCONCountryCode>
<MSESTSupply><VATReturnDetails><EUTraderID><dto:TaxReferenceNumber issuedBy="DE">T-1</dto:TaxReferenceNumber></EUTraderID>
<dto:OSSVATReturnDetail><dto:SupplyType>GOODS</dto:SupplyType><dto:VATRate type="STANDARD">22.00</dto:VATRate>
<dto:TaxableAmount>50.00</dto:TaxableAmount><dto:VATAmount>11.00</dto:VATAmount></dto:OSSVATReturnDetail></VATReturnDetails></MSESTSupply>
<MSESTSupply><VATReturnDetails/></MSESTSupply>
<MSESTSupply/>
</MSESTSupplies>
<GrandTotal>30.55</GrandTotal></Supplies>
<Corrections><MSCONCountryCode>FR</MSCONCountryCode><MSCONCorrections><dto:Correction><dto:Period><dto:Year>2024</dto:Year>
<dto:Quarter>1</dto:Quarter></dto:Period><dto:TotalVATAmountCorrection>-40.00</dto:TotalVATAmountCorrection></dto:Correction>
<dto:Correction/></MSCONCorrections></Corrections>
</VATReturnMSCON>
<MSCONBalance><MSCONCountryCode>DE</MSCONCountryCode><BalanceOfVATDue>19.00</BalanceOfVATDue></MSCONBalance>
<MSCONBalance><MSCONCountryCode>FR</MSCONCountryCode></MSCONBalance>
<TotalAmountOfVATDue>19.00</TotalAmountOfVATDue></PozycjeSzczegolowe></Deklaracja>)XML";

// Reads one field of one row for the tables below. A row past the end gives "<no row>" instead of
// an access out of range, so a missing row shows as an ordinary mismatch.
std::string row(const Record& hash, const char* dataset, size_t i, const char* field) {
    const List& rows = hash.get(dataset).list();
    if (i >= rows.size()) return "<no row>";
    // A text is returned as it stands, unlike in printed(), so a mark stays "1" and does not
    // become "1.00". Numbers still get two decimals, as in "11.00".
    const Value& v = rows[i].record().get(field);
    return v.is_text() ? v.text() : printed(v);
}

// These documents are mapped directly, with no computed side to compare with, and the expected
// values are read off the XML. They leave elements out on purpose, to pin down what a form shows
// for a value that is not there.
TEST_F(StoredEuForms, HandWrittenDocumentsGiveTheirKeys) {
    auto v = stored("VIUDO-1", kViudo);
    ASSERT_TRUE(v.ok());
    // P_17 is the file's GrandTotal, 19.00 + 0.55 + 11.00 = 30.55. P_18 is 19.00 as the file
    // states it, not 30.55 - 40.00 = -9.45. Empty elements still make rows: SekcjaC3 has three,
    // the last two from supplies without details, with blank texts and 0.00 amounts. The French
    // balance has no amount and reads 0.00.
    const std::pair<std::string, std::string> viudo[] = {
        {v->get("P_1").text(), "5260250274"},
        {v->get("P_9_1").text() + v->get("P_9_2").text(), "10"},
        {v->get("P_10").text(), "ALFA & SYN"},
        {v->get("P_11").text(), "2024-04-01"},
        {v->get("P_4").text(), "2"},
        {v->get("P_8").text(), "2024-07-10"},
        {row(*v, "SekcjaC2", 0, "kraj"), "Niemcy"},
        {row(*v, "SekcjaC2", 0, "rodzaj"), "Dostawa towarów"},
        {row(*v, "SekcjaC2", 1, "kraj"), "Francja"},
        {row(*v, "SekcjaC2", 1, "stawkard"), "Obniżona"},
        {row(*v, "SekcjaC2", 1, "stawka"), "5.50"},
        {row(*v, "SekcjaC2", 1, "rodzaj"), "Świadczenie usług"},
        {row(*v, "SekcjaC3", 0, "krajdz"), "Niemcy"},
        {row(*v, "SekcjaC3", 0, "nr_idpod"), "T-1"},
        {row(*v, "SekcjaC3", 0, "nr_idvat"), ""},
        {row(*v, "SekcjaC3", 0, "vateur"), "11.00"},
        {row(*v, "SekcjaC3", 1, "nr_idpod"), ""},
        {row(*v, "SekcjaC3", 2, "vateur"), "0.00"},
        {printed(v->get("P_13")), "0.00"},
        {printed(v->get("P_17")), "30.55"},
        {row(*v, "SekcjaC5", 0, "kwota"), "-40.00"},
        {row(*v, "SekcjaC5", 0, "kwartal"), "1"},
        {row(*v, "SekcjaC5", 1, "rok"), ""},
        {row(*v, "SekcjaC6", 1, "kwota"), "0.00"},
        {printed(v->get("P_18")), "19.00"},
    };
    for (const auto& [got, want] : viudo) EXPECT_EQ(got, want);

    const std::string vatue3 = R"XML(<Deklaracja xmlns:etd="urn:etd"><Naglowek>
<KodFormularza kodSystemowy="VAT-UE (3)">VAT-UE</KodFormularza><WariantFormularza>3</WariantFormularza>
<Rok>2013</Rok><Kwartal>2</Kwartal><KodUrzedu>1471</KodUrzedu></Naglowek>
<Podmiot1><etd:OsobaFizyczna><etd:NIP>1</etd:NIP><etd:ImiePierwsze>Jan</etd:ImiePierwsze><etd:Nazwisko>Nowak</etd:Nazwisko>
<etd:DataUrodzenia>1970-01-02</etd:DataUrodzenia></etd:OsobaFizyczna></Podmiot1>
<PozycjeSzczegolowe><Grupa1><P_Da>DE</P_Da><P_Db>1</P_Db><P_Dc>10</P_Dc><P_Dd>2</P_Dd></Grupa1></PozycjeSzczegolowe></Deklaracja>)XML";
    auto u = stored("VATUE-3", vatue3);
    ASSERT_TRUE(u.ok());
    // The document has Kwartal 2 and no month, and P_5 shows the quarter.
    EXPECT_EQ(printed(u->get("P_5")), "2.00");
    EXPECT_EQ(u->get("P_9").text(), "Nowak, Jan,      1970-01-02");
    // Joining the two fields checks both at once: the surname may stand in one of them only, and
    // the other has to be blank.
    EXPECT_EQ(u->get("P_9_N").text() + u->get("P_8_N").text(), "Nowak");
    // P_Dd is 2 in the file and sets the companion mark P_Dd1 to "1".
    EXPECT_EQ(row(*u, "Grupa1", 0, "P_Dd1"), "1");
    // The mapper adds a row marked "pusty" after the data, so one Grupa1 element gives two rows. A
    // group without data has that row alone, as Grupa3 shows below.
    EXPECT_EQ(row(*u, "Grupa1", 1, "pusty"), "1");
    EXPECT_EQ(u->get("Grupa3").list().size(), 1u) << "no services: the one empty row";
    EXPECT_EQ(row(*u, "Grupa3", 0, "pusty"), "1");
    // The key itself must be missing in this edition; an empty list would not do.
    EXPECT_FALSE(u->has("Grupa4"));
    // The blank computed editions print what their stored documents hold.
    const auto vatue3_keys = form_keys("VATUE-3");
    // at("") throws if the form yielded no boxes, so an unreadable template cannot pass here. Each
    // box needs its key in the record, even if the value is blank.
    for (const std::string& key : vatue3_keys.at("")) EXPECT_TRUE(u->has(key)) << key;

    const std::string vat27 = R"XML(<Deklaracja xmlns:etd="urn:etd"><Naglowek>
<KodFormularza kodSystemowy="VAT-27 (2)">VAT-27</KodFormularza><WariantFormularza>2</WariantFormularza>
<CelZlozenia>2</CelZlozenia><Rok>2024</Rok><Miesiac>4</Miesiac><KodUrzedu>1471</KodUrzedu></Naglowek>
<Podmiot1><OsobaNiefizyczna><etd:NIP>5260250274</etd:NIP><etd:PelnaNazwa>ALFA</etd:PelnaNazwa><etd:REGON>123456789</etd:REGON></OsobaNiefizyczna></Podmiot1>
<PozycjeSzczegolowe><Grupa_C><P_C2>Beta</P_C2><P_C3>1</P_C3><P_C4>1500</P_C4></Grupa_C>
<Grupa_C><P_C1>1</P_C1><P_C2>Gamma</P_C2><P_C4>250</P_C4></Grupa_C><Grupa_C><P_C2>Delta</P_C2></Grupa_C>
<Grupa_D><P_D2>Usługa</P_D2><P_D4>99</P_D4></Grupa_D></PozycjeSzczegolowe></Deklaracja>)XML";
    auto t = stored("VAT27-2", vat27);
    ASSERT_TRUE(t.ok());
    // 1500 + 250 = 1750; the third row has no P_C4 and adds nothing.
    EXPECT_EQ(printed(t->get("Grupa1Sum")), "1750.00");
    EXPECT_EQ(printed(t->get("Grupa2Sum")), "99.00");
    // An absent mark reads "0" and an absent amount 0.00, so neither is left blank on the form.
    EXPECT_EQ(row(*t, "Grupa1", 0, "P_C1"), "0");
    EXPECT_EQ(row(*t, "Grupa1", 2, "P_C4"), "0.00");
    // Three Grupa_C elements fill rows 0 to 2, so the "pusty" row is at index 3.
    EXPECT_EQ(row(*t, "Grupa1", 3, "pusty"), "1");
    // Both marks have to be "1" for the joined text to read "11": the file gives CelZlozenia 2 and
    // a subject that is not a natural person.
    EXPECT_EQ(t->get("P_8_2").text() + t->get("P_9_1").text(), "11");
    EXPECT_EQ(t->get("P_10").text(), "ALFA,      123456789");
    EXPECT_EQ(printed(t->get("P_4")), "4.00");
    EXPECT_EQ(t->get("P_PODPIS_NAZWISKO").text(), "");
    // The root is named D, nothing has a prefix and there is no form code, yet the values are
    // found: stored() does not go through the guard.
    auto t1 = stored("VAT27K-1", R"XML(<D><Naglowek><Kwartal>2</Kwartal><Rok>2024</Rok></Naglowek>
<Podmiot1><OsobaFizyczna><NIP>7</NIP><Nazwisko>Nowak</Nazwisko><ImiePierwsze>Jan</ImiePierwsze></OsobaFizyczna></Podmiot1>
<PozycjeSzczegolowe><Grupa_C><P_C1>1</P_C1><P_C4>5</P_C4></Grupa_C></PozycjeSzczegolowe></D>)XML");
    ASSERT_TRUE(t1.ok());
    EXPECT_EQ(t1->get("P_1").text(), "7");
    EXPECT_EQ(printed(t1->get("P_4_K")), "2.00");
    // With a quarter in the header the month's box stays blank while P_4_K holds 2.
    EXPECT_EQ(t1->get("P_4_M").text(), "");
    // Without a birth date the separator and its spaces stay at the end of the text.
    EXPECT_EQ(t1->get("P_10").text(), "Nowak, Jan,      ");
    EXPECT_EQ(printed(t1->get("Grupa1Sum")), "5.00");
    EXPECT_FALSE(t1->has("P_PODPIS_IMIE"));
    const auto vat27_keys = form_keys("VAT27K-1");
    for (const std::string& key : vat27_keys.at("")) EXPECT_TRUE(t1->has(key)) << key;

    const std::string ift1 = R"XML(<Deklaracja xmlns:etd="urn:etd" xmlns:zzu="urn:zzu"><Naglowek>
<KodFormularza kodSystemowy="IFT-1R (13)">IFT-1/IFT-1R</KodFormularza><WariantFormularza>13</WariantFormularza>
<CelZlozenia>2</CelZlozenia><OkresOd>2012-01-01</OkresOd><KodUrzedu>1471</KodUrzedu></Naglowek>
<Podmiot1><etd:OsobaFizyczna><NIP>5260250274</NIP><Nazwisko>Kowalski</Nazwisko><ImiePierwsze>Jan</ImiePierwsze>
<DataUrodzenia>1970-01-02</DataUrodzenia></etd:OsobaFizyczna><etd:Poczta>Warszawa 1</etd:Poczta></Podmiot1>
<Podmiot2><Nazwisko>Müller</Nazwisko><ImiePierwsze>Hans</ImiePierwsze><MiejsceUrodzenia>Bonn</MiejsceUrodzenia>
<etd:KodKraju>DE</etd:KodKraju></Podmiot2>
<PozycjeSzczegolowe><P_35>1</P_35><P_74>9.99</P_74></PozycjeSzczegolowe>
<zzu:Zalacznik_ORD-ZU><zzu:P_13>Powód</zzu:P_13></zzu:Zalacznik_ORD-ZU></Deklaracja>)XML";
    auto i1 = stored("IFT1R-13", ift1);
    ASSERT_TRUE(i1.ok());
    // Here absent amounts and dates print blank, unlike the 0.00 of the VIU-DO rows: P_36 has no
    // element and gives "". OkresDo is missing too, so P_5 is blank while P_4 has its digits. P_74
    // is an amount, 9.99, in this edition, though the form of edition 16 above shows a date there.
    // ROCZNY is "1" for the annual code and "0" for IFT2-9 below.
    const std::pair<std::string, std::string> ift1_keys[] = {
        {i1->get("ROCZNY").text(), "1"},
        {i1->get("P_1").text(), "5260250274"},
        {i1->get("P_9").text(), "Kowalski, Jan, 1970-01-02"},
        {i1->get("P_19").text(), "Warszawa 1"},
        {i1->get("P_20").text(), "Müller"},
        {printed(i1->get("P_4")), "20120101"},
        {printed(i1->get("P_5")), ""},
        {printed(i1->get("P_24")), ""},
        {i1->get("P_25").text(), "Bonn"},
        {i1->get("P_29").text(), "DE"},
        {printed(i1->get("P_35")), "1.00"},
        {printed(i1->get("P_36")), ""},
        {printed(i1->get("P_74")), "9.99"},
        {printed(i1->get("P_75")), ""},
        {i1->get("P_7_2").text(), "1"},
    };
    for (const auto& [got, want] : ift1_keys) EXPECT_EQ(got, want);
    // The attachment in the document is what gives the record its ORDZU key. This must hold before
    // the next line opens the value as a record.
    ASSERT_TRUE(i1->has("ORDZU"));
    const Record& ordzu = i1->get("ORDZU").record();
    // The separators keep the three values apart, so one that moved to another field would show.
    // The first comes from Podmiot1, the second from Podmiot2, and the third is blank.
    EXPECT_EQ(ordzu.get("ORDZU_5_N2").text() + "|" + ordzu.get("ORDZU_9").text() + "|" + ordzu.get("ORDZU_11").text(),
              "Kowalski|Müller|");

    const std::string ift2 = R"XML(<Deklaracja xmlns:etd="urn:etd"><Naglowek>
<KodFormularza kodSystemowy="IFT-2 (9)">IFT-2/IFT-2R</KodFormularza><WariantFormularza>9</WariantFormularza>
<CelZlozenia>1</CelZlozenia><OkresOd>2019-01-01</OkresOd><OkresDo>2019-06-30</OkresDo></Naglowek>
<Podmiot1><etd:OsobaNiefizyczna><NIP>5260250274</NIP><PelnaNazwa>ALFA</PelnaNazwa><REGON>1</REGON></etd:OsobaNiefizyczna></Podmiot1>
<Podmiot2><etd:PelnaNazwa>Foreign &amp; Co</etd:PelnaNazwa><RodzajIdentyfikacji>2</RodzajIdentyfikacji><KodKraju>GB</KodKraju></Podmiot2>
<PozycjeSzczegolowe><P_32>1000</P_32><P_117>2019-07-01</P_117></PozycjeSzczegolowe></Deklaracja>)XML";
    auto i2 = stored("IFT2-9", ift2);
    ASSERT_TRUE(i2.ok());
    EXPECT_EQ(i2->get("ROCZNY").text(), "0");
    EXPECT_EQ(i2->get("P_9").text(), "ALFA, 1");
    EXPECT_EQ(i2->get("P_20").text(), "Foreign & Co");
    EXPECT_EQ(i2->get("P_22").text(), "");
    // RodzajIdentyfikacji 2 ticks the second mark and leaves the first at "0", hence "01".
    EXPECT_EQ(i2->get("P_23_1").text() + i2->get("P_23_2").text(), "01");
    EXPECT_EQ(i2->get("P_26").text(), "GB");
    EXPECT_EQ(printed(i2->get("P_32")), "1000.00");
    // P_116 and P_118 have no element and stay blank on either side of P_117, which shows that a
    // date is not carried into its neighbours.
    EXPECT_EQ(printed(i2->get("P_116")), "");
    EXPECT_EQ(printed(i2->get("P_117")), "20190701");
    EXPECT_EQ(printed(i2->get("P_118")), "");
}

// Goes through DRUKUJ_DEKLARXML, which checks the file's system code before it prints. The call
// succeeds for a refused file as well; the refusal is seen only in the notices, so those are what
// the test compares.
TEST_F(StoredEuForms, TheGuardTakesTheseFormsAndRefusesOthers) {
    print::GraphicReports reports;
    std::vector<std::string> notices;
    reports.notice = [&](const std::string& t) { notices.push_back(t); };
    // The folder holds no forms, so a file that gets past the guard stops at the notice of a
    // missing form and nothing is printed.
    reports.data_folder = folder.path();
    auto uek = edecl::EDEK_VATUEK_5E2(vat_uek_record());
    ASSERT_TRUE(uek.ok());
    const std::string file = (folder.path() / "uek.xml").string();
    // The stream is a temporary that closes at the end of this statement, so the file is complete
    // before the next line reads it.
    std::ofstream(file) << *uek;
    ASSERT_TRUE(DRUKUJ_DEKLARXML(reports, file, "VATUE-5").ok());
    EXPECT_EQ(notices, std::vector<std::string>{"Plik " + file + " nie jest dokumentem VAT-UE (5) (jest: VATUEK (5))"});

    struct Case {
        std::string code, form, variant, also;
    };
    // The last column is a second form name the guard accepts for the code, empty where there is
    // none. The annual and the period IFT codes name each other there.
    const Case cases[] = {{"VATUE-5", "VAT-UE", "5", ""},         {"VATUEK-4", "VATUEK", "4", ""},
                          {"VIUDO-1", "VIU-DO", "1", ""},         {"VAT27-2", "VAT-27", "2", ""},
                          {"VAT27K-1", "VAT-27", "1", "VAT-27K"}, {"IFT1-16", "IFT-1", "16", "IFT-1R"},
                          {"IFT1R-13", "IFT-1R", "13", "IFT-1"},  {"IFT2R-10", "IFT-2R", "10", "IFT-2"}};
    for (const Case& c : cases) {
        const auto f = stored_form(c.code);
        ASSERT_TRUE(f) << c.code;
        EXPECT_EQ(f->form + " " + f->variant + " " + f->also, c.form + " " + c.variant + " " + c.also) << c.code;
    }
    // An annual IFT-1 stored under the period code is let through to the
    // preview step, where the missing form is the only notice.
    auto annual = edecl::EDEK_IFT1_16(ift1_record(true), test_edition());
    ASSERT_TRUE(annual.ok());
    const std::string ift = (folder.path() / "ift.xml").string();
    std::ofstream(ift) << *annual;
    // Cleared so that the comparison below sees this file's notice alone and not the refusal from
    // above.
    notices.clear();
    ASSERT_TRUE(DRUKUJ_DEKLARXML(reports, ift, "IFT1-16").ok());
    EXPECT_EQ(notices, std::vector<std::string>{"Brak pliku wydruku: frf/ift1_w16.frf"});
}

}  // namespace
}  // namespace tvx::xmlprint

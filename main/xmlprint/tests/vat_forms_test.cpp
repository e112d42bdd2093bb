// The stored VAT returns printed from their XML: the writer's VAT-8 and
// VAT-9M map onto the keys their computed print sets, small hand-written
// documents of the versions without a writer with their VAT-ZZ and VAT-ZD
// attachments, and the guard refusing a document of another form.
#include <gtest/gtest.h>

#include <fstream>
#include <map>
#include <set>

#include "base/tests/testing.h"
#include "base/xbase.h"
#include "declprint/declprint.h"
#include "declprint/tests/form_keys.h"
#include "declprint/tests/recording_engine.h"
#include "edecl/declarations.h"
#include "print/graphic_report.h"
#include "report/report.h"
#include "screen/keys.h"
#include "shell/tests/fixture.h"
#include "vat/vat_return.h"
#include "xml/xml.h"
#include "xmlprint/readers.h"
#include "xmlprint/xmlprint.h"

namespace tvx::xmlprint {
namespace {

namespace fs = std::filesystem;

// The keys are taken from the template that the code table names, so a changed form changes what
// the tests compare. The entry is used unchecked: the code must be one the table knows.
std::set<std::string> keys_read(std::string_view code) {
    return declprint::testing::keys_read(fs::path(TVX_SOURCE_DIR) / std::string(find_code(code)->template_file));
}

// A value as the form prints it: a number by what it denotes, a text trimmed.
std::string printed(const Value& v) {
    // Numbers are written without decimals, so a value computed as a Decimal and one read from a
    // file compare equal when they denote the same amount. What is not a number gives its text.
    if (v.is_number()) return v.number().to_string(0);
    return v.text();
}

// The field texts a hash prints on the code's form, by box.
std::map<std::string, std::string> printed_fields(std::string_view code, const Record& hash) {
    // A form that fails to load or to lay out gives an empty map, so a caller has to check for
    // that before comparing: two empty maps would agree.
    std::map<std::string, std::string> out;
    report::Report r;
    if (!r.load_from_file(fs::path(TVX_SOURCE_DIR) / std::string(find_code(code)->template_file)).ok()) return out;
    // Records and lists are attachments with forms of their own, so the main form gets plain
    // values only. A value that cannot be added is passed over.
    for (const auto& [key, value] : hash)
        if (!value.is_record() && !value.is_list()) (void)r.add_value(key, value);
    if (!r.prepare().ok()) return out;
    // One box may be laid out as several runs, so their texts are joined in page order under the
    // box's name.
    for (const auto& page : r.document().pages)
        for (const auto& run : page.texts)
            if (!run.object.empty()) out[run.object] += run.text;
    return out;
}

// Works on the mappers directly, from a document's text to the hash its form prints, with no
// dialog and no report list.
class StoredVatForms : public ::testing::Test {
protected:
    // The getters return null because these tests map and lay out on their own and need no report
    // list.
    static void SetUpTestSuite() {
        print::GraphicReports* none = nullptr;
        declprint::register_declprint_routines([none] { return none; });
        register_xmlprint_routines([none] { return none; });
    }
    // Parses the text and calls the mapper that the code's entry names. The check that a document
    // belongs to the code is not part of this path, so the tests below can pass one document
    // through the mappers of several codes.
    static Result<Record> stored(std::string_view code, const std::string& xml, const Value& reference = Value()) {
        auto d = xml::Document::parse_text(xml);
        if (!d.ok()) return d.error();
        return (*find_mapper(find_code(code)->mapper))(*d, reference);
    }
    // A failure is recorded and an empty record returned, so the test goes on and its later checks
    // show what is missing.
    static Record ok(std::string_view code, const std::string& xml) {
        auto r = stored(code, xml);
        EXPECT_TRUE(r.ok()) << code << ": " << (r.ok() ? "" : r.error().message);
        return r.ok() ? *r : Record{};
    }
};

// A March return's figures of acquisitions and reverse charge.
vat::ReturnFigures figures() {
    // The pairs are a net amount and its tax. The taxes give the totals expected below: for VAT-9M
    // 92 + 23 + 12 + 2 = 129, and for VAT-8 also the 230 of UE, less the carry of 17 and the
    // transport of 5: 359 - 22 = 337.
    vat::ReturnFigures f;
    f.UE = {Decimal(1000), Decimal(230)};
    f.US = {Decimal(400), Decimal(92)};
    f.USUE = {Decimal(100), Decimal(23)};
    f.WE = {Decimal(50), Decimal(12)};
    f.SEK_CV7NET = Decimal(10);
    f.SEK_CV7VAT = Decimal(2);
    f.ZNOWYTRAN = Decimal(5);
    f.carry = Decimal(17);
    return f;
}

// The working values of a March VAT-8 or VAT-9M as VAT_720 leaves them.
Record return_values(bool company, bool correction) {
    // The company flag changes the identity as a whole: the name in P8, and in P11 a number for a
    // company or the birth date for a person. The company's name has quotes and an ampersand,
    // which the XML has to carry unharmed.
    const vat::ReturnFigures f = figures();
    vat::ReturnIdentity id;
    id.legal = company;
    id.P4 = "526-025-02-74";
    id.P6A = "1471";
    id.P8 = company ? "Zakład \"Alfa\" & Syn Sp. z o.o." : "Kowalski Jan";
    id.P8NI = "Kowalski Jan";
    id.P11 = company ? "123456789" : "1970-01-02";
    id.P11D = *Date::from_ymd(1970, 1, 2);
    vat::ReturnChoices c;
    c.KORDEK = correction ? "K" : "D";
    // A justification is passed for a correction only. It has a line break on purpose, since the
    // writer is expected to turn it into a blank.
    return vat::working_values(f, id, c, vat::return_period("8 ", 3), "2024",
                               {"NOWAK", "EWA", "22 123 45 67", "biuro@alfa.pl"},
                               correction ? "Błędna kwota & <poprawka>\nw marcu" : "", "", Decimal(0));
}

TEST_F(StoredVatForms, TheWritersFilePrintsTheBoxesOfTheComputedReturn) {
    struct Case {
        std::string code;
        bool company, correction;
    };
    // Both forms are tried as a plain declaration once and as a correction for both kinds of
    // subject, because the attachment names a company and a person in different boxes.
    const Case cases[] = {{"VAT8-11", true, false},   {"VAT8-11", false, true}, {"VAT8-11", true, true},
                          {"VAT9M-10", false, false}, {"VAT9M-10", true, true}, {"VAT9M-10", false, true}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.code + (c.company ? " company" : " person") + (c.correction ? " correction" : ""));
        const bool eight = c.code == "VAT8-11";
        const Record values = return_values(c.company, c.correction);
        const vat::ReturnFigures f = figures();
        const Record declaration = eight ? vat::VAT8_DANEDEK(f) : vat::VAT9M_DANEDEK(f);
        // Neither form has a schema here: the writer is given test namespaces.
        edecl::WriterOptions options;
        options.form = edecl::FormEdition{"urn:test:vat", "urn:test:etd", "urn:test:dto", ""};
        options.attachment = edecl::FormEdition{"urn:test:ordzu", "", "", ""};
        auto xml = eight ? edecl::EDEK_VAT8_11(declaration, values, options)
                         : edecl::EDEK_VAT9M_10(declaration, values, options);
        ASSERT_TRUE(xml.ok()) << xml.error().message;
        // The computed print takes one record, so the declaration's figures are laid over the
        // working values. Where both have a key, the figure wins.
        Record input = values;
        for (const auto& [key, value] : declaration) input.set(key, value);
        // Both ways start from the same values: this one maps them straight to the form's keys,
        // the one below reads them back from the written XML.
        auto computed = (*declprint::find_mapper(declprint::find_code(c.code)->mapper))(input);
        ASSERT_TRUE(computed.ok()) << computed.error().message;
        auto from_file = stored(c.code, *xml, Value("REF-1"));
        ASSERT_TRUE(from_file.ok()) << from_file.error().message;

        // The boxes as they print on the shared form, from both sides.
        const std::set<std::string> composed = {"P_9", "P_PODPIS_IMIE", "P_PODPIS_NAZWISKO", "P_PODPIS_TEL"};
        // Boxes named in either set are left out of the comparison, whatever they hold. The name
        // in P_9 gets a check of its own below.
        const std::set<std::string> own =
            eight ? std::set<std::string>{"P_25", "P_30"} : std::set<std::string>{"P_19", "P_24"};
        auto computed_fields = printed_fields(c.code, *computed), stored_fields = printed_fields(c.code, *from_file);
        ASSERT_FALSE(computed_fields.empty());
        // For VAT-8 this is 230 + 92 + 23 + 12 + 2 - 17 - 5 = 337. VAT-9M has neither the 230 nor
        // the deductions, which leaves 129.
        EXPECT_EQ(computed_fields[eight ? "P_23" : "P_18"], eight ? "337" : "129") << "whole złoty";
        // The keys come from the form, not from either hash, so a box that one side leaves out is
        // noticed: the map gives an empty text for it, which differs from the other side's.
        for (const std::string& key : keys_read(c.code)) {
            const std::string a = ALLTRIM(computed_fields[key]), b = ALLTRIM(stored_fields[key]);
            if (a == b || composed.count(key) || own.count(key)) continue;
            if (key == "P_2") {
                // The reference number was passed to the stored side only, so P_2 has to differ
                // from the computed print.
                EXPECT_EQ(b, "REF-1");
            } else if (key == "P_1") {
                EXPECT_EQ(b, "5260250274") << "as written, without hyphens";
            } else {
                // Reports the box and carries on, so one run lists every box that differs.
                ADD_FAILURE() << key << ": computed " << a << ", stored " << b;
            }
        }
        // A person's name is put together from its parts with a comma, while a company's is
        // printed as it was given.
        EXPECT_EQ(from_file->get("P_9").text(), c.company ? "Zakład \"Alfa\" & Syn Sp. z o.o." : "Kowalski, Jan");
        EXPECT_EQ(from_file->get("P_8_R").text(), c.company ? "5260250274" : "");
        EXPECT_EQ(from_file->get("P_9_N").text(), c.company ? "" : "Kowalski");
        EXPECT_EQ(printed(from_file->get(eight ? "P_23" : "P_18")), eight ? "337" : "129")
            << "tax due less the carry-over and transport";
        // The attachment follows the purpose of the document: a plain declaration must not have
        // one.
        EXPECT_EQ(from_file->has("ORDZU"), c.correction);
        if (c.correction) {
            const Record& ordzu = from_file->get("ORDZU").record();
            // The filed justification is one line: the writer puts a blank for its line break.
            EXPECT_EQ(ordzu.get("ORDZU_13").text(), "Błędna kwota & <poprawka> w marcu");
            EXPECT_EQ(ordzu.get("ORDZU_1_N").text(), "5260250274");
            EXPECT_EQ(ordzu.get("ORDZU_3").text(), "REF-1");
            // The subject's name goes to ORDZU_8 for a company; a person's surname goes to
            // ORDZU_5_N2.
            EXPECT_EQ(ordzu.get(c.company ? "ORDZU_8" : "ORDZU_5_N2").text(),
                      c.company ? "Zakład \"Alfa\" & Syn Sp. z o.o." : "Kowalski");
            EXPECT_EQ(ordzu.get("ORDZU_9").text(), "");
        }
    }
}

// A VAT-7 (20) of a company, a justified correction asking for VAT-ZD.
constexpr const char* kVat7_20 = R"XML(<Deklaracja xmlns:etd="urn:etd" xmlns:zzu="urn:zzu" xmlns:vzd="urn:vzd">
<Naglowek><KodFormularza kodSystemowy="VAT-7 (20)">VAT-7</KodFormularza><WariantFormularza>20</WariantFormularza>
<CelZlozenia>2</CelZlozenia><Rok>2024</Rok><Miesiac>3</Miesiac><KodUrzedu>1471</KodUrzedu></Naglowek>
<Podmiot1><OsobaNiefizyczna><NIP>5260250274</NIP><PelnaNazwa>ALFA SA</PelnaNazwa><REGON>1</REGON></OsobaNiefizyczna></Podmiot1>
<PozycjeSzczegolowe><P_19>1000</P_19><P_20>230</P_20><P_62>5</P_62><P_63>1</P_63><P_69>1</P_69><P_70>1</P_70>
<P_73>biuro@alfa.pl</P_73></PozycjeSzczegolowe>
<Zalaczniki><zzu:Zalacznik_ORD-ZU><zzu:P_13>Korekta &#38; poprawka</zzu:P_13></zzu:Zalacznik_ORD-ZU>
<vzd:Zalacznik_VAT-ZD><vzd:PozycjeSzczegolowe>
<vzd:P_B><vzd:P_BB>Dłużnik &#38; S-ka</vzd:P_BB><vzd:P_BC>1234563218</vzd:P_BC><vzd:P_BD1>FV/1</vzd:P_BD1>
<vzd:P_BD2>2023-10-01</vzd:P_BD2><vzd:P_BE>2023-10-15</vzd:P_BE><vzd:P_BF>100.00</vzd:P_BF><vzd:P_BG>23.00</vzd:P_BG></vzd:P_B>
<vzd:P_B><vzd:P_BB>Drugi</vzd:P_BB></vzd:P_B>
<vzd:P_10>100</vzd:P_10><vzd:P_11>23</vzd:P_11></vzd:PozycjeSzczegolowe></vzd:Zalacznik_VAT-ZD></Zalaczniki></Deklaracja>)XML";

TEST_F(StoredVatForms, HandWrittenVersionsGiveTheirKeysAndAttachments) {
    Record r = ok("VAT7-20", kVat7_20);
    EXPECT_EQ(r.get("P_1").text(), "5260250274");
    EXPECT_EQ(printed(r.get("P_4")), "3");
    EXPECT_EQ(printed(r.get("P_5")), "2024");
    // The document has the code 1471 only; the name is looked up, as for the receipt.
    EXPECT_EQ(r.get("P_6").text(), "PIERWSZY MAZOWIECKI URZĄD SKARBOWY W WARSZAWIE");
    // A choice is spread over numbered boxes: CelZlozenia 2 ticks the second box of P_7, and a
    // non-natural person ticks the first box of P_8.
    EXPECT_EQ(r.get("P_7_2").text(), "1");
    EXPECT_EQ(r.get("P_8_1").text(), "1");
    EXPECT_EQ(r.get("P_9").text(), "ALFA SA");
    EXPECT_EQ(r.get("P_8_R").text(), "5260250274");
    EXPECT_EQ(printed(r.get("P_19")), "1000");
    EXPECT_EQ(printed(r.get("P_21")), "") << "an absent box prints blank";
    // The three texts are joined to be checked at once: P_63 and P_69 are 1 in the file, and P_64,
    // which is absent, becomes 0. A tick box gets a 0 where an amount stays blank.
    EXPECT_EQ(r.get("P_63").text() + r.get("P_64").text() + r.get("P_69").text(), "101");
    // P_70 is 1, so its first box gets 1 and its second 0.
    EXPECT_EQ(r.get("P_70_1").text() + r.get("P_70_2").text(), "10");
    EXPECT_EQ(r.get("P_73").text(), "biuro@alfa.pl");
    EXPECT_EQ(r.get("P_74").text(), "");
    EXPECT_EQ(r.get("P_PODPIS_IMIE").text(), "");
    ASSERT_TRUE(r.has("ORDZU"));
    EXPECT_EQ(r.get("ORDZU").record().get("ORDZU_13").text(), "Korekta & poprawka");
    EXPECT_EQ(r.get("ORDZU").record().get("ORDZU_8").text(), "ALFA SA");
    ASSERT_TRUE(r.get("VATZD").is_record());
    const Record& zd = r.get("VATZD").record();
    EXPECT_TRUE(zd.get("rob").logical());
    // The month 3 goes to P_4 and the year to P_6. P_5 is the quarter's box and stays blank for a
    // monthly return.
    EXPECT_EQ(printed(zd.get("P_4")) + "|" + zd.get("P_5").text() + "|" + printed(zd.get("P_6")), "3||2024");
    EXPECT_EQ(zd.get("P_7").text(), "1");
    EXPECT_EQ(zd.get("P_9").text(), "ALFA SA");
    EXPECT_EQ(printed(zd.get("P_10")) + "/" + printed(zd.get("P_11")), "100/23");
    // The rows are the vzd:P_B elements in the order of the file.
    ASSERT_EQ(zd.get("PB").list().size(), 2u);
    const Record& row = zd.get("PB").list()[0].record();
    EXPECT_EQ(row.get("P_BB").text(), "Dłużnik & S-ka");
    // Row values are kept as the texts of the file: 100.00 keeps its decimals and the date its
    // hyphens.
    EXPECT_EQ(row.get("P_BD2").text() + " " + row.get("P_BF").text() + " " + row.get("P_BG").text(),
              "2023-10-01 100.00 23.00");
    // The second row has a name and nothing else, so its other fields read as blank.
    EXPECT_EQ(zd.get("PB").list()[1].record().get("P_BC").text(), "");
    EXPECT_FALSE(r.has("VATZZ"));

    // Without P_70 no VAT-ZD; a VAT-ZD without rows has an empty PB and 0 sums.
    std::string plain = kVat7_20;
    // The 14 is the length of the element being removed. The text must be present in kVat7_20: if
    // it were not, find would return npos and replace would throw.
    plain.replace(plain.find("<P_70>1</P_70>"), 14, "");
    // The attachment's record is there even when it was not asked for; its rob flag tells whether
    // it is wanted.
    EXPECT_FALSE(ok("VAT7-20", plain).get("VATZD").record().get("rob").logical());
    auto d = xml::Document::parse_text("<D xmlns:vzd=\"u\"><vzd:PozycjeSzczegolowe/></D>");
    ASSERT_TRUE(d.ok());
    // The reader is called on a document with an empty group: the row list must still be a list,
    // and the missing sums are 0, unlike a missing box of the return, which is blank.
    const Record empty = EDEKXMLVATZD1(*d);
    EXPECT_TRUE(empty.get("PB").is_list() && empty.get("PB").list().empty());
    EXPECT_EQ(printed(empty.get("P_10")), "0");

    // VAT-7K (13) and (14): the quarter in the VAT-ZD's quarter box.
    std::string quarterly = kVat7_20;
    // The 20 is the length of the month's element. Putting a quarter in its place gives a document
    // for the quarterly codes, although its header still names VAT-7 (20).
    quarterly.replace(quarterly.find("<Miesiac>3</Miesiac>"), 20, "<Kwartal>1</Kwartal>");
    const Record k14 = ok("VAT7K-14", quarterly);
    // On the return itself the quarter takes the place of the month in P_4. In the VAT-ZD below it
    // moves to P_5 and leaves P_4 blank.
    EXPECT_EQ(printed(k14.get("P_4")), "1");
    const Record& zd14 = k14.get("VATZD").record();
    EXPECT_EQ(zd14.get("P_4").text() + "|" + printed(zd14.get("P_5")), "|1");
    std::string k13 = quarterly;
    k13.replace(k13.find("<P_69>1</P_69>"), 14, "<P_69>1</P_69><P_70>2</P_70>");
    const Record r13 = ok("VAT7K-13", k13);
    const Record& zd13 = r13.get("VATZD").record();
    ASSERT_TRUE(zd13.get("rob").logical()) << "(13) asks in P_69";
    EXPECT_EQ(zd13.get("P_4").text() + "|" + printed(zd13.get("P_5")), "|1");
}

TEST_F(StoredVatForms, TheSubjectIsReadAsEachVersionGroupNamesIt) {
    // (18) of a company without "etd:NIP": the plain NIP; VAT-ZZ without "vzz:P_9": 0.
    const std::string v18 = R"XML(<Deklaracja xmlns:etd="urn:etd" xmlns:vzz="urn:vzz"><Naglowek><Miesiac>12</Miesiac>
<CelZlozenia>1</CelZlozenia></Naglowek><Podmiot1><etd:OsobaNiefizyczna><NIP>111</NIP><PelnaNazwa>BETA</PelnaNazwa>
</etd:OsobaNiefizyczna></Podmiot1><PozycjeSzczegolowe><P_62>3</P_62><P_69>1</P_69><P_74>a@b.pl</P_74></PozycjeSzczegolowe>
<vzz:PozycjeSzczegolowe><vzz:P_8>500</vzz:P_8><vzz:P_10>Zwrot &#60;pilny&#62;</vzz:P_10></vzz:PozycjeSzczegolowe></Deklaracja>)XML";
    Record r = ok("VAT7-18", v18);
    EXPECT_EQ(r.get("P_1").text(), "111");
    // In this version the box holds the name and the number together, where (20) above prints the
    // name alone.
    EXPECT_EQ(r.get("P_9").text(), "BETA,      111");
    EXPECT_EQ(r.get("P_69_1").text(), "1");
    EXPECT_EQ(r.get("P_74").text(), "a@b.pl");
    const Record& zz = r.get("VATZZ").record();
    EXPECT_TRUE(zz.get("rob").logical());
    // The attachment repeats the subject of the return, so its identity boxes are filled from
    // Podmiot1 and not from the vzz elements.
    EXPECT_EQ(zz.get("P_1").text() + "|" + zz.get("P_4").text() + "|" + zz.get("P_7").text(), "111|BETA|111");
    EXPECT_EQ(printed(zz.get("P_8")) + "/" + printed(zz.get("P_9")), "500/0");
    EXPECT_EQ(zz.get("P_10").text(), "Zwrot <pilny>");
    EXPECT_FALSE(r.has("ORDZU")) << "a declaration has no justification";

    // (15) and VAT-7K (9): unprefixed, a natural person with the birth date; no signer keys.
    const std::string v15 = R"XML(<Deklaracja><Naglowek><Kwartal>2</Kwartal><Miesiac>7</Miesiac></Naglowek>
<Podmiot1><OsobaFizyczna><NIP>9</NIP><Nazwisko>Nowak</Nazwisko><ImiePierwsze>Ewa</ImiePierwsze>
<DataUrodzenia>1980-01-01</DataUrodzenia></OsobaFizyczna></Podmiot1>
<PozycjeSzczegolowe><P_37>8</P_37><P_58>4</P_58><P_59>1</P_59><P_63>2</P_63></PozycjeSzczegolowe></Deklaracja>)XML";
    // The document has both a month, 7, and a quarter, 2, so the two codes show which one each
    // mapper takes.
    for (const char* code : {"VAT7-15", "VAT7K-9"}) {
        r = ok(code, v15);
        EXPECT_EQ(printed(r.get("P_4")), std::string(code) == "VAT7-15" ? "7" : "2") << code;
        // For a person the surname, first name and birth date share one box, the date where a
        // company has its number.
        EXPECT_EQ(r.get("P_9").text(), "Nowak, Ewa,      1980-01-01") << code;
        EXPECT_EQ(r.get("P_8_2").text(), "1") << code;
        // Both are single digits joined as texts, 8 and 4, not a sum.
        EXPECT_EQ(printed(r.get("P_37")) + printed(r.get("P_58")), "84") << code;
        // P_59 is one tick box in these versions and keeps its name, while the 2 in P_63 ticks the
        // second box of a pair.
        EXPECT_EQ(r.get("P_59").text() + r.get("P_63_2").text(), "11") << code;
        EXPECT_FALSE(r.has("P_PODPIS_IMIE")) << code;
        EXPECT_FALSE(r.has("P_59_1")) << code;
    }
    // VAT-8 (11): "etd:" person; the names short; VAT-7D (6) with its overpayment pair.
    const std::string v8 = R"XML(<Deklaracja xmlns:etd="u"><Podmiot1><etd:OsobaFizyczna><etd:NIP>7</etd:NIP>
<etd:Nazwisko>Lis</etd:Nazwisko><etd:ImiePierwsze>Jan</etd:ImiePierwsze></etd:OsobaFizyczna></Podmiot1>
<PozycjeSzczegolowe><P_23>4</P_23><P_25>1</P_25><P_28>x@y.pl</P_28><P_56>2</P_56></PozycjeSzczegolowe></Deklaracja>)XML";
    r = ok("VAT8-11", v8);
    EXPECT_EQ(r.get("P_1").text() + "|" + r.get("P_9").text(), "7|Lis, Jan");
    EXPECT_EQ(r.get("P_25").text() + "|" + r.get("P_28").text() + "|" + r.get("P_30").text(), "1|x@y.pl|");
    EXPECT_EQ(printed(r.get("P_24")), "");
    // The same document goes through another version's mapper. Only P_56 matters here: its 2 ticks
    // the second box of the pair.
    EXPECT_EQ(ok("VAT7D-6", v8).get("P_56_2").text(), "1");
    // The document has no P_18, and an amount that is absent stays blank instead of becoming 0.
    EXPECT_EQ(printed(ok("VAT9M-10", v8).get("P_18")), "");
}

TEST_F(StoredVatForms, TheAttachmentFormsPrintEveryKeyOfTheirRecords) {
    const Record r = ok("VAT7-20", kVat7_20);
    // The vzz elements stand directly under the root here, without a group of their own, and are
    // still found.
    const Record zz_hash = ok("VAT7-18", R"XML(<D xmlns:vzz="u"><PozycjeSzczegolowe><P_69>1</P_69></PozycjeSzczegolowe>
<vzz:P_8>5</vzz:P_8><vzz:P_10>Wniosek</vzz:P_10></D>)XML");
    // The files are written below the build directory and left there, so the printed pages can be
    // looked at after a run.
    const fs::path out_dir = fs::path(TVX_BINARY_DIR) / "test-output" / "xmlprint";
    fs::create_directories(out_dir);
    for (const auto& [file, record] :
         {std::pair{"vatzd_w1", r.get("VATZD").record()}, {"vatzz_w5", zz_hash.get("VATZZ").record()}}) {
        SCOPED_TRACE(file);
        const fs::path frf = fs::path(TVX_SOURCE_DIR) / "frf" / (std::string(file) + ".frf");
        std::set<std::string> keys;
        for (const auto& [key, value] : record) {
            // The rob flag tells whether the attachment is printed. It is not a box, so the form
            // need not read it.
            if (key == "rob") continue;
            if (value.is_list()) {
                // A list gives the names of its rows' fields and not its own key, since the form's
                // boxes print fields. Rows may share names, and the set keeps each once.
                for (const Value& row : value.list())
                    for (const auto& [field, v] : row.record()) keys.insert(field);
            } else {
                keys.insert(key);
            }
        }
        // Equality works in both directions: a box that nothing fills fails the test, and so does
        // a key that no box prints.
        EXPECT_EQ(declprint::testing::keys_read(frf), keys) << "the form reads the record's keys and the rows' fields";
        // Laid out as the report bridge hands the record over, rows by index.
        report::Report rep;
        ASSERT_TRUE(rep.load_from_file(frf).ok());
        for (const auto& [key, value] : record) {
            if (!value.is_list()) {
                ASSERT_TRUE(rep.add_value(key, value).ok()) << key;
                continue;
            }
            // Each row value is addressed by list, index and field, so the first debtor's name is
            // PB:0:P_BB. The dataset is added before its rows.
            rep.add_dataset(key);
            for (size_t i = 0; i < value.list().size(); ++i)
                for (const auto& [field, v] : value.list()[i].record())
                    ASSERT_TRUE(rep.add_value(key + ":" + std::to_string(i) + ":" + field, v).ok()) << field;
        }
        ASSERT_TRUE(rep.prepare().ok());
        std::set<std::string> printed_keys;
        for (const auto& page : rep.document().pages)
            for (const auto& run : page.texts)
                if (!run.object.empty() && !run.text.empty()) printed_keys.insert(run.object);
        // What the record leaves blank or unticked prints nothing.
        for (const std::string& key : keys) {
            // Names of row fields are not keys of the record itself, so the has() below leaves
            // them out, and the check covers the record's own values.
            const Value& v = record.get(key);
            // A number counts as filled even when it is 0, while a text of 0 is a box without its
            // tick and prints nothing.
            const bool blank = !v.is_number() && !v.is_list() && (v.text().empty() || v.text() == "0");
            if (record.has(key) && !blank) {
                EXPECT_TRUE(printed_keys.count(key)) << key << " prints";
            }
        }
        const fs::path pdf = out_dir / (std::string(file) + ".pdf");
        ASSERT_TRUE(rep.save_pdf(pdf).ok());
        // pdftoppm draws the pages for a look at the result. Where it is missing the command
        // returns non-zero, and only the check of the picture is left out.
        if (std::system(
                ("pdftoppm -r 60 -png " + pdf.string() + " " + (out_dir / file).string() + " 2>/dev/null").c_str()) ==
            0) {
            // pdftoppm adds the page number to the name it is given, hence the -1. The size is a
            // rough sign that the page has something on it.
            EXPECT_GT(fs::file_size(out_dir / (std::string(file) + "-1.png")), 4000u);
        }
    }
    EXPECT_EQ(r.get("VATZD").record().get("PB").list().size(), 2u);
}

TEST_F(StoredVatForms, TheStoredKeysCoverWhatTheSharedFormsRead) {
    // A shared form reads what both sides set: every key of a VAT form is
    // one the stored mapper sets too.
    const std::string any = "<Deklaracja><Naglowek/></Deklaracja>";
    for (const declprint::DispatchEntry& e : declprint::dispatch_table()) {
        const std::string code(e.code);
        // rfind at position 0 is a test of the prefix, so VAT7K and VAT7D pass as well as VAT7;
        // the other forms of the table are skipped.
        if (code.rfind("VAT7", 0) != 0 && code != "VAT8-11" && code != "VAT9M-10") continue;
        // The document is nearly empty on purpose: a mapper has to set every key its form reads,
        // even when the file has no such element. Presence is what counts here, not the value.
        const Record r = ok(code, any);
        for (const std::string& key : keys_read(code)) EXPECT_TRUE(r.has(key)) << code << " " << key;
    }
}

class StoredVatPrint : public ::testing::Test {
protected:
    void SetUp() override {
        shell::testing::start_screen_settings();
        // The recording engine draws nothing and writes each call into log, so a test can compare
        // which forms were loaded and in which order they were joined.
        reports.engine = std::make_unique<declprint::testing::RecordingFactory>(log);
        reports.data_folder = folder.path();
        reports.preview_folder = folder.path() / "podglad";
        // The viewer claims success without opening anything, so the path behaves as if the
        // preview had been shown.
        reports.open_viewer = [](const fs::path&) { return true; };
        reports.notice = [this](const std::string& t) { notices.push_back(t); };
        fs::create_directories(folder.path() / "frf");
        for (const char* f : {"vat7_w20.frf", "ordzu_w3.frf", "vatzd_w1.frf", "pit4r_w13.frf"})
            fs::copy_file(fs::path(TVX_SOURCE_DIR) / "frf" / f, folder.path() / "frf" / f);
        // The null getter is enough because the tests below pass reports to DRUKUJ_DEKLARXML
        // themselves.
        print::GraphicReports* none = nullptr;
        declprint::register_declprint_routines([none] { return none; });
        register_xmlprint_routines([none] { return none; });
    }
    // Writes a document into the data folder and returns its full path, which the tests need again
    // because the notices quote it. The temporary stream is closed before the return.
    std::string file(const char* name, const std::string& body) {
        const std::string path = (folder.path() / name).string();
        std::ofstream(path) << body;
        return path;
    }
    shell::testing::DataFolder folder;
    screen::TestScreen t;
    // log is declared before reports, so it is destroyed after the engine that writes to it.
    std::vector<std::string> log, notices;
    print::GraphicReports reports;
};

TEST_F(StoredVatPrint, AJustifiedCorrectionPrintsTheReturnThenOrdZuThenVatZd) {
    t.keys({screen::K_ENTER});  // [ Monitor ]
    ASSERT_TRUE(DRUKUJ_DEKLARXML(reports, file("000001.xml", kVat7_20), "VAT7-20", Value("REF")).ok());
    // All three forms are loaded before the composite is begun, then added in the order they
    // print: the return, its justification, the VAT-ZD. One PDF comes out at the end.
    EXPECT_EQ(log, (std::vector<std::string>{"LOAD vat7_w20.frf", "LOAD ordzu_w3.frf", "LOAD vatzd_w1.frf", "COMPOSITE",
                                             "ADD vat7_w20.frf", "ADD ordzu_w3.frf", "ADD vatzd_w1.frf",
                                             "DOUBLE composite", "PREPARE", "PDF"}));
    EXPECT_TRUE(notices.empty());
}

TEST_F(StoredVatPrint, TheGuardTakesTheVatCodes) {
    const std::string vat7 = file("000002.xml", kVat7_20);
    const std::string k13 =
        file("000003.xml", R"XML(<D><Naglowek><KodFormularza kodSystemowy="VAT-7K (13)">VAT-7K</KodFormularza>
<WariantFormularza>13</WariantFormularza></Naglowek></D>)XML");
    // The header has no kodSystemowy here. The form is then recognised by its name and variant
    // together, which gives the VAT-8 (11) of the last notice.
    const std::string old = file("000004.xml", R"XML(<D><Naglowek><KodFormularza>VAT-8</KodFormularza>
<WariantFormularza>11</WariantFormularza></Naglowek></D>)XML");
    const std::string pit11 =
        file("000005.xml", R"XML(<D><Naglowek><KodFormularza kodSystemowy="PIT-11 (27)">PIT-11</KodFormularza>
<WariantFormularza>27</WariantFormularza></Naglowek></D>)XML");
    // The same file is refused for another form and for another variant of its own form, so the
    // number in brackets counts as much as the name. As with the receipts, a refusal still returns
    // ok.
    for (const char* code : {"PIT4R-13", "VAT7-19"}) ASSERT_TRUE(DRUKUJ_DEKLARXML(reports, vat7, code).ok());
    ASSERT_TRUE(DRUKUJ_DEKLARXML(reports, pit11, "PIT11-29").ok());
    ASSERT_TRUE(DRUKUJ_DEKLARXML(reports, k13, "VAT7D-8").ok());
    ASSERT_TRUE(DRUKUJ_DEKLARXML(reports, old, "VAT9M-10").ok());
    EXPECT_EQ(notices,
              (std::vector<std::string>{"Plik " + vat7 + " nie jest dokumentem PIT-4R (13) (jest: VAT-7 (20))",
                                        "Plik " + vat7 + " nie jest dokumentem VAT-7 (19) (jest: VAT-7 (20))",
                                        "Plik " + pit11 + " nie jest dokumentem PIT-11 (29) (jest: PIT-11 (27))",
                                        "Plik " + k13 + " nie jest dokumentem VAT-7D (8) (jest: VAT-7K (13))",
                                        "Plik " + old + " nie jest dokumentem VAT-9M (10) (jest: VAT-8 (11))"}));
    // The refusal comes before any form is loaded and leaves no entry in the report list.
    EXPECT_TRUE(log.empty());
    EXPECT_TRUE(reports.ALISTARAPORTOW().empty());
    // A code is split into the form's name as documents write it, with its hyphen, and the variant
    // as text.
    EXPECT_EQ(stored_form("VAT7K-14")->form, "VAT-7K");
    EXPECT_EQ(stored_form("VAT9M-10")->variant, "10");
}

}  // namespace
}  // namespace tvx::xmlprint

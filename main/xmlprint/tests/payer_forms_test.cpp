// The stored payer's returns printed from their XML: the writer's file of a
// computed return maps onto the keys its computed print sets, small
// hand-written documents of the versions without a writer, and the guard
// that refuses a document of another form.
#include <gtest/gtest.h>

#include <fstream>
#include <set>

#include "base/tests/testing.h"
#include "declprint/declprint.h"
#include "declprint/tests/form_keys.h"
#include "xmlprint/tests/pit11_values.h"
#include "edecl/declarations.h"
#include "print/graphic_report.h"
#include "xml/xml.h"
#include "xmlprint/stored_forms.h"
#include "xmlprint/xmlprint.h"

namespace tvx::xmlprint {
namespace {

namespace fs = std::filesystem;

// Builds the key of one month's box from the row and a two-digit month: cell("1A", 3) gives
// "Z1A03" and cell("13", 12) gives "Z1312". Without the padding the first nine months would get
// keys of another length.
std::string cell(std::string_view row, int month) {
    return "Z" + std::string(row) + (month < 10 ? "0" : "") + std::to_string(month);
}

// What PIT_4R / PIT_8AR leave for the writer and the printout alike.
Record payer_values(bool company, bool correction) {
    // The two flags vary independently. The company flag switches the name lines and leaves the
    // birth date empty, while the correction flag switches the purpose letter, the correction kind
    // and the reason texts. The quotes, ampersand, angle brackets and line break are there to go
    // through XML escaping and back.
    Record r{{"ZDEKLKOR", correction ? "K" : "D"},
             {"RODZAJ_KOREKTY", Value(Decimal(correction ? 1 : 0))},
             {"P4R", "2024"},
             {"P6K", "1471"},
             {"SPOLKA_", company},
             {"P1", "526-025-02-74"},
             {"P8N", company ? "Zakład \"Alfa\" & Syn Sp. z o.o." : "Kowalski Jan"},
             {"P8", company ? "Zakład \"Alfa\" & Syn Sp. z o.o. , 123456789" : "Kowalski Jan , 1970-01-02"},
             {"P8D", company ? Date() : *Date::from_ymd(1970, 1, 2)},
             {"TRESC_KOREKTY_PIT4R", correction ? "Błędna kwota & <poprawka>\nw marcu" : ""},
             {"TRESC_KOREKTY_PIT8AR", correction ? "Błędna kwota & <poprawka>\nw marcu" : ""}};
    // Twelve marks in month order, so index 0 is January and only index 2, March, is true.
    List marks;
    for (int m = 1; m <= 12; ++m) marks.push_back(Value(m == 3));
    r.set("APIT48COVID", Value(marks));
    // Every row gets a zero for every month, 14 times 12 cells, before the March amounts are set.
    // The order matters: run afterwards, this loop would wipe those amounts.
    for (const char* row : {"1A", "1B", "2", "3", "4", "5", "6", "7", "8", "9", "10", "11", "12", "13"})
        for (int m = 1; m <= 12; ++m) r.set(cell(row, m), Value(Decimal(0)));
    // March is the only month with amounts, so the record holds both filled and zero boxes. The
    // zero ones lead to the tolerated difference between a blank stored box and a computed 0.00.
    for (const char* row : {"1B", "3", "11", "13", "2", "5", "6"}) r.set(cell(row, 3), Value(Decimal(376)));
    r.set(cell("1A", 3), Value(Decimal(1)));
    return r;
}

// The keys a form reads (its value objects).
std::set<std::string> keys_read(std::string_view code) {
    // Takes the template path from the form table, relative to the source tree. The lookup result
    // is dereferenced unchecked, so the code must be one the table knows.
    return declprint::testing::keys_read(fs::path(TVX_SOURCE_DIR) / std::string(find_code(code)->template_file));
}

// A value as the form prints it, numbers by what they denote.
std::string printed(const Value& v) {
    // Two fixed decimals make equal amounts compare equal as text, so 5 and 5.00 both become
    // "5.00". Other values are compared by their own text.
    if (v.is_number()) return v.number().to_string(2);
    return v.text();
}

class StoredPayerForms : public ::testing::Test {
protected:
    // Runs once for the suite. The report getters may return null here because the tests call the
    // mappers directly or pass their own reports object. The lambdas copy the pointer, so they
    // stay valid after this function returns.
    static void SetUpTestSuite() {
        print::GraphicReports* none = nullptr;
        declprint::register_declprint_routines([none] { return none; });
        register_xmlprint_routines([none] { return none; });
    }
    // Goes from XML text to the record of print keys: parse, find the mapper of the form, run it.
    // A parse error comes back as the result, but an unknown code is not checked for. The
    // reference is handed to the mapper beside the document and shows up in keys such as P_2 and
    // ORDZU_3.
    Result<Record> stored(std::string_view code, const std::string& xml, const Value& reference = Value()) {
        auto d = xml::Document::parse_text(xml);
        if (!d.ok()) return d.error();
        return (*find_mapper(find_code(code)->mapper))(*d, reference);
    }
    tvx::testing::TempFolder folder{"tvx-xmlprint"};
};

// One record goes two ways: through the writer and the stored mapper, and straight through the
// computed mapper. The two results are then compared key by key, and each permitted difference has
// its own branch.
TEST_F(StoredPayerForms, TheWritersFilePrintsTheBoxesOfTheComputedReturn) {
    struct Case {
        std::string code;
        Result<std::string> (*writer)(const Record&, const edecl::WriterOptions&);
        bool company, correction;
    };
    // Each form runs once as a company and once as a person, and once as a correction and once
    // not. The pairing is crossed between the forms, so all four flag combinations occur.
    const Case cases[] = {
        {"PIT4R-13", edecl::EDEK_PIT4R_13, true, false},
        {"PIT4R-13", edecl::EDEK_PIT4R_13, false, true},
        {"PIT8AR-13", edecl::EDEK_PIT8AR_13, true, true},
        {"PIT8AR-13", edecl::EDEK_PIT8AR_13, false, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.code + (c.company ? " company" : " person") + (c.correction ? " correction" : ""));
        const Record values = payer_values(c.company, c.correction);
        // PIT-8AR (13) has no schema here: the writer is given a test namespace.
        edecl::WriterOptions options;
        if (c.code == "PIT8AR-13")
            options.form = edecl::FormEdition{"urn:test:pit8ar", "urn:test:etd", "urn:test:dto", ""};
        auto xml = c.writer(values, options);
        ASSERT_TRUE(xml.ok()) << xml.error().message;
        auto computed = (*declprint::find_mapper(declprint::find_code(c.code)->mapper))(values);
        ASSERT_TRUE(computed.ok()) << computed.error().message;
        auto from_file = stored(c.code, *xml, Value("REF-1"));
        ASSERT_TRUE(from_file.ok()) << from_file.error().message;
        // Only keys the template reads are compared, so extra keys in either record do not matter.
        // In the P_9 branch the prefix lengths count bytes: 8 covers "Kowalski", and 12 reaches
        // into "Alfa" because the Polish letter takes two bytes in UTF-8.
        for (const std::string& key : keys_read(c.code)) {
            const std::string a = printed(computed->get(key)), b = printed(from_file->get(key));
            if (a == b) continue;
            if (key == "P_2") {
                EXPECT_EQ(b, "REF-1");
            } else if (key == "P_4") {
                // The computed side holds the text "2024", while the stored side is a number that
                // printed() turns into "2024.00".
                EXPECT_EQ(a + ".00", b) << "the year, a number in the file";
            } else if (key == "P_1") {
                EXPECT_EQ(b, "5260250274") << "as written, without hyphens";
            } else if (key == "P_9") {
                // The file holds no REGON; the name is composed from its parts.
                EXPECT_EQ(b.substr(0, c.company ? 12 : 8), a.substr(0, c.company ? 12 : 8)) << key;
            } else {
                // Both halves are needed: a box computed as 376.00 but blank in the stored record
                // fails, and so does a stored value that differs from a computed zero.
                EXPECT_TRUE(b.empty() && a == "0.00") << key << ": computed " << a << ", stored " << b
                                                      << " (only a box the writer leaves out when 0 may differ)";
            }
        }
        // The attachment must be there for a correction and absent otherwise, so the record lookup
        // below is made only for corrections.
        EXPECT_EQ(from_file->has("ORDZU"), c.correction);
        if (c.correction) {
            const Record& ordzu = from_file->get("ORDZU").record();
            // Searching backwards from position 0 can match only at the start, so this is a prefix
            // test. It leaves open how the line break and the second line of the reason come back.
            EXPECT_EQ(ordzu.get("ORDZU_13").text().rfind("Błędna kwota & <poprawka>", 0), 0u)
                << ordzu.get("ORDZU_13").text();
            EXPECT_EQ(ordzu.get("ORDZU_1_N").text(), "5260250274");
            EXPECT_EQ(ordzu.get("ORDZU_3").text(), "REF-1");
            if (!c.company) {
                // The record held the single text "Kowalski Jan"; the attachment gets surname and
                // first name as separate values.
                EXPECT_EQ(ordzu.get("ORDZU_5_N2").text(), "Kowalski");
                EXPECT_EQ(ordzu.get("ORDZU_6").text(), "Jan");
            } else {
                EXPECT_EQ(ordzu.get("ORDZU_8").text(), "Zakład \"Alfa\" & Syn Sp. z o.o.");
            }
        }
    }
}

TEST_F(StoredPayerForms, TheWritersPit11PrintsTheBoxesOfTheComputedOne) {
    for (bool with_nip : {true, false}) {
        SCOPED_TRACE(with_nip ? "NIP" : "PESEL");
        const Record values = testing::pit11_values(with_nip);
        auto xml = edecl::EDEK_PIT11_29(values, {});
        ASSERT_TRUE(xml.ok()) << xml.error().message;
        auto computed = (*declprint::find_mapper("DANEDEK_PIT11W29"))(values);
        ASSERT_TRUE(computed.ok()) << computed.error().message;
        auto from_file = stored("PIT11-29", *xml);
        ASSERT_TRUE(from_file.ok()) << from_file.error().message;
        // Expected stored texts for keys whose two sides may differ. The map is consulted only
        // after the comparison fails, so an entry permits a difference without demanding one.
        const std::map<std::string, std::string> as_written = {
            {"P_1", "7250000026"}, {"P_4", "2024"},          {"P_18", "1980-01-01"},
            {"P_19", "PL"},        {"P_10_D", "1970-01-02"}, {"P_12_N", with_nip ? "1234563218" : "80010112345"},
            {"P_15", ""}};  // the issuing country goes with a foreign identity only
        for (const std::string& key : keys_read("PIT11-29")) {
            const std::string a = printed(computed->get(key)), b = printed(from_file->get(key));
            if (a == b) continue;
            if (auto it = as_written.find(key); it != as_written.end()) {
                EXPECT_EQ(b, it->second) << key;
            } else {
                EXPECT_TRUE(b.empty() && a == "0.00") << key << ": computed " << a << ", stored " << b;
            }
        }
        ASSERT_TRUE(from_file->has("ORDZU"));
        const Record& ordzu = from_file->get("ORDZU").record();
        EXPECT_EQ(ordzu.get("ORDZU_13").text(), "Zła kwota & <błąd>");
        // The letter tells which identifier the person is known by: "N" in the NIP round, "P" in
        // the PESEL round.
        EXPECT_EQ(ordzu.get("ORDZU_2_R").text(), with_nip ? "N" : "P");
        EXPECT_EQ(ordzu.get("ORDZU_9").text(), "Wiśniewska");
        EXPECT_EQ(ordzu.get("ORDZU_5_N2").text(), "Nowak");
    }
    // Without "Rok" the year stays blank.
    auto r = stored("PIT11-29", "<D><Naglowek/><Podmiot2><PESEL>1</PESEL></Podmiot2></D>");
    ASSERT_TRUE(r.ok());
    EXPECT_EQ(r->get("P_4").text(), "");
    // Joins two keys to check both at once: the kind "P" and the number "1".
    EXPECT_EQ(r->get("P_12_R").text() + r->get("P_12_N").text(), "P1");
    // (23) reads the unprefixed person elements, (22) and (24) the "etd:" ones.
    const std::string old = R"XML(<D xmlns:etd="urn:etd"><Podmiot1><etd:OsobaFizyczna><etd:NIP>1</etd:NIP><NIP>2</NIP>
<Nazwisko>Bez</Nazwisko><etd:Nazwisko>Etd</etd:Nazwisko></etd:OsobaFizyczna></Podmiot1>
<Podmiot2><etd:Nazwisko>PodEtd</etd:Nazwisko><Nazwisko>Pod</Nazwisko></Podmiot2></D>)XML";
    // The same document goes through three mappers. Names stand in it with and without the prefix
    // under different texts, so the value returned shows which element was read.
    EXPECT_EQ(stored("PIT11-23", old)->get("P_9_N").text(), "Bez");
    EXPECT_EQ(stored("PIT11-23", old)->get("P_15").text(), "Pod");
    EXPECT_EQ(stored("PIT11-23", old)->get("P_1").text(), "2");
    EXPECT_EQ(stored("PIT11-22", old)->get("P_9_N").text(), "Etd");
    EXPECT_EQ(stored("PIT11-24", old)->get("P_15").text(), "PodEtd");
    // The document names no country, so this text is supplied by the mapper.
    EXPECT_EQ(stored("PIT11-22", old)->get("P_18").text(), "POLSKA");
}

// Shared by the mapping test and the refusal test. The kodSystemowy value is what the refusal
// notices quote, so changing it changes the expected notices too.
constexpr const char* kPit4r13 = R"XML(<Deklaracja xmlns:etd="urn:etd"><Naglowek>
<KodFormularza kodSystemowy="PIT-4R (13)">PIT-4R</KodFormularza><WariantFormularza>13</WariantFormularza>
<CelZlozenia>1</CelZlozenia><Rok>2024</Rok><KodUrzedu>1471</KodUrzedu></Naglowek>
<Podmiot1><NIP>1</NIP></Podmiot1>
<PozycjeSzczegolowe><P_7>2</P_7><P_99>5</P_99><P_158>2</P_158><P_184>1</P_184></PozycjeSzczegolowe></Deklaracja>)XML";

TEST_F(StoredPayerForms, HandWrittenVersionsGiveTheirKeys) {
    auto r = stored("PIT4R-13", kPit4r13);
    ASSERT_TRUE(r.ok());
    EXPECT_EQ(printed(r->get("P_99")), "5.00");
    EXPECT_EQ(printed(r->get("P_100")), "") << "an absent box prints blank";
    EXPECT_EQ(r->get("P_8_2").text(), "1") << "no person element: a natural person";
    EXPECT_EQ(r->get("P_9_N").text(), "");
    // The separators stay when the parts are empty. With all parts present the same pattern gives
    // a line like "Nowak, Ewa,      1980-01-01", as the version 6 case below shows.
    EXPECT_EQ(r->get("P_9").text(), ", ,      ");
    // A choice becomes a mark on a box of its own: the value 2 in P_7 sets P_7_2, and P_158 works
    // the same way.
    EXPECT_EQ(r->get("P_7_2").text(), "1");
    EXPECT_EQ(r->get("P_158_2").text(), "1");
    EXPECT_EQ(r->get("P_184").text(), "1");
    EXPECT_EQ(r->get("P_185").text(), "0") << "a text with the default 0";
    // The file holds only the office code 1471; the printed name is looked up from it.
    EXPECT_EQ(r->get("P_5").text(), "PIERWSZY MAZOWIECKI URZĄD SKARBOWY W WARSZAWIE");
    EXPECT_EQ(r->get("P_2").text(), "");

    // The system code is spelled "PT-8AR (13)", unlike the form name beside it. The refusal test
    // expects the same spelling in its notice.
    const std::string pit8 = R"XML(<Deklaracja xmlns:etd="urn:etd" xmlns:zzu="urn:zzu"><Naglowek>
<KodFormularza kodSystemowy="PT-8AR (13)">PIT-8AR</KodFormularza><WariantFormularza>13</WariantFormularza>
<CelZlozenia>2</CelZlozenia><Rok>2024</Rok></Naglowek>
<Podmiot1><OsobaNiefizyczna><NIP>5260250274</NIP><PelnaNazwa>ALFA SA</PelnaNazwa><REGON>123456789</REGON></OsobaNiefizyczna></Podmiot1>
<PozycjeSzczegolowe><P_420>24</P_420><P_503>1</P_503></PozycjeSzczegolowe>
<zzu:Zalacznik_ORD-ZU><zzu:P_13>Korekta</zzu:P_13></zzu:Zalacznik_ORD-ZU></Deklaracja>)XML";
    r = stored("PIT8AR-13", pit8);
    ASSERT_TRUE(r.ok());
    EXPECT_EQ(r->get("P_1").text(), "5260250274");
    EXPECT_EQ(r->get("P_8_1").text(), "1");
    EXPECT_EQ(r->get("P_8_N").text(), "ALFA SA");
    EXPECT_EQ(r->get("P_9").text(), "ALFA SA,      123456789");
    EXPECT_EQ(printed(r->get("P_420")), "24.00");
    // P_503 is given as 1 and P_504 is absent, so the joined text "10" checks a set mark and the
    // default 0 together.
    EXPECT_EQ(r->get("P_503").text() + r->get("P_504").text(), "10");
    EXPECT_EQ(r->get("P_6_2").text(), "1");
    ASSERT_TRUE(r->has("ORDZU"));
    EXPECT_EQ(r->get("ORDZU").record().get("ORDZU_8").text(), "ALFA SA");
    EXPECT_EQ(r->get("ORDZU").record().get("ORDZU_5_N1").text(), "ALFA SA");

    // The oldest versions: the person kind in box 7, the name line in box 8.
    const std::string pit4r6 = R"XML(<Deklaracja xmlns:etd="urn:etd"><Naglowek><Rok>2012</Rok></Naglowek>
<Podmiot1><etd:OsobaFizyczna><NIP>9</NIP><Nazwisko>Nowak</Nazwisko><ImiePierwsze>Ewa</ImiePierwsze>
<DataUrodzenia>1980-01-01</DataUrodzenia></etd:OsobaFizyczna></Podmiot1>
<PozycjeSzczegolowe><P_9>3</P_9></PozycjeSzczegolowe></Deklaracja>)XML";
    r = stored("PIT4R-6", pit4r6);
    ASSERT_TRUE(r.ok());
    EXPECT_EQ(r->get("P_1").text(), "9");
    EXPECT_EQ(r->get("P_7_2").text(), "1");
    EXPECT_EQ(r->get("P_8").text(), "Nowak, Ewa,      1980-01-01");
    EXPECT_EQ(r->get("P_9_I").text(), "Ewa");
    // The amount from the file sits under P_9 while the first name is under P_9_I, so the two keys
    // must not be mixed up.
    EXPECT_EQ(printed(r->get("P_9")), "3.00");
    EXPECT_EQ(r->get("P_169").text(), "");
}

// Refusals reach the user as notices: each call still returns ok, so the notices and the empty
// report list are what prove that nothing was printed.
TEST_F(StoredPayerForms, ADocumentOfAnotherFormOrWithADoctypeIsRefused) {
    print::GraphicReports reports;
    std::vector<std::string> notices;
    reports.notice = [&](const std::string& t) { notices.push_back(t); };
    reports.data_folder = folder.path();
    const std::string pit4 = (folder.path() / "1.xml").string(), dtd = (folder.path() / "2.xml").string();
    std::ofstream(pit4) << kPit4r13;
    // The entities expand to just 50 characters, so the refusal comes from the doctype and not
    // from size.
    std::ofstream(dtd) << "<!DOCTYPE D [<!ENTITY a \"aaaaaaaaaa\"><!ENTITY b \"&a;&a;&a;&a;&a;\">]><D>&b;</D>";
    ASSERT_TRUE(DRUKUJ_DEKLARXML(reports, pit4, "PIT8AR-13").ok());
    ASSERT_TRUE(DRUKUJ_DEKLARXML(reports, pit4, "PIT4R-12").ok());
    ASSERT_TRUE(DRUKUJ_DEKLARXML(reports, dtd, "PIT4R-13").ok());
    // The notices are compared as a whole list, so their order must follow the three calls above.
    EXPECT_EQ(notices,
              (std::vector<std::string>{"Plik " + pit4 + " nie jest dokumentem PT-8AR (13) (jest: PIT-4R (13))",
                                        "Plik " + pit4 + " nie jest dokumentem PIT-4R (12) (jest: PIT-4R (13))",
                                        "Nie można odczytać pliku: " + dtd + " (DTD lub encje)"}));
    EXPECT_TRUE(reports.ALISTARAPORTOW().empty());
    // A file above 20 MB is refused unread.
    const std::string big = (folder.path() / "3.xml").string();
    {
        // The inner scope closes the stream, so the text is on disk before the file is resized.
        std::ofstream f(big);
        f << kPit4r13;
    }
    // Stretches the file to 22,020,096 bytes, above the limit whether a megabyte is counted as
    // 1000 or 1024 based. It still begins with a matching PIT-4R (13) document, so the size alone
    // explains the notice.
    fs::resize_file(big, 21u * 1024 * 1024);
    notices.clear();
    ASSERT_TRUE(DRUKUJ_DEKLARXML(reports, big, "PIT4R-13").ok());
    EXPECT_EQ(notices, std::vector<std::string>{"Nie można odczytać pliku: " + big + " (ponad 20 MB)"});
    // The variant comes from the table entry of the code, and a code that is not a stored form
    // yields an empty result.
    EXPECT_EQ(stored_form("PIT11-26")->variant, "26");
    EXPECT_FALSE(stored_form("UPO"));
}

}  // namespace
}  // namespace tvx::xmlprint

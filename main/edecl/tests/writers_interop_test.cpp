// Every declaration writer's document read by libxml2: validated against
// the official schema in onlinelib/xsd through its catalog, never the
// network, where the schema is at hand (skipped, naming what is missing,
// where it is not); checked for its header facts; and compared after C14N
// with its golden file (TVX_UPDATE_GOLDEN=1 writes the golden files anew).
#include <gtest/gtest.h>
#include <libxml/c14n.h>
#include <libxml/catalog.h>
#include <libxml/parser.h>
#include <libxml/parserInternals.h>
#include <libxml/tree.h>
#include <libxml/xmlschemas.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <set>

#include "base/tests/testing.h"
#include "edecl/declarations.h"
#include "edecl/forms.h"
#include "sample_declarations.h"
#include "xsdcheck/tests/offline_schemas.h"

namespace tvx::edecl::testing {
namespace {

namespace fs = std::filesystem;

// Both paths come from the build, so the tests do not depend on the folder they are started in.
const fs::path kXsd = fs::path(TVX_XSD_DIR);
const fs::path kGolden = fs::path(TVX_SOURCE_DIR) / "main" / "edecl" / "tests" / "golden";

// ---- libxml2 without the network -----------------------------------------------------

// The catalog's local copies, never the network (the shared set-up).
std::set<std::string>& unresolved() { return xsdcheck::testing::unresolved_urls(); }

// Exists for its constructor only: a function-local static of this type does the set-up the first
// time that line is reached and not again.
struct Libxml {
    Libxml() { xsdcheck::testing::use_offline_schemas(); }
};

// Shared error callback: its user data is a vector of strings, which is why callers pass the
// address of one as the context.
constexpr auto collect = xsdcheck::testing::collect_error;

using Doc = std::unique_ptr<xmlDoc, decltype(&xmlFreeDoc)>;

// Returns null for text that is not well-formed and adds the parser's messages to `errors`. The
// error handler set here is not tied to one document, so it is removed afterwards; otherwise later
// messages would be written into a vector that may be gone.
Doc parse(const std::string& text, std::vector<std::string>& errors) {
    xmlSetStructuredErrorFunc(&errors, reinterpret_cast<xmlStructuredErrorFunc>(collect));
    // "document.xml" is just the name shown in messages; the text comes from memory, and NONET
    // forbids the parser to fetch anything.
    Doc d(xmlReadMemory(text.data(), static_cast<int>(text.size()), "document.xml", nullptr, XML_PARSE_NONET),
          xmlFreeDoc);
    xmlSetStructuredErrorFunc(nullptr, nullptr);
    return d;
}

// Canonical form evens out the order of attributes, the quotes and the way empty elements are
// written, but white space between elements still counts. Comments are dropped. A failed dump
// gives an empty string.
std::string c14n(xmlDoc* d) {
    xmlChar* out = nullptr;
    const int n = xmlC14NDocDumpMemory(d, nullptr, XML_C14N_1_0, nullptr, 0, &out);
    std::string s = n > 0 ? std::string(reinterpret_cast<char*>(out), static_cast<size_t>(n)) : std::string();
    xmlFree(out);
    return s;
}

// Looks at direct children only and compares the local name, not the namespace. A null parent
// gives null, so look-ups can be nested and a missing step ends as the "none" marker in content()
// or attr().
xmlNode* child(xmlNode* parent, std::string_view name) {
    for (xmlNode* c = parent != nullptr ? parent->children : nullptr; c != nullptr; c = c->next)
        if (c->type == XML_ELEMENT_NODE && name == reinterpret_cast<const char*>(c->name)) return c;
    return nullptr;
}

// The marker keeps a missing element apart from one that is there but empty.
std::string content(xmlNode* n) {
    if (n == nullptr) return "<none>";
    xmlChar* c = xmlNodeGetContent(n);
    std::string s = reinterpret_cast<char*>(c);
    xmlFree(c);
    return s;
}

// As in content(), an absent attribute gives the marker, while an empty one gives an empty string.
std::string attr(xmlNode* n, const char* name) {
    if (n == nullptr) return "<none>";
    xmlChar* a = xmlGetProp(n, reinterpret_cast<const xmlChar*>(name));
    std::string s = a != nullptr ? reinterpret_cast<char*>(a) : "<none>";
    xmlFree(a);
    return s;
}

// ---- the rows ---------------------------------------------------------------------------

struct Row {
    const char* name;    // the golden file's name
    const char* writer;  // its facts in forms.txt
    // A function, not a finished text, so that building the list runs no writer and a failure
    // lands in the test of its own row.
    std::function<Result<std::string>()> write;
    std::optional<FormEdition> edition;  // how the test wrote it, when not as the program does
    // The CelZlozenia the document must carry: 2 for the rows written from a correction, otherwise
    // 1.
    int purpose = 1;
    const char* schema_file = nullptr;  // another schema to validate with (an edition of the test's)
};

// A row shows as its golden file's name in the test's messages.
void PrintTo(const Row& row, std::ostream* os) { *os << row.name; }

// Rows written with these options also name the same edition in `edition`, because the namespace
// and schema version are then compared with it and not with the form's own facts.
WriterOptions with(const std::string& form, const std::string& attachment = "ORD-ZU") {
    WriterOptions o;
    o.form = test_edition(form);
    o.attachment = test_edition(attachment);
    return o;
}

// PIT-11 (29) in the edition of 2024 whose schema compiles here: the same
// boxes in its own namespaces, so the writer's boxes are checked by a real
// schema.
WriterOptions pit11_4_0e() {
    WriterOptions o;
    o.form = FormEdition{"http://crd.gov.pl/wzor/2024/10/15/13535/",
                         "http://crd.gov.pl/xml/schematy/dziedzinowe/mf/2024/07/08/eD/DefinicjeTypy/", "", "4-0E"};
    o.attachment = FormEdition{"http://crd.gov.pl/xml/schematy/dziedzinowe/mf/2024/07/08/eD/ORDZU/", "", "", "11-0E"};
    return o;
}

// Serves both PIT4R-13 and PIT8AR-13. The reason for the correction has a CRLF and Polish letters,
// so line breaks and encoding pass through the attachment as well.
Record pit4r_correction() {
    Record r = payer_values("K");
    r.set("RODZAJ_KOREKTY", Value(1));
    r.set("Z1A01", Value(3));
    r.set("Z1B01", Value(dec("12500.40")));
    r.set("Z201", Value(dec("980")));
    r.set("Z1301", Value(dec("980")));
    r.set("APIT48COVID", Value(twelve({3, 4})));
    r.set("TRESC_KOREKTY_PIT4R", Value("Zaliczka za styczeń\r\nbyła zaniżona."));
    return r;
}

// Starts from the ordinary values and overrides some of them, blanking several boxes. The
// schema-order test below runs with both records, so boxes that are filled in one and blank in the
// other are covered.
Record pit11_correction() {
    Record r = pit11_values();
    r.set("JAKICEL", Value("K"));
    r.set("P_DOKIDNR", Value("ABC123456"));
    r.set("P_DOKIDTYP", Value("2"));
    // A foreigner's document: its country is the country of the address too.
    r.set("P_KRAJID", Value("DE"));
    r.set("P38", Value(""));
    r.set("P38A", Value(""));
    r.set("P39", Value(""));
    r.set("P43", Value("Berlin"));
    r.set("P44", Value(""));
    r.set("LPONIZEJ26L", Value(true));
    r.set("P50_R262", Value(dec("10000")));
    r.set("P53A_R262", Value(dec("1000")));
    r.set("DP28", Value(1));
    r.set("TRESC_KOREKTY_PIT11", Value("Błędny przychód."));
    return r;
}

// PIT-8AR of 2022, the tax year of its edition (12): a small contract's tax
// in March, a foreign person's in May.
Record pit8ar_correction() {
    Record r = payer_values("K");
    r.set("P4R", Value("2022"));
    r.set("RODZAJ_KOREKTY", Value(2));
    // Gives all 72 boxes a zero first, so it has to come before the amounts below. The month is
    // padded to two digits: row 2 and month 3 make Z203.
    for (const char* row : {"1", "2", "3", "4", "5", "6"})
        for (int m = 1; m <= 12; ++m) r.set("Z" + std::string(row) + (m < 10 ? "0" : "") + std::to_string(m), Value(0));
    // The amounts agree by month. March has 36 in Z203, Z303 and Z503; May has 200 in Z605 and
    // Z305, of which 1 in Z405 leaves 199 in Z505.
    r.set("Z203", Value(dec("36")));
    r.set("Z605", Value(dec("200")));
    r.set("Z303", Value(dec("36")));
    r.set("Z305", Value(dec("200")));
    r.set("Z405", Value(dec("1")));
    r.set("Z503", Value(dec("36")));
    r.set("Z505", Value(dec("199")));
    r.set("APIT48COVID", Value(twelve({5})));
    r.set("TRESC_KOREKTY_PIT8AR", Value("Podatek za maj był zaniżony."));
    return r;
}

Record vat8_correction() {
    Record h = vat_header("K");
    h.set("ZADREMAIL", Value("biuro@alfa.pl"));
    h.set("TRESC_KOREKTY_VAT7", Value("Korekta podatku."));
    return h;
}

Record ift1_correction() {
    Record r = ift1_declaration(false);
    // The nested record is changed in place; setting the mark on a copy would leave the
    // declaration an ordinary one.
    r["Parametry"].record().set("Korekta", Value(true));
    r.set("ORDZU", Value("Zły kraj."));
    return r;
}

// Built once and kept, since the parameters are taken from it. A row's name becomes both its
// golden file and its test name, so it has to be unique. The two IFT-1 rows share one writer that
// decides by the record, while IFT-2 is told by its second argument.
const std::vector<Row>& rows() {
    static const std::vector<Row> r = {
        {"PIT4R-13", "EDEK_PIT4R_13", [] { return EDEK_PIT4R_13(pit4r_correction()); }, {}, 2},
        {"PIT8AR-12", "EDEK_PIT8AR_12", [] { return EDEK_PIT8AR_12(pit8ar_correction()); }, {}, 2},
        {"PIT8AR-13", "EDEK_PIT8AR_13", [] { return EDEK_PIT8AR_13(pit4r_correction(), with("PIT-8AR")); },
         test_edition("PIT-8AR"), 2},
        {"PIT11-29", "EDEK_PIT11_29", [] { return EDEK_PIT11_29(pit11_correction()); }, {}, 2},
        {"PIT11-29-4-0E", "EDEK_PIT11_29", [] { return EDEK_PIT11_29(pit11_correction(), pit11_4_0e()); },
         pit11_4_0e().form, 2, "PIT-11_29/PIT-11(29)_v4-0E.xsd"},
        {"VAT8-11", "EDEK_VAT8_11", [] { return EDEK_VAT8_11(vat8_declaration(24), vat8_correction(), with("VAT-8")); },
         test_edition("VAT-8"), 2},
        {"VAT9M-10", "EDEK_VAT9M_10", [] { return EDEK_VAT9M_10(vat8_declaration(18), vat_header(), with("VAT-9M")); },
         test_edition("VAT-9M"), 1},
        {"VATUE-5", "EDEK_VATUE_5", [] { return EDEK_VATUE_5(vatue_values("2020")); }, {}, 1},
        {"VATUE-5E2", "EDEK_VATUE_5E2", [] { return EDEK_VATUE_5E2(vatue_values("2024")); }, {}, 1},
        {"VATUEK-4", "EDEK_VATUEK_4", [] { return EDEK_VATUEK_4(vatuek_declaration("2020")); }, {}, 1},
        {"VATUEK-5", "EDEK_VATUEK_5", [] { return EDEK_VATUEK_5(vatuek_declaration("2020")); }, {}, 1},
        {"VATUEK-5E2", "EDEK_VATUEK_5E2", [] { return EDEK_VATUEK_5E2(vatuek_declaration("2024")); }, {}, 1},
        {"VIUDO-1", "EDEK_VIUDO_1", [] { return EDEK_VIUDO_1(viudo_declaration()); }, {}, 1},
        {"IFT1-16", "EDEK_IFT1_16", [] { return EDEK_IFT1_16(ift1_correction()); }, {}, 2},
        {"IFT1R-16", "EDEK_IFT1R_16", [] { return EDEK_IFT1_16(ift1_declaration(true)); }, {}, 1},
        {"IFT2-10", "EDEK_IFT2_10", [] { return EDEK_IFT2_10(ift2_declaration(), false); }, {}, 1},
        {"IFT2R-10", "EDEK_IFT2R_10", [] { return EDEK_IFT2_10(ift2_declaration(), true); }, {}, 1},
        {"ORD-ZU3V10", "EDEK_ORD_ZU3V10", [] { return EDEK_ORD_ZU3V10("Uzasadnienie\r\nkorekty & <wyjaśnienie>"); }},
        {"ORD-ZU3V9", "EDEK_ORD_ZU3V9", [] { return EDEK_ORD_ZU3V9("Uzasadnienie korekty."); }},
        {"ORD-ZU3V8", "EDEK_ORD_ZU3V8", [] { return EDEK_ORD_ZU3V8("Uzasadnienie korekty."); }},
        {"ORD-ZU3V2", "EDEK_ORD_ZU3V2", [] { return EDEK_ORD_ZU3V2("Uzasadnienie."); }},
        {"ORD-ZU2", "EDEK_ORD_ZU2", [] { return EDEK_ORD_ZU2("Uzasadnienie."); }},
    };
    return r;
}

class WriterDocument : public ::testing::TestWithParam<Row> {
protected:
    // Runs before the suite's first test, so the catalog is in place before anything is parsed;
    // the static keeps it to one set-up even when the suite is repeated.
    static void SetUpTestSuite() { static Libxml once; }
    // The result of find() is dereferenced at once, so each row's `writer` must be a name the
    // forms table knows.
    const forms::Form& form() const { return *forms::find(GetParam().writer); }
    // These rows write the attachment as a document of its own, which has no CelZlozenia to check.
    bool attachment() const { return std::string_view(form().code) == "ORD-ZU"; }
    // The row's edition wins where it names a namespace; an empty one falls back to the form's
    // facts.
    std::string expected_namespace() const {
        const auto& e = GetParam().edition;
        return e && !e->ns.empty() ? e->ns : form().ns;
    }
    std::string expected_schema() const {
        const auto& e = GetParam().edition;
        return e && !e->schema.empty() ? e->schema : form().schema;
    }
    // A writer's error is reported here and an empty text returned, which then fails to parse in
    // the calling test. ASSERT is not possible in a function with a result.
    std::string document() const {
        auto r = GetParam().write();
        EXPECT_TRUE(r.ok()) << (r.ok() ? "" : r.error().message);
        return r.ok() ? *r : std::string();
    }
    // The schema the document is judged by, "" when there is none.
    std::string schema_path() const {
        // Has to come before the check of the edition: PIT11-29-4-0E has both an edition and a
        // schema file, and would be skipped if the two were swapped.
        if (GetParam().schema_file != nullptr) return (kXsd / GetParam().schema_file).string();
        if (GetParam().edition) return "";  // a test's namespace: no schema can know it
        if (form().xsd[0]) return (kXsd / form().xsd).string();
        // A form's schema added later with its catalog entry is found by
        // its official address, the namespace's schemat.xsd.
        const std::string official = std::string(form().ns) + "schemat.xsd";
        if (xmlChar* local = xmlCatalogResolveURI(reinterpret_cast<const xmlChar*>(official.c_str()))) {
            std::string path = reinterpret_cast<const char*>(local);
            xmlFree(local);
            if (path.rfind("file://", 0) == 0) path.erase(0, 7);
            return path;
        }
        return "";
    }
};

TEST_P(WriterDocument, IsWellFormedWithTheFormsHeaderFacts) {
    const std::string text = document();
    std::vector<std::string> errors;
    Doc d = parse(text, errors);
    ASSERT_TRUE(d) << ::testing::PrintToString(errors);
    // A document can be parsed and still draw complaints, so the messages are checked apart from
    // the result.
    EXPECT_TRUE(errors.empty()) << ::testing::PrintToString(errors);
    EXPECT_EQ(d->intSubset, nullptr) << "no DTD";
    EXPECT_EQ(text.find("<!DOCTYPE"), std::string::npos);
    // The message is evaluated only when the check fails, so begin() is never read on an empty
    // set.
    EXPECT_TRUE(unresolved().empty()) << "nothing looked up outside: " << *unresolved().begin();
    xmlNode* root = xmlDocGetRootElement(d.get());
    ASSERT_NE(root, nullptr);
    // The namespace is dereferenced on the next line, so a root without one has to stop the test
    // here.
    ASSERT_NE(root->ns, nullptr);
    EXPECT_EQ(reinterpret_cast<const char*>(root->ns->href), expected_namespace());
    xmlNode* header = child(root, attachment() ? "Naglowek" : "Naglowek");
    xmlNode* code = child(header, "KodFormularza");
    EXPECT_EQ(content(code), form().code);
    EXPECT_EQ(attr(code, "kodSystemowy"), form().system);
    EXPECT_EQ(attr(code, "wersjaSchemy"), expected_schema());
    // The forms table writes "no such attribute" as an empty string, and attr() reports it with
    // its marker. The translation demands that the attribute is left out, not written empty.
    EXPECT_EQ(attr(code, "kodPodatku"), form().tax[0] ? form().tax : "<none>");
    EXPECT_EQ(attr(code, "rodzajZobowiazania"), form().liability[0] ? form().liability : "<none>");
    EXPECT_EQ(content(child(header, "WariantFormularza")), std::to_string(form().variant));
    if (!attachment()) {
        xmlNode* purpose = child(header, "CelZlozenia");
        EXPECT_EQ(content(purpose), std::to_string(GetParam().purpose));
        // As above, a form without a position number must not have the attribute at all.
        EXPECT_EQ(attr(purpose, "poz"), form().purpose[0] ? form().purpose : "<none>");
    }
}

TEST_P(WriterDocument, MatchesItsGoldenFileAfterCanonicalisation) {
    const std::string text = document();
    const fs::path golden = kGolden / (std::string(GetParam().name) + ".xml");
    std::vector<std::string> errors;
    Doc ours = parse(text, errors);
    // The text is handed over along with the path, so that the update mode has something to write.
    const std::string expected = tvx::testing::golden_bytes(golden, text);
    ASSERT_FALSE(expected.empty()) << "no golden file " << golden << " (TVX_UPDATE_GOLDEN=1 writes it)";
    Doc theirs = parse(expected, errors);
    ASSERT_TRUE(ours && theirs);
    // Comparing canonical forms lets the order of attributes change freely, while a changed value,
    // element or line break still fails.
    EXPECT_EQ(c14n(ours.get()), c14n(theirs.get())) << text;
}

// The schema of a path compiled offline; null with the reason in `skip`
// when an import it needs is not at hand.
using Schema = std::unique_ptr<xmlSchema, decltype(&xmlSchemaFree)>;
// Compiles one schema with errors collected. A null result with a filled `skip` lets the caller
// skip the test instead of failing it.
Schema compile(const std::string& xsd, std::string& skip) {
    std::vector<std::string> errors;
    // The set is shared by all the tests, so it is emptied first; what it holds afterwards belongs
    // to this schema.
    unresolved().clear();
    xmlSetStructuredErrorFunc(&errors, reinterpret_cast<xmlStructuredErrorFunc>(collect));
    xmlSchemaParserCtxtPtr pc = xmlSchemaNewParserCtxt(xsd.c_str());
    Schema schema(xmlSchemaParse(pc), xmlSchemaFree);
    // The parser context is needed only while compiling; the finished schema lives on without it.
    xmlSchemaFreeParserCtxt(pc);
    xmlSetStructuredErrorFunc(nullptr, nullptr);
    if (!schema) {
        std::string missing;
        for (const auto& u : unresolved()) missing += " " + u;
        // Emptied again, since the tests check later that nothing was looked up outside and would
        // trip over these names.
        unresolved().clear();
        // Only a missing import excuses a schema that does not compile. With nothing missing this
        // records a failure, although the caller goes on to skip.
        EXPECT_FALSE(missing.empty()) << "the schema " << xsd
                                      << " does not compile: " << ::testing::PrintToString(errors);
        skip = xsd + " does not compile offline; missing:" + missing;
    }
    return schema;
}

// The schema's complaints about a document, none when it is valid.
std::vector<std::string> complaints(xmlSchema* schema, const std::string& text) {
    std::vector<std::string> errors;
    Doc d = parse(text, errors);
    // A text that does not parse must never give an empty list, because empty means valid.
    if (!d) return errors.empty() ? std::vector<std::string>{"not well-formed"} : errors;
    xmlSchemaValidCtxtPtr vc = xmlSchemaNewValidCtxt(schema);
    // The handler belongs to this validation context, so unlike the one in parse() it needs no
    // reset.
    xmlSchemaSetValidStructuredErrors(vc, reinterpret_cast<xmlStructuredErrorFunc>(collect), &errors);
    const int result = xmlSchemaValidateDoc(vc, d.get());
    xmlSchemaFreeValidCtxt(vc);
    // A result other than 0 without a message, such as an internal error, still counts as a
    // complaint.
    if (result != 0 && errors.empty()) errors.push_back("invalid (" + std::to_string(result) + ")");
    return errors;
}

TEST_P(WriterDocument, ValidatesAgainstItsOfficialSchema) {
    const std::string xsd = schema_path();
    // Three things lead to a skip: no schema is known for the document, its file is not there, or
    // an import it needs is missing.
    if (xsd.empty())
        GTEST_SKIP() << "missing: the schema of " << form().system << " " << expected_schema() << " (not in "
                     << kXsd.string() << "; written with a test's namespace)";
    if (!fs::exists(xsd)) GTEST_SKIP() << "missing " << xsd;
    std::string skip;
    Schema schema = compile(xsd, skip);
    if (!schema) GTEST_SKIP() << skip;
    const std::string text = document();
    // Compared with an empty list, not just tested for emptiness, so that a failure prints the
    // complaints themselves.
    EXPECT_EQ(complaints(schema.get(), text), std::vector<std::string>{}) << text;
    EXPECT_TRUE(unresolved().empty()) << "nothing looked up outside: " << *unresolved().begin();
}

INSTANTIATE_TEST_SUITE_P(Forms, WriterDocument, ::testing::ValuesIn(rows()),
                         [](const ::testing::TestParamInfo<Row>& info) {
                             std::string n = info.param.name;
                             // Names of parameterised tests may hold only letters, digits and
                             // underscores: PIT11-29-4-0E becomes PIT11_29_4_0E.
                             std::replace(n.begin(), n.end(), '-', '_');
                             return n;
                         });

// ---- every optional field blank ------------------------------------------------------------

// The record with every text, date and amount blank, in nested records
// too, but for the names in `kept` (what the form's schema requires);
// logical marks and the lists of rows stay as they are.
Record blank_but(Record r, const std::set<std::string>& kept) {
    // The record is taken by value, so the caller's stays as it was. A kept name is left alone at
    // whatever depth it occurs, and a kept record is left whole.
    for (auto& [key, value] : r) {
        if (kept.count(key) != 0) continue;
        // The same set goes down into the nested record, so the names in `kept` are plain field
        // names without a path.
        if (value.is_record()) value = Value(blank_but(value.record(), kept));
        else if (value.is_text()) value = Value("");
        else if (value.is_date()) value = Value(Date());
        else if (value.is_number()) value = Value(Decimal());
    }
    return r;
}

// Serves companies and natural persons alike, so P8N and P8D stay filled for both.
const std::set<std::string> kPayerKept = {"ZDEKLKOR", "RODZAJ_KOREKTY", "P4R", "P6K", "P1", "P8N", "P8D"};

// The payer as a person: with SPOLKA_ off, the name and the date in P8N and P8D are set to match.
Record natural_payer() {
    Record r = payer_values();
    r.set("SPOLKA_", Value(false));
    r.set("P8N", Value("Kowalski Jan"));
    r.set("P8D", Value(day(1970, 1, 2)));
    return r;
}

// Names from the nested records stand beside those of the top level, because blank_but() compares
// the bare field name everywhere. The company's name and a person's names are both listed, so one
// set serves both kinds of payer.
const std::set<std::string> kIft1Kept = {"DataOd",
                                         "DataDo",
                                         "DataZlozenia",
                                         "DataPrzekazania",
                                         "KodUrzedu",
                                         "FirmaNIP",
                                         "FirmaNazwa",
                                         "FirmaImie",
                                         "FirmaNazwisko",
                                         "FirmaData",
                                         "FirmaWojewodztwo",
                                         "FirmaPowiat",
                                         "FirmaGmina",
                                         "FirmaNrDomu",
                                         "FirmaMiejscowosc",
                                         "FirmaKodPocztowy",
                                         "OsobaImiePierwsze",
                                         "OsobaNazwisko",
                                         "OsobaDataUrodzenia",
                                         "OsobaMiejsceUrodzenia",
                                         "OsobaNrId",
                                         "OsobaRodzajNrId",
                                         "OsobaKraj",
                                         "OsobaMiejscowosc"};

Record ift1_of_a_person(bool annual) {
    Record r = ift1_declaration(annual);
    // A reference, so the changes below land in the declaration that is returned.
    Record& data = r["Dane"].record();
    data.set("FirmaSpolka", Value(false));
    data.set("FirmaImie", Value("Jan"));
    data.set("FirmaNazwisko", Value("Kowalski"));
    data.set("FirmaData", Value(day(1970, 1, 2)));
    return r;
}

const std::set<std::string> kIft2Kept = {
    "korekta", "data_od", "data_do",     "KodUrzedu",   "NIP",     "PelnaNazwa", "Wojewodztwo", "Powiat",
    "Gmina",   "NrDomu",  "Miejscowosc", "KodPocztowy", "nazwa",   "rodzajid",   "nridpod",     "krajwyd",
    "kraj",    "miasto",  "miesiace",    "data_prz",    "data_zl", "D5E",        "D5F",         "D5G"};

// The list and its correction take records with different field names, hence a set for each.
const std::set<std::string> kVatUeKept = {"P5B", "MIESIAC", "P6A", "P4", "P8N"};
const std::set<std::string> kVatUekKept = {"rok", "miesiac", "kod_urzedu", "nip", "nazwa"};
const std::set<std::string> kPit11Kept = {"JAKICEL", "P4D", "P6_KOD", "P1S",  "P8N",      "P8D",
                                          "P30",     "P31", "P32",    "P36D", "P_KRAJID", "P43"};

// Names its schema directly, unlike a Row, which finds it through the forms table.
struct Sparse {
    const char* name;
    const char* xsd;  // below onlinelib/xsd
    std::function<Result<std::string>()> write;
};
// GoogleTest finds this by the type's namespace, so it has to stay beside Sparse.
void PrintTo(const Sparse& row, std::ostream* os) { *os << row.name; }

constexpr const char* kPit8ar12 = "crd.gov.pl/wzor/2022/04/15/11486/schemat.xsd";
// The annual and the ordinary variant have separate schemas although one writer makes both, so the
// path must agree with the flag given in the row.
constexpr const char* kIft1 = "crd.gov.pl/wzor/2022/03/28/11451/schemat.xsd";
constexpr const char* kIft1R = "crd.gov.pl/wzor/2022/03/28/11450/schemat.xsd";
constexpr const char* kIft2 = "crd.gov.pl/wzor/2022/06/24/11589/schemat.xsd";
constexpr const char* kIft2R = "crd.gov.pl/wzor/2022/06/24/11588/schemat.xsd";

// The rows that rows() writes with test_edition() are absent, since no schema could judge their
// namespaces. The "-person" rows repeat a form with a natural person as payer.
const std::vector<Sparse>& sparse_rows() {
    static const std::vector<Sparse> r = {
        {"PIT4R-13", "PIT-4R_13/PIT-4R(13)_v1-0E.xsd",
         [] { return EDEK_PIT4R_13(blank_but(payer_values(), kPayerKept)); }},
        {"PIT4R-13-person", "PIT-4R_13/PIT-4R(13)_v1-0E.xsd",
         [] { return EDEK_PIT4R_13(blank_but(natural_payer(), kPayerKept)); }},
        {"PIT8AR-12", kPit8ar12,
         [] {
             // The year has to match this edition of the form; P4R is among the kept names, so it
             // survives the blanking.
             Record v = payer_values();
             v.set("P4R", Value("2022"));
             return EDEK_PIT8AR_12(blank_but(v, kPayerKept));
         }},
        {"PIT11-29", "PIT-11_29/PIT-11.xsd", [] { return EDEK_PIT11_29(blank_but(pit11_values(), kPit11Kept)); }},
        {"PIT11-29-4-0E", "PIT-11_29/PIT-11(29)_v4-0E.xsd",
         [] { return EDEK_PIT11_29(blank_but(pit11_values(), kPit11Kept), pit11_4_0e()); }},
        {"VATUE-5", "crd.gov.pl/wzor/2020/07/03/9690/schemat.xsd",
         [] { return EDEK_VATUE_5(blank_but(vatue_values("2020"), kVatUeKept)); }},
        {"VATUE-5E2", "VAT-UE_5/VAT-UE(5)_v2-0E.xsd",
         [] { return EDEK_VATUE_5E2(blank_but(vatue_values("2024"), kVatUeKept)); }},
        {"VATUEK-4", "crd.gov.pl/wzor/2017/01/11/3845/schemat.xsd",
         [] { return EDEK_VATUEK_4(blank_but(vatuek_declaration("2020"), kVatUekKept)); }},
        {"VATUEK-5", "crd.gov.pl/wzor/2020/07/03/9689/schemat.xsd",
         [] { return EDEK_VATUEK_5(blank_but(vatuek_declaration("2020"), kVatUekKept)); }},
        {"VATUEK-5E2", "VAT-UEK_5/VAT-UEK(5)_v2-1E.xsd",
         [] { return EDEK_VATUEK_5E2(blank_but(vatuek_declaration("2024"), kVatUekKept)); }},
        {"IFT1-16", kIft1, [] { return EDEK_IFT1_16(blank_but(ift1_declaration(false), kIft1Kept)); }},
        {"IFT1R-16", kIft1R, [] { return EDEK_IFT1_16(blank_but(ift1_declaration(true), kIft1Kept)); }},
        {"IFT1-16-person", kIft1, [] { return EDEK_IFT1_16(blank_but(ift1_of_a_person(false), kIft1Kept)); }},
        {"IFT2-10", kIft2, [] { return EDEK_IFT2_10(blank_but(ift2_declaration(), kIft2Kept), false); }},
        {"IFT2R-10", kIft2R, [] { return EDEK_IFT2_10(blank_but(ift2_declaration(), kIft2Kept), true); }},
    };
    return r;
}

// A form written with every field its schema leaves optional blank is
// valid: a blank optional element is left out, never written empty.
class SparseDocument : public ::testing::TestWithParam<Sparse> {
protected:
    static void SetUpTestSuite() { static Libxml once; }
};

TEST_P(SparseDocument, ValidatesAgainstItsOfficialSchema) {
    const std::string xsd = (kXsd / GetParam().xsd).string();
    // Missing schemas fail here instead of being skipped: the list holds only forms whose schema
    // is expected to be at hand.
    ASSERT_TRUE(fs::exists(xsd)) << xsd;
    std::string skip;
    Schema schema = compile(xsd, skip);
    if (!schema) GTEST_SKIP() << skip;
    auto text = GetParam().write();
    ASSERT_TRUE(text.ok()) << text.error().message;
    EXPECT_EQ(complaints(schema.get(), *text), std::vector<std::string>{}) << *text;
    // Finds an opening tag directly followed by its closing one. Two closing tags in a row would
    // match as well, so the check relies on the writers putting a line break between them.
    EXPECT_EQ(text->find("></"), std::string::npos) << "an empty element:\n" << *text;
}

INSTANTIATE_TEST_SUITE_P(Forms, SparseDocument, ::testing::ValuesIn(sparse_rows()),
                         [](const ::testing::TestParamInfo<Sparse>& info) {
                             std::string n = info.param.name;
                             std::replace(n.begin(), n.end(), '-', '_');
                             return n;
                         });

// ---- EU VAT numbers ---------------------------------------------------------------------------

// A VAT number typed with its country's code in front, with or without a
// hyphen, is filed without it in every group of both lists, and the
// document is valid; a number of another country's prefix stays whole.
TEST(EuVatNumbers, FiledWithoutTheCodeOfTheRowsCountry) {
    // A plain TEST has no suite set-up of its own, so the catalog is prepared here, before the
    // schemas are compiled.
    static Libxml once;
    std::string skip;
    Schema ue = compile((kXsd / "VAT-UE_5/VAT-UE(5)_v2-0E.xsd").string(), skip);
    Schema uek = compile((kXsd / "VAT-UEK_5/VAT-UEK(5)_v2-1E.xsd").string(), skip);
    // Both schemas are required, so a missing one fails the test and does not skip it.
    ASSERT_TRUE(ue && uek) << skip;
    struct Case {
        const char* country;
        const char* typed;
        const char* filed;
    };
    // The code is matched in either case, and blanks and hyphens go with it. Only the code itself
    // is removed: ATU12345678 keeps its U. The last two cases must come out as typed, one without
    // a code and one with the code of a country that is not the row's.
    for (const Case& c : {Case{"DE", "DE123456789", "123456789"}, Case{"DE", "DE-123456789", "123456789"},
                          Case{"DE", "de 123 456 789", "123456789"}, Case{"FR", "FR12345678901", "12345678901"},
                          Case{"FR", "FR-12345678901", "12345678901"}, Case{"AT", "ATU12345678", "U12345678"},
                          Case{"DE", "123456789", "123456789"}, Case{"AT", "DE123456789", "DE123456789"}}) {
        SCOPED_TRACE(std::string(c.country) + " " + c.typed);
        // One row of country, number, amount and mark is used for three lists at once, so each
        // group gets the same number to strip.
        const Value row(List{c.country, c.typed, dec("100"), false});
        Record v = vatue_values("2024");
        v.set("AUES", Value(List{row}));
        v.set("AUEZ", Value(List{row}));
        v.set("AUEU", Value(List{row}));
        v.set("ASEKCJAF",
              Value(List{Value(Record{{"kraj", c.country}, {"nip", c.typed}, {"nipz", c.typed}, {"powrot", ""}})}));
        const std::string list = *EDEK_VATUE_5E2(v);
        // Five boxes hold the number: one for each of the three lists and two for ASEKCJAF, whose
        // nip and nipz are both filled.
        for (const char* box : {"P_Db", "P_Nb", "P_Ub", "P_Cb", "P_Cc"})
            EXPECT_NE(list.find("<" + std::string(box) + ">" + c.filed + "</"), std::string::npos) << box << "\n"
                                                                                                   << list;
        EXPECT_EQ(complaints(ue.get(), list), std::vector<std::string>{}) << list;

        Record k = vatuek_declaration("2024");
        // The plain names hold the row as it was and those with a j the row as it should be; the
        // amounts 100 and 150 make it a real change.
        const Record pair{{"kraj", c.country},  {"nip", c.typed},  {"wartosc", dec("100")},  {"trojstr", false},
                          {"jkraj", c.country}, {"jnip", c.typed}, {"jwartosc", dec("150")}, {"jtrojstr", false}};
        k.set("poz_c", Value(List{Value(pair)}));
        k.set("poz_e", Value(List{Value(pair)}));
        // bnipz and jpowrot are blank, so of the second numbers only jnipz is expected below, as
        // P_CJc.
        k.set("poz_f", Value(List{Value(Record{{"bkraj", c.country},
                                               {"bnip", c.typed},
                                               {"bnipz", ""},
                                               {"bpowrot", "N"},
                                               {"jkraj", c.country},
                                               {"jnip", c.typed},
                                               {"jnipz", c.typed},
                                               {"jpowrot", ""}})}));
        const std::string correction = *EDEK_VATUEK_5E2(k);
        // The search includes both the opening bracket's box name and the start of the closing
        // tag, so the number must be the box's whole content; DE123456789 would not pass for
        // 123456789.
        for (const char* box : {"P_DBb", "P_DJb", "P_UBb", "P_UJb", "P_CBb", "P_CJb", "P_CJc"})
            EXPECT_NE(correction.find("<" + std::string(box) + ">" + c.filed + "</"), std::string::npos) << box << "\n"
                                                                                                         << correction;
        EXPECT_EQ(complaints(uek.get(), correction), std::vector<std::string>{}) << correction;
    }
}

// ---- the attachment each form takes ----------------------------------------------------------

// The ORD-ZU a form's writer attaches is the edition its official schema
// imports, for every form whose schema is at hand.
TEST(Attachments, EachFormAttachesTheOrdZuItsSchemaImports) {
    // Counts the forms really compared, so that the test cannot pass by leaving out every one of
    // them.
    int checked = 0;
    for (const forms::Form& f : forms::all()) {
        // Forms without an attachment or without a schema path have nothing to compare.
        if (f.attachment[0] == '\0' || f.xsd[0] == '\0') continue;
        const fs::path xsd = kXsd / f.xsd;
        ASSERT_TRUE(fs::exists(xsd)) << f.writer << ": " << xsd;
        // The schema is read as ordinary XML and not compiled, so its imports need not be at hand.
        Doc schema(xmlReadFile(xsd.c_str(), nullptr, XML_PARSE_NONET), xmlFreeDoc);
        ASSERT_TRUE(schema) << xsd;
        std::string imported;
        // Imports are direct children of the schema's root. Without a matching one `imported`
        // stays empty and the comparison below fails.
        for (xmlNode* c = xmlDocGetRootElement(schema.get())->children; c != nullptr; c = c->next)
            if (c->type == XML_ELEMENT_NODE && std::string_view(reinterpret_cast<const char*>(c->name)) == "import" &&
                attr(c, "namespace").find("/eD/ORDZU/") != std::string::npos)
                imported = attr(c, "namespace");
        // The form's `attachment` is itself a writer's name, so the same table gives the namespace
        // it is written in.
        const forms::Form* attachment = forms::find(f.attachment);
        ASSERT_NE(attachment, nullptr) << f.writer;
        EXPECT_EQ(attachment->ns, imported) << f.writer << " attaches " << f.attachment;
        ++checked;
    }
    EXPECT_GT(checked, 0);
}

// ---- PIT-11 (29) against its own schema read as XML ---------------------------------------

// The element names of a group of the content model, and which of them
// must be there when the group is.
struct Group {
    // For a choice `required` stays empty, since no single alternative has to be there.
    std::vector<std::string> all, required;
};

// Walks a content model and fills two lists: `order` gets every element name in document order,
// with all the alternatives of a choice, and `groups` one entry for each sequence or choice. It
// does not go into the elements' own types, so only boxes of this level are collected.
void model_groups(xmlNode* node, std::vector<std::string>& order, std::vector<Group>& groups) {
    for (xmlNode* c = node->children; c != nullptr; c = c->next) {
        if (c->type != XML_ELEMENT_NODE) continue;
        const std::string name = reinterpret_cast<const char*>(c->name);
        if (name == "sequence" || name == "choice") {
            Group g;
            for (xmlNode* e = c->children; e != nullptr; e = e->next) {
                if (e->type != XML_ELEMENT_NODE ||
                    std::string_view(reinterpret_cast<const char*>(e->name)) != "element")
                    continue;
                const std::string n = attr(e, "name");
                g.all.push_back(n);
                // An absent minOccurs gives attr()'s marker, which is not "0", so the box counts
                // as required; this fits the default of 1 in XML Schema.
                if (name == "sequence" && attr(e, "minOccurs") != "0") g.required.push_back(n);
            }
            // A group that holds only other groups is not recorded; its inner groups are, through
            // the call below.
            if (!g.all.empty()) groups.push_back(g);
            // The loop above only looked ahead for this group; the names enter `order` in this
            // call, so each is added once.
            model_groups(c, order, groups);
        } else if (name == "element") {
            order.push_back(attr(c, "name"));
        } else if (name == "complexType" || name == "complexContent" || name == "extension") {
            model_groups(c, order, groups);
        }
    }
}

// Searches depth first and returns the first declaration of that name in document order, or null.
// The parent itself is not considered.
xmlNode* schema_element(xmlNode* n, std::string_view name) {
    for (xmlNode* c = n->children; c != nullptr; c = c->next) {
        if (c->type != XML_ELEMENT_NODE) continue;
        if (std::string_view(reinterpret_cast<const char*>(c->name)) == "element" && attr(c, "name") == name) return c;
        if (xmlNode* f = schema_element(c, name)) return f;
    }
    return nullptr;
}

// Searches like schema_element(). An empty string means no such attribute was declared, while one
// declared without a fixed value gives attr()'s marker.
std::string fixed_attribute(xmlNode* n, std::string_view name) {
    for (xmlNode* c = n->children; c != nullptr; c = c->next) {
        if (c->type != XML_ELEMENT_NODE) continue;
        if (std::string_view(reinterpret_cast<const char*>(c->name)) == "attribute" && attr(c, "name") == name)
            return attr(c, "fixed");
        if (std::string f = fixed_attribute(c, name); !f.empty()) return f;
    }
    return "";
}

TEST(Pit11AgainstItsSchemaFile, NamespaceFixedValuesAndTheOrderOfTheBoxes) {
    static Libxml once;
    const fs::path xsd = kXsd / forms::find("EDEK_PIT11_29")->xsd;
    std::vector<std::string> errors;
    Doc schema(xmlReadFile(xsd.c_str(), nullptr, XML_PARSE_NONET), xmlFreeDoc);
    ASSERT_TRUE(schema) << xsd;
    xmlNode* s = xmlDocGetRootElement(schema.get());
    // The two records fill different boxes, so more of the optional groups are seen than with
    // either alone.
    for (const Record& input : {pit11_values(), pit11_correction()}) {
        const std::string text = *EDEK_PIT11_29(input);
        Doc d = parse(text, errors);
        ASSERT_TRUE(d);
        xmlNode* root = xmlDocGetRootElement(d.get());
        EXPECT_EQ(reinterpret_cast<const char*>(root->ns->href), attr(s, "targetNamespace"));
        xmlNode* code = child(child(root, "Naglowek"), "KodFormularza");
        xmlNode* naglowek = schema_element(s, "KodFormularza");
        ASSERT_NE(naglowek, nullptr);
        // The expected values come from the schema file itself, so a mistake in the forms table
        // cannot hide behind the same mistake in the test.
        EXPECT_EQ(attr(code, "kodSystemowy"), fixed_attribute(naglowek, "kodSystemowy"));
        EXPECT_EQ(attr(code, "wersjaSchemy"), fixed_attribute(naglowek, "wersjaSchemy"));

        xmlNode* positions = schema_element(s, "PozycjeSzczegolowe");
        ASSERT_NE(positions, nullptr);
        std::vector<std::string> order;
        std::vector<Group> groups;
        model_groups(positions, order, groups);
        std::vector<std::string> written;
        for (xmlNode* b = child(root, "PozycjeSzczegolowe")->children; b != nullptr; b = b->next)
            if (b->type == XML_ELEMENT_NODE) written.push_back(reinterpret_cast<const char*>(b->name));
        // In the schema's order, each box once.
        size_t at = 0;
        // Each search starts just after the previous match. With the order a, b, c and a, c
        // written, `at` goes to 1 and then 3; a following b, or a second c, would not be found.
        for (const std::string& w : written) {
            const auto it = std::find(order.begin() + static_cast<long>(at), order.end(), w);
            ASSERT_NE(it, order.end()) << w << " out of the schema's order";
            at = static_cast<size_t>(it - order.begin()) + 1;
        }
        // A group that is there has all its required boxes.
        for (const Group& g : groups) {
            // One written box is enough to make its group present, and then all the required boxes
            // of that group must be there too.
            const bool present = std::any_of(g.all.begin(), g.all.end(), [&](const std::string& n) {
                return std::find(written.begin(), written.end(), n) != written.end();
            });
            // A group left out as a whole asks for nothing.
            if (!present) continue;
            for (const std::string& n : g.required)
                EXPECT_NE(std::find(written.begin(), written.end(), n), written.end())
                    << n << " missing from its group";
        }
    }
}

}  // namespace
}  // namespace tvx::edecl::testing

// The schema check against the program's own schemas, through the export as
// the program calls it.
#include "base/utf16.h"
#include "onlinelib/frame.h"
#include "onlinelib/schema_check.h"
#include "onlinelib/talvorex.h"
#include "onlinelib/tests/listener.h"
#include "onlinelib/tests/pki.h"
#include "onlinelib/tests/sandbox.h"

#include <libxml/globals.h>
#include <libxml/parser.h>
#include <libxml/xmlerror.h>

#include <regex>

using namespace tvx::online;
using tvx::online::testing::CountingListener;
using tvx::online::testing::Sandbox;

namespace {

// Writes documents into a Sandbox, has them checked against schemas and compares the returned code
// and message with what each case expects. The first three tests go through verify, which calls
// edekWeryfikuj and picks the message out of the shared state; the last calls verify_document with
// a schema folder of its own. In the cases 0 means valid, 2 means the schema refuses the document,
// and 1 means it could not be checked at all. Two tests also keep a CountingListener, whose count
// of connections has to stay at zero.
const std::filesystem::path kData = std::filesystem::path(TVX_SOURCE_DIR) / "onlinelib/tests/data";

std::string fixture(const char* name) { return tvx::online::testing::read(kData / name); }

// Changes the first occurrence only. When the text to replace is missing, the test is marked as
// failed, so a changed fixture cannot quietly turn an altered case into an unaltered one.
std::string replaced(std::string text, const std::string& from, const std::string& to) {
    const size_t at = text.find(from);
    EXPECT_NE(at, std::string::npos) << from;
    if (at != std::string::npos) text.replace(at, from.size(), to);
    return text;
}

struct Outcome {
    int32_t code;
    std::string text;
};

Outcome verify(const std::filesystem::path& file) {
    // The last error outlives a call, so it is emptied first; otherwise a valid document could be
    // reported with the message of the case before it.
    set_last_error("");
    const int32_t code = edekWeryfikuj(tvx::utf16::from_utf8(file.string()).c_str());
    return {code, tvx::utf16::to_utf8(state().last_error)};
}

}  // namespace

TEST(SchemaCheck, FormsValidateAgainstTheProgramsOwnSchemasAndFailuresSayWhy) {
    Sandbox box;
    CountingListener listener;
    state().validator_kind = 0;  // every validator kind takes the same road
    const std::string vat3 = fixture("jpk_vat3.xml");
    struct Case {
        const char* name;
        std::string text;  // empty: no such file
        int32_t code;
        std::string message;  // a regular expression for the last-error text
    };
    const Case cases[] = {
        {"jpk_vat3", vat3, 0, ""},
        {"jpk_v7m2", fixture("jpk_v7m2.xml"), 0, ""},
        {"wrong box", replaced(vat3, "<tns:K_20>23.00</tns:K_20>", "<tns:K_20>dużo</tns:K_20>"), 2,
         ".*'dużo'.*;;Dotyczy //JPK/SprzedazWiersz/K_20"},
        {"missing element", replaced(vat3, "<tns:NazwaSystemu>Talvorex</tns:NazwaSystemu>", ""), 2,
         ".*;;Dotyczy //JPK/Naglowek"},
        {"other prefix", "<x:JPK xmlns:x=\"http://jpk.mf.gov.pl/wzor/2017/11/13/1113/\"/>", 1,
         "Nie można pobrać przestrzeni nazw"},
        {"no file", "", 1, "Brak pliku"},
        {"not xml", "<JPK><Naglowek></JPK>", 1, "Nie udało się wczytać pliku"},
        {"unknown namespace", "<D xmlns=\"http://example.test/wzor/\"/>", 1,
         "Nie można utworzyć schemy: program nie ma schematu http://example\\.test/wzor/schemat\\.xsd"},
        {"SAF-T form without a copy", "<JPK xmlns=\"http://jpk.mf.gov.pl/wzor/2016/03/09/03095/\"/>", 1,
         ".*http://jpk\\.mf\\.gov\\.pl/wzor/2016/03/09/03095/schemat\\.xsd"},
        // Refused in the import's words, never with the validator's own
        // complaint about entity references.
        {"a DOCTYPE with an entity",
         replaced(replaced(vat3, "<tns:JPK ", "<!DOCTYPE tns:JPK [<!ENTITY nazwa \"Talvorex\">]>\n<tns:JPK "),
                  "<tns:NazwaSystemu>Talvorex", "<tns:NazwaSystemu>&nazwa;"),
         1, "Dokument zawiera deklarację DOCTYPE, której program nie przyjmuje"},
        {"a DOCTYPE alone", replaced(vat3, "<tns:JPK ", "<!DOCTYPE tns:JPK>\n<tns:JPK "), 1,
         "Dokument zawiera deklarację DOCTYPE, której program nie przyjmuje"},
    };
    for (const Case& c : cases) {
        const auto file = box.data / (std::string(c.name) + ".xml");
        // A case with empty text writes nothing, so the check meets a path where no file exists.
        if (!c.text.empty()) Sandbox::write(file, c.text);
        const Outcome o = verify(file);
        EXPECT_EQ(o.code, c.code) << c.name << ": " << o.text;
        // regex_match has to cover the whole message, so the empty expression of the valid cases
        // accepts only an empty message, and the others need .* wherever the wording is left open.
        EXPECT_TRUE(std::regex_match(o.text, std::regex(c.message))) << c.name << ": " << o.text;
    }
    EXPECT_EQ(listener.connections(), 0);
}

// Each outside reference in the document would leave a trace if it were followed: the DTD, the
// network entity and the schema location lead to the listener's port, and the file entity leads to
// a text that would turn up in the message.
TEST(SchemaCheck, NothingTheDocumentNamesIsReadOrFetched) {
    Sandbox box;
    CountingListener listener;
    const std::string here = "http://127.0.0.1:" + std::to_string(listener.port());
    Sandbox::write(box.root / "tajne.txt", "TAJNE-DANE");
    std::string doc = fixture("jpk_vat3.xml");
    // The replacement puts the DOCTYPE in front of the root element and its new attributes inside
    // the start tag, ahead of those the fixture already has there.
    doc = replaced(doc, "<tns:JPK ",
                   "<!DOCTYPE tns:JPK SYSTEM \"" + here +
                       "/a.dtd\" [\n"
                       "<!ENTITY plik SYSTEM \"file://" +
                       (box.root / "tajne.txt").string() +
                       "\">\n"
                       "<!ENTITY siec SYSTEM \"" +
                       here +
                       "/e.txt\">\n]>\n"
                       "<tns:JPK xmlns:xsi=\"http://www.w3.org/2001/XMLSchema-instance\" "
                       "xsi:schemaLocation=\"http://jpk.mf.gov.pl/wzor/2017/11/13/1113/ " +
                       here + "/s.xsd\" ");
    // The entities are also used in an element's text, because a declaration that nothing refers
    // to would give the parser no reason to load it.
    doc = replaced(doc, "<tns:NazwaSystemu>Talvorex", "<tns:NazwaSystemu>&plik;&siec;Talvorex");
    Sandbox::write(box.data / "zly.xml", doc);
    const Outcome o = verify(box.data / "zly.xml");
    EXPECT_EQ(o.code, 1) << "entities are never substituted: " << o.text;
    EXPECT_EQ(o.text.find("TAJNE"), std::string::npos) << o.text;
    EXPECT_EQ(listener.connections(), 0);
}

namespace {

int g_host_loads = 0;
// Counts the request and supplies no input, so nothing is loaded even when the parser does ask.
xmlParserInputPtr host_loader(const char*, const char*, xmlParserCtxtPtr) {
    ++g_host_loads;
    return nullptr;
}
// The two handlers do nothing; the test only compares their addresses with what is installed
// afterwards.
void host_generic(void*, const char*, ...) {}
void host_structured(void*, xmlErrorPtr) {}

}  // namespace

TEST(SchemaCheck, TheHostsLibxml2HooksAreAsTheyWereAfterwards) {
    Sandbox box;
    Sandbox::write(box.data / "a.xml", fixture("jpk_vat3.xml"));
    // Two separate variables give two different context addresses, so contexts that were swapped
    // or dropped would be noticed.
    int generic_context = 0, structured_context = 0;
    const xmlExternalEntityLoader original = xmlGetExternalEntityLoader();
    xmlSetExternalEntityLoader(host_loader);
    xmlSetGenericErrorFunc(&generic_context, host_generic);
    xmlSetStructuredErrorFunc(&structured_context, host_structured);

    EXPECT_EQ(verify(box.data / "a.xml").code, 0);
    // A failing check is run too, since the hooks have to be put back on the early way out as
    // well.
    EXPECT_EQ(verify(box.data / "missing.xml").code, 1);

    EXPECT_EQ(xmlGetExternalEntityLoader(), &host_loader);
    EXPECT_EQ(xmlGenericError, &host_generic);
    EXPECT_EQ(xmlGenericErrorContext, &generic_context);
    EXPECT_EQ(xmlStructuredError, &host_structured);
    EXPECT_EQ(xmlStructuredErrorContext, &structured_context);
    // The host's own parsing reaches its own loader again.
    const std::string with_dtd = "<!DOCTYPE a SYSTEM \"x.dtd\"><a/>";
    // XML_PARSE_DTDLOAD makes the parser ask the installed loader for x.dtd. The counter is not
    // reset before this, so a total of 1 also shows that the two checks above did not go through
    // the host's loader.
    xmlDocPtr d =
        xmlReadMemory(with_dtd.data(), static_cast<int>(with_dtd.size()), "h.xml", nullptr, XML_PARSE_DTDLOAD);
    xmlFreeDoc(d);
    EXPECT_EQ(g_host_loads, 1);

    // The loader belongs to the whole process, so later tests would get host_loader if it stayed.
    // A null handler brings back libxml2's default error reporting.
    xmlSetExternalEntityLoader(original);
    xmlSetGenericErrorFunc(nullptr, nullptr);
    xmlSetStructuredErrorFunc(nullptr, nullptr);
}

// A schema that types attributes as ids: ids repeated in a document make it
// invalid, as the tree of the document shows.
TEST(SchemaCheck, RepeatedIdsAreInvalidWhereTheSchemaTypesIds) {
    Sandbox box;
    const auto schemas = box.root / "xsd";
    // The catalog leads the schema's address to the local id.xsd, once as a uri entry and once as
    // a system entry, so either kind of lookup finds it.
    Sandbox::write(schemas / "catalog.xml",
                   "<catalog xmlns=\"urn:oasis:names:tc:entity:xmlns:xml:catalog\">"
                   "<uri name=\"http://example.test/id/schemat.xsd\" uri=\"id.xsd\"/>"
                   "<system systemId=\"http://example.test/id/schemat.xsd\" uri=\"id.xsd\"/></catalog>");
    Sandbox::write(
        schemas / "id.xsd",
        "<xs:schema xmlns:xs=\"http://www.w3.org/2001/XMLSchema\" targetNamespace=\"http://example.test/id/\" "
        "elementFormDefault=\"qualified\"><xs:element name=\"R\"><xs:complexType><xs:sequence>"
        "<xs:element name=\"E\" maxOccurs=\"unbounded\"><xs:complexType>"
        "<xs:attribute name=\"Id\" type=\"xs:ID\"/></xs:complexType></xs:element>"
        "</xs:sequence></xs:complexType></xs:element></xs:schema>");
    struct Case {
        const char* ids[2];
        int32_t code;
    };
    // The ids a and b differ, so the document is valid; a and a repeat one xs:ID value, which the
    // schema type forbids within a document.
    for (const Case& c : {Case{{"a", "b"}, 0}, Case{{"a", "a"}, kVerifyInvalid}}) {
        const auto file = box.data / "id.xml";
        Sandbox::write(file, std::string("<R xmlns=\"http://example.test/id/\"><E Id=\"") + c.ids[0] + "\"/><E Id=\"" +
                                 c.ids[1] + "\"/></R>");
        const auto r = verify_document(file, schemas);
        // The result holds either a code or an error with its own code; both are reduced to one
        // number to compare with the case.
        EXPECT_EQ(r.ok() ? *r : r.error().code, c.code) << c.ids[1] << ": " << (r.ok() ? "" : r.error().message);
    }
}

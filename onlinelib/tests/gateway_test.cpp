// The e-declaration gateway client against a stand-in gateway on
// 127.0.0.1 that speaks SOAP 1.1 over TLS and checks each request against
// the gateway's own message schema.
#include "base/utf16.h"
#include "onlinelib/frame.h"
#include "onlinelib/gateway.h"
#include "onlinelib/talvorex.h"
#include "onlinelib/tests/sandbox.h"
#include "onlinelib/tests/tls_server.h"
#include "onlinelib/xml_util.h"

#include <libxml/xmlschemas.h>

#include <condition_variable>
#include <mutex>

using namespace tvx::online;
using namespace tvx::online::testing;
namespace fs = std::filesystem;

namespace {

// Entry points of the library take UTF-16 text, while the tests write their strings in UTF-8.
std::u16string w(const std::string& s) { return tvx::utf16::from_utf8(s); }
std::string last_error() { return tvx::utf16::to_utf8(state().last_error); }

// Both strings go in as they are, without escaping. A caller that wants markup inside a field must
// escape it itself, as the receipt tests do with &lt; and &gt;. The default namespace on the
// operation element also covers the unprefixed fields in inner.
std::string answer_envelope(const std::string& element, const std::string& inner) {
    return "<?xml version=\"1.0\" encoding=\"UTF-8\"?>"
           "<soap:Envelope xmlns:soap=\"http://schemas.xmlsoap.org/soap/envelope/\"><soap:Body>"
           "<" +
           element + " xmlns=\"https://bramka.e-deklaracje.mf.gov.pl/xsd\">" + inner + "</" + element +
           "></soap:Body></soap:Envelope>";
}

// The operation element of a request, checked against GateService.xsd.
struct Request {
    // The operation is the element's local name, and the fields are its child elements by local
    // name, so namespace prefixes play no part in the checks.
    std::string path, action, operation;
    std::map<std::string, std::string> fields;
    bool valid = false;
};

// Path and SOAPAction are taken before the body is parsed, so they are filled in even for a body
// that is not XML. Without an operation element the function returns early, with no fields and
// valid still false.
Request read_request(const httplib::Request& r) {
    Request out;
    out.path = r.path;
    out.action = r.get_header_value("SOAPAction");
    // The schema is parsed on the first request and then kept for the rest of the process. A
    // function-level static is initialised once even when several server threads arrive together.
    static xmlSchemaPtr schema = [] {
        const auto file = fs::path(TVX_SOURCE_DIR) / "onlinelib/xsd/e-Deklaracje_bramka/GateService.xsd";
        xmlSchemaParserCtxtPtr p = xmlSchemaNewParserCtxt(file.c_str());
        xmlSchemaPtr s = xmlSchemaParse(p);
        xmlSchemaFreeParserCtxt(p);
        return s;
    }();
    const XmlDoc doc = parse_xml(r.body);
    xmlNode* body = doc ? child_element(xmlDocGetRootElement(doc.get()), "Body") : nullptr;
    xmlNode* op = nullptr;
    // Whitespace between tags makes text nodes of its own, so the first child that is an element
    // is taken as the operation.
    for (xmlNode* n = body != nullptr ? body->children : nullptr; n != nullptr && op == nullptr; n = n->next)
        if (n->type == XML_ELEMENT_NODE) op = n;
    if (op == nullptr) return out;
    out.operation = reinterpret_cast<const char*>(op->name);
    // If a field came twice, the later value would replace the earlier one in the map.
    for (xmlNode* n = op->children; n != nullptr; n = n->next)
        if (n->type == XML_ELEMENT_NODE) out.fields[reinterpret_cast<const char*>(n->name)] = node_text(n);
    xmlSchemaValidCtxtPtr v = xmlSchemaNewValidCtxt(schema);
    // Only the operation element is validated, because the gateway's schema describes the messages
    // and not the SOAP envelope around them. libxml2 returns 0 for a valid element, a positive
    // code for an invalid one and -1 for an internal error, so comparing with 0 rejects both of
    // the others.
    out.valid = xmlSchemaValidateOneElement(v, op) == 0;
    xmlSchemaFreeValidCtxt(v);
    return out;
}

// Each POST, whatever its path, is read into a Request, recorded, and then passed to the answer
// function that the test has set. A test must set answer before its first call, since calling an
// empty std::function throws.
class Gateway : public ::testing::Test {
protected:
    void SetUp() override {
        server.http().Post(".*", [this](const httplib::Request& req, httplib::Response& res) {
            const Request r = read_request(req);
            {
                // The lock ends with this block, before answer runs. The stall answer locks the
                // same mutex, which is not recursive, so holding it here would block that handler
                // on itself.
                std::lock_guard lock(mutex);
                requests.push_back(r);
            }
            answer(r, res);
        });
        server.start();
        state().services.ca_file = server.ca_file().string();
        // The two addresses share a server and differ only in path, so the recorded path shows
        // which one the library chose.
        state().services.gateway_production = server.base() + "/uslugi/dokumenty";
        state().services.gateway_test = server.base() + "/test/uslugi/dokumenty";
    }
    // Wakes a handler that is still stalling, which would otherwise sit out its five seconds. The
    // settings are global, so they go back to their defaults before the next test.
    void TearDown() override {
        {
            std::lock_guard lock(mutex);
            released = true;
        }
        wake.notify_all();
        state().services = ServiceSettings{};
    }

    fs::path file(const std::string& name, const std::string& bytes) {
        Sandbox::write(box.data / name, bytes);
        return box.data / name;
    }

    Sandbox box;
    // Declared after box because its folder is made from box.root, and members are initialised in
    // the order of their declaration.
    TestServer server{box.root / "server"};
    std::mutex mutex;
    std::condition_variable wake;
    // Written under the mutex and read by the predicate of the stalled handler, so a notification
    // sent before the wait begins is not lost.
    bool released = false;
    // A handler appends here before it answers, so a test whose call came back with an answer
    // finds its request already recorded.
    std::vector<Request> requests;
    std::function<void(const Request&, httplib::Response&)> answer;
};

// The buffers and lengths handed to the library. A length goes in as the room available and comes
// back as the number of characters written. The buffers start full of spaces, so untouched places
// can be recognised, and status starts at -7, which none of the answers here carries.
struct Outputs {
    std::u16string reference = std::u16string(128, u' '), text = std::u16string(4000, u' ');
    int32_t reference_length = 128, status = -7, text_length = 4000;
    // Cuts the buffer to the returned length. Before a successful call that length is still the
    // capacity, and the result would be all padding.
    std::string ref() const { return tvx::utf16::to_utf8(reference.substr(0, static_cast<size_t>(reference_length))); }
    std::string status_text() const { return tvx::utf16::to_utf8(text.substr(0, static_cast<size_t>(text_length))); }
};

// Clears the last error first, so a text left by an earlier call can't satisfy a check on this
// one.
int32_t send(const fs::path& f, int32_t test, int32_t is_signed, Outputs& o) {
    set_last_error("");
    // The temporary string made by w() lives until the end of the full expression, so its pointer
    // stays valid throughout the call.
    return edekWyslij(w(f.string()).c_str(), test, is_signed, o.reference.data(), &o.reference_length, &o.status,
                      o.text.data(), &o.text_length);
}

}  // namespace

TEST_F(Gateway, DocumentsGoSignedOrUnsignedAndTheAnswerComesBackUnchanged) {
    // The reply is built from the operation name the server saw, so the reference that comes back
    // also proves which operation was sent. The &amp; in the text has to reach the caller as a
    // plain ampersand.
    answer = [](const Request& r, httplib::Response& res) {
        res.set_content(
            answer_envelope(r.operation + "Response",
                            "<refId>ref-" + r.operation +
                                "</refId><status>301</status>"
                                "<statusOpis>Dokument w trakcie przetwarzania – sprawdź &amp; czekaj</statusOpis>"),
            "text/xml");
    };
    // Polish letters and a CRLF are there on purpose: an XML parser turns a literal CRLF into LF,
    // so the bytes survive only because the document travels as base64.
    const std::string bytes = "<?xml version=\"1.0\"?><Deklaracja>Żółć</Deklaracja>\r\n";
    struct Case {
        int32_t test, is_signed;
        std::string content, path, operation;
    };
    const Case cases[] = {
        {0, 1, bytes, "/uslugi/dokumenty", "sendDocument"},
        {1, 0, bytes, "/test/uslugi/dokumenty", "sendUnsignDocument"},
        {0, 1, "", "/uslugi/dokumenty", "sendDocument"},  // an empty file goes as an empty document
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.operation + " " + c.path);
        // Makes the size check below count this case's requests alone, so a document sent twice
        // would show.
        requests.clear();
        Outputs o;
        ASSERT_EQ(send(file("a.xml.sig", c.content), c.test, c.is_signed, o), 0) << last_error();
        ASSERT_EQ(requests.size(), 1u);
        const Request& r = requests[0];
        EXPECT_EQ(r.path, c.path);
        // The SOAPAction value is expected with its quotation marks, as SOAP 1.1 writes it.
        EXPECT_EQ(r.action, "\"urn:" + c.operation + "\"");
        EXPECT_EQ(r.operation, c.operation);
        EXPECT_TRUE(r.valid) << "the request is a valid " << c.operation;
        EXPECT_EQ(unbase64(r.fields.at("document")), c.content);
        if (c.is_signed == 0) {
            EXPECT_EQ(r.fields.at("language"), "pl");
            EXPECT_EQ(r.fields.at("signatureType"), "PIT");
        }
        EXPECT_EQ(o.ref(), "ref-" + c.operation);
        EXPECT_EQ(o.status, 301);
        EXPECT_EQ(o.status_text(), "Dokument w trakcie przetwarzania – sprawdź & czekaj");
    }

    // A reference buffer of 5 gets the first 5 characters and 5 back.
    Outputs o;
    // The signed operation answers ref-sendDocument, of which ref-s fits into five characters. The
    // sixth place must still hold its space, which shows that nothing, not even a terminator, is
    // written past the stated length.
    o.reference_length = 5;
    ASSERT_EQ(send(file("a.xml", bytes), 0, 1, o), 0);
    EXPECT_EQ(o.reference_length, 5);
    EXPECT_EQ(o.reference.substr(0, 6), u"ref-s ");
}

// Asks first for an unknown reference and then for a known one with the same receipt path, so the
// first half can check that no file appears.
TEST_F(Gateway, AReceiptIsWrittenOnlyWhenTheGatewayHasOne) {
    answer = [](const Request& r, httplib::Response& res) {
        const bool known = r.fields.count("refId") != 0 && r.fields.at("refId") == "znany";
        res.set_content(answer_envelope("requestUPOResponse",
                                        known ? "<upo>&lt;Potwierdzenie&gt;Żółw&lt;/Potwierdzenie&gt;</upo>"
                                                "<status>200</status><statusOpis>Przyjęto</statusOpis>"
                                              : "<upo></upo><status>400</status><statusOpis>Nieznany</statusOpis>"),
                        "text/xml");
    };
    const fs::path receipt = box.data / "000001.upo.xml";
    Outputs o;
    // The call returns 0 although the gateway reports 400: the exchange itself worked, and the
    // gateway's verdict arrives in status and text.
    ASSERT_EQ(edekPobierzUPO(u"nieznany", 0, w(receipt.string()).c_str(), &o.status, o.text.data(), &o.text_length), 0);
    EXPECT_EQ(o.status, 400);
    EXPECT_EQ(o.status_text(), "Nieznany");
    EXPECT_FALSE(fs::exists(receipt));

    // Fresh outputs are needed because the first call left text_length at 8, the length of
    // Nieznany, and the next call would take that as the room available.
    Outputs k;
    ASSERT_EQ(edekPobierzUPO(u"znany", 1, w(receipt.string()).c_str(), &k.status, k.text.data(), &k.text_length), 0)
        << last_error();
    // One level of escaping is undone: the &lt; and &gt; of the answer become real tags in the
    // file.
    EXPECT_EQ(read(receipt), "<Potwierdzenie>Żółw</Potwierdzenie>");
    EXPECT_EQ(k.status, 200);
    // The second argument was 1 this time, which selects the test address.
    EXPECT_EQ(requests.back().path, "/test/uslugi/dokumenty");
    EXPECT_EQ(requests.back().action, "\"urn:requestUPO\"");
    EXPECT_EQ(requests.back().fields.at("language"), "pl");
    EXPECT_TRUE(requests.back().valid);
}

// Answers the library does not take, whatever they say: a DOCTYPE in the
// answer or in the receipt it carries (its entities never reach a text or a
// file), a receipt that is no document, an answer above the size setting
// (refused as it arrives, here at a small scale).
TEST_F(Gateway, HostileAnswersAreRefusedAndNoReceiptIsStored) {
    std::string reply;
    answer = [&](const Request&, httplib::Response& res) { res.set_content(reply, "text/xml"); };
    const std::string upo_ok = "<upo>&lt;Potwierdzenie/&gt;</upo><status>200</status><statusOpis>OK</statusOpis>";
    // The DOCTYPE has to stand between the XML declaration and the root element. The +2 steps over
    // the two characters of ?> so the insertion comes right after them.
    auto with_doctype = [&](const std::string& doctype) {
        std::string e = answer_envelope("requestUPOResponse", upo_ok);
        e.insert(e.find("?>") + 2, doctype);
        return e;
    };
    const std::string failure = "Wyjatek podczas wysylania dokumentu: ";
    struct Case {
        const char* name;
        std::string reply;
        std::string text;  // the last-error text; "" taken
        // Zero keeps the size setting that the fixture left in place.
        unsigned long long max_answer_bytes = 0;
    };
    // The first row is the control: it shows that the same receipt is taken when nothing else is
    // wrong. The last row adds 4000 spaces to that answer and lowers the limit to 2048 bytes, so
    // its size alone is the reason for the refusal.
    const std::vector<Case> cases = {
        {"a good answer", answer_envelope("requestUPOResponse", upo_ok), ""},
        {"an internal entity in the answer", with_doctype("<!DOCTYPE soap:Envelope [<!ENTITY x \"SEKRET\">]>"),
         failure + "odpowiedź serwera zawiera deklarację DOCTYPE"},
        {"an external DTD", with_doctype("<!DOCTYPE soap:Envelope SYSTEM \"file:///etc/passwd\">"),
         failure + "odpowiedź serwera zawiera deklarację DOCTYPE"},
        {"a receipt with its own DOCTYPE",
         answer_envelope("requestUPOResponse",
                         "<upo>&lt;!DOCTYPE P SYSTEM \"file:///etc/passwd\"&gt;&lt;Potwierdzenie/&gt;</upo>"
                         "<status>200</status><statusOpis>OK</statusOpis>"),
         failure + "otrzymane UPO zawiera deklarację DOCTYPE i nie zostało zapisane"},
        {"a receipt that is no document",
         answer_envelope("requestUPOResponse",
                         "<upo>Potwierdzenie</upo><status>200</status><statusOpis>OK</statusOpis>"),
         failure + "otrzymane UPO nie jest poprawnym dokumentem XML i nie zostało zapisane"},
        {"an answer above the setting", answer_envelope("requestUPOResponse", upo_ok + std::string(4000, ' ')),
         failure + "odpowiedź serwera przekracza dopuszczalny rozmiar 2048 bajtów", 2048},
    };
    const fs::path receipt = box.data / "000009.upo.xml";
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // The good case leaves a receipt behind, which would make the check for a missing file
        // fail in the cases after it.
        fs::remove(receipt);
        reply = c.reply;
        const ServiceSettings kept = state().services;
        if (c.max_answer_bytes != 0) state().services.max_answer_bytes = c.max_answer_bytes;
        Outputs o;
        set_last_error("");
        const int32_t r =
            edekPobierzUPO(u"r", 0, w(receipt.string()).c_str(), &o.status, o.text.data(), &o.text_length);
        // Restored straight after the call, ahead of the continue below, so the small limit can't
        // reach the next case.
        state().services = kept;
        if (c.text.empty()) {
            EXPECT_EQ(r, 0) << last_error();
            EXPECT_EQ(read(receipt), "<Potwierdzenie/>");
            continue;
        }
        EXPECT_EQ(r, 3);
        // Only the start is compared, so the library may add detail after the expected text.
        EXPECT_EQ(last_error().substr(0, c.text.size()), c.text) << last_error();
        EXPECT_EQ(last_error().find("SEKRET"), std::string::npos);
        EXPECT_FALSE(fs::exists(receipt));
        EXPECT_EQ(o.status, -7) << "outputs keep what they held";
    }
}

TEST_F(Gateway, FailuresGiveTheirCodesAndSayWhy) {
    std::string mode;
    // The mode is captured by reference and set before each call. The modes with no branch here,
    // such as no file, are meant to fail before a request reaches this handler.
    answer = [&](const Request&, httplib::Response& res) {
        if (mode == "fault") {
            res.status = 500;
            res.set_content(
                "<soap:Envelope xmlns:soap=\"http://schemas.xmlsoap.org/soap/envelope/\"><soap:Body>"
                "<soap:Fault><faultcode>soap:Server</faultcode><faultstring>Blad bramki</faultstring>"
                "</soap:Fault></soap:Body></soap:Envelope>",
                "text/xml");
        } else if (mode == "500") {
            res.status = 500;
            res.set_content("awaria", "text/plain");
        } else if (mode == "empty body") {
            res.set_content(
                "<soap:Envelope xmlns:soap=\"http://schemas.xmlsoap.org/soap/envelope/\"><soap:Body/>"
                "</soap:Envelope>",
                "text/xml");
        } else if (mode == "stall") {
            std::unique_lock lock(mutex);
            // The wait is longer than the one second the client is given, so the client gives up
            // first. While waiting, the mutex is released, so requests of later cases can still be
            // recorded.
            wake.wait_for(lock, std::chrono::seconds(5), [&] { return released; });
        }
    };
    const fs::path doc = file("a.xml.sig", "<a/>");
    struct Case {
        std::string mode;
        int32_t code;
        std::string text;  // the start of the last-error text
    };
    // In these rows code 1 stands for a missing input file, 2 for a missing gateway address or a
    // reply without an operation element, and 3 for an exchange that failed. The stall row checks
    // only the common prefix of the message.
    const Case cases[] = {
        {"fault", 3, "Wyjatek podczas wysylania dokumentu: błąd usługi (SOAP Fault): Blad bramki"},
        {"500", 3, "Wyjatek podczas wysylania dokumentu: serwer odpowiedział kodem HTTP 500"},
        {"empty body", 2, "Brak obiektu odpowiedzi"},
        {"stall", 3, "Wyjatek podczas wysylania dokumentu: "},
        {"untrusted", 3, "Wyjatek podczas wysylania dokumentu: SSL certificate problem"},
        {"no file", 1, "Brak pliku wejściowego"},
        {"no gateway", 2, "Nie udadalo sie utworzyc obiektu bramki"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.mode);
        mode = c.mode;
        const ServiceSettings kept = state().services;
        // Both time limits drop to one second, well under the five that the handler holds its
        // answer.
        if (c.mode == "stall") state().services.exchange_seconds = state().services.stall_seconds = 1;
        // Without the test's own CA file the server's certificate can't be verified, so the TLS
        // handshake fails.
        if (c.mode == "untrusted") state().services.ca_file.clear();
        // The call below passes 0 for test, so clearing the production address is enough.
        if (c.mode == "no gateway") state().services.gateway_production.clear();
        Outputs o;
        // An unusual capacity, so the check below can tell an untouched length from one that was
        // written.
        o.reference_length = 7;
        EXPECT_EQ(send(c.mode == "no file" ? box.data / "brak.xml" : doc, 0, 1, o), c.code);
        EXPECT_EQ(last_error().substr(0, c.text.size()), c.text) << last_error();
        EXPECT_EQ(o.status, -7) << "outputs keep what they held";
        EXPECT_EQ(o.reference_length, 7);
        state().services = kept;
    }
    // A receipt request fails the same way.
    mode = "fault";
    // The last case left a different error text, so the exact match below shows that the receipt
    // call set its own.
    Outputs o;
    EXPECT_EQ(
        edekPobierzUPO(u"r", 0, w((box.data / "u.xml").string()).c_str(), &o.status, o.text.data(), &o.text_length), 3);
    EXPECT_EQ(last_error(), "Wyjatek podczas wysylania dokumentu: błąd usługi (SOAP Fault): Blad bramki");
}

// Sending prepared SAF-T files to a stand-in of the document-upload service
// on 127.0.0.1: it opens the key with its private key, each part with its
// IV, checks every length and digest the envelope states, and verifies the
// envelope's signature.
#include "base/utf16.h"
#include "onlinelib/certificates.h"
#include "onlinelib/frame.h"
#include "onlinelib/jpk_upload.h"
#include "onlinelib/talvorex.h"
#include "onlinelib/tests/pki.h"
#include "onlinelib/tests/sandbox.h"
#include "onlinelib/tests/tls_server.h"
#include "onlinelib/tests/xmlsec_check.h"
#include "onlinelib/xml_util.h"

#include <nlohmann/json.hpp>

#include <mutex>

using namespace tvx::online;
using namespace tvx::online::testing;
namespace fs = std::filesystem;
using json = nlohmann::json;

namespace {

// TVX_SOURCE_DIR is fixed when the tests are built, so the samples and the signer's key pair come
// from the source tree, not from the sandbox.
const fs::path kData = fs::path(TVX_SOURCE_DIR) / "onlinelib/tests/data";
std::string last_error() { return tvx::utf16::to_utf8(state().last_error); }

// What the envelope says of one part.
struct Stated {
    // length and md5 describe the encrypted bytes as they are sent; the source_ fields describe
    // the file inside the zip, before packing and encryption. Both digests are kept in base64, as
    // the envelope writes them.
    std::string iv, md5, source_hash, source_name;
    size_t length = 0, source_length = 0;
};

// Plays the service for one test at a time. InitUploadSigned fills parts and key from the
// envelope, and the blob handler measures each PUT against them, so a PUT makes sense only after
// an Init. A test sets the answer fields beforehand and reads the recorded ones once the library
// call has returned.
class UploadService {
public:
    // The handlers are registered here, before SetUp starts the server. They capture this object,
    // so no request may arrive once it is gone.
    explicit UploadService(TestServer& server) : m_server(server) {
        auto& http = server.http();
        http.Post("/api/Storage/InitUploadSigned", [this](const httplib::Request& r, httplib::Response& res) {
            // The server may run handlers on several threads; each of the four takes this lock
            // before it touches the recorded fields.
            std::lock_guard lock(m_mutex);
            // A missing parameter is recorded as an empty string, which is what the production run
            // expects; the test run expects "false".
            init_query = r.params.count("enableValidateQualifiedSignature") != 0
                             ? r.get_param_value("enableValidateQualifiedSignature")
                             : "";
            // The envelope is read even when a prepared answer follows, so parts and key belong to
            // the latest envelope in every case.
            read_envelope(r.body);
            if (!init_answer.empty()) {
                res.set_content(init_answer, "application/json");
                return;
            }
            json list = json::array();
            // parts is a std::map, so the files are listed by name whatever their order in the
            // envelope.
            for (const auto& [name, stated] : parts)
                list.push_back({{"BlobName", "blob-" + name},
                                {"FileName", name},
                                {"Url", m_server.base() + "/blob/" + name + "?sv=2019&sig=TAJNYTOKEN"},
                                {"Method", "PUT"},
                                {"HeaderList", json::array({{{"Key", "x-ms-blob-type"}, {"Value", "BlockBlob"}}})}});
            res.set_content(json{{"ReferenceNumber", "REF-0123456789abcdef"}, {"RequestToUploadFileList", list}}.dump(),
                            "application/json");
        });
        http.Put("/blob/(.*)", [this](const httplib::Request& r, httplib::Response& res) {
            std::lock_guard lock(m_mutex);
            // Counted before any check, so a PUT that turns out wrong still shows in puts.
            ++puts;
            const std::string name = r.matches[1];
            // at() throws for a name the envelope did not state, so such a PUT cannot become a
            // good part.
            const Stated& s = parts.at(name);
            // The client must hand back the header from HeaderList and the query of the Url
            // exactly as Init gave them.
            bool ok = r.get_header_value("x-ms-blob-type") == "BlockBlob" && r.get_param_value("sig") == "TAJNYTOKEN";
            // First the encrypted body is compared with its stated size and MD5, then the unpacked
            // file with its own name, size and SHA-256.
            ok = ok && r.body.size() == s.length && digest_base64(EVP_md5(), r.body) == s.md5;
            const auto [entry, content] = unzip_first(aes_cbc_decrypt(key, s.iv, r.body));
            ok = ok && entry == s.source_name && content.size() == s.source_length &&
                 digest_base64(EVP_sha256(), content) == s.source_hash;
            if (ok) ++good_parts;
            // The status is the test's choice and does not depend on ok: a mismatch is not
            // reported to the client and shows only as a missing good_parts.
            res.status = put_status;
            res.set_content(put_status == 201 ? "" : "odpowiedz blobu " + std::to_string(put_status), "text/plain");
        });
        http.Post("/api/Storage/FinishUpload", [this](const httplib::Request& r, httplib::Response& res) {
            std::lock_guard lock(m_mutex);
            // A body that is not JSON leaves a discarded value, not null, so is_null() still tells
            // that no FinishUpload came.
            finish = json::parse(r.body, nullptr, false);
            res.set_content("{}", "application/json");
        });
        http.Get("/api/Storage/Status/(.*)", [this](const httplib::Request& r, httplib::Response& res) {
            std::lock_guard lock(m_mutex);
            status_reference = r.matches[1];
            res.status = status_http;
            res.set_content(status_answer, "application/json");
        });
    }

    // Runs with the lock held by the Init handler. The signature is checked on the text as
    // received, not on the parsed copy, and signer must be set by then.
    void read_envelope(const std::string& text) {
        envelope_verifies = xmlsec_verifies(text, signer);
        parts.clear();
        const XmlDoc doc = parse_xml(text);
        // Siblings are handled by the loop and children by recursion. Elements are matched by
        // local name, so a namespace prefix makes no difference.
        std::function<void(xmlNode*)> walk = [&](xmlNode* n) {
            for (; n != nullptr; n = n->next) {
                if (n->type != XML_ELEMENT_NODE) continue;
                const std::string name = reinterpret_cast<const char*>(n->name);
                // One AES key, encrypted for the service's certificate, serves all parts and
                // AuthData; only the IVs differ between parts.
                if (name == "EncryptionKey")
                    key = rsa_decrypt(TestAuthority::get().server_key.get(), unbase64(node_text(n)));
                if (name == "AuthData") auth = node_text(n);
                if (name == "Document") {
                    Stated s;
                    s.source_name = node_text(child_element(n, "FileName"));
                    s.source_length = std::stoul(node_text(child_element(n, "ContentLength")));
                    s.source_hash = node_text(child_element(n, "HashValue"));
                    // The IV and the encrypted part's name, size and MD5 lie below
                    // FileSignatureList. One FileSignature is read per Document, so each file
                    // counts as a single part.
                    xmlNode* list = child_element(n, "FileSignatureList");
                    s.iv = unbase64(
                        node_text(child_element(child_element(child_element(list, "Encryption"), "AES"), "IV")));
                    xmlNode* sig = child_element(list, "FileSignature");
                    s.length = std::stoul(node_text(child_element(sig, "ContentLength")));
                    s.md5 = node_text(child_element(sig, "HashValue"));
                    // The IV of the first Document is kept apart because AuthData is decrypted
                    // with it.
                    if (first_iv.empty()) first_iv = s.iv;
                    // Keyed by the encrypted part's name, for example "000007.xml.00.zip.aes",
                    // which is also the last piece of the PUT address.
                    parts[node_text(child_element(sig, "FileName"))] = s;
                    continue;
                }
                walk(n->children);
            }
        };
        // The service outlives a single envelope, so the previous first IV must go or the check
        // above would keep it.
        first_iv.clear();
        walk(xmlDocGetRootElement(doc.get()));
    }

    // Not owned; the fixture holds the certificate and sets this before anything is sent.
    const X509* signer = nullptr;
    std::string init_answer;  // empty: the usual answer
    // 201 is answered with an empty body, other values with a text that holds the number, which
    // the failure cases look for in the last error.
    int put_status = 201;
    int status_http = 200;
    std::string status_answer;
    // What the service saw.
    std::map<std::string, Stated> parts;
    // key and first_iv are raw bytes; auth stays in base64 as it stood in the envelope.
    std::string key, auth, first_iv, init_query, status_reference;
    bool envelope_verifies = false;
    // puts counts every PUT, good_parts only those whose header, token, sizes, digests and name
    // all matched.
    int puts = 0, good_parts = 0;
    json finish;

private:
    TestServer& m_server;
    std::mutex m_mutex;
};

class Upload : public ::testing::Test {
protected:
    // Points the library's global settings at the local server and gives it a certificate to
    // encrypt for and a key to sign with.
    void SetUp() override {
        server.start();
        state().services.ca_file = server.ca_file().string();
        state().services.upload_production = server.base();
        // The test address ends in a slash and the production one does not, so both spellings have
        // to lead to the same handlers.
        state().services.upload_test = server.base() + "/";
        // The same certificate stands for both services; read_envelope opens the key with the
        // private key that belongs to it.
        Sandbox::write(box.root / "usluga.pem", pem(TestAuthority::get().server.get()));
        state().services.upload_certificate_production = state().services.upload_certificate_test =
            (box.root / "usluga.pem").string();
        Sandbox::write(box.root / "share/talvorex/certyfikaty/staly.p12",
                       pkcs12(signer_key.get(), signer.get(), {}, "", "", false));
        forget_certificate_list();
        service.signer = signer.get();
        const std::string vat = read(kData / "jpk_vat3.xml");
        Sandbox::write(box.data / "000007.xml", vat);
        // The second file is the first with 5000 spaces added, so the two differ in size and
        // digest and swapped parts would be noticed.
        Sandbox::write(box.data / "000008.xml", vat + std::string(5000, ' '));
        log().configure(true, box.root / "talvorex.log");
    }
    // The settings and the log are global, so they are put back before the sandbox with its files
    // is destroyed and the next test starts.
    void TearDown() override {
        log().configure(false, {});
        state().services = ServiceSettings{};
        forget_certificate_list();
    }
    // Sends the envelope an earlier call prepared, named after the first file in its list. The
    // last error is cleared first so that an old message cannot satisfy a check.
    int32_t send(bool test, std::u16string& reference, int32_t& length) {
        set_last_error("");
        return jpkWyslij(u"000007.xml.env.sig", test ? 1 : 0, reference.data(), &length);
    }

    // The order matters: the server keeps its files in the sandbox and the service registers
    // itself with the server, and members are built from top to bottom.
    Sandbox box;
    TestServer server{box.root / "server"};
    UploadService service{server};
    Key signer_key = key_from_pem(read(kData / "signer.key"));
    Cert signer = cert_from_pem(read(kData / "signer.crt"));
};

}  // namespace

TEST_F(Upload, SignedAndAuthorisedEnvelopesGoWithEveryPartAndAReferenceComesBack) {
    for (const bool authorised : {false, true}) {
        SCOPED_TRACE(authorised ? "authorisation data" : "signature");
        const int32_t prepared = authorised ? jpkPodpiszAut(u"000007.xml;000008.xml", 1, 0, u"1234563218", u"Jan",
                                                            u"Kowalski", u"1980-01-02", u"100.00")
                                            : jpkPodpisz2(u"000007.xml;000008.xml", 0, 1, 0, nullptr);
        ASSERT_EQ(prepared, 0) << last_error();
        // The caller's buffer is 128 spaces with a terminator after them, and the reference is
        // written over the spaces.
        std::u16string reference = std::u16string(128, u' ') + u'\0';
        int32_t length = 0;
        ASSERT_EQ(send(authorised, reference, length), 200) << last_error();
        // "REF-" has 4 characters, the digits 10 and the letters 6, which makes 20.
        EXPECT_EQ(length, 20);
        // The 21st character is still a space: the rest of the buffer stays as it was and no
        // terminator follows the reference.
        EXPECT_EQ(reference.substr(0, 21), u"REF-0123456789abcdef ");
        EXPECT_EQ(service.init_query, authorised ? "false" : "") << "only the test service skips the qualified check";
        // An envelope with authorisation data is not signed with the signer's certificate, so here
        // the verification has to fail.
        EXPECT_EQ(service.envelope_verifies, !authorised);
        EXPECT_EQ(service.good_parts, 2);
        // The same service object takes the second pass, so the counters start again from zero.
        service.good_parts = service.puts = 0;
        // The finish call names the blobs by BlobName, not by FileName, and the number in a part's
        // name goes on from file to file: 00, then 01.
        EXPECT_EQ(service.finish,
                  json({{"ReferenceNumber", "REF-0123456789abcdef"},
                        {"AzureBlobNameList", {"blob-000007.xml.00.zip.aes", "blob-000008.xml.01.zip.aes"}}}));
        if (authorised) {
            EXPECT_NE(
                aes_cbc_decrypt(service.key, service.first_iv, unbase64(service.auth)).find("<NIP>1234563218</NIP>"),
                std::string::npos);
        }
    }
    // The storage tokens and header values never reach the log.
    for (const std::string& line : Sandbox::lines(box.root / "talvorex.log")) {
        EXPECT_EQ(line.find("TAJNYTOKEN"), std::string::npos) << line;
        EXPECT_EQ(line.find("BlockBlob"), std::string::npos) << line;
    }
}

TEST_F(Upload, AnAnswerThatCannotBeFollowedStopsBeforeAnyByteIsStored) {
    // One envelope is prepared and sent anew in each case, so only the service's answers differ.
    ASSERT_EQ(jpkPodpisz2(u"000007.xml", 0, 0, 0, nullptr), 0) << last_error();
    struct Case {
        std::string init_answer;
        int put_status;
        int32_t result;
        std::string text;
        int puts;
    };
    // Left open after "FileName": so that each case adds its own name and closes the brackets.
    const std::string item =
        R"({"BlobName":"b","Url":"https://127.0.0.1:1/x","Method":"PUT","HeaderList":[],"FileName":)";
    // The first two cases get the usual Init answer and fail at the single PUT, the others fail
    // before one. An HTTP error such as 500 comes back as the result itself, while an answer that
    // breaks the protocol gives 3.
    const Case cases[] = {
        {"", 200, 3, "Błąd podczas wysyłania: odpowiedz blobu 200", 1},  // 200 is not "stored"
        {"", 500, 500, "odpowiedz blobu 500", 1},
        {R"({"ReferenceNumber":"R"})", 201, 3,
         "Błąd podczas wysyłania: odpowiedź usługi nie wskazuje plików do wysłania", 0},
        {R"({"ReferenceNumber":"R","RequestToUploadFileList":[]})", 201, 3,
         "Błąd podczas wysyłania: odpowiedź usługi nie wskazuje plików do wysłania", 0},
        {R"({"RequestToUploadFileList":[)" + item + R"("000007.xml.00.zip.aes"}]})", 201, 3,
         "Błąd podczas wysyłania: odpowiedź usługi nie ma numeru referencyjnego", 0},
        {R"({"ReferenceNumber":"R","RequestToUploadFileList":[)" + item + R"("../000007.xml"}]})", 201, 3,
         "Błąd podczas wysyłania: usługa prosi o plik \"../000007.xml\", którego koperta nie wymienia", 0},
        {"nie json", 201, 3, "Błąd podczas wysyłania: nieczytelna odpowiedź usługi: nie json", 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        service.init_answer = c.init_answer;
        service.put_status = c.put_status;
        service.puts = 0;
        // Set back to null, so that a finish call in this case cannot be mistaken for an earlier
        // one.
        service.finish = json();
        std::u16string reference = u"  \0";
        // The -1 is a mark: it has to survive, because a failed upload leaves the caller's length
        // alone.
        int32_t length = -1;
        EXPECT_EQ(send(false, reference, length), c.result);
        EXPECT_EQ(last_error(), c.text);
        EXPECT_EQ(service.puts, c.puts);
        EXPECT_TRUE(service.finish.is_null()) << "the upload is not finished";
        EXPECT_EQ(length, -1);
    }
    // No server at the address: 0, and the transport says why.
    state().services.upload_production = "https://127.0.0.1:1";
    std::u16string reference = u" \0";
    int32_t length = 0;
    EXPECT_EQ(send(false, reference, length), 0);
    EXPECT_NE(last_error().find("127.0.0.1"), std::string::npos) << last_error();
    // An envelope that cannot be read gives 2, apart from the 0 of a failed connection.
    EXPECT_EQ(jpkWyslij(u"brak.env.sig", 0, reference.data(), &length), 2);
    EXPECT_EQ(last_error(), "Nie udało się wczytać pliku \"brak.env.sig\"");
}

TEST_F(Upload, TheReceiptComesByReferenceWithItsCodeAndDescription) {
    const fs::path receipt = box.data / "000007.upo.xml";
    struct Case {
        int http;
        std::string answer;
        int32_t result;
        std::string text;
        bool written;
    };
    // With HTTP 200 the result is the answer's Code and the text its Description. Another status
    // is returned itself with the raw body as text, and a receipt that cannot be used gives 2
    // although its Code says 200.
    const Case cases[] = {
        {200, R"({"Code":300,"Description":"Brak dokumentu","Details":""})", 300, "Brak dokumentu", false},
        {400, R"({"Message":"zle"})", 400, R"({"Message":"zle"})", false},
        {200,
         R"({"Code":200,"Description":"Przetwarzanie dokumentu zakończone poprawnie","Upo":"<Potwierdzenie>Żółw</Potwierdzenie>"})",
         200, "Przetwarzanie dokumentu zakończone poprawnie", true},
        // A receipt that would carry entities, or is no document, is not stored.
        {200,
         R"({"Code":200,"Description":"ok","Upo":"<!DOCTYPE P [<!ENTITY e SYSTEM \"file:///etc/passwd\">]><Potwierdzenie>&e;</Potwierdzenie>"})",
         2, "Błąd podczas wysyłania: otrzymane UPO zawiera deklarację DOCTYPE i nie zostało zapisane", false},
        {200, R"({"Code":200,"Description":"ok","Upo":"<Potwierdzenie>"})", 2,
         "Błąd podczas wysyłania: otrzymane UPO nie jest poprawnym dokumentem XML i nie zostało zapisane", false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.answer);
        // Removed before each case, so that the file's existence speaks for this case alone.
        fs::remove(receipt);
        service.status_http = c.http;
        service.status_answer = c.answer;
        set_last_error("");
        EXPECT_EQ(jpkPobierzUPO(u" REF-1 ", tvx::utf16::from_utf8(receipt.string()).c_str(), 1), c.result);
        EXPECT_EQ(service.status_reference, "REF-1") << "the reference goes trimmed";
        EXPECT_EQ(last_error(), c.text);
        EXPECT_EQ(fs::exists(receipt), c.written);
        if (c.written) {
            // The receipt is stored byte for byte, with its Polish letters in UTF-8 and no
            // declaration added.
            EXPECT_EQ(read(receipt), "<Potwierdzenie>Żółw</Potwierdzenie>");
        }
    }
}

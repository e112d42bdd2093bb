// The document service's client: the program identifier, the signed
// requests (req_id, command, req_sig) against a stand-in that checks the
// signature the way the service does, and the deflate framings.
#include "base/files.h"
#include "base/utf16.h"
#include "onlinelib/compression.h"
#include "onlinelib/document_service.h"
#include "onlinelib/frame.h"
#include "onlinelib/signing.h"
#include "onlinelib/talvorex.h"
#include "onlinelib/tests/sandbox.h"
#include "onlinelib/tests/tls_server.h"

#include <openssl/evp.h>
#include <zlib.h>

#include <map>
#include <regex>
#include <thread>

using namespace tvx::online;
using namespace tvx::online::testing;
namespace fs = std::filesystem;

namespace {

// The library keeps the text as UTF-16; the tests compare it with UTF-8 literals.
std::string last_error() { return tvx::utf16::to_utf8(state().last_error); }

// Computed with OpenSSL directly, so the expected signatures do not come from the library's
// signing code. Gives lower-case hex, 32 characters for the 16 bytes of MD5.
std::string md5_hex(const std::string& text) {
    unsigned char d[EVP_MAX_MD_SIZE];
    unsigned int n = 0;
    EVP_Digest(text.data(), text.size(), d, &n, EVP_md5(), nullptr);
    // Two digits and the zero that snprintf writes; the byte 0x0A must come out as "0a", not "a".
    char hex[3];
    std::string out;
    for (unsigned int i = 0; i < n; ++i) {
        std::snprintf(hex, sizeof hex, "%02x", d[i]);
        out += hex;
    }
    return out;
}

// gzip as zlib's own gzip writer makes it, with a file name in its header.
std::string gzip_with_name(const std::string& data) {
    z_stream z{};
    // Adding 16 to the window bits makes zlib write a gzip wrapper instead of its own.
    deflateInit2(&z, 6, Z_DEFLATED, 15 + 16, 8, Z_DEFAULT_STRATEGY);
    gz_header h{};
    h.name = reinterpret_cast<Bytef*>(const_cast<char*>("odpowiedz.xml"));
    // Must come after deflateInit2 and before the first deflate, which writes the header. zlib
    // keeps only the pointer, so h has to live until then.
    deflateSetHeader(&z, &h);
    // The output has to hold the whole stream, as deflate is called once with Z_FINISH; total_out
    // then gives the real length.
    std::string out(deflateBound(&z, data.size()) + 64, '\0');
    z.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(data.data()));
    z.avail_in = static_cast<uInt>(data.size());
    z.next_out = reinterpret_cast<Bytef*>(out.data());
    z.avail_out = static_cast<uInt>(out.size());
    deflate(&z, Z_FINISH);
    out.resize(z.total_out);
    deflateEnd(&z);
    return out;
}

}  // namespace

// Fixes the exact order of the items, the signature and the request numbers, since the service
// recomputes the signature from the same parts and a different order would give another digest.
TEST(DocumentServiceSigning, ItemsAreSortedAndSignedLast) {
    // No command is given here, so the list holds the two query items, req_id, username and the
    // signature.
    const auto items = signed_items("b=2&a=1", "u", "KEY", "202403051407091230000", std::nullopt);
    EXPECT_EQ(items, (std::vector<std::string>{"a=1", "b=2", "req_id=202403051407091230000", "username=u",
                                               "req_sig=d534055c27711ffba0ff28f4eba6e40f"}));
    // The signature covers the form-encoded joined items and the key.
    EXPECT_EQ(items.back().substr(8), md5_hex("a%3D1b%3D2req_id%3D202403051407091230000username%3DuKEY"));
    // The command goes in as it is, with its + and / not yet encoded. Sorted by bytes, "Z=1" would
    // come first, since capitals precede small letters; without regard to case it follows
    // "username=u" at index 2.
    const auto with_command = signed_items("Z=1", "u", "KEY", "1", std::string("H4sI+/="));
    EXPECT_EQ(with_command[0], "command=H4sI+/=");
    EXPECT_EQ(with_command[1], "req_id=1");
    EXPECT_EQ(with_command[3], "Z=1") << "case-blind: z after username";
    // A blank becomes a plus sign, the characters * - . _ stay, and the tilde, the slash and each
    // byte of a UTF-8 letter become upper-case percent codes.
    EXPECT_EQ(form_url_encode("a b*-._~ł/"), "a+b*-._%7E%C5%82%2F");

    // A fixed clock makes the numbers predictable: 17 digits of time down to the millisecond, then
    // a four-digit counter.
    set_request_clock([] { return std::string("20240305140709123"); });
    reset_request_counter();
    EXPECT_EQ(next_request_id(), "202403051407091230000");
    std::string id;
    // The call above took 0000, so these 9,999 calls end at 9999, and the next one wraps to 0000
    // without touching the time digits.
    for (int i = 1; i < 10000; ++i) id = next_request_id();
    EXPECT_EQ(id, "202403051407091239999") << "the 10,000th";
    EXPECT_EQ(next_request_id(), "202403051407091230000");
    // An empty function brings back the real clock. The counter runs on from the wrapped 0000,
    // hence the 0001 at the end.
    set_request_clock({});
    EXPECT_TRUE(std::regex_match(next_request_id(), std::regex("20[0-9]{15}0001")));
}

// Packs and unpacks in the three framings, then damages one part of a stream at a time. A failed
// unpacking must give no value, not the text read so far.
TEST(DocumentServiceCompression, FramingsLevelsAndDamagedStreams) {
    std::string text;
    for (int i = 0; i < 2000; ++i) text += "<DOKUMENT nr=\"" + std::to_string(i) + "\">Zażółć gęślą jaźń</DOKUMENT>\n";
    for (int framing : {kFramingGzip, kFramingZlib, kFramingRaw}) {
        for (int level = 0; level <= 3; ++level) {
            SCOPED_TRACE(std::to_string(framing) + " " + std::to_string(level));
            const auto packed = compress(text, level, framing);
            ASSERT_TRUE(packed);
            // The framing is not passed in: decompress has to tell it from the first bytes.
            EXPECT_EQ(decompress(*packed).value_or("?"), text);
            // Level 0 only has to survive the round trip; the higher levels must bring this
            // repetitive text below a quarter of its size.
            if (level > 0) {
                EXPECT_LT(packed->size(), text.size() / 4);
            }
        }
    }
    EXPECT_FALSE(compress(text, 4, kFramingGzip));
    const std::string gz = *compress(text, 2, kFramingGzip);
    // The header is the gzip signature, method 8, no flags and a zero time, so equal input gives
    // equal bytes. The explicit length is needed because the literal contains zeros.
    EXPECT_EQ(gz.substr(0, 10), std::string("\x1F\x8B\x08\x00\x00\x00\x00\x00\x00\x00", 10));
    EXPECT_EQ(compress(text, 2, kFramingZlib)->substr(0, 2), "\x78\x9C");
    // The optional file name makes the header longer than ten bytes, so the reader must follow the
    // flags and cannot skip a fixed size.
    EXPECT_EQ(decompress(gzip_with_name(text)).value_or("?"), text);

    std::string bad_crc = gz;
    // A gzip stream ends with four bytes of CRC and four of length, both little-endian: the sixth
    // byte from the end lies in the CRC, the second from the end in the length.
    bad_crc[bad_crc.size() - 6] ^= 0x01;
    std::string bad_length = gz;
    bad_length[bad_length.size() - 2] ^= 0x01;
    std::string bad_adler = *compress(text, 2, kFramingZlib);
    // A zlib stream ends with its Adler-32 checksum, so the last byte belongs to it.
    bad_adler.back() ^= 0x01;
    EXPECT_FALSE(decompress(bad_crc));
    EXPECT_FALSE(decompress(bad_length));
    EXPECT_FALSE(decompress(bad_adler));
    EXPECT_FALSE(decompress(gz.substr(0, gz.size() / 2))) << "truncated";
    // Cutting four bytes leaves the deflate data and the CRC whole; only the length is gone.
    EXPECT_FALSE(decompress(gz.substr(0, gz.size() - 4))) << "no length";
    // The second argument limits the unpacked size, here one byte less than the text needs.
    EXPECT_FALSE(decompress(gz, text.size() - 1)) << "over the cap";
    EXPECT_FALSE(decompress(std::string("\x1F\x8B\x08\x00\x00\x00\x00\x00\x00\x00nie deflate", 21)));
    EXPECT_FALSE(decompress(std::string("\x78\x9C", 2) + "nie deflate"));

    // Raw deflate whose first byte happens to have the bits 78 set (0x7A) is
    // no zlib header: method 10 is not deflate.
    // A first block that is not the last one, with fixed codes, starts with
    // the bits 010; the first literal gives the rest of the byte.
    std::string seven_a, plain;
    // Tries first characters until the stream starts with 0x7A. Character 224 has the fixed code
    // 111100000; its first five bits placed above the block bits 010 give 0x7A. The loop stops
    // there, so plain still holds the text that belongs to seven_a.
    for (int c = 0; c < 256 && seven_a.empty(); ++c) {
        plain = std::string(1, static_cast<char>(c)) + "abcabcabc";
        z_stream z{};
        // Negative window bits write raw deflate with no wrapper, and Z_FIXED forces the fixed
        // codes the search counts on.
        deflateInit2(&z, 9, Z_DEFLATED, -MAX_WBITS, 8, Z_FIXED);
        std::string out(256, '\0');
        z.next_out = reinterpret_cast<Bytef*>(out.data());
        z.avail_out = static_cast<uInt>(out.size());
        z.next_in = reinterpret_cast<Bytef*>(plain.data());
        // Four bytes and a flush close a first block that is not marked as last. Finishing in one
        // call would set the last-block bit and make the first byte odd, so 0x7A could not appear.
        z.avail_in = 4;
        deflate(&z, Z_FULL_FLUSH);
        // zlib has already moved next_in past the first four bytes, so only the count is set
        // again.
        z.avail_in = static_cast<uInt>(plain.size() - 4);
        deflate(&z, Z_FINISH);
        out.resize(z.total_out);
        deflateEnd(&z);
        if (static_cast<unsigned char>(out[0]) == 0x7A) seven_a = out;
    }
    ASSERT_FALSE(seven_a.empty()) << "no raw stream starting 0x7A found";
    EXPECT_EQ(decompress(seven_a).value_or("?"), plain);
}

namespace {

// Drives the exported calls against a local TLS server. The handler records the request and
// recomputes its signature; a test sets answer, status and gzip_answer beforehand and reads the
// recorded members after the call has returned. The settings live in the library's shared state,
// so SetUp sets them anew for each test.
class DocumentService : public ::testing::Test {
protected:
    void SetUp() override {
        state().services = ServiceSettings{};
        // The client has to trust the test server's own authority, or the connection would fail
        // before a request is sent.
        state().services.ca_file = server.ca_file().string();
        const auto handler = [this](const httplib::Request& r, httplib::Response& res) {
            ++requests;
            method = r.method;
            path = r.path;
            accept = r.get_header_value("Accept-Encoding");
            // Cleared for each request, so a command or item from an earlier call cannot satisfy a
            // later check.
            params.clear();
            for (const auto& [k, v] : r.params) params[k] = v;
            // The service's check: every item but req_sig, sorted without
            // regard to case, joined, form-encoded, with the key.
            std::vector<std::string> items;
            for (const auto& [k, v] : params)
                if (k != "req_sig") items.push_back(k + "=" + v);
            // The arguments are taken by value because the comparison lower-cases them; the items
            // themselves keep their case for the signature.
            std::sort(items.begin(), items.end(), [](std::string a, std::string b) {
                for (char& c : a) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
                for (char& c : b) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
                return a < b;
            });
            std::string joined;
            for (const std::string& i : items) joined += i;
            // The server has already decoded the parameters, so the joined text is form-encoded
            // again before hashing. A request without req_sig compares as an empty string and
            // fails.
            signature_ok = params["req_sig"] == md5_hex(form_url_encode(joined) + "KLUCZ");
            res.status = status;
            if (gzip_answer) {
                res.set_header("Content-Encoding", "gzip");
                res.set_content(*compress(answer, 2, kFramingGzip), "application/octet-stream");
            } else {
                res.set_content(answer, "application/octet-stream");
            }
        };
        server.http().Get("/api/xml/1.0/company/list", handler);
        server.http().Post("/api/xml/1.0/contractor/merge", handler);
        server.start();
        // This base ends in a slash and the paths begin with one: a doubled slash would miss the
        // route and give 404.
        state().services.document_service = server.base() + "/";
        // No route is registered below /test, so a 404 tells that the test address was used.
        state().services.document_service_test = server.base() + "/test";
        state().document_service_key = "KLUCZ";
        state().document_service_user = "biuro";
        state().document_service_test = false;
    }
    void TearDown() override {
        state().services = ServiceSettings{};
        state().document_service_key.clear();
        state().document_service_user.clear();
        state().program_id.clear();
    }

    // Declared before the server, which keeps its files below box.root; members are built in this
    // order and destroyed in reverse.
    Sandbox box;
    TestServer server{box.root / "server"};
    std::atomic<int> requests{0};
    std::string method, path, accept, answer = "<RESPONSE><STATUS>OK</STATUS></RESPONSE>";
    std::map<std::string, std::string> params;
    bool signature_ok = false, gzip_answer = false;
    int status = 200;
};

}  // namespace

TEST_F(DocumentService, AGetIsSignedAndItsAnswerKept) {
    EXPECT_EQ(salGet("/api/xml/1.0/company/list", "company_program_id=K1&x=a b"), 200) << last_error();
    EXPECT_EQ(method, "GET");
    EXPECT_TRUE(signature_ok);
    EXPECT_EQ(params["username"], "biuro");
    EXPECT_EQ(params["x"], "a b");
    EXPECT_EQ(params.count("command"), 0u);
    EXPECT_EQ(accept, "gzip, deflate");
    EXPECT_STREQ(kvrRestResponse(), answer.c_str()) << "an answer without Content-Encoding is kept as it came";

    gzip_answer = true;
    answer = "<RESPONSE><STATUS>OK</STATUS><COMPANIES>Łódź</COMPANIES></RESPONSE>";
    // An error status is returned as it is, and its body is still inflated and kept.
    status = 500;
    EXPECT_EQ(salGet("/api/xml/1.0/company/list", ""), 500);
    EXPECT_STREQ(kvrRestResponse(), answer.c_str());
}

// Unpacks the command parameter again instead of comparing its text, so the compressed bytes may
// change as long as the document comes back whole.
TEST_F(DocumentService, APostSendsItsDocumentAsGzipInBase64) {
    const std::string xml =
        "<ROOT><CONTRACTORS><CONTRACTOR><NAME>\"ALFA\" & syn</NAME></CONTRACTOR></CONTRACTORS></ROOT>";
    EXPECT_EQ(salPost("/api/xml/1.0/contractor/merge", "a=1", xml.c_str()), 200) << last_error();
    EXPECT_EQ(method, "POST");
    EXPECT_TRUE(signature_ok);
    const std::optional<std::string> packed = tvx::online::unbase64(params["command"]);
    ASSERT_TRUE(packed);
    EXPECT_EQ(packed->substr(0, 4), std::string("\x1F\x8B\x08\x00", 4));
    EXPECT_EQ(decompress(*packed).value_or("?"), xml);
}

TEST_F(DocumentService, FailuresAndTheReadyCheck) {
    state().document_service_key.clear();
    // A missing key has its own code, -2, and is found before any connection is made.
    EXPECT_EQ(salGet("/api/xml/1.0/company/list", ""), -2);
    EXPECT_EQ(last_error(), "Brak klucza API lub nazwy użytkownika");
    EXPECT_EQ(requests, 0) << "nothing sent";
    EXPECT_EQ(salGotowe(), 0);
    // Ready needs the account and the program identifier together; either one alone gives 0.
    salUstawKlucz("KLUCZ", "biuro");
    state().program_id = "0A1B2C3D";
    EXPECT_EQ(salGotowe(), 1);
    EXPECT_STREQ(salPobProgID(), "0A1B2C3D");

    // A gzip answer that does not inflate: -1 and no partial text.
    gzip_answer = false;
    server.http().Get("/api/xml/1.0/bad", [](const httplib::Request&, httplib::Response& res) {
        res.set_header("Content-Encoding", "gzip");
        // Ten bytes of valid gzip header and seven that are not deflate, so the failure comes from
        // inflating and not from recognising the format.
        res.set_content(std::string("\x1F\x8B\x08\x00\x00\x00\x00\x00\x00\x00garbage", 17), "application/octet-stream");
    });
    EXPECT_EQ(salGet("/api/xml/1.0/bad", ""), -1);
    EXPECT_STREQ(kvrRestResponse(), "");
    EXPECT_FALSE(last_error().empty());

    // Nothing is expected to listen on port 1, so the connection is refused; the error text must
    // name the host.
    state().services.document_service = "https://127.0.0.1:1";
    EXPECT_EQ(salGet("/api/xml/1.0/company/list", ""), -1);
    EXPECT_NE(last_error().find("127.0.0.1"), std::string::npos) << last_error();

    // The ordinary address still points to the closed port, so getting a status at all shows that
    // the switch chose the other base.
    state().document_service_test = true;
    EXPECT_EQ(salGet("/api/xml/1.0/company/list", ""), 404) << "the test server's base address";
}

TEST(DocumentServiceAccount, TheProgramIdIsMadeOnceAndKept) {
    Sandbox box;
    const std::string id = ensure_program_id(box.data);
    EXPECT_TRUE(std::regex_match(id, std::regex("[0-9A-F]{8}"))) << id;
    EXPECT_EQ(tvx::read_file(box.data / "saldeo.ini").value_or(""), "[Saldeo]\r\nProgID=" + id + "\r\n");
    EXPECT_EQ(ensure_program_id(box.data), id);

    // Several workstations starting at once keep one identifier.
    fs::remove(box.data / "saldeo.ini");
    // Sized before the threads start: each thread writes through a reference to its own slot,
    // which a growing vector would invalidate.
    std::vector<std::string> ids(8);
    std::vector<std::thread> threads;
    for (auto& slot : ids) threads.emplace_back([&slot, &box] { slot = ensure_program_id(box.data); });
    for (auto& t : threads) t.join();
    for (const std::string& other : ids) EXPECT_EQ(other, ids[0]);
    EXPECT_FALSE(ids[0].empty());

    // A file without the key gets it, its other lines kept.
    Sandbox::write(box.data / "saldeo.ini", "[Inne]\r\nA=1\r\n");
    // The new section goes to the end after a blank line, with the CRLF line ends the file already
    // uses.
    const std::string added = ensure_program_id(box.data);
    EXPECT_EQ(added.size(), 8u);
    EXPECT_EQ(tvx::read_file(box.data / "saldeo.ini").value_or(""),
              "[Inne]\r\nA=1\r\n\r\n[Saldeo]\r\nProgID=" + added + "\r\n");
}

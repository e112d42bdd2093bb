// The request routine, kvrRest, the downloads and the two taxpayer checks
// (the VAT-status portal and VIES) against stand-ins on 127.0.0.1.
#include "base/utf16.h"
#include "onlinelib/frame.h"
#include "onlinelib/rest.h"
#include "onlinelib/talvorex.h"
#include "onlinelib/tests/pki.h"
#include "onlinelib/tests/sandbox.h"
#include "onlinelib/tests/tls_server.h"
#include "onlinelib/xml_util.h"

#include <nlohmann/json.hpp>

#include <condition_variable>
#include <mutex>

using namespace tvx::online;
using namespace tvx::online::testing;
namespace fs = std::filesystem;

namespace {

std::string last_error() { return tvx::utf16::to_utf8(state().last_error); }

class Services : public ::testing::Test {
protected:
    void SetUp() override { state().services.ca_file = server.ca_file().string(); }
    // Releases a handler that is still waiting, so that shutting the server down need not sit out
    // the five seconds, and then restores the process-wide settings.
    void TearDown() override {
        {
            // The flag changes under the mutex; otherwise a handler that had just tested it and
            // was about to sleep could miss the notification.
            std::lock_guard lock(mutex);
            released = true;
        }
        wake.notify_all();
        state().services = ServiceSettings{};
    }
    // Holds a request open without answering. The predicate covers a release that came before the
    // wait as well as spurious wake-ups, and the time limit keeps a failed test from hanging.
    void wait_for_release() {
        std::unique_lock lock(mutex);
        wake.wait_for(lock, std::chrono::seconds(5), [&] { return released; });
    }

    Sandbox box;
    TestServer server{box.root / "server"};
    std::mutex mutex;
    std::condition_variable wake;
    bool released = false;
};

}  // namespace

TEST_F(Services, RestCallsSendTheirHeaderLinesAndKeepTheAnswer) {
    httplib::Headers seen;
    std::string body, method;
    server.http().Post("/api/(.*)", [&](const httplib::Request& r, httplib::Response& res) {
        seen = r.headers;
        body = r.body;
        method = r.method;
        // An HTTP error status is still an answer: kvrRest returns the 400 itself and keeps the
        // body. Zero is left for exchanges that failed.
        res.status = 400;
        res.set_content("{\"code\":\"WL-113\"}", "application/json");
    });
    server.http().Get("/cisza", [&](const httplib::Request&, httplib::Response&) { wait_for_release(); });
    // An answer without end: only the size setting stops it.
    server.http().Get("/bez-konca", [](const httplib::Request&, httplib::Response& res) {
        // Returning the result of the write ends the stream once the client has hung up.
        res.set_chunked_content_provider("application/json", [](size_t, httplib::DataSink& sink) {
            const std::string block(1024, 'x');
            return sink.write(block.data(), block.size());
        });
    });
    server.start();

    // The header text begins with empty lines, which must not end the header section early or turn
    // into empty headers.
    EXPECT_EQ(
        kvrRest((server.base() + "/api/search").c_str(), "application/json", "{\"a\":1}", "POST", "\r\n\r\nX-Test: 1"),
        400);
    EXPECT_STREQ(kvrRestResponse(), "{\"code\":\"WL-113\"}");
    EXPECT_EQ(method, "POST");
    EXPECT_EQ(body, "{\"a\":1}");
    EXPECT_EQ(seen.count("X-Test"), 1u);
    EXPECT_EQ(seen.find("X-Test")->second, "1");
    EXPECT_EQ(seen.find("Content-Type")->second, "application/json");
    EXPECT_EQ(header_lines("\r\n\r\nX-Test: 1"), std::vector<std::string>{"X-Test: 1"});
    // Lines holding only blanks are dropped, while the spaces inside a kept line stay: " accept:
    // a" keeps its leading one and "B: c " its trailing one.
    EXPECT_EQ(header_lines(" \n accept: a\r\nB: c \n"), (std::vector<std::string>{" accept: a", "B: c "}));

    // An empty error accepts whatever text was set, because finding an empty string always
    // succeeds; the separate check below still demands that there is one. A max_answer_bytes of 0
    // leaves the setting as it is.
    struct Case {
        std::string address;
        std::string error;  // a piece of the last-error text
        bool short_limits = false, untrusted = false;
        unsigned long long max_answer_bytes = 0;
    };
    // This server would answer any GET, so the refused certificate is the only thing that can make
    // its case fail.
    TestServer stranger{box.root / "stranger", TestServer::Kind::UntrustedHttps};
    stranger.http().Get("/.*",
                        [](const httplib::Request&, httplib::Response& res) { res.set_content("x", "text/plain"); });
    stranger.start();
    // The changed settings stay in force for the cases after them, so the one-second limits also
    // apply to the endless answer. That one passes its limit of 65536 bytes after 64 blocks of
    // 1024.
    const Case cases[] = {
        {"https://127.0.0.1:1/", "127.0.0.1"},
        {stranger.base() + "/", "SSL certificate problem"},
        {server.base() + "/cisza", "", true},
        {server.base() + "/bez-konca", "odpowiedź serwera przekracza dopuszczalny rozmiar 65536 bajtów", false, false,
         65536},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.address);
        if (c.short_limits) state().services.exchange_seconds = state().services.stall_seconds = 1;
        if (c.max_answer_bytes != 0) state().services.max_answer_bytes = c.max_answer_bytes;
        // Cleared first, so that any text found afterwards must come from this call.
        set_last_error("");
        EXPECT_EQ(kvrRest(c.address.c_str(), "", "", "GET", ""), 0);
        EXPECT_NE(last_error().find(c.error), std::string::npos) << last_error();
        EXPECT_FALSE(last_error().empty());
        // A failed exchange must also clear the body kept from the call before it.
        EXPECT_STREQ(kvrRestResponse(), "");
    }
}

TEST_F(Services, DownloadsFollowOneRedirectToHttpsAndLeaveNoPartialFile) {
    // This server does serve the file, so the redirect to it can fail only because the client
    // refuses to leave https.
    TestServer plain{box.root / "plain", TestServer::Kind::Http};
    plain.http().Get("/plik",
                     [](const httplib::Request&, httplib::Response& res) { res.set_content("po http", "text/plain"); });
    plain.start();
    server.http().Get("/plik", [](const httplib::Request&, httplib::Response& res) {
        res.set_content(std::string(300000, 'x'), "application/octet-stream");
    });
    server.http().Get("/dalej", [&](const httplib::Request&, httplib::Response& res) {
        res.status = 302;
        res.set_header("Location", server.base() + "/plik");
    });
    server.http().Get("/na-http", [&](const httplib::Request&, httplib::Response& res) {
        res.status = 301;
        res.set_header("Location", plain.base() + "/plik");
    });
    // The error page has a body, which must not end up in the target file.
    server.http().Get("/brak", [](const httplib::Request&, httplib::Response& res) {
        res.status = 404;
        res.set_content("nie ma", "text/plain");
    });
    server.start();
    const fs::path target = box.data / "instalator.exe";
    struct Case {
        std::string path;
        bool ok;
    };
    for (const Case& c : {Case{"/dalej", true}, Case{"/na-http", false}, Case{"/brak", false}}) {
        SCOPED_TRACE(c.path);
        // Without this the file from the successful case would still be there and spoil the checks
        // of the failing ones.
        fs::remove(target);
        EXPECT_EQ(download_file(server.base() + c.path, target), c.ok);
        EXPECT_EQ(fs::exists(target), c.ok);
        if (c.ok) {
            EXPECT_EQ(fs::file_size(target), 300000u);
        }
    }
    // The last case failed and its target was removed beforehand, so whatever the loop finds here
    // was left behind by a download.
    for (const auto& entry : fs::directory_iterator(box.data))
        EXPECT_EQ(entry.path().filename(), "instalator.exe") << "no temporary file is left";

    // With progress: every block is reported, and the callback may stop it.
    std::string received;
    // Starting at -1 keeps a progress callback that never ran from passing for one that reported a
    // total.
    long long last_total = -1, calls = 0;
    EXPECT_EQ(download(
                  server.base() + "/plik",
                  [&](const char* d, size_t n) {
                      received.append(d, n);
                      return true;
                  },
                  [&](long long, long long total) {
                      ++calls;
                      last_total = total;
                      return true;
                  }),
              200);
    EXPECT_EQ(received.size(), 300000u);
    EXPECT_EQ(last_total, 300000);
    EXPECT_GT(calls, 0);
    // Lets a report of zero bytes pass and stops at the first one with data, so the transfer is
    // cut off part-way. The result is then 0, not the 200 the server sent.
    EXPECT_EQ(download(
                  server.base() + "/plik", [](const char*, size_t) { return true; },
                  [](long long received_so_far, long long) { return received_so_far == 0; }),
              0);
}

namespace {

// The e-services portal: a page state in two headers, a session cookie, and
// the answer's HTML inside JSON.
struct Portal {
    // Filled in order of arrival: the bodies of the two POST requests, and the Cookie header of
    // all three requests.
    std::vector<std::string> bodies, cookies;
    std::string sentence =
        "Podmiot o podanym identyfikatorze podatkowym NIP jest zarejestrowany jako podatnik VAT czynny";
    // When false, the answer lacks the element that carries the sentence.
    bool span = true;

    // The handlers keep a pointer to this object, so it must stay alive and in place while the
    // server takes requests. The sentence and the span flag are read anew for each answer and can
    // be changed between calls.
    void install(httplib::Server& http) {
        http.Get("/_/", [this](const httplib::Request& r, httplib::Response& res) {
            cookies.push_back(r.get_header_value("Cookie"));
            // Only the name and value may come back in later requests; the Path attribute is an
            // instruction to the client.
            res.set_header("Set-Cookie", "sesja=ABC; Path=/");
            res.set_header("Fast-Ver-Last", "v1");
            res.set_header("Fast-Ver-Source", "s1");
            res.set_content("<html/>", "text/html");
        });
        http.Post("/_/ExecuteAction", [this](const httplib::Request& r, httplib::Response& res) {
            bodies.push_back(r.body);
            cookies.push_back(r.get_header_value("Cookie"));
            // The second page replaces the state, and its values hold a space and an ampersand.
            // The next body must carry them as v2%202 and s%262, which shows both that the newer
            // state is used and that it is encoded.
            res.set_header("Fast-Ver-Last", "v2 2");
            res.set_header("Fast-Ver-Source", "s&2");
            res.set_content("{}", "application/json");
        });
        http.Post("/_/EventOccurred", [this](const httplib::Request& r, httplib::Response& res) {
            bodies.push_back(r.body);
            cookies.push_back(r.get_header_value("Cookie"));
            // A span with another id stands first, so taking the first caption instead of the one
            // ending in b-3 would give the wrong text.
            const std::string html = "<div><span id=\"caption2_b-2\">Inny</span>" +
                                     (span ? "<span id=\"caption2_b-3\">" + sentence + "</span>" : std::string()) +
                                     "</div>";
            // A UTF-8 byte order mark comes before the JSON, and the client has to cope with it.
            res.set_content("\xEF\xBB\xBF" + nlohmann::json{{"html", html}}.dump(), "application/json");
        });
    }
};

}  // namespace

TEST_F(Services, ThePortalCheckWalksItsThreePagesWithTheSessionCookie) {
    Portal portal;
    portal.install(server.http());
    server.start();
    state().services.vat_portal = server.base() + "/";

    // The dashes are accepted on input and removed before sending, as the b-7 field below shows.
    EXPECT_EQ(mfSprawdzVAT(u"123-456-32-18"), 1) << last_error();
    EXPECT_EQ(last_error(), portal.sentence);
    ASSERT_EQ(portal.bodies.size(), 2u);
    EXPECT_EQ(portal.bodies[0], "ACTION__=1005&FAST_VERLAST__=v1&FAST_VERLAST_SOURCE__=s1");
    EXPECT_EQ(portal.bodies[1],
              "b-6=NIP&b-7=1234563218&DOC_MODAL_ID__=0&EVENT__=b-8&FAST_VERLAST__=v2%202&FAST_VERLAST_SOURCE__=s%262");
    // The first request has no cookie yet; both later ones must return the session from the first
    // answer.
    EXPECT_EQ(portal.cookies, (std::vector<std::string>{"", "sesja=ABC", "sesja=ABC"}));

    // This sentence still contains "jest zarejestrowany jako podatnik VAT", so a search for those
    // words alone would take it for a positive answer.
    portal.sentence = "Podmiot o podanym identyfikatorze podatkowym NIP nie jest zarejestrowany jako podatnik VAT";
    EXPECT_EQ(mfSprawdzVAT(u"1234563218"), 0);
    EXPECT_EQ(last_error(), portal.sentence);
    portal.span = false;
    // With no sentence found the message must become empty, so an old text is planted to show that
    // it is cleared.
    set_last_error("stary");
    EXPECT_EQ(mfSprawdzVAT(u"1234563218"), 0);
    EXPECT_EQ(last_error(), "");

    portal.bodies.clear();
    EXPECT_EQ(mfSprawdzVAT(u"123456321"), 2);
    EXPECT_EQ(last_error(), "Nieprawidłowy nr NIP (niewłaściwy format)");
    // The weights 6, 5, 7, 2, 3, 4, 5, 6, 7 over the first nine digits sum to 118, and 118 mod 11
    // is 8. The last digit must therefore be 8, and 7 gives code 3, while the nine-digit number
    // above fails on its length with 2.
    EXPECT_EQ(mfSprawdzVAT(u"1234563217"), 3);
    EXPECT_EQ(last_error(), "Nieprawidłowy nr NIP (niewłaściwa suma kontrolna)");
    EXPECT_TRUE(portal.bodies.empty()) << "no request for a malformed NIP";

    // An unreachable portal has its own code, so it can't be mistaken for the 0 of a taxpayer who
    // is not registered.
    state().services.vat_portal = "https://127.0.0.1:1";
    EXPECT_EQ(mfSprawdzVAT(u"1234563218"), 4);
    EXPECT_NE(last_error().find("127.0.0.1"), std::string::npos);
}

TEST_F(Services, ViesAnswersBecomeAJsonObjectInTheLastErrorText) {
    // The handler reads mode on each request, so one server plays the valid, invalid and fault
    // answers in turn.
    std::string mode, seen_action, seen_country, seen_number;
    server.http().Post("/vies", [&](const httplib::Request& r, httplib::Response& res) {
        seen_action = r.get_header_value("SOAPAction");
        // The request is parsed as XML and the values are read back as text, so they match only if
        // the client escaped them properly. The nodes belong to doc and are usable only while it
        // lives.
        const XmlDoc doc = parse_xml(r.body);
        xmlNode* call = child_element(child_element(xmlDocGetRootElement(doc.get()), "Body"), "checkVat");
        seen_country = node_text(child_element(call, "countryCode"));
        seen_number = node_text(child_element(call, "vatNumber"));
        if (mode == "fault") {
            // SOAP over HTTP sends a fault with status 500, so the client has to read the body of
            // an error answer to find the reason.
            res.status = 500;
            res.set_content(
                "<env:Envelope xmlns:env=\"http://schemas.xmlsoap.org/soap/envelope/\"><env:Body><env:Fault>"
                "<faultcode>env:Server</faultcode><faultstring>MS_UNAVAILABLE</faultstring></env:Fault>"
                "</env:Body></env:Envelope>",
                "text/xml");
            return;
        }
        const bool valid = mode == "valid";
        res.set_content(
            "<env:Envelope xmlns:env=\"http://schemas.xmlsoap.org/soap/envelope/\"><env:Body>"
            "<ns2:checkVatResponse xmlns:ns2=\"urn:ec.europa.eu:taxud:vies:services:checkVat:types\">"
            "<ns2:countryCode>DE</ns2:countryCode><ns2:vatNumber>" +
                xml_escape(seen_number) +
                "</ns2:vatNumber>"
                "<ns2:requestDate>2024-03-05+01:00</ns2:requestDate><ns2:valid>" +
                (valid ? "true" : "false") + "</ns2:valid><ns2:name>" + (valid ? "Firma \"Quote\" GmbH" : "---") +
                "</ns2:name>"
                "<ns2:address>" +
                (valid ? "Hauptstr. 1\n10115 Berlin" : "---") +
                "</ns2:address>"
                "</ns2:checkVatResponse></env:Body></env:Envelope>",
            "text/xml");
    });
    server.start();
    state().services.vies = server.base() + "/vies";

    mode = "valid";
    // The number contains <, > and &, which would break the request if they were inserted
    // unescaped.
    EXPECT_EQ(viesCheckVat("DE", "123<456>&"), 1) << last_error();
    EXPECT_EQ(seen_action, "\"\"");
    EXPECT_EQ(seen_country, "DE");
    EXPECT_EQ(seen_number, "123<456>&") << "the number travels as escaped text";
    // ordered_json keeps the keys as they were written, so the comparison below also checks their
    // order; a plain json would sort them.
    const nlohmann::ordered_json j = nlohmann::ordered_json::parse(last_error());
    // The date 2024-03-05+01:00 comes out with midnight as its time and without the offset, and
    // the line break in the address survives.
    EXPECT_EQ(j.dump(),
              "{\"countryCode\":\"DE\",\"vatNumber\":\"123<456>&\",\"requestDate\":\"2024-03-05 00:00:00.000\","
              "\"valid\":true,\"name\":\"Firma \\\"Quote\\\" GmbH\",\"address\":\"Hauptstr. 1\\n10115 Berlin\"}");

    mode = "invalid";
    // A number that is not valid is still a complete answer: the code is 0 and the JSON object is
    // delivered as before, with the service's dashes for the name.
    EXPECT_EQ(viesCheckVat("DE", "999"), 0);
    EXPECT_EQ(nlohmann::json::parse(last_error()).at("valid"), false);
    EXPECT_EQ(nlohmann::json::parse(last_error()).at("name"), "---");

    mode = "fault";
    // The fault has a code of its own, and the message carries the faultstring in place of a JSON
    // object.
    EXPECT_EQ(viesCheckVat("DE", "999"), 3);
    EXPECT_EQ(last_error(), "błąd usługi (SOAP Fault): MS_UNAVAILABLE");
}

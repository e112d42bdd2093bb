// The company-register lookup through the client server's gateway, with the
// account check that gives the day's token, and the search of a running
// program by its file name.
#include "base/utf16.h"
#include "onlinelib/account.h"
#include "onlinelib/frame.h"
#include "onlinelib/secrets.h"
#include "onlinelib/talvorex.h"
#include "onlinelib/tests/sandbox.h"
#include "onlinelib/tests/tls_server.h"

#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <atomic>

using namespace tvx::online;
using namespace tvx::online::testing;
namespace fs = std::filesystem;

// POSIX leaves it to the program to declare this variable, which posix_spawn needs below to pass
// the environment on.
extern char** environ;

namespace {

std::string last_error() { return tvx::utf16::to_utf8(state().last_error); }

class Regon : public ::testing::Test {
protected:
    void SetUp() override {
        unsetenv("DBUS_SESSION_BUS_ADDRESS");  // the secrets take the file road
        forget_secret_place();
        forget_account();
        state().services = ServiceSettings{};
        state().services.ca_file = server.ca_file().string();
        server.http().Post("/konto", [this](const httplib::Request& r, httplib::Response& res) {
            ++account_checks;
            account_body = r.body;
            // The token contains +, / and =, which have to be percent-encoded in a form body, so a
            // token pasted in raw would show up in the comparison.
            res.set_content("{\"token\":\"a+b/c=\"}", "application/json");
        });
        server.http().Post("/gusapi/regon.php", [this](const httplib::Request& r, httplib::Response& res) {
            regon_body = r.body;
            res.status = status;
            res.set_content(answer, "application/json");
        });
        server.start();
        state().services.client_server = server.base();
        state().services.account_check = "/konto";
    }
    void TearDown() override {
        state().services = ServiceSettings{};
        forget_account();
        forget_secret_place();
    }
    // Puts the login into the ini file and the password into the secret store, then drops the
    // remembered account so that the next call reads the new one. A test can therefore make calls
    // without an account first.
    void with_account() {
        Sandbox::write(box.data / "kvrlic.ini", "[Klient]\r\nLogin=jan\r\n");
        ASSERT_TRUE(secrets().write(kAccountPassword, "tajne"));
        forget_account();
    }

    // The server's directory lies inside the sandbox, so the sandbox is declared first and
    // destroyed last.
    Sandbox box;
    TestServer server{box.root / "server"};
    // The handler increments this on a server thread while the test reads it from its own.
    std::atomic<int> account_checks{0};
    std::string account_body, regon_body;
    int status = 200;
    std::string answer = "{\"dane\":[{\"nip\":\"1234563218\",\"nazwa\":\"ALFA\"}]}";
};

}  // namespace

TEST_F(Regon, TheGatewayIsAskedWithTheDaysTokenAndItsAnswersBecomeCodes) {
    EXPECT_EQ(uslRegonNip("1234563218", 0), 2) << "no account";
    EXPECT_EQ(account_checks, 0);
    with_account();

    EXPECT_EQ(uslRegonNip("", 0), 3);
    EXPECT_EQ(uslRegonNip("1234563218,", 1), 4) << "the empty piece after the comma";
    // Only the last digit differs from the valid 1234563218, so the check digit alone causes the
    // refusal.
    EXPECT_EQ(uslRegonNip("1234563217", 0), 4);
    EXPECT_TRUE(regon_body.empty()) << "nothing sent for 3 and 4";

    EXPECT_EQ(uslRegonNip("1234563218,5260250995", 1), 0) << last_error();
    // The second argument 1 sends the action nipy with the whole list, whose comma travels as %2C.
    // Comparing the full body also fixes the order of the fields.
    EXPECT_EQ(regon_body, "akcja=nipy&klient=Talvorex&stanowisko=" + workstation_id() +
                              "&token=a%2Bb%2Fc%3D&nip=1234563218%2C5260250995");
    EXPECT_EQ(account_body, "login=jan&haslo=tajne&stanowisko=" + workstation_id());
    EXPECT_STREQ(kvrRestResponse(), answer.c_str());
    EXPECT_EQ(workstation_id().size(), 64u);

    struct Case {
        int status;
        std::string answer;
        int32_t code;
        std::string error;
    };
    // An error code in the JSON is added to 100, so 4 becomes 104; without one the result is plain
    // 100 with a general message.
    const Case cases[] = {
        {404, "{\"komunikat\":\"Brak\",\"kodBledu\":4}", 104, "Brak"},
        {500, "{}", 100, "Nieznany błąd..."},
        {502, "<html>zły</html>", 100, "stary"},  // no JSON: the last-error text stays
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.answer);
        status = c.status;
        answer = c.answer;
        // A known old text shows whether the call replaced the message or left it alone.
        set_last_error("stary");
        EXPECT_EQ(uslRegonNip("1234563218", 0), c.code);
        EXPECT_EQ(last_error(), c.error);
        EXPECT_STREQ(kvrRestResponse(), c.answer.c_str());
        // The ampersand in the eleven characters matters: it tells the single action nip from
        // nipy.
        EXPECT_EQ(regon_body.substr(0, 11), "akcja=nip&k");
    }
    // Four lookups have reached the gateway by now, the list and the three cases, yet the account
    // was checked once.
    EXPECT_EQ(account_checks, 1) << "one token a day";

    // A refused connection gives 100 as well, but the message names the address and the previous
    // response body is gone.
    state().services.client_server = "https://127.0.0.1:1";
    EXPECT_EQ(uslRegonNip("1234563218", 0), 100);
    EXPECT_NE(last_error().find("127.0.0.1"), std::string::npos) << last_error();
    EXPECT_STREQ(kvrRestResponse(), "");
}

// Both missing settings return 2, the same code as a missing account, so only the setting's name
// in the message tells them apart. The client server is put back before the second half, to leave
// the account check as the only gap.
TEST_F(Regon, WithoutTheClientServerTheCallsSaySo) {
    with_account();
    state().services.client_server.clear();
    EXPECT_EQ(uslRegonNip("1234563218", 0), 2);
    EXPECT_NE(last_error().find("SerwerKlienta"), std::string::npos) << last_error();
    state().services.client_server = server.base();
    state().services.account_check.clear();
    EXPECT_EQ(uslRegonNip("1234563218", 0), 2);
    EXPECT_NE(last_error().find("KontoKlienta"), std::string::npos) << last_error();
}

// A client server at an address without TLS (a stand-in speaking plain HTTP
// on 127.0.0.1) gets neither the password nor the day's token: each call
// refuses before it connects, naming the setting.
TEST_F(Regon, NeitherThePasswordNorTheTokenGoesOverPlainHttp) {
    with_account();
    TestServer plain{box.root / "plain", TestServer::Kind::Http};
    std::atomic<int> requests{0};
    // Both handlers would give a proper answer, so a call that did connect would be counted and
    // would succeed.
    plain.http().Post("/konto", [&](const httplib::Request&, httplib::Response& res) {
        ++requests;
        res.set_content("{\"token\":\"t0\"}", "application/json");
    });
    plain.http().Post("/gusapi/regon.php", [&](const httplib::Request&, httplib::Response& res) {
        ++requests;
        res.set_content(answer, "application/json");
    });
    plain.start();
    ASSERT_TRUE(plain.base().starts_with("http://")) << plain.base();
    std::string upper = plain.base();
    upper.replace(0, 4, "HTTP");
    for (const std::string& base : {plain.base(), upper}) {
        SCOPED_TRACE(base);
        state().services.client_server = base;
        const auto checked = check_account(current_account());
        ASSERT_FALSE(checked.ok());
        EXPECT_NE(checked.error().message.find("SerwerKlienta"), std::string::npos) << checked.error().message;
        EXPECT_NE(checked.error().message.find("https://"), std::string::npos) << checked.error().message;
        EXPECT_EQ(uslRegonNip("1234563218", 0), 2);
        EXPECT_NE(last_error().find("SerwerKlienta"), std::string::npos) << last_error();
    }
    // A token the day began with at the https address does not follow the
    // setting to plain HTTP either.
    state().services.client_server = server.base();
    // This lookup fetches a token over TLS, so the refusal that follows happens with a valid token
    // already in hand. It also accounts for the single check counted at the end.
    EXPECT_EQ(uslRegonNip("1234563218", 0), 0) << last_error();
    state().services.client_server = plain.base();
    EXPECT_EQ(uslRegonNip("1234563218", 0), 2);
    EXPECT_NE(last_error().find("SerwerKlienta"), std::string::npos) << last_error();
    EXPECT_EQ(requests, 0);
    EXPECT_EQ(account_checks, 1);
}

// Runs a copy of /bin/sleep under a mixed-case name and looks for it in lower case. The name
// without its extension must not match, so the search compares the whole file name.
TEST(ProcessSearch, AProgramIsFoundByItsFileNameWhateverTheLetterCase) {
    Sandbox box;
    // The name carries our pid: another test run on this machine may be looking for its own copy.
    const std::string pid_text = std::to_string(::getpid());
    const fs::path copy = box.root / ("Podglad" + pid_text + ".BIN");
    // The pid is made of ASCII digits, so each char widens directly to one UTF-16 unit.
    const std::u16string stem = u"podglad" + std::u16string(pid_text.begin(), pid_text.end());
    const std::u16string wanted = stem + u".bin";
    fs::copy_file("/bin/sleep", copy);
    pid_t pid = 0;
    char* argv[] = {const_cast<char*>(copy.c_str()), const_cast<char*>("30"), nullptr};
    ASSERT_EQ(posix_spawn(&pid, copy.c_str(), nullptr, nullptr, argv, environ), 0);
    EXPECT_EQ(kvrZnajdzPokazProces(wanted.c_str()), 1);
    EXPECT_EQ(kvrZnajdzPokazProces(stem.c_str()), 0);
    kill(pid, SIGTERM);
    // Reaping the child removes its entry from the process table; the next search could otherwise
    // still come across the zombie.
    waitpid(pid, nullptr, 0);
    EXPECT_EQ(kvrZnajdzPokazProces(wanted.c_str()), 0);
    EXPECT_EQ(kvrZnajdzPokazProces(u""), 0);
}

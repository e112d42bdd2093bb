// The online-services settings and the program update in the real program:
// the account typed into "L - Parametry usług on-line", then "P - Pobierz i
// zainstaluj nową wersję" against a client-server stand-in on 127.0.0.1,
// and the script the launcher runs on a copy of the program folder.
#include "base/xbase.h"
#include "onlinelib/tests/packages.h"
#include "onlinelib/tests/tls_server.h"
#include "prog_fixture.h"

#include <sys/wait.h>

#include <atomic>
#include <ctime>

namespace tvx::prog::testing {
namespace {

using online::testing::PackageEntry;
using online::testing::SigningKey;
using online::testing::TestServer;

// Runs the real binary from a private copy of the program folder against a local TLS server that
// plays the account service, the company register, the version list and the download. The program
// is steered to it by configuration files and environment variables under root(), so SetUp has to
// finish before a test calls run(). The request bodies and the counter are kept for the tests to
// inspect afterwards.
class ProgUpdate : public ProgTest {
protected:
    void SetUp() override {
        ProgTest::SetUp();
        // The update replaces files beside the binary, so it works on a copy. The helper and the
        // key folder are placed in that copy.
        m_bin = use_program_copy();
        fs::copy_file(TVX_UPDATE_HELPER, m_bin / "tvxaktualizuj");
        fs::create_directories(m_bin / "klucze");
        // This is the public half of the key that signs the package further down; with a key from
        // another pair the signature would not match.
        std::ofstream(m_bin / "klucze" / "producent.pem") << maker.public_pem();
        package = online::testing::tar_xz({{"wersja", "24001 2"},
                                           {"xsd", "", PackageEntry::Folder},
                                           {"xsd/nowy.xsd", "<schema/>"},
                                           {"zmiany.txt", "24.1b\n"}});
        // The token t0 handed out here has to come back in the register lookup, which the NIP test
        // checks.
        server.http().Post("/konto", [this](const httplib::Request& r, httplib::Response& res) {
            account_body = r.body;
            res.set_content("{\"token\":\"t0\"}", "application/json");
        });
        // The name and address come in mixed case and in separate parts, so the test can see how
        // the program joins and capitalises them.
        server.http().Post("/gusapi/regon.php", [this](const httplib::Request& r, httplib::Response& res) {
            regon_body = r.body;
            res.set_content(R"({"dane":[{"nip":"1234563218","name":"Alfa Handel sp. z o.o.","street":"ul. Długa",)"
                            R"("propertyNumber":"5","apartmentNumber":"2","zipCode":"00-001","city":"Warszawa"}]})",
                            "application/json");
        });
        // The package address is built from server.base() when the request arrives. data_wydania
        // is a day number counted from 30 December 1899.
        server.http().Get(
            "/cgi-bin/klient/ModKlient/SprawdzWersje", [this](const httplib::Request&, httplib::Response& res) {
                ++list_requests;
                res.set_content(R"({"wersje":[{"wersja_num":24001,"wydanie_num":2,"min_wersja_num":23000,)"
                                R"("min_wydanie_num":0,"wersja_str":"24.1b","akt_url":")" +
                                    server.base() + R"(/aktualizacja-24.1b.tar.xz","data_wydania":45356,"opis":"x"}]})",
                                "application/json");
            });
        server.http().Get("/aktualizacja-24.1b.tar.xz", [this](const httplib::Request&, httplib::Response& res) {
            res.set_content(package, "application/octet-stream");
        });
        // The signature is computed over the same bytes that the package route serves, so changing
        // package in a test keeps the two in step.
        server.http().Get("/aktualizacja-24.1b.tar.xz.sig", [this](const httplib::Request&, httplib::Response& res) {
            res.set_content(maker.sign(package), "application/octet-stream");
        });
        // The server is started before the configuration is written, since that takes over its
        // address and CA file.
        server.start();
        fs::create_directories(root() / "config/talvorex");
        // PlikCA names the CA file of the test server, which lets the program verify its
        // certificate.
        std::ofstream(root() / "config/talvorex/talvorex.dll.ini")
            << "[Siec]\nPlikCA=" << server.ca_file().string() << "\n[Adresy]\nSerwerKlienta=" << server.base()
            << "\nKontoKlienta=/konto\n";
        // The start-up check finds this release marked as read, so its
        // notice does not open in the middle of the script.
        const std::time_t now = std::time(nullptr);
        std::tm local{};
        localtime_r(&now, &local);
        char when[32];
        std::strftime(when, sizeof when, "%Y-%m-%d %H:%M:%S", &local);
        // Ostatnia carries the same number as data_wydania in the version list; if one changes,
        // the other must follow or the notice opens and takes the scripted keys.
        std::ofstream(root() / "config/talvorex/infower.ini")
            << "[Wersja]\r\nOstatnia=45356\r\nSprawdzano=" << when << "\r\n";
        fs::create_directories(root() / "tmp");
        // TMPDIR points to an empty folder of the test's own, so anything the download leaves
        // behind can be seen there.
        setenv("XDG_CONFIG_HOME", (root() / "config").c_str(), 1);
        setenv("XDG_DATA_HOME", (root() / "share").c_str(), 1);
        setenv("TMPDIR", (root() / "tmp").c_str(), 1);
        // The bus address is remembered so that TearDown can restore it; an empty m_bus means
        // there was none to put back.
        if (const char* bus = std::getenv("DBUS_SESSION_BUS_ADDRESS")) m_bus = bus;
        unsetenv("DBUS_SESSION_BUS_ADDRESS");  // the password takes the file road
    }
    void TearDown() override {
        for (const char* v : {"XDG_CONFIG_HOME", "XDG_DATA_HOME", "TMPDIR"}) unsetenv(v);
        if (!m_bus.empty()) setenv("DBUS_SESSION_BUS_ADDRESS", m_bus.c_str(), 1);
        // With an error_code the removal does not throw, so the base class still gets its
        // TearDown.
        std::error_code ec;
        fs::remove_all(server_dir, ec);
        ProgTest::TearDown();
    }

    // Static because it runs in a member initialiser, while the fixture is still being built.
    static fs::path temporary_folder() {
        char tmpl[] = "/tmp/tvx-prog-upd-XXXXXX";
        return mkdtemp(tmpl);
    }
    // Members are initialised in the order of declaration, so the folder has to stand before the
    // server that is given it.
    const fs::path server_dir = temporary_folder();
    TestServer server{server_dir};
    SigningKey maker;
    std::string package, account_body, regon_body;
    // Atomic because the server's handler counts up outside the test's own thread of control.
    std::atomic<int> list_requests{0};
    fs::path m_bin;
    std::string m_bus;
};

}  // namespace

// The run covers two separate stages: the program only downloads and unpacks beside itself and
// leaves a script in the data folder, and the script then puts the files in place. The checks
// between the stages pin down that split.
TEST_F(ProgUpdate, TheAccountIsSetThenTheSignedPackageIsDownloadedAndTheLaunchersScriptInstallsIt) {
    make_folder();
    // "L": the account typed and confirmed (F2 checks it at the server), then
    // "L" again and Esc; "#" "P": the download, and the program ends.
    const ProgRun r = run(std::string(kDismissPrintAlert) +
                          "keys ENTER\nkeys 'P' 'L'\nkeys ENTER\ntext jan\nkeys ENTER\ntext tajne\nkeys ENTER\n"
                          "keys F2\ndump tested\nkeys ENTER\nkeys PGDN\n"
                          "keys 'L'\ndump again\nkeys ESC ESC\n"
                          "keys '#' 'P'\n");
    ASSERT_EQ(r.exit_code, 0) << r.err;
    EXPECT_TRUE(r.dump("tested").has("Połączenie oraz dane logowania zostały sprawdzone poprawnie."))
        << r.dump("tested").text();
    // The account service gets the login and password as typed, whereas the screen and the stored
    // files checked below must not show the password.
    EXPECT_NE(account_body.find("login=jan&haslo=tajne&"), std::string::npos) << account_body;
    const Dump& again = r.dump("again");
    EXPECT_TRUE(again.has("Parametry usług on-line")) << again.text();
    EXPECT_TRUE(again.has("jan")) << again.text();
    EXPECT_TRUE(again.has("*****")) << again.text();
    EXPECT_FALSE(again.has("tajne")) << again.text();
    EXPECT_TRUE(again.has("Hasło jest przechowywane zaszyfrowane w pliku użytkownika.")) << again.text();
    // The whole file is compared, so anything stored here besides the login would fail the test.
    EXPECT_EQ(read("kvrlic.ini"), "[Klient]\r\nLogin=jan\r\n");
    EXPECT_EQ(read_file(root() / "config/talvorex/hasla").value_or("").find("tajne"), std::string::npos);

    EXPECT_GE(list_requests, 1) << "the start-up check may have asked already";
    // The key script asks for no dump after "again", so this screen is reached as the last one of
    // the run and not by a name.
    EXPECT_TRUE(r.dumps.back().second.has("Aktualizacja programu....")) << r.dumps.back().second.text();
    ASSERT_TRUE(exists("instart.bat"));
    EXPECT_TRUE(fs::is_directory(m_bin / ".aktualizacja"));
    EXPECT_FALSE(fs::exists(m_bin / "zmiany.txt")) << "nothing is in place before the program has ended";

    // The launcher's job: the script in the data folder, with /bin/sh.
    const std::string command = "cd '" + dir().string() + "' && TERM=dumb /bin/sh instart.bat >/dev/null 2>&1";
    // std::system returns a wait status, not the exit code, so it has to be taken apart with the W
    // macros.
    const int status = std::system(command.c_str());
    ASSERT_TRUE(WIFEXITED(status));
    EXPECT_EQ(WEXITSTATUS(status), 0);
    EXPECT_EQ(read_file(m_bin / "zmiany.txt").value_or(""), "24.1b\n");
    EXPECT_EQ(read_file(m_bin / "xsd" / "nowy.xsd").value_or(""), "<schema/>");
    EXPECT_TRUE(fs::exists(m_bin / "prog")) << "files the package lacks stay";
    // The unpacked folder and the journal must both be gone once the script has finished.
    EXPECT_FALSE(fs::exists(m_bin / ".aktualizacja"));
    EXPECT_FALSE(fs::exists(m_bin / ".aktualizacja.dziennik"));
    EXPECT_TRUE(fs::is_empty(root() / "tmp")) << "the download's private folder is removed";
}

// The lookup needs both the account, which yields the token, and the option switched on by 'T' in
// the settings; only then does leaving the NIP field fill in the name and address.
TEST_F(ProgUpdate, ANipTypedInTheSalesRegisterIsFilledFromTheCompanyRegister) {
    make_folder();
    add_company("ALFA");
    // The account and "Pobieranie danych kontrahenta z bazy REGON" set in
    // "L"; then a new row of the March sales register and its NIP.
    const std::string settings =
        "keys ENTER\nkeys 'P' 'L'\nkeys ENTER\ntext jan\nkeys ENTER\ntext tajne\nkeys ENTER\n"
        "keys 'T'\nkeys PGDN\nkeys ESC\n";
    const ProgRun r = run(std::string(kDismissPrintAlert) + settings +
                          "keys HOME ENTER\nkeys ENTER\nkeys HOME ENTER\nkeys '3' ENTER\nkeys 'K'\nkeys RIGHT ENTER\n"
                          "dump register\nkeys INS\ndump new\n"
                          "text 05\nkeys ENTER\ntext FV 1/03\nkeys ENTER\ntext 1234563218\nkeys ENTER\ndump filled\n"
                          "keys ESC ESC ESC ESC ESC ESC ESC ESC\nkeys ESC ENTER\n");
    ASSERT_EQ(r.exit_code, 0) << r.err;
    const Dump& filled = r.dump("filled");
    // The reply's street "ul. Długa" with numbers 5 and 2 becomes "UL. DŁUGA 5/2", followed by the
    // postal code and the city.
    EXPECT_TRUE(filled.has("ALFA HANDEL SP. Z O.O.")) << filled.text();
    EXPECT_TRUE(filled.has("UL. DŁUGA 5/2, 00-001 WARSZAWA")) << filled.text();
    // The request is checked in two pieces, which leaves the value after stanowisko= open.
    EXPECT_NE(regon_body.find("akcja=nip&klient=Talvorex&stanowisko="), std::string::npos) << regon_body;
    EXPECT_NE(regon_body.find("&token=t0&nip=1234563218"), std::string::npos) << regon_body;
}

TEST_F(ProgUpdate, TheCheckOnRequestShowsTheNoticeAndMarksItRead) {
    make_folder();
    // No check at start, so nothing runs in the background when "S" asks.
    VarStore olparam;
    olparam.set("OLPARAM_SA", false);
    olparam.set("OLPARAM_RA", false);
    olparam.set("OLPARAM_RD", Decimal(180));
    ASSERT_TRUE(olparam.save(file("olparam.mem"), "OLPARAM_").ok());
    // SetUp marked this release as read. Without the file it counts as unread, and whatever is
    // found there after the run was written by the program.
    fs::remove(root() / "config/talvorex/infower.ini");
    const ProgRun r = run(std::string(kDismissPrintAlert) +
                          "keys ENTER\nkeys '#' 'S'\ndump notice\n"
                          "keys SPACE\ndump ticked\nkeys ENTER\ndump closed\nkeys ESC ENTER\n");
    ASSERT_EQ(r.exit_code, 0) << r.err;
    const Dump& notice = r.dump("notice");
    // The date is data_wydania converted: day 45352 is 1 March 2024, so 45356 is 5 March.
    for (const char* text : {"Informacja o aktualizacji programu Talvorex", "Aktualizacje programu", "24.1b",
                             "Data wydania: 05.03.2024", "[ ] Oznacz jako przeczytane", "Enter - Zamknij"})
        EXPECT_TRUE(notice.has(text)) << text << "\n" << notice.text();
    EXPECT_TRUE(r.dump("ticked").has("[X] Oznacz jako przeczytane")) << r.dump("ticked").text();
    // Closing the notice must not be followed by the message that there are no updates.
    EXPECT_FALSE(r.dump("closed").has("Brak aktualizacji")) << r.dump("closed").text();
    const std::string marked = read_file(root() / "config/talvorex/infower.ini").value_or("");
    // The ticked box stores the release's own day number, the same value SetUp writes by hand to
    // keep the notice away.
    EXPECT_NE(marked.find("Ostatnia=45356"), std::string::npos) << marked;
    EXPECT_NE(marked.find("Sprawdzano="), std::string::npos) << marked;
}

}  // namespace tvx::prog::testing

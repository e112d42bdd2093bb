// The document service through the real program against an HTTPS stand-in
// on 127.0.0.1 that checks each request's signature as the service does,
// unpacks its command and answers fixture XML: Alt+S of the company list
// links the company, and I of the sales register imports the documents.
#include "base/xbase.h"
#include "onlinelib/compression.h"
#include "onlinelib/document_service.h"
#include "onlinelib/secrets.h"
#include "onlinelib/tests/tls_server.h"
#include "prog/tests/prog_fixture.h"
#include "screen/keys.h"

#include <openssl/evp.h>

#include <atomic>
#include <mutex>

namespace tvx::prog::testing {
namespace {

using online::testing::TestServer;

// Passes through the company list and stops at the company's month menu; the import tests go on
// with '1' for January and 'K'.
const std::string kToCompanies =
    std::string(kDismissPrintAlert) + "keys ENTER\nkeys HOME ENTER\nkeys ENTER\nkeys HOME ENTER\n";
// Ties the set-up together: it names the ss_ settings file and the stored key, stands as ProgID in
// saldeo.ini, and begins the ids the tests expect, such as 1A2B3C4D-FI-001.
const std::string kProgramId = "1A2B3C4D";
// The service's companies: another one first, then ours by its NIP.
const std::string kCompanies =
    "<?xml version=\"1.0\" encoding=\"UTF-8\"?><RESPONSE><STATUS>OK</STATUS><COMPANIES>"
    "<COMPANY><COMPANY_ID>40</COMPANY_ID><SHORT_NAME>INNA</SHORT_NAME><VAT_NUMBER>1111111111</VAT_NUMBER>"
    "<FULL_NAME>Inna sp. z o.o.</FULL_NAME><CITY>Gdańsk</CITY></COMPANY>"
    "<COMPANY><COMPANY_ID>55</COMPANY_ID><COMPANY_PROGRAM_ID></COMPANY_PROGRAM_ID><SHORT_NAME>ALFA SALDEO</SHORT_NAME>"
    "<VAT_NUMBER>5260001246</VAT_NUMBER><FULL_NAME>Alfa sp. j.</FULL_NAME><CITY>Łódź</CITY>"
    "<USERNAME>biuro</USERNAME></COMPANY></COMPANIES></RESPONSE>";

// Gives lower-case hex with two digits for each byte, 32 for MD5. The signature is compared as
// text, so both the case and the leading zero matter: the byte 10 must come out as "0a".
std::string md5_hex(const std::string& text) {
    unsigned char d[EVP_MAX_MD_SIZE];
    unsigned int n = 0;
    EVP_Digest(text.data(), text.size(), d, &n, EVP_md5(), nullptr);
    // Two digits and the closing zero that snprintf writes.
    char hex[3];
    std::string out;
    for (unsigned int i = 0; i < n; ++i) {
        std::snprintf(hex, sizeof hex, "%02x", d[i]);
        out += hex;
    }
    return out;
}

// Undoes the base64 of a request's command; text that cannot be decoded gives an empty string.
std::string base64_decode(const std::string& text) {
    std::string out(text.size(), '\0');
    const int n = EVP_DecodeBlock(reinterpret_cast<unsigned char*>(out.data()),
                                  reinterpret_cast<const unsigned char*>(text.data()), static_cast<int>(text.size()));
    if (n < 0) return {};
    size_t size = static_cast<size_t>(n);
    // EVP_DecodeBlock counts padding as decoded zero bytes, so one is taken off for each '=' at
    // the end. "QQ==" is reported as 3 bytes, and 3 - 2 leaves the single "A".
    for (size_t i = text.size(); i > 0 && text[i - 1] == '='; --i) --size;
    out.resize(size);
    return out;
}

// Every screen a run dumped, for the message of a failed run.
std::string screens(const ProgRun& r) {
    std::string out = r.err;
    for (const auto& [label, d] : r.dumps) out += "--- " + label + "\n" + d.text();
    return out;
}

// Runs the program against a TLS server that the test itself holds. SetUp lays out the settings,
// the API key and the environment that lead the program to it. A test puts its XML into answers
// under the request's path and then runs the program. The handler checks and records every
// request, and the test afterwards reads requests, policies and bodies together with the tables
// the program wrote.
class ProgDocumentService : public ProgTest {
protected:
    void SetUp() override {
        ProgTest::SetUp();
        const auto handler = [this](const httplib::Request& r, httplib::Response& res) {
            // The server may handle requests on several threads, and they all append to the same
            // lists. The tests read these lists without the lock, after run() has returned.
            std::lock_guard<std::mutex> lock(m_mutex);
            // The service's check: every item but req_sig, sorted without
            // regard to case, joined, form-encoded, with the key.
            std::vector<std::string> items;
            std::string signature, command;
            for (const auto& [k, v] : r.params) {
                // The signature cannot be part of the text it signs, so it is set aside and every
                // other item is collected.
                if (k == "req_sig") signature = v;
                else items.push_back(k + "=" + v);
                // The command is signed like the rest; the copy kept here is unpacked once the
                // signature has passed.
                if (k == "command") command = v;
            }
            // The lambda takes copies and lowers only those, so the order ignores case while the
            // items keep the spelling that goes into the hash.
            std::sort(items.begin(), items.end(), [](std::string a, std::string b) {
                for (char& c : a) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
                for (char& c : b) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
                return a < b;
            });
            std::string joined;
            for (const std::string& i : items) joined += i;
            // The key is appended after the encoding and is not an item of its own. A request that
            // fails here gets 403 and returns before it is recorded, so the request counts in the
            // tests stand for correctly signed requests only.
            if (signature != md5_hex(online::form_url_encode(joined) + "KLUCZ-API")) {
                res.status = 403;
                res.set_content("zły podpis", "text/plain");
                return;
            }
            requests.push_back(r.path);
            policies.push_back(r.get_param_value("policy"));
            // A request without a command still adds an empty string, which keeps the three lists
            // in step. A command that does not unpack is recorded as "?", so the comparison of
            // bodies fails visibly.
            bodies.push_back(command.empty() ? std::string()
                                             : online::decompress(base64_decode(command)).value_or("?"));
            // A path the test gave no answer for gets an empty body, still packed.
            const auto it = answers.find(r.path);
            res.set_header("Content-Encoding", "gzip");
            res.set_content(
                *online::compress(it == answers.end() ? std::string() : it->second, 2, online::kFramingGzip),
                "application/octet-stream");  // not packed again by the server
        };
        // Each path is served for one method and one version. A call with another method or
        // version never reaches the handler, so it is neither answered from the fixture nor
        // recorded.
        server.http().Get("/api/xml/1.17/company/list", handler);
        server.http().Post("/api/xml/1.0/company/synchronize", handler);
        server.http().Get("/api/xml/2.12/document/list", handler);
        server.http().Post("/api/xml/1.23/contractor/merge", handler);
        server.start();
        fs::create_directories(root() / "config/talvorex");
        // Written after start(), since it holds the running server's address. PlikCA names the
        // authority file that lets the program accept this server's certificate, and Saldeo sends
        // its calls here instead of to the public service.
        std::ofstream(root() / "config/talvorex/talvorex.dll.ini")
            << "[Siec]\nPlikCA=" << server.ca_file().string() << "\n[Adresy]\nSaldeo=" << server.base() << "\n";
        std::ofstream(root() / "config/talvorex" / ("ss_" + kProgramId + ".ini")) << "[Saldeo]\nUser=biuro\nTest=0\n";
        // These must be set before SecretFiles::current() is asked below, so that the key is
        // written under root(), where the program will look for it, and not in the home folder of
        // whoever runs the tests.
        setenv("XDG_CONFIG_HOME", (root() / "config").c_str(), 1);
        setenv("XDG_DATA_HOME", (root() / "share").c_str(), 1);
        setenv("XDG_STATE_HOME", (root() / "state").c_str(), 1);
        // Kept so that TearDown can put it back; m_bus stays empty when the variable was not set.
        if (const char* bus = std::getenv("DBUS_SESSION_BUS_ADDRESS")) m_bus = bus;
        unsetenv("DBUS_SESSION_BUS_ADDRESS");  // the key takes the file road
        const auto files = online::SecretFiles::current();
        ASSERT_TRUE(files);
        // The key stored here has to equal the one the handler appends, or every request would be
        // answered with 403.
        ASSERT_TRUE(
            online::SecretStore::on_file(*files).write(online::document_service_secret(kProgramId), "KLUCZ-API").ok());
    }
    void TearDown() override {
        for (const char* v : {"XDG_CONFIG_HOME", "XDG_DATA_HOME", "XDG_STATE_HOME"}) unsetenv(v);
        // An empty m_bus means there was no address to restore.
        if (!m_bus.empty()) setenv("DBUS_SESSION_BUS_ADDRESS", m_bus.c_str(), 1);
        // With an error_code a failed removal does not throw out of TearDown.
        std::error_code ec;
        fs::remove_all(server_dir, ec);
        ProgTest::TearDown();
    }

    // The company ALFA with its NIP, linked when a program id is given.
    void company(const std::string& program_id = "") {
        make_folder();
        add_company("ALFA");
        // The program takes its ProgID from the data folder, and the id points it to the settings
        // and the key written in SetUp.
        write("saldeo.ini", "[Saldeo]\r\nProgID=" + kProgramId + "\r\n");
        auto firma = dbf::Table::open(file("firma.dbf"));
        ASSERT_TRUE(firma.ok());
        ASSERT_TRUE((*firma)->go_to(1).ok());
        // The record is locked before the fields are put and committed before the lock goes, so
        // the run that follows reads the finished company.
        ASSERT_TRUE((*firma)->lock_record(1));
        // Written with dashes on purpose: the service sends 5260001246, and the two forms must be
        // recognised as the same number.
        ASSERT_TRUE((*firma)->put("NIP", Value("526-000-12-46")).ok());
        ASSERT_TRUE((*firma)->put("SALPRGID", Value(program_id)).ok());
        ASSERT_TRUE((*firma)->commit().ok());
        (*firma)->unlock_all();
    }
    // Opens the table anew on every call, so it reads what the program left on disk.
    std::string firma_field(const char* name) {
        auto firma = dbf::Table::open(file("firma.dbf"));
        // EXPECT and not ASSERT: ASSERT returns without a value, which a function that returns a
        // string cannot do.
        EXPECT_TRUE(firma.ok());
        EXPECT_TRUE((*firma)->go_to(1).ok());
        return (*firma)->text(name);
    }

    static fs::path temporary_folder() {
        // mkdtemp writes the final name into its argument, so this must be an array of its own and
        // not a literal. The path returned is a copy and outlives it.
        char tmpl[] = "/tmp/tvx-prog-sal-XXXXXX";
        return mkdtemp(tmpl);
    }
    // Declared before server, which is constructed from it: members are initialised in the order
    // of their declaration.
    const fs::path server_dir = temporary_folder();
    TestServer server{server_dir};
    std::mutex m_mutex;
    std::map<std::string, std::string> answers;
    // One index stands for the same request in all three.
    std::vector<std::string> requests, bodies, policies;
    std::string m_bus;
};

// Starts from a company that is not linked. The list must open on the entry with the company's own
// NIP: Enter is pressed without any arrow key and has to take id 55, although 40 comes first in
// the answer. 'T' then sends the synchronisation, and both ids are stored in firma.dbf.
TEST_F(ProgDocumentService, AltSInTheCompanyListLinksTheCompany) {
    company();
    answers["/api/xml/1.17/company/list"] = kCompanies;
    answers["/api/xml/1.0/company/synchronize"] =
        "<?xml version=\"1.0\" encoding=\"UTF-8\"?><RESPONSE><STATUS>OK</STATUS><RESULTS><COMPANY>"
        "<COMPANY_ID>55</COMPANY_ID><STATUS>MERGED</STATUS></COMPANY></RESULTS></RESPONSE>";
    // The print alert, the title screen, then "F - Obsługa firmy".
    const ProgRun r = run(std::string(kDismissPrintAlert) + "keys ENTER\nkeys ENTER\ndump companies\nkeys " +
                              std::to_string(screen::K_ALT_S) +
                              "\ndump list\nkeys ENTER\ndump question\nkeys 'T'\ndump linked\nkeys ENTER\n"
                              "dump after\nkeys ESC ESC ENTER\n",
                          {"TRYBSERWISOWY"});
    ASSERT_EQ(r.exit_code, 0) << screens(r);
    const Dump& list = r.dump("list");
    EXPECT_TRUE(list.has("ŁĄCZENIE FIRMY Z SALDEO SMART")) << list.text();
    EXPECT_TRUE(list.has("Firma: ALFA     NIP: 526-000-12-46")) << list.text();
    EXPECT_TRUE(list.has("Enter - wybierz i połącz     Esc - anuluj")) << list.text();
    EXPECT_TRUE(list.has("ALFA SALDEO")) << list.text();
    EXPECT_TRUE(list.has("Nazwa skrócona")) << list.text();
    EXPECT_TRUE(r.dump("question").has("Czy połączyć wybraną firmę? (Tak/Nie)")) << r.dump("question").text();
    EXPECT_TRUE(r.dump("linked").has("Firma została połączona")) << r.dump("linked").text();
    EXPECT_FALSE(r.dump("after").has("ŁĄCZENIE FIRMY")) << r.dump("after").text();
    EXPECT_EQ(firma_field("SALSALID"), "55");
    // The id the program made up itself and sent in the second request, now kept beside the
    // service's 55.
    EXPECT_EQ(firma_field("SALPRGID"), kProgramId + "-FI-001");
    // Adds every dumped screen to the output only when a check above has failed.
    if (HasFailure()) ADD_FAILURE() << screens(r);
    // Stops here on a wrong count, because bodies[1] is read further down.
    ASSERT_EQ(requests.size(), 2u);
    // Service mode: each request's body and each answer copied to the
    // user's own log folder, readable by the user alone; none in the data folder.
    std::vector<fs::path> requests_kept, answers_kept;
    for (const auto& e : fs::directory_iterator(root() / "state/talvorex")) {
        const std::string name = e.path().filename().string();
        // rfind with position 0 tests for the prefix only, so other files kept in that folder are
        // passed over.
        if (name.rfind("sal", 0) != 0) continue;
        if (name.ends_with(".req.xml")) requests_kept.push_back(e.path());
        if (name.ends_with(".res.xml")) answers_kept.push_back(e.path());
        // The mask leaves just the read, write and execute bits; they must be exactly read and
        // write for the owner, that is 0600.
        EXPECT_EQ(fs::status(e.path()).permissions() & fs::perms::all, fs::perms::owner_read | fs::perms::owner_write)
            << name;
    }
    ASSERT_EQ(requests_kept.size(), 1u) << "the company list has no body";
    EXPECT_EQ(answers_kept.size(), 2u);
    EXPECT_NE(read_file(requests_kept[0]).value_or("").find("<COMPANY_ID>55</COMPANY_ID>"), std::string::npos);
    for (const auto& e : fs::directory_iterator(dir()))
        EXPECT_FALSE(e.path().filename().string().ends_with(".xml")) << e.path();
    // Index 1 is the synchronisation, as the company list was asked for first. The body is
    // compared whole, so an extra element would fail as well.
    EXPECT_EQ(bodies[1],
              "<?xml version=\"1.0\" encoding=\"UTF-8\"?><ROOT><COMPANIES><COMPANY><COMPANY_ID>55</COMPANY_ID>"
              "<COMPANY_PROGRAM_ID>" +
                  kProgramId + "-FI-001</COMPANY_PROGRAM_ID></COMPANY></COMPANIES></ROOT>");
}

// Two sales documents arrive, FV 1/01 at 23 % and FV 2/01 at 8 %. The first loses its mark in the
// preview, so the import may post only the second and must name the first as skipped. The
// different rates let the sums in rejs.dbf tell which document was really posted.
TEST_F(ProgDocumentService, IInTheSalesRegisterImportsTheSentDocumentsMarkedInThePreview) {
    // Already linked, so the program goes straight to the documents and one request is expected in
    // all.
    company(kProgramId + "-FI-001");
    answers["/api/xml/2.12/document/list"] =
        "<?xml version=\"1.0\" encoding=\"UTF-8\"?><RESPONSE><STATUS>OK</STATUS><CONTRACTORS><CONTRACTOR>"
        "<CONTRACTOR_ID>C1</CONTRACTOR_ID><SHORT_NAME>ODB</SHORT_NAME><FULL_NAME>ODBIORCA SA</FULL_NAME>"
        "<VAT_NUMBER>5260001246</VAT_NUMBER><STREET>Polna 1</STREET><POSTCODE>00-001</POSTCODE><CITY>Warszawa</CITY>"
        "</CONTRACTOR></CONTRACTORS><DOCUMENTS>"
        "<DOCUMENT><NUMBER>FV 1/01</NUMBER><ISSUE_DATE>2024-01-10</ISSUE_DATE><SALE_DATE>2024-01-10</SALE_DATE>"
        "<FOLDER><MONTH>1</MONTH><YEAR>2024</YEAR></FOLDER><CONTRACTOR><CONTRACTOR_ID>C1</CONTRACTOR_ID></CONTRACTOR>"
        "<VAT_REGISTRIES><VAT_REGISTRY><RATE>23</RATE><NETTO>100.00</NETTO><VAT>23.00</VAT></VAT_REGISTRY>"
        "</VAT_REGISTRIES></DOCUMENT>"
        "<DOCUMENT><NUMBER>FV 2/01</NUMBER><ISSUE_DATE>2024-01-12</ISSUE_DATE><SALE_DATE>2024-01-12</SALE_DATE>"
        "<FOLDER><MONTH>1</MONTH><YEAR>2024</YEAR></FOLDER><CONTRACTOR><CONTRACTOR_ID>C1</CONTRACTOR_ID></CONTRACTOR>"
        "<VAT_REGISTRIES><VAT_REGISTRY><RATE>8</RATE><NETTO>50.01</NETTO><VAT>4.00</VAT></VAT_REGISTRY>"
        "</VAT_REGISTRIES></DOCUMENT></DOCUMENTS></RESPONSE>";
    // '1' opens January, the month of both documents' folders. The cursor is then led over the
    // box's buttons: RIGHT to the preview, RIGHT again to the options, and LEFT twice back to the
    // import.
    const ProgRun r = run(kToCompanies +
                          "keys '1' ENTER 'K' RIGHT ENTER\n"
                          "keys 'I'\ndump menu\n"
                          "keys DOWN ENTER\ndump box\n"
                          // The preview: the first document's mark taken off.
                          "keys RIGHT ENTER\ndump preview\nkeys ENTER\ndump unmarked\nkeys ESC\ndump box2\n"
                          "keys RIGHT ENTER\ndump options\nkeys ESC\n"
                          "keys LEFT LEFT ENTER\ndump question\nkeys 'T'\n"
                          "dump report\nkeys ESC\n"
                          "dump register\n"
                          "keys ESC ESC ESC ESC ESC ESC ENTER\n");
    ASSERT_EQ(r.exit_code, 0) << screens(r);
    const Dump& menu = r.dump("menu");
    EXPECT_TRUE(menu.has("Wybierz źródło importu")) << menu.text();
    EXPECT_TRUE(menu.has("J - Importuj z pliku JPK")) << menu.text();
    EXPECT_TRUE(menu.has("S - importuj z SaldeoSMART (wysłane)")) << menu.text();
    EXPECT_TRUE(menu.has("O - importuj z SaldeoSMART (odczytane ost. 10 dni)")) << menu.text();
    const Dump& box = r.dump("box");
    EXPECT_TRUE(box.has("IMPORT SPRZEDAŻY Z SALDEOSMART")) << box.text();
    EXPECT_TRUE(box.has(" Liczba pozycji sprzedaży: 2")) << box.text();
    EXPECT_TRUE(box.has("Liczba importowanych pozycji: 2")) << box.text();
    EXPECT_TRUE(box.has("[ Wykonaj import ]")) << box.text();
    EXPECT_TRUE(box.has("[ Anuluj ]")) << box.text();
    const Dump& preview = r.dump("preview");
    EXPECT_TRUE(preview.has("Import")) << preview.text();
    EXPECT_TRUE(preview.has("Folder")) << preview.text();
    EXPECT_TRUE(preview.has("  1/2024  ")) << preview.text();
    EXPECT_TRUE(preview.has("TAK")) << preview.text();
    EXPECT_TRUE(r.dump("unmarked").has("NIE")) << r.dump("unmarked").text();
    // Taking off one mark lowers the count from the 2 of the first box, so the preview and the box
    // share the same marks.
    EXPECT_TRUE(r.dump("box2").has("Liczba importowanych pozycji: 1")) << r.dump("box2").text();
    const Dump& options = r.dump("options");
    EXPECT_TRUE(options.has("Zezwól na import dokumentów z istniejącym nr")) << options.text();
    EXPECT_TRUE(options.has("Domyślna kolumna księgi (7,8)")) << options.text();
    EXPECT_TRUE(options.has("Oznacz kraje UE jako eksport")) << options.text();
    EXPECT_TRUE(options.has(" Zamknij ")) << options.text();
    EXPECT_TRUE(r.dump("question").has("Czy wykonać import danych sprzedaży? ( T / N )"));
    const Dump& report = r.dump("report");
    EXPECT_TRUE(report.has("IMPORT ZAKOŃCZONY")) << report.text();
    EXPECT_TRUE(report.has("Liczba zaimportowanych pozycji: 1")) << report.text();
    EXPECT_TRUE(report.has("Liczba pominiętych dokumentów: 1")) << report.text();
    // A skipped document is reported with its number and the reason, here the mark taken off by
    // hand.
    EXPECT_TRUE(report.has("Nr dokumentu: FV 1/01")) << report.text();
    EXPECT_TRUE(report.has("Przyczyna: Dokument nie został zaznaczony do importu")) << report.text();
    EXPECT_TRUE(r.dump("register").has("FV 2/01")) << r.dump("register").text();
    if (HasFailure()) ADD_FAILURE() << screens(r);
    ASSERT_EQ(requests.size(), 1u);
    EXPECT_EQ(requests[0], "/api/xml/2.12/document/list");
    // The menu entry decides the policy: the sent documents ask for SALDEO, while the last ten
    // days in the purchase test ask for LAST_10_DAYS.
    EXPECT_EQ(policies[0], "SALDEO");

    auto rejs = dbf::Table::open(file("rejs.dbf"));
    ASSERT_TRUE(rejs.ok());
    // Summed over the live rows; as exactly one is expected, the sums are that row's own amounts.
    Decimal net22, vat22, net07, vat07;
    int rows = 0;
    for ((void)(*rejs)->go_top(); !(*rejs)->eof(); (void)(*rejs)->skip(1)) {
        if ((*rejs)->text("DEL") != "+") continue;
        ++rows;
        net22 += (*rejs)->number("WART22");
        vat22 += (*rejs)->number("VAT22");
        net07 += (*rejs)->number("WART07");
        vat07 += (*rejs)->number("VAT07");
    }
    EXPECT_EQ(rows, 1);
    // A zero here shows that the 23 % document, 100.00 net, was not posted.
    EXPECT_EQ(net22, Decimal(0));
    EXPECT_EQ(vat22, Decimal(0));
    // The 8 % amounts go to the fields ending in 07. The VAT of 4.00 is the service's own and
    // agrees with the rate: 50.01 x 0.08 = 4.0008.
    EXPECT_EQ(net07, *Decimal::parse("50.01"));
    EXPECT_EQ(vat07, Decimal(4));
    auto kontr = dbf::Table::open(file("kontr.dbf"));
    ASSERT_TRUE(kontr.ok());
    int from_service = 0;
    for ((void)(*kontr)->go_top(); !(*kontr)->eof(); (void)(*kontr)->skip(1))
        from_service += (*kontr)->text("SALSALID") == "C1" && (*kontr)->text("ZRODLO") == "S" ? 1 : 0;
    // The document's contractor was added to the catalogue once, with the service's id C1 and the
    // source mark S.
    EXPECT_EQ(from_service, 1);
}

// Three contractors share one NIP, and the third has a blank source mark. The first two must be
// sent, and the answer brings them back in reverse order. Only matching by program id can then
// give each record its own service id; matching by NIP or by position would mix them up.
TEST_F(ProgDocumentService, AltSInTheContractorCatalogueSendsTheContractors) {
    company(kProgramId + "-FI-001");
    {
        {
            auto kontr = dbf::Table::open(file("kontr.dbf"));
            ASSERT_TRUE(kontr.ok());
            // One append lock covers all three rows and is released after the last flush.
            ASSERT_TRUE((*kontr)->lock_append());
            // ZRODLO is filled from the name's first letter: blank for the last name, "R" for the
            // other two.
            for (const char* name : {"ALFA HURT", "BETA SKLEP", "RĘCZNY"}) {
                ASSERT_TRUE((*kontr)->append_blank().ok());
                const Record fields{{"DEL", "+"},
                                    {"FIRMA", "  1"},
                                    {"NAZWA", name},
                                    {"NR_IDENT", "PL 526-000-12-46"},
                                    {"KODPOCZT", "00-001"},
                                    {"MIASTO", "Warszawa"},
                                    {"ULICA", "Polna"},
                                    {"NRBUD", "1"},
                                    {"ZRODLO", name[0] == 'R' ? " " : "R"}};
                for (const auto& [k, v] : fields) ASSERT_TRUE((*kontr)->put(k, v).ok()) << k;
                ASSERT_TRUE((*kontr)->flush().ok());
            }
            (*kontr)->unlock_all();
        }
        // The rows were put in behind the program's back, so the indexes are built anew before the
        // run, and the workspace is closed so that it holds no table open meanwhile.
        dbf::Workspace ws;
        data::Session session{ws, dir(), {}};
        ASSERT_TRUE(data::DBFUTWORZINDEKSY(session, {}, dir()).ok());
        ws.close_all();
    }
    // Both come back under the program ids sent; their NIP is the same.
    answers["/api/xml/1.23/contractor/merge"] =
        "<?xml version=\"1.0\" encoding=\"UTF-8\"?><RESPONSE><STATUS>OK</STATUS><RESULTS>"
        "<CONTRACTOR><STATUS>CREATED</STATUS><CONTRACTOR_PROGRAM_ID>" +
        kProgramId +
        "-KN-001-000002</CONTRACTOR_PROGRAM_ID>"
        "<CONTRACTOR_ID>902</CONTRACTOR_ID><VAT_NUMBER>5260001246</VAT_NUMBER></CONTRACTOR>"
        "<CONTRACTOR><STATUS>MERGED</STATUS><CONTRACTOR_PROGRAM_ID>" +
        kProgramId +
        "-KN-001-000001</CONTRACTOR_PROGRAM_ID>"
        "<CONTRACTOR_ID>901</CONTRACTOR_ID><VAT_NUMBER>5260001246</VAT_NUMBER></CONTRACTOR></RESULTS></RESPONSE>";
    // Main menu, the first company, "K - Katalogi firmy...", "K - Kontrahenci".
    const ProgRun r = run(std::string(kDismissPrintAlert) +
                          "keys ENTER\nkeys HOME ENTER ENTER HOME DOWN DOWN DOWN DOWN DOWN DOWN DOWN ENTER\n"
                          "keys HOME DOWN ENTER\ndump catalogue\nkeys " +
                          std::to_string(screen::K_ALT_S) +
                          "\ndump question\nkeys 'T'\ndump sent\nkeys ENTER\n"
                          "keys ESC ESC ESC ESC ESC ESC ENTER\n");
    ASSERT_EQ(r.exit_code, 0) << screens(r);
    EXPECT_TRUE(r.dump("question").has("Czy wysłać kartotekę kontrahentów do SaldeoSMART? (Tak/Nie)"));
    EXPECT_TRUE(r.dump("sent").has("Zakończono wysyłanie kontrahentów"));
    if (HasFailure()) ADD_FAILURE() << screens(r);
    // Both contractors travel in a single request.
    ASSERT_EQ(requests.size(), 1u) << screens(r);
    const std::string& body = bodies[0];
    // Shows two conversions: "PL 526-000-12-46" goes out as 5260001246, without prefix, blank and
    // dashes, and the separate street and building number are joined to "Polna 1".
    EXPECT_NE(body.find("<FULL_NAME>ALFA HURT</FULL_NAME><VAT_NUMBER>5260001246</VAT_NUMBER><CITY>Warszawa</CITY>"
                        "<POSTCODE>00-001</POSTCODE><STREET>Polna 1</STREET>"),
              std::string::npos)
        << body;
    EXPECT_EQ(body.find("RĘCZNY"), std::string::npos) << "entered by hand: not sent";
    auto kontr = dbf::Table::open(file("kontr.dbf"));
    ASSERT_TRUE(kontr.ok());
    // Record 2 must hold the program id ending in 000002 and the service id 902, though its answer
    // came first.
    for (uint32_t recno : {1u, 2u}) {
        ASSERT_TRUE((*kontr)->go_to(recno).ok());
        EXPECT_EQ((*kontr)->text("SALPRGID"), kProgramId + "-KN-001-00000" + std::to_string(recno));
        EXPECT_EQ((*kontr)->text("SALSALID"), "90" + std::to_string(recno))
            << "matched by program id, not by the shared NIP";
    }
    ASSERT_TRUE((*kontr)->go_to(3).ok());
    // The contractor entered by hand was not sent, so no service id may appear on it.
    EXPECT_EQ((*kontr)->text("SALSALID"), "");
}

// Of the two documents only FZ 7 counts as a purchase; PAR 1, of type DS, is listed without being
// marked for import. FZ 7 also carries 20.00 net under the rate NP, which must not reach the
// register, so its net stays 80.00 and not 100.00.
TEST_F(ProgDocumentService, IInThePurchaseRegisterImportsTheLastTenDaysPurchases) {
    company(kProgramId + "-FI-001");
    answers["/api/xml/2.12/document/list"] =
        "<?xml version=\"1.0\" encoding=\"UTF-8\"?><RESPONSE><STATUS>OK</STATUS><CONTRACTORS><CONTRACTOR>"
        "<CONTRACTOR_ID>D1</CONTRACTOR_ID><FULL_NAME>DOSTAWCA SA</FULL_NAME><VAT_NUMBER>5260001246</VAT_NUMBER>"
        "<CITY>Kraków</CITY></CONTRACTOR></CONTRACTORS><DOCUMENTS>"
        "<DOCUMENT><NUMBER>FZ 7</NUMBER><DOCUMENT_TYPE><SHORT_NAME>FK</SHORT_NAME></DOCUMENT_TYPE>"
        "<ISSUE_DATE>2024-01-15</ISSUE_DATE><SALE_DATE>2024-01-14</SALE_DATE>"
        "<FOLDER><MONTH>1</MONTH><YEAR>2024</YEAR></FOLDER><CONTRACTOR><CONTRACTOR_ID>D1</CONTRACTOR_ID></CONTRACTOR>"
        "<VAT_REGISTRIES><VAT_REGISTRY><RATE>23</RATE><NETTO>80.00</NETTO><VAT>18.40</VAT></VAT_REGISTRY>"
        "<VAT_REGISTRY><RATE>NP</RATE><NETTO>20.00</NETTO><VAT>0</VAT></VAT_REGISTRY></VAT_REGISTRIES></DOCUMENT>"
        "<DOCUMENT><NUMBER>PAR 1</NUMBER><DOCUMENT_TYPE><SHORT_NAME>DS</SHORT_NAME></DOCUMENT_TYPE>"
        "<ISSUE_DATE>2024-01-16</ISSUE_DATE><FOLDER><MONTH>1</MONTH><YEAR>2024</YEAR></FOLDER></DOCUMENT>"
        "</DOCUMENTS></RESPONSE>";
    // The same path as for sales with one more RIGHT, which leads to the purchase register, and
    // one more DOWN, which takes the third source.
    const ProgRun r = run(kToCompanies +
                          "keys '1' ENTER 'K' RIGHT RIGHT ENTER\n"
                          "keys 'I'\nkeys DOWN DOWN ENTER\ndump box\n"
                          "keys ENTER\ndump question\nkeys 'T'\n"
                          "dump report\nkeys ESC\n"
                          "keys ESC ESC ESC ESC ESC ESC ENTER\n");
    ASSERT_EQ(r.exit_code, 0) << screens(r);
    const Dump& box = r.dump("box");
    EXPECT_TRUE(box.has("IMPORT ZAKUPÓW Z SALDEOSMART")) << box.text();
    EXPECT_TRUE(box.has(" Liczba pozycji zakupów: 2")) << box.text();
    // Two were received and one is marked, with nothing changed by hand.
    EXPECT_TRUE(box.has("Liczba importowanych pozycji: 1")) << box.text() << "DS is no purchase";
    EXPECT_TRUE(r.dump("question").has("Czy wykonać import danych zakupów? ( T / N )"));
    EXPECT_TRUE(r.dump("report").has("Liczba zaimportowanych pozycji: 1")) << r.dump("report").text();
    if (HasFailure()) ADD_FAILURE() << screens(r);
    ASSERT_EQ(requests.size(), 1u);
    EXPECT_EQ(policies[0], "LAST_10_DAYS");
    auto rejz = dbf::Table::open(file("rejz.dbf"));
    ASSERT_TRUE(rejz.ok());
    int rows = 0;
    for ((void)(*rejz)->go_top(); !(*rejz)->eof(); (void)(*rejz)->skip(1)) {
        if ((*rejz)->text("DEL") != "+") continue;
        ++rows;
        EXPECT_EQ((*rejz)->text("NUMER"), "FZ 7");
        EXPECT_EQ((*rejz)->number("WART22"), Decimal(80));
        EXPECT_EQ((*rejz)->number("VAT22"), *Decimal::parse("18.40"));
        EXPECT_EQ((*rejz)->number("NETTO"), Decimal(80)) << "the NP net is not posted";
        // The day comes from the issue date, 2024-01-15; the sale date would have given 14.
        EXPECT_EQ((*rejz)->text("DZIEN"), "15");
    }
    // The checks inside the loop would all pass on an empty register, so the count of one row is
    // what gives them their weight.
    EXPECT_EQ(rows, 1);
}

// UP leaves the entry with the matching NIP for the one above it, id 40, whose NIP is 1111111111.
// The program must then show both numbers and ask. The next Enter takes the answer offered first,
// which is no, and must lead back to the list with nothing linked.
TEST_F(ProgDocumentService, ACompanyWithAnotherNipIsLinkedOnlyWhenTheUserSaysSo) {
    company();
    answers["/api/xml/1.17/company/list"] = kCompanies;
    const ProgRun r =
        run(std::string(kDismissPrintAlert) + "keys ENTER\nkeys ENTER\nkeys " + std::to_string(screen::K_ALT_S) +
            "\nkeys UP ENTER\ndump differ\nkeys ENTER\n"
            "dump back\nkeys ESC\ndump after\nkeys ESC ESC ENTER\n");
    ASSERT_EQ(r.exit_code, 0) << screens(r);
    const Dump& differ = r.dump("differ");
    EXPECT_TRUE(differ.has("Nr NIP wybranej firmy różni się od nr NIP firmy w programie.")) << differ.text();
    EXPECT_TRUE(differ.has("Nr NIP z Saldeo:   1111111111")) << differ.text();
    EXPECT_TRUE(differ.has("Nr NIP z programu: 526-000-12-46")) << differ.text();
    EXPECT_TRUE(differ.has("Czy chcesz przypisać wybraną firmę?")) << differ.text();
    EXPECT_TRUE(r.dump("back").has("ŁĄCZENIE FIRMY Z SALDEO SMART")) << "Nie: back on the list";
    EXPECT_FALSE(r.dump("after").has("ŁĄCZENIE FIRMY Z SALDEO SMART"));
    if (HasFailure()) ADD_FAILURE() << screens(r);
    // The single request is the company list; a synchronisation would have been the second.
    EXPECT_EQ(requests.size(), 1u) << "no company synchronised";
    // Both ids must stay empty: one left behind would make the company look half linked.
    EXPECT_EQ(firma_field("SALSALID"), "");
    EXPECT_EQ(firma_field("SALPRGID"), "");
}

}  // namespace
}  // namespace tvx::prog::testing

// The VAT status checks in the real program: Alt+F8 anywhere, and W in the
// sales register, against a white-list stand-in on 127.0.0.1 that the
// program's online library trusts through the user's own settings.
#include "base/xbase.h"
#include "onlinelib/tests/tls_server.h"
#include "prog_fixture.h"

#include <nlohmann/json.hpp>

#include <atomic>

namespace tvx::prog::testing {
namespace {

using json = nlohmann::json;
using online::testing::TestServer;

// The fixture owns the HTTPS server for the whole test. SetUp registers the two routes, starts the
// server and points the user's settings at it, and the tests then read the requests counter to
// prove how many queries really went out.
class ProgVatCheck : public ProgTest {
protected:
    void SetUp() override {
        ProgTest::SetUp();
        // The route echoes the number taken from the URL, so the NIP seen later in the report is
        // the one the program sent. The counter goes up before the answer is built, so a request
        // counts even if the program cannot use the reply.
        server.http().Get("/api/search/nip/([0-9]+)", [this](const httplib::Request& r, httplib::Response& res) {
            ++requests;
            const std::string nip = r.matches[1];
            res.set_content(json{{"result",
                                  {{"subject",
                                    {{"name", "FIRMA TESTOWA SP. Z O.O."},
                                     {"nip", nip},
                                     {"statusVat", "Czynny"},
                                     {"regon", "123456789"},
                                     {"residenceAddress", "UL. DŁUGA 1, 00-001 WARSZAWA"},
                                     {"registrationLegalDate", "2015-01-02"},
                                     {"accountNumbers", json::array()}}},
                                   {"requestId", "abc-1"},
                                   {"requestDateTime", "05-03-2024 12:34:56"}}}}
                                .dump(),
                            "application/json");
        });
        server.http().Get("/api/search/nips/([0-9,]+)", [this](const httplib::Request& r, httplib::Response& res) {
            ++requests;
            json entries = json::array();
            const std::string list = r.matches[1];
            // Splits the list at its commas. For "1,2" the first pass takes "1" and sets start to
            // 2; the second finds no comma, so min() turns npos into the length 3, takes "2" and
            // sets start to 4, which ends the loop. Without min(), end + 1 would wrap to 0 and the
            // loop would never finish.
            for (size_t start = 0; start <= list.size();) {
                const size_t end = std::min(list.find(',', start), list.size());
                const std::string nip = list.substr(start, end - start);
                start = end + 1;
                // One number is answered as "Zwolniony" and the others as "Czynny", so a batch can
                // carry differing statuses.
                entries.push_back(
                    {{"identifier", nip},
                     {"subjects", json::array({{{"nip", nip},
                                                {"name", "X"},
                                                {"statusVat", nip == "5260250274" ? "Zwolniony" : "Czynny"}}})}});
            }
            res.set_content(
                json{{"result",
                      {{"entries", entries}, {"requestId", "m-1"}, {"requestDateTime", "05-03-2024 12:00:00"}}}}
                    .dump(),
                "application/json");
        });
        server.start();
        fs::create_directories(root() / "config/talvorex");
        // The stream is a temporary: it is closed at the end of this statement, so the settings
        // are on disk before a test starts the program.
        std::ofstream(root() / "config/talvorex/talvorex.dll.ini")
            << "[Siec]\nPlikCA=" << server.ca_file().string() << "\n[Adresy]\nBialaLista=" << server.base() << "\n";
        // The variable belongs to the whole test process, so TearDown removes it again before the
        // next test.
        setenv("XDG_CONFIG_HOME", (root() / "config").c_str(), 1);
    }
    void TearDown() override {
        unsetenv("XDG_CONFIG_HOME");
        // With an error code a failed removal does not throw, and the base fixture's TearDown
        // still runs.
        std::error_code ec;
        fs::remove_all(server_dir, ec);
        ProgTest::TearDown();
    }

    // A sales-register row of company "  1" in March.
    void sale(const std::string& day, const std::string& number, const std::string& nip, const std::string& name) {
        auto t = dbf::Table::open(file("rejs.dbf"));
        ASSERT_TRUE(t.ok());
        ASSERT_TRUE((*t)->lock_append());
        ASSERT_TRUE((*t)->append_blank().ok());
        // Month and day are two characters wide and padded on the left, so callers pass " 2" and
        // not "2". The day goes into both DZIEN and DZIENS.
        const Record fields{{"DEL", "+"},      {"FIRMA", "  1"}, {"MC", " 3"},      {"DZIEN", day},
                            {"NUMER", number}, {"NAZWA", name},  {"NR_IDENT", nip}, {"KRAJ", "PL"},
                            {"ROKS", "2024"},  {"MCS", " 3"},    {"DZIENS", day}};
        for (const auto& [f, v] : fields) ASSERT_TRUE((*t)->put(f, v).ok()) << f;
        // The row is committed while the append lock is still held, and the lock is released after
        // that.
        ASSERT_TRUE((*t)->commit().ok());
        (*t)->unlock_all();
    }

    static fs::path temporary_folder() {
        // mkdtemp writes the final name over the X's, so it needs a writable array and not a
        // string literal. The returned pointer refers to this local array; the conversion to
        // fs::path copies the name before the array is gone.
        char tmpl[] = "/tmp/tvx-prog-wl-XXXXXX";
        return mkdtemp(tmpl);
    }
    // The order of declaration matters: members are built in this order, and the server receives
    // this folder in its constructor.
    const fs::path server_dir = temporary_folder();
    TestServer server{server_dir};
    // Atomic because the handlers run on the HTTP server's threads while the test reads the value
    // on its own.
    std::atomic<int> requests{0};
};

TEST_F(ProgVatCheck, AltF8InTheMainMenuShowsTheStatusAndTheReport) {
    make_folder();
    const ProgRun r =
        run(std::string(kDismissPrintAlert) +
            "keys ENTER\nkeys ALT_F8\ndump dialog\nkeys ENTER\ntext 1234563218\n"  // a full NIP ends the entry
            "dump report\nkeys ESC\ndump after\nkeys ESC ENTER\n");
    ASSERT_EQ(r.exit_code, 0) << r.err;
    const Dump& dialog = r.dump("dialog");
    EXPECT_TRUE(dialog.has(" SPRAWDZENIE STATUSU PODMIOTU W VAT ")) << dialog.text();
    EXPECT_TRUE(dialog.has("          Stan na dzień:")) << dialog.text();
    const Dump& report = r.dump("report");
    EXPECT_EQ(report.row(0), PADR("       Status podmiotu w VAT:   Czynny  ", 80)) << report.text();
    EXPECT_TRUE(report.has(" Statusu VAT podmiotu ")) << report.text();
    // The arguments are row, first column and width in characters: the expected text is 32
    // characters long. Where the expected string ends in blanks, as on the NIP row, the check also
    // shows that nothing follows the value.
    EXPECT_EQ(report.at(4, 1, 32), "Sprawdzanie statusu VAT podmiotu");
    EXPECT_EQ(report.at(6, 1, 19), "Nr NIP: 1234563218 ");
    EXPECT_EQ(report.at(9, 1, 19), "Status VAT: Czynny ");
    EXPECT_EQ(report.at(11, 1, 60), PADR("Firma (nazwa) lub imię i nazwisko: FIRMA TESTOWA SP. Z O.O.", 60));
    EXPECT_EQ(report.at(12, 1, 40), PADR("Numer identyfikacyjny REGON: 123456789", 40));
    // The server sent 2015-01-02; the report writes the date with dots.
    EXPECT_EQ(report.at(14, 1, 47), "Data rejestracji jako podatnika VAT: 2015.01.02");
    EXPECT_EQ(requests, 1);
    EXPECT_FALSE(r.dump("after").has("Statusu VAT")) << r.dump("after").text();
}

// A number the dialog refuses says why on the bottom row; nothing is asked.
TEST_F(ProgVatCheck, TheDialogSaysWhyANipIsRefused) {
    make_folder();
    // 1234563219 is one off in its check digit: the weights 6 5 7 2 3 4 5 6 7 give 118 for the
    // first nine digits, and 118 mod 11 is 8, not 9. Its tenth digit ends the entry without ENTER,
    // while "123" leaves the field unfilled and needs ENTER to be judged.
    const ProgRun r = run(std::string(kDismissPrintAlert) +
                          "keys ENTER\nkeys ALT_F8 ENTER\ntext 1234563219\ndump digit\n"
                          "keys HOME CTRL_Y\ntext 123\nkeys ENTER\ndump short\nkeys ESC ESC ENTER\n");
    ASSERT_EQ(r.exit_code, 0) << r.err;
    const struct {
        const char* dump;
        const char* says;
    } cases[] = {{"digit", "Nieprawidłowy nr NIP (niewłaściwa suma kontrolna)"},
                 {"short", "Nieprawidłowy nr NIP (niewłaściwy format)"}};
    for (const auto& c : cases) {
        const Dump& d = r.dump(c.dump);
        EXPECT_EQ(ALLTRIM(d.row(24)), c.says) << d.text();
        // The cursor is still on row 11 after either refusal, so the number can be corrected in
        // place.
        EXPECT_EQ(d.cursor_row, 11) << d.text();
    }
    EXPECT_EQ(requests, 0);
}

TEST_F(ProgVatCheck, WInTheSalesRegisterChecksTheMonthFromTheCurrentRow) {
    make_folder(false);
    add_company("ALFA");
    // The three rows cover a wrong check digit, a valid number with hyphens and a valid one
    // without. The report is later searched for 5260250274, so the hyphens must be dropped on the
    // way.
    sale(" 2", "FV 1/03", "123-456-32-19", "Zły NIP");
    sale(" 5", "FV 2/03", "526-025-02-74", "Ministerstwo");
    sale(" 9", "FV 3/03", "1234563218", "Firma A");
    {
        // sale() writes straight to the table, so the indexes are built here before the program
        // opens the folder. The workspace is closed first and goes out of scope with the block.
        dbf::Workspace ws;
        data::Session session{ws, dir(), {}};
        ASSERT_TRUE(data::DBFUTWORZINDEKSY(session, {}, dir()).ok());
        ws.close_all();
    }
    const std::string to_register = std::string(kDismissPrintAlert) +
                                    "keys ENTER\nkeys HOME ENTER\nkeys ENTER\nkeys HOME ENTER\nkeys '3' ENTER\n"
                                    "keys 'K'\nkeys RIGHT ENTER\n";
    const ProgRun r = run(to_register +
                          "dump register\n"
                          "keys PGUP 'W'\ndump dialog\n"
                          "keys 'R' 'T' 'P'\n"  // each one-letter field goes on by itself
                          "pause 100\n"         // nothing typed while the check runs
                          "dump choice\n"
                          "keys RIGHT ENTER\n"
                          "dump report\n"
                          "keys ESC ESC ESC ESC ESC ESC\nkeys ESC ENTER\n");
    ASSERT_EQ(r.exit_code, 0) << r.err;
    EXPECT_TRUE(r.dump("dialog").has(" GRUPOWA WERYFIKACJA PODMIOTU W VAT ")) << r.dump("dialog").text();
    EXPECT_TRUE(r.dump("dialog").has("R - Rejestru")) << r.dump("dialog").text();
    EXPECT_TRUE(r.dump("choice").has("[ Tekstowy ]")) << r.dump("choice").text();
    const Dump& report = r.dump("report");
    EXPECT_TRUE(report.has(" Raport sprawdzenia statusu VAT podmiotów ")) << report.text();
    const std::string text = report.text();
    EXPECT_NE(text.find("Nr NIP: 5260250274"), std::string::npos) << text;
    EXPECT_NE(text.find("Nr dokumantu: FV 3/03"), std::string::npos) << text;
    // The date is that of the third row, 9 March 2024; the server's own timestamp says 5 March, so
    // the report must take the day from the document.
    EXPECT_NE(text.find("Stan na dzień: 2024.03.09"), std::string::npos) << text;
    // Started on the second row: the first one (its NIP wrong) is not checked.
    EXPECT_EQ(text.find("FV 1/03"), std::string::npos) << text;
    // The two rows checked fall on the 5th and the 9th, and numbers are asked for day by day,
    // which makes two requests.
    EXPECT_EQ(requests, 2) << "one number a day: one request each";
}

TEST_F(ProgVatCheck, WithoutTheLibraryBothDialogsSayTheCheckFailed) {
    make_folder();
    // The library is deleted from a private copy of the program, so the built one stays whole for
    // other tests.
    const fs::path bin = use_program_copy();
    fs::remove(bin / "libtalvorex.so");
    const ProgRun r =
        run(std::string("keys ENTER\n") + kDismissPrintAlert +
            "keys ENTER\nkeys ALT_F8 ENTER\ntext 1234563218\ndump white\nkeys ENTER\n"
            "keys ALT_F9\ntext DE\ntext 123456789\nkeys ENTER\ndump vies\nkeys ENTER\ndump closed\nkeys ESC ENTER\n");
    ASSERT_EQ(r.exit_code, 0) << r.err;
    EXPECT_TRUE(r.dump("white").has("Sprawdzanie statusu nie powiodło się.")) << r.dump("white").text();
    EXPECT_TRUE(r.dump("vies").has("Sprawdzanie statusu nie powiodło się.")) << r.dump("vies").text();
    // The server is up and the settings point to it, so zero requests shows that the failure comes
    // before any query is sent.
    EXPECT_EQ(requests, 0);
}

}  // namespace
}  // namespace tvx::prog::testing

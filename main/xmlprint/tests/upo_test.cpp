// The receipt of a sent document printed end to end: the stored ".upo.xml"
// read by DANEXML_UPO, laid out by the report engine on "frf/upo_w6.frf",
// shown as a PDF or sent through a cupsd of the test's own to a loopback
// printer; receipts that must not print, and one that tries to reach outside.
#include <gtest/gtest.h>

#include <fstream>

#include "base/vars.h"
#include "cups_server.h"
#include "edecl/declarations.h"
#include "print/graphic_report.h"
#include "printer/printer.h"
#include "printer/tests/pdf_text.h"
#include "screen/keys.h"
#include "shell/routine_registry.h"
#include "shell/tests/fixture.h"
#include "xmlprint/xmlprint.h"

namespace tvx::xmlprint {
namespace {

namespace fs = std::filesystem;
using printer::testing::CupsServer;
using printer::testing::RawPrinter;

// There is one subject, given by PESEL1, so the second subject's type must come out empty. The
// office stands here as the code 1471 without its name, and the signing time lies deep inside the
// signature, apart from the confirmation's own stamp.
constexpr std::string_view kReceipt = R"XML(<?xml version="1.0" encoding="UTF-8"?>
<UPO xmlns="http://e-deklaracje.mf.gov.pl/Repozytorium/Definicje/UPO" xmlns:ds="http://www.w3.org/2000/09/xmldsig#" xmlns:xades="http://uri.etsi.org/01903/v1.3.2#">
  <Potwierdzenie>
    <NazwaPodmiotuPrzyjmujacego>Ministerstwo Finansów</NazwaPodmiotuPrzyjmujacego>
    <NumerReferencyjny>8f1c2b3a4d5e6f708192a3b4c5d6e7f8</NumerReferencyjny>
    <DataWplyniecia>2024-04-02T10:15:30</DataWplyniecia>
    <SkrotDokumentu>q7Vh1zZs2nYbGmJk4dTf0w==</SkrotDokumentu>
    <SkrotZlozonejStruktury>Zm9vYmFyYmF6cXV4</SkrotZlozonejStruktury>
    <NazwaStrukturyLogicznej>PIT-11(29)_v1-0E.xsd</NazwaStrukturyLogicznej>
    <PESEL1>90031512345</PESEL1>
    <KodUrzedu>1471</KodUrzedu>
    <StempelCzasu>2024-04-02T10:15:31.123+02:00</StempelCzasu>
  </Potwierdzenie>
  <ds:Signature><ds:Object><xades:QualifyingProperties><xades:SignedProperties><xades:SignedSignatureProperties>
    <xades:SigningTime>2024-04-02T10:16:00Z</xades:SigningTime>
  </xades:SignedSignatureProperties></xades:SignedProperties></xades:QualifyingProperties></ds:Object></ds:Signature>
</UPO>)XML";

TEST(Receipt, TheRecordHoldsTheFourteenTextsAndTheOfficesName) {
    auto d = xml::Document::parse_text(kReceipt);
    ASSERT_TRUE(d.ok());
    auto upo = DANEXML_UPO(*d);
    ASSERT_TRUE(upo.ok());
    EXPECT_EQ(upo->size(), 14u);
    // The type comes from which element is present: PESEL1 gives the word PESEL as type and its
    // content as number.
    EXPECT_EQ(upo->get("Podmiot1Typ").text(), "PESEL");
    EXPECT_EQ(upo->get("Podmiot1Nr").text(), "90031512345");
    EXPECT_EQ(upo->get("Podmiot2Typ").text(), "");
    // The receipt has no such text: the name is looked up from KodUrzedu 1471.
    EXPECT_EQ(upo->get("NazwaUrzedu").text(), "PIERWSZY MAZOWIECKI URZĄD SKARBOWY W WARSZAWIE");
    EXPECT_EQ(upo->get("UPOSigningTime").text(), "2024-04-02T10:16:00Z");
    EXPECT_EQ(upo->get("NazwaStrukturyLogicznej").text(), "PIT-11(29)_v1-0E.xsd");

    // A well-formed UPO without a Potwierdzenie parses, so it is the reader that has to refuse it,
    // with an error code of its own.
    auto no_receipt = xml::Document::parse_text("<UPO><Inne>1</Inne></UPO>");
    ASSERT_TRUE(no_receipt.ok());
    EXPECT_EQ(DANEXML_UPO(*no_receipt).error().code, kErrNoReceipt);
}

// Gives each test a data folder with the form and the stored receipt, a scripted screen and a
// report list whose notices and viewer are caught in members instead of reaching the user.
class ReceiptPrintTest : public ::testing::Test {
protected:
    void SetUp() override {
        shell::testing::start_screen_settings();
        fs::create_directories(folder.path() / "frf");
        fs::copy_file(fs::path(TVX_SOURCE_DIR) / "frf" / "upo_w6.frf", folder.path() / "frf" / "upo_w6.frf");
        reports.data_folder = folder.path();
        reports.preview_folder = folder.path() / "podglad";
        reports.notice = [this](const std::string& t) { notices.push_back(t); };
        // Returning true tells the reports that the viewer opened. The path is kept, so an empty
        // shown means that nothing was displayed.
        reports.open_viewer = [this](const fs::path& pdf) {
            shown = pdf;
            return true;
        };
        // The stream is a temporary, closed at the end of the statement, so the whole receipt is
        // on disk before a test reads it.
        std::ofstream(receipt) << kReceipt;
        // The routine gets a function returning this fixture's reports, so the registration must
        // not outlive the fixture.
        register_xmlprint_routines([this] { return &reports; });
    }
    // The printer server, the routine table and the global variables outlive a test, so each is
    // put back here. Otherwise the next test could print to a stopped cupsd or reach reports
    // already destroyed.
    void TearDown() override {
        printer::set_server("");
        shell::register_routine("DRUKUJ_DEKLARXML", {});
        VarStore::global().clear();
    }
    // A closed report leaves an empty slot in the list, so the list's length would count too many
    // and the filled slots are counted instead.
    int open_previews() const {
        int n = 0;
        for (const auto& e : reports.ALISTARAPORTOW())
            if (!std::holds_alternative<std::monostate>(e)) ++n;
        return n;
    }
    static std::string slurp(const fs::path& file) {
        std::ifstream in(file, std::ios::binary);
        return std::string(std::istreambuf_iterator<char>(in), {});
    }

    // Members are initialised in the order of their declaration: receipt is built from
    // folder.path(), so folder must stay above it.
    shell::testing::DataFolder folder;
    screen::TestScreen t;
    print::GraphicReports reports;
    std::vector<std::string> notices;
    fs::path shown;
    const std::string receipt = (folder.path() / "000001.upo.xml").string();
};

TEST_F(ReceiptPrintTest, MonitorShowsThePdfOfTheReceiptAndKeepsItOpen) {
    // The script is queued before the call, because DRUKUJ_DEKLARXML runs the whole dialog before
    // it returns: the check looks at the buttons, then the key answers them.
    t.then([&] {
        EXPECT_TRUE(t.find("[ Monitor ]"));
        EXPECT_TRUE(t.find("[ Drukarka ]"));
        EXPECT_FALSE(t.find("[ Edytor ]")) << "only in service mode";
    });
    // Enter takes the button selected at first, the Monitor.
    t.keys({screen::K_ENTER});
    ASSERT_TRUE(DRUKUJ_DEKLARXML(reports, receipt, "UPO").ok());
    ASSERT_FALSE(shown.empty()) << (notices.empty() ? "" : notices.front());
    EXPECT_EQ(open_previews(), 1) << "the preview stays open beside the program";
    const std::string text = printer::testing::pdf_text(slurp(shown));
    // Without pdftotext there is no text to search, and the skip ends the test here. What needs no
    // outside tool is therefore checked above.
    if (text.empty()) GTEST_SKIP() << "pdftotext (poppler-utils) is missing";
    for (const char* expected : {"8f1c2b3a4d5e6f708192a3b4c5d6e7f8", "PIERWSZY MAZOWIECKI URZĄD SKARBOWY W WARSZAWIE",
                                 "PESEL", "90031512345", "URZĘDOWE POŚWIADCZENIE ODBIORU"})
        EXPECT_NE(text.find(expected), std::string::npos) << expected << "\n" << text;
    // Closing goes through the text a preview would send back, with the report's position in the
    // list counted from 1.
    ASSERT_TRUE(reports.evaluate_close_text("UsunRaportZListy(1)").ok());
    EXPECT_EQ(open_previews(), 0);

    // In service mode the designer is offered too; Esc prints nothing.
    reports.service_mode = true;
    // The path of the first preview has to go, or the check after Esc would find it still there.
    shown.clear();
    t.then([&] { EXPECT_TRUE(t.find("[ Edytor ]")); });
    t.keys({screen::K_ESC});
    // Leaving the dialog counts as success: the call returns ok and raises no notice.
    ASSERT_TRUE(DRUKUJ_DEKLARXML(reports, receipt, "UPO").ok());
    EXPECT_TRUE(shown.empty());
    EXPECT_EQ(open_previews(), 0);
    EXPECT_TRUE(notices.empty());
}

TEST_F(ReceiptPrintTest, DrukarkaSendsOneJobToTheProfilesPrinter) {
    RawPrinter office;
    CupsServer cups;
    ASSERT_TRUE(office.listening());
    // A machine where cupsd cannot run skips the test instead of failing it. The reason is put in
    // the message.
    if (!cups.start()) GTEST_SKIP() << "cupsd cannot run here: " << cups.why();
    ASSERT_TRUE(cups.add_queue("tvxbiuro", office.uri(), true)) << cups.why();
    printer::set_server(cups.address());
    // The profile's name has blanks around it while the queue was added without them, so the job
    // arrives only if the name is trimmed.
    VarStore::global().set("HPROFILUZYTKOWNIKA", Value(Record{{"drukarka", Value(" tvxbiuro ")}}));

    // The right arrow moves from Monitor to Drukarka, and Enter takes it.
    t.keys({screen::K_RIGHT, screen::K_ENTER});
    ASSERT_TRUE(DRUKUJ_DEKLARXML(reports, receipt, "UPO").ok()) << cups.log();
    // The job travels through cupsd after the call has returned, so the test waits for it at the
    // printer's end.
    auto jobs = office.wait_for(1);
    ASSERT_EQ(jobs.size(), 1u) << cups.log();
    // rfind with position 0 matches at the very start only: the printer must receive the PDF
    // itself with nothing before it.
    EXPECT_EQ(jobs[0].rfind("%PDF", 0), 0u);
    EXPECT_EQ(open_previews(), 0) << "a printed report leaves the list at once";
    const std::string text = printer::testing::pdf_text(jobs[0]);
    // An empty text means that pdftotext is missing. Only this check is passed over, since the
    // ones after it need no text.
    if (!text.empty()) {
        EXPECT_NE(text.find("8f1c2b3a4d5e6f708192a3b4c5d6e7f8"), std::string::npos) << text;
    }
    // Waiting for two jobs gives a stray second one time to arrive; still one must be all there
    // is.
    EXPECT_EQ(office.wait_for(2, 1).size(), 1u) << "one job only";
}

TEST_F(ReceiptPrintTest, ReceiptsThatCannotPrintSaySoAndReachNothingOutside) {
    RawPrinter listener;  // stands for a server an entity might name
    ASSERT_TRUE(listener.listening());
    const fs::path secret = folder.path() / "tajne.txt";
    std::ofstream(secret) << "HASLO";
    const std::string hostile = (folder.path() / "obcy.upo.xml").string();
    // Two external entities are declared and both are used in the reference number: one names a
    // local file, the other the listener's port. A parser that resolved them would put HASLO into
    // the record and open a connection, and the listener would see it.
    std::ofstream(hostile) << "<?xml version=\"1.0\"?>\n<!DOCTYPE UPO [\n"
                              "<!ENTITY plik SYSTEM \"file://"
                           << secret.string()
                           << "\">\n"
                              "<!ENTITY siec SYSTEM \"http://127.0.0.1:"
                           << listener.port()
                           << "/upo\">\n]>\n"
                              "<UPO><Potwierdzenie><NumerReferencyjny>&plik;&siec;</NumerReferencyjny>"
                              "<KodUrzedu>1471</KodUrzedu></Potwierdzenie></UPO>";
    const std::string empty_receipt = (folder.path() / "pusty.upo.xml").string();
    std::ofstream(empty_receipt) << "<UPO><Blad>Dokument odrzucony</Blad></UPO>";
    const std::string missing = (folder.path() / "brak.upo.xml").string();

    // No choice is offered for any of them: a key left unread would show it.
    ASSERT_TRUE(DRUKUJ_DEKLARXML(reports, hostile, "UPO").ok());
    // All three calls return ok: a receipt that cannot be printed is reported to the user by a
    // notice, not to the caller as an error.
    ASSERT_TRUE(DRUKUJ_DEKLARXML(reports, empty_receipt, "UPO").ok());
    ASSERT_TRUE(DRUKUJ_DEKLARXML(reports, missing, "UPO").ok());
    // One notice per call, in the order of the calls. The DTD has a wording of its own, so a
    // refused document can be told from a missing file.
    EXPECT_EQ(notices, (std::vector<std::string>{"Nie można odczytać pliku: " + hostile + " (DTD lub encje)",
                                                 "Plik nie zawiera potwierdzenia odbioru (UPO): " + empty_receipt,
                                                 "Nie można odczytać pliku: " + missing}));
    EXPECT_TRUE(shown.empty());
    EXPECT_EQ(open_previews(), 0);
    EXPECT_TRUE(listener.wait_for(1, 1).empty()) << "the entity's address was never reached";
}

// A stored PIT-11 correction prints its form and then its justification, as
// one composite PDF.
TEST_F(ReceiptPrintTest, AStoredPit11CorrectionPrintsItsFormThenItsJustification) {
    // The fixture copies the receipt's form only, so the two forms of this print are added.
    for (const char* f : {"pit11_w29.frf", "ordzu_w2.frf"})
        fs::copy_file(fs::path(TVX_SOURCE_DIR) / "frf" / f, folder.path() / "frf" / f);
    Record values{{"JAKICEL", "K"},
                  {"P4D", *Date::from_ymd(2024, 12, 31)},
                  {"P6_KOD", "1471"},
                  {"SPOLKA_", false},
                  {"P1S", "725-000-00-26"},
                  {"P8N", "Nowak Jan"},
                  {"P8D", *Date::from_ymd(1970, 1, 2)},
                  {"P29", ""},
                  {"P30", "80010112345"},
                  {"P31", "Wiśniewska"},
                  {"P32", "Anna"},
                  {"P36D", *Date::from_ymd(1980, 1, 1)},
                  {"P_DOKIDNR", ""},
                  {"P_KRAJID", "PL"},
                  {"P43", "Warszawa"},
                  {"DP10", "T"},
                  {"DP28", 1},
                  {"P50", Value(Decimal::from_cents(6000000))},
                  {"TRESC_KOREKTY_PIT11", "Zła kwota przychodu & <błąd>"}};
    // The document comes from the program's own writer, so the test covers the way from working
    // values through the XML to the printed page.
    auto xml = edecl::EDEK_PIT11_29(values, {});
    ASSERT_TRUE(xml.ok()) << xml.error().message;
    const std::string stored = (folder.path() / "000002.xml").string();
    // Binary mode keeps the writer's bytes as they are.
    std::ofstream(stored, std::ios::binary) << *xml;

    t.keys({screen::K_ENTER});
    ASSERT_TRUE(DRUKUJ_DEKLARXML(reports, stored, "PIT11-29", Value("REF-9")).ok());
    ASSERT_FALSE(shown.empty()) << (notices.empty() ? "" : notices.front());
    // Two forms but one entry in the list: the justification is part of the same report, not a
    // second preview.
    ASSERT_EQ(open_previews(), 1);
    const std::string text = printer::testing::pdf_text(slurp(shown));
    if (text.empty()) GTEST_SKIP() << "pdftotext (poppler-utils) is missing";
    // The positions serve the order check below. 725-000-00-26 is searched without its hyphens,
    // and 6000000 cents as 60 000,00.
    const size_t nip = text.find("7250000026"), name = text.find("Wiśniewska"), amount = text.find("60 000,00"),
                 why = text.find("Zła kwota przychodu & <błąd>");
    ASSERT_NE(nip, std::string::npos) << text;
    ASSERT_NE(name, std::string::npos) << text;
    ASSERT_NE(amount, std::string::npos) << text;
    ASSERT_NE(why, std::string::npos) << text;
    EXPECT_GT(why, amount) << "the justification comes last";
    EXPECT_NE(text.find("ORD-ZU (2)"), std::string::npos);
}

}  // namespace
}  // namespace tvx::xmlprint

// The company menu's "D - eDeklaracje" in the real program, with the online
// library's stand-in beside it.
#include "base/xbase.h"
#include "prog_fixture.h"

namespace tvx::prog::testing {
namespace {

// The print alert, the splash, main menu "F", the company accepted, the
// menu's last item "D - eDeklaracje".
const std::string kToManager =
    std::string(kDismissPrintAlert) + "keys ENTER\nkeys HOME ENTER\nkeys ENTER\nkeys END ENTER\n";
// Starts from the company menu: one Esc leaves it, the next leaves the main menu, and Enter
// confirms the end. A test must close its own windows first, or these keys go to them.
const std::string kQuit = "keys ESC ESC ENTER\n";

class ProgEdecl : public ProgTest {
protected:
    void SetUp() override {
        ProgTest::SetUp();
        const fs::path bin = use_program_copy();
        // Without overwrite_existing, copy_file fails when the program's folder already holds a
        // library of this name.
        fs::copy_file(TVX_STANDIN_SO, bin / "libtalvorex.so", fs::copy_options::overwrite_existing);
        // These go into the environment of the test process itself, so they last beyond the run
        // until TearDown takes them away again.
        setenv("TVX_STANDIN", (root() / "answers.txt").c_str(), 1);
        setenv("TVX_STANDIN_LOG", (root() / "calls.log").c_str(), 1);
    }
    void TearDown() override {
        unsetenv("TVX_STANDIN");
        unsetenv("TVX_STANDIN_LOG");
        ProgTest::TearDown();
    }
    // Each call replaces the whole file. The temporary stream closes at the end of the statement,
    // so the text is on disk before a run starts.
    void answers(const std::string& text) const { std::ofstream(root() / "answers.txt") << text; }
    // A log that cannot be read gives an empty string, so a search in it fails as an ordinary
    // expectation.
    std::string calls() const {
        auto text = read_file(root() / "calls.log");
        return text ? *text : std::string();
    }
    // A stored document of company "  1" with its file.
    void document(const std::string& code, bool is_signed) {
        // The row is written straight into the table, so this has to come before the run. A
        // failing ASSERT here leaves only this helper; the test's body goes on.
        auto t = dbf::Table::open(file("edeklar.dbf"));
        ASSERT_TRUE(t.ok());
        ASSERT_TRUE((*t)->lock_append());
        ASSERT_TRUE((*t)->append_blank().ok());
        ASSERT_TRUE((*t)->put("FIRMA", Value("  1")).ok());
        ASSERT_TRUE((*t)->put("RODZAJ", Value(code)).ok());
        ASSERT_TRUE((*t)->put("PODPISANY", Value(is_signed)).ok());
        ASSERT_TRUE((*t)->put("PODPISCER", Value(is_signed)).ok());
        // A fixed moment, so that the list's last column can be compared to the second.
        ASSERT_TRUE((*t)->put("UTWORZONO", Value(*DateTime::from_parts(2024, 3, 5, 14, 7, 9))).ok());
        ASSERT_TRUE((*t)->commit().ok());
        // ID is not put above: it is read back from the appended row. ID 1 gives "000001", hence
        // the file XML/000001.xml.
        const std::string id = STRZERO((*t)->number("ID"), 6);
        fs::create_directories(file("XML"));
        write("XML/" + id + ".xml", "<Deklaracja/>");
    }
};

TEST_F(ProgEdecl, ACompanyWithoutDocumentsHearsSo) {
    make_folder();
    add_company("ALFA");
    // The Enter closes the notice, which leaves the company menu that kQuit counts from.
    const ProgRun r = run(kToManager + "dump none\nkeys ENTER\n" + kQuit);
    ASSERT_EQ(r.exit_code, 0) << r.err;
    EXPECT_TRUE(r.dump("none").has("Brak deklaracji")) << r.dump("none").text();
}

TEST_F(ProgEdecl, TheListMarksSignsAndSendsWithTheLibrary) {
    make_folder();
    add_company("ALFA");
    // The order matters: the first document becomes ID 1 and list row 6, the second ID 2 and row
    // 7.
    document("PIT4R-13", false);
    document("VAT8-11", true);
    // The certificate's name and REF-1 come back on the screen below, which shows that the program
    // passes on what the library answered.
    answers("cert Jan Kowalski|20240101|20261231|77\nsign 0\nsend 0 REF-1 200 Przyjęto\n");
    const ProgRun r = run(kToManager +
                          "dump list\n"
                          "keys 'n'\n"  // the unsigned one marked
                          "dump marked\n"
                          "keys 'c' ENTER 'p' ENTER\n"
                          "dump signed\n"
                          "keys ENTER 'w' ENTER 't'\n"
                          "dump report\n"
                          "keys ESC ESC\n" +
                          kQuit);
    ASSERT_EQ(r.exit_code, 0) << r.err;
    const Dump& list = r.dump("list");
    // The cell comparisons below need a complete 25-row screen, so the test stops here without
    // one.
    ASSERT_EQ(list.rows.size(), 25u);
    // Widths count characters, not bytes: the frame's "│" is one cell. Column 0 is the window's
    // frame, so the text starts at 1.
    EXPECT_EQ(list.at(4, 1, 72), "Nr  │Rodzaj    │Info  │Status│Okres│Pracownik       │Utworzono          ")
        << list.text();
    EXPECT_EQ(list.at(6, 1, 73), "   1│PIT4R-13  │      │      │     │                │2024.03.05 14:07:09 ");
    EXPECT_EQ(list.at(7, 1, 23), "   2│VAT8-11   │  P   │");
    EXPECT_EQ(list.at(23, 0, 23), "Nie wybrano certyfikatu");
    // Info begins at column 17: 1 + 4 for the number + 1 bar + 10 for the kind + 1 bar. Its six
    // cells keep the mark in the first and the "P" of a signed document in the third, so neither
    // hides the other.
    EXPECT_EQ(r.dump("marked").at(6, 17, 6), "*     ") << r.dump("marked").text();
    EXPECT_EQ(r.dump("marked").at(7, 17, 6), "  P   ");
    const Dump& signed_ = r.dump("signed");
    EXPECT_TRUE(signed_.has("Podpisano 1 deklaracji.")) << signed_.text();
    EXPECT_EQ(signed_.at(23, 0, 24), "Certyfikat: Jan Kowalski");
    const Dump& report = r.dump("report");
    EXPECT_TRUE(report.has("Raport z wysyłki eDeklaracji")) << report.text();
    // Two documents are stored but one is sent; the log below names it as 000001.
    EXPECT_TRUE(report.has("Liczba wysłanych dokumentów:    1"));
    EXPECT_TRUE(report.has("Wysyłano: TAK    Nr ref.: REF-1"));
    const std::string c = calls();
    EXPECT_NE(c.find("edekPodpisz "), std::string::npos) << c;
    EXPECT_NE(c.find("edekWyslij "), std::string::npos) << c;
    // What was sent is the signature file, not the bare XML, a difference the report on the screen
    // does not show.
    EXPECT_NE(c.find("000001.xml.sig test=1 signed=1"), std::string::npos) << c;
}

// A gateway's reason for a refusal, longer than a row, shows whole in the
// sending report: its words go on in the next rows, none is cut at the frame.
TEST_F(ProgEdecl, AFailureReasonLongerThanTheWindowShowsWhole) {
    make_folder();
    add_company("ALFA");
    // Stored as already signed, so the script can send it at once, with no certificate chosen.
    document("VAT8-11", true);
    const std::string reason =
        "Bramka odrzuciła dokument: Element '{http://crd.gov.pl/wzor/2023/12/13/13064/}DaneAutoryzujace': "
        "This element is not expected. Expected is ( {http://crd.gov.pl/wzor/2023/12/13/13064/}Zalaczniki ).";
    // The second line ties the reason to the sending call, the one that the first line makes fail.
    answers("send 2 - 0\nerror@edekWyslij " + reason + "\n");
    const ProgRun r = run(kToManager + "keys 'w' ENTER 't'\ndump report\nkeys ESC ESC\n" + kQuit);
    ASSERT_EQ(r.exit_code, 0) << r.err;
    const Dump& report = r.dump("report");
    ASSERT_TRUE(report.has("Wysyłano: NIE")) << report.text();
    std::string shown;  // the window's rows inside the frame, as one text
    // Rows are trimmed and joined by one space, empty ones skipped. Rows "ab cd" and "ef" give "ab
    // cd ef", but a word split as "ab c" and "d ef" would give "ab c d ef", and the search below
    // would miss it. Lost text fails the same way.
    for (int row = 4; row < 22; ++row) {
        const std::string inside = ALLTRIM(report.at(row, 1, 78));
        if (!inside.empty()) shown += (shown.empty() ? "" : " ") + inside;
    }
    EXPECT_NE(shown.find("Przyczyna niepowodzenia: " + reason), std::string::npos) << report.text();
}

// A stored JPK_V7M (2) of both parts, key D and "[ Monitor ]": the
// declaration and the registers as one preview file.
TEST_F(ProgEdecl, AStoredJpkV7PrintsItsDeclarationAndRegistersAsOnePreview) {
    make_folder();
    add_company("ALFA");
    document("JPKV7M-2", false);
    // Replaces the placeholder that document() has just written for ID 1, so it must come after
    // that call.
    write("XML/000001.xml", R"XML(<?xml version="1.0" encoding="UTF-8"?>
<JPK xmlns="http://crd.gov.pl/wzor/2021/12/27/11148/" xmlns:etd="http://crd.gov.pl/xml/schematy/dziedzinowe/mf/2021/06/08/eD/DefinicjeTypy/">
  <Naglowek><KodFormularza kodSystemowy="JPK_V7M (2)" wersjaSchemy="1-0E">JPK_VAT</KodFormularza>
    <WariantFormularza>2</WariantFormularza><CelZlozenia poz="P_7">1</CelZlozenia><KodUrzedu>1471</KodUrzedu>
    <Rok>2024</Rok><Miesiac>5</Miesiac></Naglowek>
  <Podmiot1 rola="Podatnik"><OsobaNiefizyczna><NIP>5260001246</NIP><PelnaNazwa>ALFA SP. J.</PelnaNazwa>
    <Email>biuro@alfa.pl</Email></OsobaNiefizyczna></Podmiot1>
  <Deklaracja><Naglowek><KodFormularzaDekl kodSystemowy="VAT-7 (22)">VAT-7</KodFormularzaDekl>
    <WariantFormularzaDekl>22</WariantFormularzaDekl></Naglowek>
    <PozycjeSzczegolowe><P_19>1000</P_19><P_20>230</P_20><P_51>230</P_51></PozycjeSzczegolowe></Deklaracja>
  <Ewidencja><SprzedazWiersz><LpSprzedazy>1</LpSprzedazy><NrKontrahenta>5260001246</NrKontrahenta>
    <NazwaKontrahenta>ODBIORCA</NazwaKontrahenta><DowodSprzedazy>FV/1/2024</DowodSprzedazy>
    <DataWystawienia>2024-05-10</DataWystawienia><K_19>1000.00</K_19><K_20>230.00</K_20></SprzedazWiersz>
    <SprzedazCtrl><LiczbaWierszySprzedazy>1</LiczbaWierszySprzedazy><PodatekNalezny>230.00</PodatekNalezny></SprzedazCtrl>
  </Ewidencja>
</JPK>)XML");
    for (const char* form : {"jpkv7d_w2.frf", "jpkv7j_w2.frf"}) copy_template(form);
    previews_in_root();
    const ProgRun r = run(kToManager + "keys 'd'\ndump output\nkeys ENTER\ndump shown\nkeys ESC ESC\n" + kQuit);
    EXPECT_TRUE(r.dump("output").has("[ Monitor ]")) << r.dump("output").text();
    ASSERT_EQ(r.exit_code, 0) << r.err;
    const Dump& shown = r.dump("shown");
    // The composite's one file, named after its first form, in the user's run-time folder.
    // The notice's row shows the path's end.
    EXPECT_TRUE(shown.has("zapisano w pliku: …")) << shown.text();
    EXPECT_TRUE(shown.has("/talvorex/jpkv7d_w2-")) << shown.text();
    EXPECT_FALSE(shown.has("Brak")) << shown.text();
    // Checked after the program has ended; a missing folder and an empty one both pass. exists()
    // comes first because is_empty() throws on a path that is not there.
    EXPECT_FALSE(fs::exists(root() / "talvorex") && !fs::is_empty(root() / "talvorex"))
        << "the preview goes at the end";
}

}  // namespace
}  // namespace tvx::prog::testing

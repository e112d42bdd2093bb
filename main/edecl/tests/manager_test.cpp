// The document manager with the library's stand-in: the list, marks,
// certificates, signing, sending, receipts, deletion and their reports.
#include "edecl/ui/manager.h"

#include "base/dialogs.h"
#include "base/xbase.h"
#include "edecl/ui/outside.h"
#include "screen_fixture.h"

namespace tvx::edecl::testing {
namespace {

using namespace screen;
using ui::TEDeklaracje;

class ManagerTest : public EdeclScreenTest {
protected:
    // Runs the manager with the keys given before; true when it showed a list.
    bool run() { return TEDeklaracje(true).Uruchom(); }
    // The report the viewer showed, copied to the clipboard with "C".
    std::string report() const { return const_cast<ManagerTest*>(this)->t.screen().clipboard(); }
    // The fields of a document signed with a certificate and already sent: a reference in SKROT, a
    // sending time in WYSLANO and the gateway in TEST. STATUS is left out, so a test that needs an
    // earlier status adds it itself.
    Record sent_to(std::string_view reference, bool test) {
        return Record{{"PODPISANY", true},
                      {"PODPISCER", true},
                      {"SKROT", std::string(reference)},
                      {"WYSLANO", DateTime::now()},
                      {"TEST", test}};
    }
};

// The only row belongs to company 2 while the manager runs for company 1, so the list is empty:
// the notice appears and Uruchom returns false once it is closed.
TEST_F(ManagerTest, NoDocumentsOfTheCompany) {
    data::IDENT_FIR.set("  2");
    document("PIT4R-13");  // of company 2...
    data::IDENT_FIR.set("  1");
    t.then([&] { EXPECT_TRUE(t.find("Brak deklaracji")) << t.dump(); });
    t.key(K_ENTER);
    EXPECT_FALSE(run());
}

// Documents 1 to 3 are stored in an order other than that of their codes, so the expected screen
// order 2, 1, 3 proves that the list sorts by code and not by number.
TEST_F(ManagerTest, TheListShowsTheCompanysDocumentsWithTheirMarks) {
    {
        // The employee that OSOBA "    1" of the first document refers to. The block ends before
        // the manager runs, so the table is released and the row committed by then.
        auto prac = dbf::Table::open(folder / "prac.dbf");
        ASSERT_TRUE(prac.ok());
        ASSERT_TRUE((*prac)->lock_append());
        ASSERT_OKS((*prac)->append_blank());
        for (const auto& [f, v] :
             Record{{"DEL", "+"}, {"FIRMA", "  1"}, {"NAZWISKO", "Kowalska-Wiśniewska"}, {"IMIE1", "Anna"}})
            ASSERT_OKS((*prac)->put(f, v));
        ASSERT_OKS((*prac)->commit());
    }
    // Gives the K mark, the month 3 and the employee's name, which the 16-character column cuts to
    // "Kowalska-Wiśniew".
    document("PIT11-29", {{"KOREKTA", true}, {"MIESIAC", " 3"}, {"OSOBA", "    1"}});
    document("JPKV7M-2", sent_to("ABC", true));
    document("PIT8AR-12");
    data::IDENT_FIR.set("  2");
    // Becomes document 4 but must not be listed; the company is set back to 1 afterwards because
    // the manager lists the documents of the current company.
    document("VAT8-11");
    data::IDENT_FIR.set("  1");
    t.then([&] {
        EXPECT_EQ(t.at(1, 47, 10), "F1 - Pomoc");
        EXPECT_EQ(t.at(3, 0, 1), "┌");
        // The column positions follow from this heading: the number fills columns 1-4, the code
        // 6-15, the marks 17-22, and the creation time starts at 54. Later checks at column 17 or
        // 54 depend on these widths.
        EXPECT_EQ(t.at(4, 1, 73), "Nr  │Rodzaj    │Info  │Status│Okres│Pracownik       │Utworzono           ")
            << t.dump();
        EXPECT_EQ(t.at(5, 1, 18), "────┼──────────┼──");
        // In the order of the codes, each code whole.
        EXPECT_EQ(t.at(6, 1, 53), "   2│JPKV7M-2  │  P WT│      │     │                │");
        EXPECT_EQ(t.at(7, 1, 53), "   1│PIT11-29  │ K    │      │  3  │Kowalska-Wiśniew│");
        EXPECT_EQ(t.at(8, 1, 16), "   3│PIT8AR-12 │") << t.dump();
        EXPECT_EQ(t.at(9, 1, 10), "          ") << "company 2's document is not listed";
        EXPECT_EQ(t.at(6, 54, 4), DateTime::now().date().dtoc().substr(0, 4));
        EXPECT_EQ(t.at(23, 0, 23), "Nie wybrano certyfikatu");
        EXPECT_EQ(t.at(6, 79, 1), "▲");
        EXPECT_EQ(t.at(21, 79, 1), "▼");
        EXPECT_EQ(t.at(22, 1, 1), "◄");
        EXPECT_EQ(t.at(22, 78, 1), "►");
        // The current cell in the second colour pair, the rest in the first.
        EXPECT_EQ(t.colour(6, 1), "N/G");
        EXPECT_EQ(t.colour(6, 6), "GR/N");
    });
    t.keys({K_SPACE});
    t.then([&] {
        // The first of the six mark positions shows the selection, the second K for a correction,
        // the third P for signed, the fifth W for sent and the sixth T for the test gateway.
        EXPECT_EQ(t.at(6, 17, 6), "* P WT");
        EXPECT_EQ(t.colour(6, 6), "N/W") << "a marked row in the fifth colour pair";
    });
    // Right to the last columns: the status text and the reference.
    t.keys({K_RIGHT, K_RIGHT, K_RIGHT, K_RIGHT, K_RIGHT, K_RIGHT, K_RIGHT, K_RIGHT, K_RIGHT});
    // Nine steps to the right scroll the list, so the reference column now starts at column 1,
    // where the number stood before.
    t.then([&] {
        EXPECT_EQ(t.at(4, 1, 15), "Nr referencyjny") << t.dump();
        EXPECT_EQ(t.at(6, 1, 3), "ABC");
    });
    t.keys({K_F1});
    t.then([&] {
        // 72 characters each: the key, dots, the description.
        EXPECT_TRUE(t.find("    [Spacja] lub [Enter]" + std::string(23, '.') + "Zaznacz / odznacz pozycję"))
            << t.dump();
        // The widths add up: 12 characters for the indented key, 40 dots and 20 characters of
        // description make 72.
        EXPECT_TRUE(t.find("    [Delete]" + std::string(40, '.') + "Usunięcie deklaracji"));
        EXPECT_TRUE(t.find("    Kolumna \"Info\""));
        EXPECT_TRUE(t.find("      W/T" + std::string(35, '.') + "Wysłany (T - bramka testowa)"));
    });
    t.keys({K_ESC, 'i'});
    t.then([&] {
        // The details are those of the row under the cursor, the first one listed, which is
        // document 2.
        EXPECT_TRUE(t.find("Nr systemowy: 2")) << t.dump();
        EXPECT_TRUE(t.find("Rodzaj: JPKV7M-2"));
        EXPECT_TRUE(t.find("Nr ref.: ABC"));
        EXPECT_TRUE(t.find("Wysłano: " + DateTime::now().date().dtoc()));
    });
    t.keys({K_ESC, 'j'});
    t.then(
        [&] { EXPECT_TRUE(t.find("Ten dokument zostł podpisany. Nie można edytować tego dokumentu.")) << t.dump(); });
    // One row down is PIT11-29, whose code does not start with JPK, so the editor refuses it for
    // its kind rather than for a signature.
    t.keys({K_ENTER, K_DOWN, 'j'});
    t.then([&] { EXPECT_TRUE(t.find("To nie jest plik JPK")) << t.dump(); });
    t.keys({K_ENTER, 'f'});
    t.then([&] { EXPECT_TRUE(t.find("UPO nie jest pobrane.")) << t.dump(); });
    t.keys({K_ENTER, K_ESC});
    EXPECT_TRUE(run());
    // Checks that the whole queue was used. A session that ended early would leave its remaining
    // screen checks unexecuted, and they would then prove nothing.
    EXPECT_TRUE(t.term().script_done());
}

// Document 1 is a SAF-T file and document 2 a declaration; one chosen certificate signs both, but
// through different library calls and into different files.
TEST_F(ManagerTest, ACertificateIsChosenAndDocumentsSignedWithIt) {
    document("JPKKPR-2");
    document("PIT4R-13");
    data::PARAM_EJTS.set("T");
    // Each certificate is given as name, first day, last day and serial number. The dates come as
    // 20261231 and are shown as 2026-12-31.
    answers("cert Jan Kowalski|20240101|20261231|1234567\ncert Firma ABC|20230101|20250630|999\n");
    t.keys({'c'});
    t.then([&] {
        EXPECT_TRUE(t.find("Wybór certyfikatu")) << t.dump();
        EXPECT_TRUE(t.find("ENTER - wybór        I - informacja o ceryfikacie"));
        EXPECT_TRUE(t.find("Jan Kowalski (do 2026-12-31)"));
        EXPECT_TRUE(t.find("Firma ABC (do 2025-06-30)"));
    });
    // The cursor moves to the second certificate, its details are asked for, and Enter then
    // chooses it. The library counts from 0, which is why the expected index is 1 both in the call
    // and in the kept record.
    t.keys({K_DOWN, 'i', K_ENTER});
    t.then([&] { EXPECT_EQ(t.at(23, 0, 21), "Certyfikat: Firma ABC") << t.dump(); });
    t.keys({'p'});
    t.then([&] { EXPECT_TRUE(t.find("Umieść kartę w czytniku.")) << t.dump(); });
    t.keys({K_ENTER});
    t.then([&] { EXPECT_TRUE(t.find("Deklaracja została podpisana.")) << t.dump(); });
    // The second attempt on the same row must be refused, so the call log below holds exactly one
    // signing of document 1.
    t.keys({K_ENTER, 'p'});
    t.then([&] { EXPECT_TRUE(t.find("Ten dokument jest już podpisany")) << t.dump(); });
    t.keys({K_ENTER, K_DOWN, 'p', K_ENTER, K_ENTER, K_ESC});
    EXPECT_TRUE(run());
    EXPECT_EQ(calls_of("edekCertyfikatPokaz"), std::vector<std::string>{"1"});
    // The ad-hoc kind of SAF-T file, signed for the test service.
    EXPECT_EQ(calls_of("jpkPodpisz2"), std::vector<std::string>{path(1, ".xml") + " cert=1 test=1 adhoc=1 serial=999"});
    EXPECT_EQ(calls_of("edekPodpisz"),
              std::vector<std::string>{path(2, ".xml") + " " + path(2, ".xml.sig") + " cert=1 serial=999"});
    EXPECT_TRUE(row(2).get("PODPISANY").logical());
    EXPECT_TRUE(row(2).get("PODPISCER").logical());
    // A declaration's gateway is chosen only when it is sent, so signing leaves TEST unset; a
    // SAF-T file is signed for one particular service, so its row carries TEST from the signing
    // on.
    EXPECT_FALSE(row(2).get("TEST").logical());
    EXPECT_TRUE(row(1).get("TEST").logical());
    EXPECT_TRUE(fs::exists(path(2, ".xml.sig")));
    EXPECT_TRUE(fs::exists(path(1, ".xml.env.sig")));
    // The choice outlives the manager's run in this shared variable, with the dates still in the
    // library's eight-digit form.
    const Record& c = ui::AWYBRANYCERTYFIKAT.get().record();
    EXPECT_TRUE(c.get("wybrany").logical());
    EXPECT_EQ(c.get("indeks"), Value(1));
    EXPECT_EQ(c.get("od").text(), "20230101");
    EXPECT_EQ(c.get("serialno").text(), "999");
}

// The form is filled from the company's owner: "Nowak, Jan" is split at the comma into surname and
// first name, both in upper case.
TEST_F(ManagerTest, SigningWithAuthorisationDataProposesTheOwner) {
    {
        auto spolka = dbf::Table::open(folder / "spolka.dbf");
        ASSERT_TRUE(spolka.ok());
        ASSERT_TRUE((*spolka)->lock_append());
        ASSERT_OKS((*spolka)->append_blank());
        for (const auto& [f, v] : Record{{"DEL", "+"},
                                         {"FIRMA", "  1"},
                                         {"NAZ_IMIE", "Nowak, Jan"},
                                         {"NIP", "123-456-32-18"},
                                         {"DATA_UR", *Date::from_ymd(1980, 5, 6)}})
            ASSERT_OKS((*spolka)->put(f, v));
        ASSERT_OKS((*spolka)->commit());
    }
    document("VAT8-11");
    answers("sign 0\n");
    t.keys({'l'});
    t.then([&] {
        EXPECT_EQ(t.at(9, 16, 28), "           NIP 123-456-32-18") << t.dump();
        EXPECT_EQ(t.at(10, 16, 19), "          Imię JAN ");
        EXPECT_EQ(t.at(11, 16, 21), "      Nazwisko NOWAK ");
        EXPECT_EQ(t.at(12, 16, 25), "Data urodzenia 1980.05.06");
        EXPECT_EQ(t.at(13, 16, 29), "         Kwota           0.00");
    });
    // Four Enters accept the proposed tax number, first name, surname and date of birth; the text
    // typed next therefore lands in the amount.
    t.keys({K_ENTER, K_ENTER, K_ENTER, K_ENTER});
    t.text("1234,5");
    t.keys({K_ENTER});
    t.then([&] { EXPECT_TRUE(t.find("Deklaracja została podpisana.")) << t.dump(); });
    t.keys({K_ENTER, K_ESC});
    EXPECT_TRUE(run());
    // The library gets normalised values: 123-456-32-18 without its dashes, 1980.05.06 as
    // 1980-05-06, and the typed 1234,5 as 1234.50.
    EXPECT_EQ(calls_of("edekPodpiszAut"), std::vector<std::string>{path(1, ".xml") + " " + path(1, ".xml.sig") +
                                                                   " 1234563218|JAN|NOWAK|1980-05-06|1234.50"});
    EXPECT_TRUE(row(1).get("PODPISANY").logical());
    // PODPISCER tells the two ways of signing apart: both set PODPISANY, but only a certificate
    // sets this one.
    EXPECT_FALSE(row(1).get("PODPISCER").logical());
}

TEST_F(ManagerTest, AMarkTakenBackLeavesTheCurrentRowToBeSentAlone) {
    document("PIT4R-13", signed_declaration());
    document("PIT4R-13", signed_declaration());
    answers("send 0 REF-2 200 Przyjęto dokument\n");
    // The two spaces mark row 1 and unmark it again. With no mark left, sending takes the row
    // under the cursor, document 2, and the question speaks of one chosen declaration.
    t.keys({K_SPACE, K_SPACE, K_DOWN, 'w'});
    t.then([&] { EXPECT_TRUE(t.find("Wybierz bramkę do której wysłać deklaracje")) << t.dump(); });
    t.keys({K_ENTER});  // "Bramka testowa"
    t.then([&] { EXPECT_TRUE(t.find("Czy wysłać wybraną deklarację? (T/N)")) << t.dump(); });
    // The letter t confirms the sending, c copies the report and Enter closes the notice of that;
    // the first Escape leaves the report and the second the manager.
    t.keys({'t', 'c', K_ENTER, K_ESC, K_ESC});
    EXPECT_TRUE(run());
    EXPECT_EQ(calls_of("edekWyslij"), std::vector<std::string>{path(2, ".xml.sig") + " test=1 signed=1"});
    EXPECT_EQ(report(),
              "Raport z wysyłki eDeklaracji\n----------------------------\n\n"
              "Liczba wysłanych dokumentów:    1\nLiczba niewysłanych dokumentów: 0\n\n"
              "--------------------------------------\n"
              "Nr systemowy: 2   Rodzaj: PIT4R-13\n"
              "Wysyłano: TAK    Nr ref.: REF-2\nStatus: 200\nOpis: Przyjęto dokument\n");
    const Record r = row(2);
    // SKROT comes back padded with blanks: the 5 characters of REF-2 and 115 blanks make 120.
    EXPECT_EQ(r.get("SKROT").text(), std::string("REF-2") + std::string(115, ' '));
    // The number is right-aligned in the first six characters and blanks fill the rest of the
    // field, so a comparison has to trim it or count the padding.
    EXPECT_EQ(r.get("STATUS").text(), "   200          ");
    EXPECT_TRUE(r.get("TEST").logical());
    EXPECT_TRUE(r.get("WYSLANO").logical());
    EXPECT_FALSE(row(1).get("WYSLANO").logical());
    expect_store_invariants();
}

TEST_F(ManagerTest, ADeclarationGoesToTheChosenGatewayAndASaftFileToItsOwn) {
    // TEST is already set here because the file counts as signed for the test service; the gateway
    // chosen later for the declarations must not change that.
    document("JPKV7M-2", Record{{"PODPISANY", true}, {"PODPISCER", true}, {"TEST", true}});
    document("VAT8-11", signed_declaration());
    answers("send 0 REF-D 200 Przyjęto\njpksend 200 REF-J\n");
    // Both rows are marked, and the right arrow moves from the test gateway to the production one,
    // which brings an extra question before the usual one.
    t.keys({K_SPACE, K_DOWN, K_SPACE, 'w', K_RIGHT, K_ENTER});
    t.then([&] { EXPECT_TRUE(t.find("Czy wysłać deklaracje do bramki produkcyjnej? (T/N)")) << t.dump(); });
    t.keys({'t'});
    t.then([&] { EXPECT_TRUE(t.find("Czy wysłać zaznaczone deklaracje (liczba: 2)  (T/N)")) << t.dump(); });
    t.keys({'t', 'c', K_ENTER, K_ESC});
    // The second listed row is the declaration. Its star is gone after the sending, W has
    // appeared, and the missing T shows that it went to production.
    t.then([&] { EXPECT_EQ(t.at(7, 17, 6), "  P W ") << "the marks are gone\n" << t.dump(); });
    t.keys({K_ESC});
    EXPECT_TRUE(run());
    EXPECT_EQ(calls_of("edekWyslij"), std::vector<std::string>{path(2, ".xml.sig") + " test=0 signed=1"});
    // The production choice reaches only the declaration: the SAF-T file goes with test=1 from its
    // own row, and from its .xml.env.sig file instead of .xml.sig.
    EXPECT_EQ(calls_of("jpkWyslij"), std::vector<std::string>{path(1, ".xml.env.sig") + " test=1"});
    EXPECT_EQ(report(),
              "Raport z wysyłki eDeklaracji\n----------------------------\n\n"
              "Liczba wysłanych dokumentów:    2\nLiczba niewysłanych dokumentów: 0\n\n"
              "--------------------------------------\n"
              "Nr systemowy: 1   Rodzaj: JPKV7M-2\n"
              "Wysyłano: TAK    Nr ref.: REF-J\nStatus: 200\nOpis: Dokument został wysłany\n"
              "--------------------------------------\n"
              "Nr systemowy: 2   Rodzaj: VAT8-11\n"
              "Wysyłano: TAK    Nr ref.: REF-D\nStatus: 200\nOpis: Przyjęto\n");
    EXPECT_FALSE(row(2).get("TEST").logical());
    EXPECT_TRUE(row(1).get("TEST").logical());
    EXPECT_EQ(ALLTRIM(row(1).get("STATOPIS").text()), "Dokument został wysłany");
    // The report gives status 200 for the finished upload, but the row's STATUS stays blank: it
    // waits for the answer to a later receipt request.
    EXPECT_EQ(ALLTRIM(row(1).get("STATUS").text()), "");
    expect_store_invariants();
}

// Three different failures in one sending: an upload with status 200 but no reference number, a
// library result of 2 without any reason, and a marked row that was never signed. Each gets its
// own entry and cause in the report.
TEST_F(ManagerTest, NothingCountsAsSentWithoutAReferenceAndEveryFailureHasACause) {
    document("JPKV7M-2", signed_declaration());
    document("PIT4R-13", signed_declaration());
    document("PIT4R-13");
    answers("jpksend 200 -\nsend 2 - 0\n");
    t.keys({K_SPACE, K_DOWN, K_SPACE, K_DOWN, K_SPACE, 'w', K_ENTER, 't', 'c', K_ENTER, K_ESC, K_ESC});
    EXPECT_TRUE(run());
    EXPECT_EQ(report(),
              "Raport z wysyłki eDeklaracji\n----------------------------\n\n"
              "Liczba wysłanych dokumentów:    0\nLiczba niewysłanych dokumentów: 3\n\n"
              "--------------------------------------\n"
              "Nr systemowy: 1   Rodzaj: JPKV7M-2\nWysyłano: NIE\n"
              "Przyczyna niepowodzenia: Usługa nie zwróciła numeru referencyjnego dokumentu\n"
              "--------------------------------------\n"
              "Nr systemowy: 2   Rodzaj: PIT4R-13\nWysyłano: NIE\n"
              "Przyczyna niepowodzenia: Biblioteka nie podała przyczyny (wynik 2)\n"
              "--------------------------------------\n"
              "Nr systemowy: 3   Rodzaj: PIT4R-13\nWysyłano: NIE\n"
              "Przyczyna niepowodzenia: Deklaracja nie jest podpisana lub jest już wysłana.\n");
    // WYSLANO must stay empty after a failure, since a row that has it counts as already sent.
    for (uint32_t id : {1u, 2u, 3u}) EXPECT_FALSE(row(id).get("WYSLANO").logical()) << id;
    expect_store_invariants();

    // One row: an unsigned one is refused before anything is asked.
    t.keys({K_END, 'w', K_ENTER});
    t.then([&] { EXPECT_TRUE(t.find("Deklaracja nie jest podpisana")) << t.dump(); });
    t.keys({K_ENTER, K_ESC});
    EXPECT_TRUE(run());
}

// A receipt is stored only for its own document: another reference number,
// another subject's tax number or another form is refused with its reason
// and the row keeps its state; a rejection of the service is stored with
// its text; a row never sent asks nothing.
TEST_F(ManagerTest, AReceiptIsStoredOnlyForItsOwnDocument) {
    // The tax number stands with dashes and in a namespace of its own, so a match with 5260001246
    // requires comparing the digits alone and finding the element by its local name.
    const std::string own_subject =
        "<Deklaracja><Naglowek><KodFormularza kodSystemowy=\"PIT-4R (13)\">PIT-4R</KodFormularza></Naglowek>"
        "<Podmiot1><etd:NIP xmlns:etd=\"urn:etd\">526-000-12-46</etd:NIP></Podmiot1></Deklaracja>";
    // Builds a receipt around a reference number; `inner` adds the optional tax number or form, so
    // a case can leave one out or make it wrong by itself.
    auto upo = [](const std::string& reference, const std::string& inner) {
        return "<UPO><Potwierdzenie><NumerReferencyjny>" + reference + "</NumerReferencyjny>" + inner +
               "</Potwierdzenie></UPO>";
    };
    struct Case {
        const char* name;
        const char* code;
        std::string answers;  // the stand-in's, for the reference R1
        std::string entry;    // the report's lines after "Nr ref.: R1"
        bool stored;          // JEST_UPO and the receipt file
        const char* status;   // the row's STATUS afterwards
    };
    const std::string refused = "Nie pobrano statusu dokumentu.\nPrzyczyna niepowodzenia: ";
    // The refused cases each break one thing while the library reports success with 200, so the
    // refusal can come only from checking the receipt. Status 415 is different: it is a real
    // answer of the service, so it is stored although there is no receipt.
    const std::vector<Case> cases = {
        {"its own receipt", "PIT4R-13",
         "upo@R1 0 200 Przyjęto\nupotext@R1 " +
             upo("R1",
                 "<NazwaStrukturyLogicznej>PIT-4R(13)_v1-0E.xsd</NazwaStrukturyLogicznej><NIP1>5260001246</NIP1>"),
         "Pobrano UPO: TAK\nStatus: 200\nOpis: Przyjęto\n", true, "200"},
        {"another reference number", "PIT4R-13", "upo@R1 0 200 Przyjęto\nupotext@R1 " + upo("R9", ""),
         refused + "UPO dotyczy innego dokumentu (nr ref. R9, oczekiwany R1)\n", false, "408"},
        {"another subject", "PIT4R-13", "upo@R1 0 200 Przyjęto\nupotext@R1 " + upo("R1", "<NIP1>9999999999</NIP1>"),
         refused + "UPO dotyczy innego podatnika (NIP 9999999999, w dokumencie 5260001246)\n", false, "408"},
        {"another form", "PIT4R-13",
         "upo@R1 0 200 Przyjęto\nupotext@R1 " +
             upo("R1", "<NazwaStrukturyLogicznej>VAT-7(22)_v1-0E.xsd</NazwaStrukturyLogicznej>"),
         refused + "UPO dotyczy innego formularza (VAT-7(22)_v1-0E.xsd, dokument PIT4R-13)\n", false, "408"},
        {"no reference number", "PIT4R-13", "upo@R1 0 200 Przyjęto\nupotext@R1 <UPO><Potwierdzenie/></UPO>",
         refused + "UPO nie zawiera numeru referencyjnego dokumentu\n", false, "408"},
        {"a DOCTYPE", "PIT4R-13",
         "upo@R1 0 200 Przyjęto\nupotext@R1 <!DOCTYPE UPO SYSTEM \"file:///etc/passwd\">" + upo("R1", ""),
         refused + "UPO nie jest poprawnym dokumentem XML (Dokument zawiera deklarację DOCTYPE, której program nie "
                   "przyjmuje)\n",
         false, "408"},
        {"a SAF-T file's own receipt", "JPKV7M-2",
         "jpkupo@R1 200\nerror@jpkPobierzUPO Przetwarzanie zakończone\nupotext@R1 " +
             upo("R1", "<KodFormularza kodSystemowy=\"JPK_V7M (2)\">JPK_VAT</KodFormularza>"),
         "Pobrano UPO: TAK\nStatus: 200\nOpis: Przetwarzanie zakończone\n", true, "200"},
        {"a SAF-T file rejected", "JPKV7M-2", "jpkupo@R1 415\nerror@jpkPobierzUPO Dokument z nieprawidłowym podpisem",
         "Pobrano UPO: NIE\nStatus: 415\nOpis: Dokument z nieprawidłowym podpisem\n", false, "415"},
    };
    int company = 10;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Each case gets a company of its own, from 11 upwards, so its list holds a single
        // document and no row of an earlier case can enter the report.
        data::IDENT_FIR.set(PADL(std::to_string(++company), 3));
        Record fields = sent_to("R1", false);
        // An earlier status of 408 makes an untouched row visible: after a refusal it must still
        // be there, not the 200 that came with the rejected receipt.
        fields.set("STATUS", Value(status_text(408)));
        const uint32_t id = document(c.code, fields);
        // Replaces the fixture's text with a document that has a known subject to compare with.
        // The stream is a temporary, so the file is closed at the end of this statement, before
        // the manager reads it.
        std::ofstream(path(id, ".xml"), std::ios::trunc) << own_subject;
        answers(c.answers);
        t.keys({'u', 'c', K_ENTER, K_ESC, K_ESC});
        EXPECT_TRUE(run());
        EXPECT_EQ(report(),
                  "Raport odbioru UPO\n------------------\nLiczba pobranych UPO: " + std::string(c.stored ? "1" : "0") +
                      "\nLiczba niepobranych UPO: " + std::string(c.stored ? "0" : "1") + "\n" + std::string(38, '-') +
                      "\nNr systemowy: " + std::to_string(id) + "   Rodzaj: " + c.code + "\nNr ref.: R1\n" + c.entry);
        EXPECT_EQ(row(id).get("JEST_UPO").logical(), c.stored);
        EXPECT_EQ(ALLTRIM(row(id).get("STATUS").text()), c.status);
        EXPECT_EQ(fs::exists(path(id, ".upo.xml")), c.stored);
        // The download goes to this temporary name first; it must be gone both when the receipt
        // was accepted and renamed and when it was refused.
        EXPECT_FALSE(fs::exists(path(id, ".upo.xml.pobrane")));
    }

    // A row never sent says so and asks nothing.
    data::IDENT_FIR.set(" 99");
    document("PIT4R-13", signed_declaration());
    // Clears the calls of the cases above, so that an empty log at the end proves that nothing was
    // asked for the unsent row.
    fs::remove(folder / "calls.log");
    t.keys({'u'});
    t.then([&] { EXPECT_TRUE(t.find("Deklaracja nie została wysłana")) << t.dump(); });
    t.keys({K_ENTER, K_ESC});
    EXPECT_TRUE(run());
    EXPECT_TRUE(calls().empty());
    expect_store_invariants();
}

// Three documents are asked about in one go, and each request must carry the gateway stored in its
// own row: production for the two SAF-T files, test for the declaration.
TEST_F(ManagerTest, ReceiptsAreAskedAtEachDocumentsOwnGateway) {
    document("JPKV7M-2", sent_to("R1", false));
    document("JPKV7M-2", sent_to("R2", false));
    document("PIT4R-13", sent_to("R3", true));
    // For R1, 300 is a status of the service and is stored in its row; for R2, 2 is a failed call,
    // so that row keeps its blank STATUS. Both show the same text, which comes from the library's
    // error message.
    answers(
        "jpkupo@R1 300\njpkupo@R2 2\nerror@jpkPobierzUPO Dokument w trakcie przetwarzania\n"
        "upo@R3 0 200 Dokument przyjęty\n");
    // The letter b marks every listed row, which is why the question counts 3.
    t.keys({'b', 'u'});
    t.then([&] {
        EXPECT_TRUE(t.find("Czy porać UPO lub sprawdzić status dla wybranych deklaracji? (liczba: 3)  (T/N)"))
            << t.dump();
    });
    t.keys({'t', 'c', K_ENTER, K_ESC, K_ESC});
    EXPECT_TRUE(run());
    // Each receipt comes beside the row's files and takes its place once checked.
    EXPECT_EQ(calls_of("jpkPobierzUPO"), (std::vector<std::string>{"R1 test=0 " + path(1, ".upo.xml.pobrane"),
                                                                   "R2 test=0 " + path(2, ".upo.xml.pobrane")}));
    EXPECT_EQ(calls_of("edekPobierzUPO"), std::vector<std::string>{"R3 test=1 " + path(3, ".upo.xml.pobrane")});
    EXPECT_TRUE(fs::exists(path(3, ".upo.xml")));
    EXPECT_FALSE(fs::exists(path(3, ".upo.xml.pobrane")));
    EXPECT_EQ(report(),
              "Raport odbioru UPO\n------------------\n"
              "Liczba pobranych UPO: 1\nLiczba niepobranych UPO: 2\n"
              "--------------------------------------\n"
              "Nr systemowy: 1   Rodzaj: JPKV7M-2\nNr ref.: R1\n"
              "Pobrano UPO: NIE\nStatus: 300\nOpis: Dokument w trakcie przetwarzania\n"
              "--------------------------------------\n"
              "Nr systemowy: 2   Rodzaj: JPKV7M-2\nNr ref.: R2\n"
              "Nie pobrano statusu dokumentu.\nPrzyczyna niepowodzenia: Dokument w trakcie przetwarzania\n"
              "--------------------------------------\n"
              "Nr systemowy: 3   Rodzaj: PIT4R-13\nNr ref.: R3\n"
              "Pobrano UPO: TAK\nStatus: 200\nOpis: Dokument przyjęty\n");
    EXPECT_EQ(ALLTRIM(row(1).get("STATUS").text()), "300");
    EXPECT_FALSE(row(1).get("JEST_UPO").logical());
    EXPECT_EQ(ALLTRIM(row(2).get("STATUS").text()), "") << "a failure leaves the row as it was";
    EXPECT_TRUE(row(3).get("JEST_UPO").logical());
    EXPECT_EQ(ALLTRIM(row(3).get("STATOPIS").text()), "Dokument przyjęty");

    // A receipt is not fetched twice.
    fs::remove(folder / "calls.log");
    // End moves to document 3, the only one with JEST_UPO set; the request is refused before the
    // library is called, so the log removed above stays absent.
    t.keys({K_END, 'u'});
    t.then([&] { EXPECT_TRUE(t.find("UPO już zostało pobrane dla tej deklaracji")) << t.dump(); });
    t.keys({K_ENTER, 'f', K_ESC});
    EXPECT_TRUE(run());
    EXPECT_TRUE(calls().empty());
}

// Document 1 was never sent, 2 went to the test gateway and 3 to production. The gateway decides
// how many questions are asked and whether files are removed.
TEST_F(ManagerTest, DeletionFollowsTheGatewayADocumentWentTo) {
    document("PIT4R-13");
    document("PIT4R-13", sent_to("T", true));
    document("PIT4R-13", sent_to("P", false));
    for (uint32_t id : {1u, 2u, 3u})
        for (const char* ext : {".xml.sig", ".xml.env.sig", ".upo.xml"})
            ASSERT_OKS(write_file_atomic(path(id, ext), "x"));
    // Sent to production: two questions; the first one answered "no" keeps it.
    t.keys({K_END, K_DEL});
    t.then(
        [&] { EXPECT_TRUE(t.find("Ta deklaracja została wysłana. Czy chcesz usunąć deklarację? (T/N)")) << t.dump(); });
    // The answer n keeps the document, so the next Delete has to start again with the first
    // question; t then leads to the second one.
    t.keys({'n', K_DEL, 't'});
    t.then([&] { EXPECT_TRUE(t.find("Czy usunąć wybraną deklarację? (T/N)")) << t.dump(); });
    t.keys({'t'});
    t.then([&] { EXPECT_TRUE(t.find("Deklaracja została usunięta.")) << t.dump(); });
    // Back on the first row; the test-sent one is asked once.
    t.keys({K_ENTER, K_DOWN, K_DEL, 't', K_ENTER, K_DEL, 't', K_ENTER});
    // Deleting the last listed row ends with the notice for an empty list, yet run() is still true
    // because a list had been shown.
    t.then([&] { EXPECT_TRUE(t.find("Brak deklaracji")) << t.dump(); });
    t.keys({K_ENTER});
    EXPECT_TRUE(run());
    EXPECT_TRUE(t.term().script_done());
    for (uint32_t id : {1u, 2u, 3u}) EXPECT_TRUE(row(id).get("deleted").logical()) << id;
    // A document sent to production loses only its row: the document, its signatures and its
    // receipt all stay in the folder.
    for (const char* ext : {".xml", ".xml.sig", ".xml.env.sig", ".upo.xml"})
        EXPECT_TRUE(fs::exists(path(3, ext))) << ext;
    // For the other two, only .xml and .xml.sig are removed; the .xml.env.sig and .upo.xml files
    // stay.
    for (uint32_t id : {1u, 2u}) {
        EXPECT_FALSE(fs::exists(path(id, ".xml"))) << id;
        EXPECT_FALSE(fs::exists(path(id, ".xml.sig"))) << id;
        EXPECT_TRUE(fs::exists(path(id, ".xml.env.sig"))) << id;
        EXPECT_TRUE(fs::exists(path(id, ".upo.xml"))) << id;
    }
}

TEST_F(ManagerTest, AnUnsignedSaftFileOpensInItsEditorAndADocumentIsExportedWhole) {
    document("JPKV7M-2");
    // Stands in for the system's file dialogs: it registers itself when made and withdraws when
    // destroyed, so no pointer to it remains when the test ends. It records the proposed name and
    // answers with the path set beforehand.
    struct Dialog final : Dialogs {
        Dialog() { set_dialogs(this); }
        ~Dialog() override { set_dialogs(nullptr); }
        SaveFileAnswer save_file(const SaveFileRequest& r) override {
            name = r.default_name;
            return {answer, 0};
        }
        std::string open_file(const OpenFileRequest&) override { return ""; }
        std::string browse_folder(std::string_view, int, std::string_view) override { return ""; }
        std::string answer, name;
    } dialog;
    dialog.answer = (folder / "eksport.xml").string();
    std::vector<std::string> started;
    // Records each start and reports failure, so no program is launched and the manager must show
    // its notice. A count of arguments other than one is recorded as "?", which makes the
    // comparison below fail.
    ui::set_program_starter([&](const fs::path& p, const std::vector<std::string>& args, const fs::path&) {
        started.push_back(p.filename().string() + " " + (args.size() == 1 ? args[0] : "?"));
        return false;  // not there
    });
    t.keys({'j'});
    t.then([&] { EXPECT_TRUE(t.find("Nie można uruchomić programu qxjpk")) << t.dump(); });
    t.keys({K_ENTER, 'e'});
    t.then([&] { EXPECT_TRUE(t.find("Plik zapisano")) << t.dump(); });
    t.keys({K_ENTER, K_ESC});
    EXPECT_TRUE(run());
    // The starter refers to the local `started`, so it has to be taken out before the test
    // returns.
    ui::set_program_starter({});
    EXPECT_EQ(started, std::vector<std::string>{"qxjpk " + fs::absolute(path(1, ".xml")).string()});
    EXPECT_EQ(dialog.name, "JPKV7M-2");
    // The export must be an exact copy, so the bytes are compared and not the parsed content.
    EXPECT_EQ(file_bytes(folder / "eksport.xml"), file_bytes(path(1, ".xml")));
}

}  // namespace
}  // namespace tvx::edecl::testing

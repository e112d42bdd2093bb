// Storing a document through its dialogs: where it goes by the settings,
// the verification and its failure dialog, the purpose and justification
// dialogs.
#include "edecl/ui/store_screens.h"

#include "base/dialogs.h"
#include "edecl/ui/outside.h"
#include "xsdcheck/xsdcheck.h"
#include "screen_fixture.h"

namespace tvx::edecl::testing {
namespace {

using namespace screen;
using ui::EDEKZAPISZXML;

// The line break is CR LF, which lets the byte comparisons show whether a document is kept
// unchanged. It also explains the trailing "\r" in the call log, which is read line by line.
constexpr std::string_view kXml = "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\r\n<Deklaracja/>";

// The save dialog answers what the test set; "" cancels.
class Dialog final : public Dialogs {
public:
    // The object registers itself while it lives and clears the registration when it goes. Keep
    // one at a time: the destructor of a second one would also remove the first.
    Dialog() { set_dialogs(this); }
    ~Dialog() override { set_dialogs(nullptr); }
    // The request is kept for later checks, and each further request overwrites it.
    SaveFileAnswer save_file(const SaveFileRequest& r) override {
        request = r;
        ++asked;
        return {answer, 0};
    }
    // The two other dialogs answer with an empty text, as if cancelled.
    std::string open_file(const OpenFileRequest&) override { return ""; }
    std::string browse_folder(std::string_view, int, std::string_view) override { return ""; }
    std::string answer;
    SaveFileRequest request;
    int asked = 0;
};

// Every case starts from an empty store and runs one save. It then looks in all three places a
// document could go, so a copy left in a wrong place fails the test as well.
TEST_F(EdeclScreenTest, WhereADocumentGoesByTheSettings) {
    struct Case {
        const char* what;
        const char* code;
        const char* edmo;
        const char* ejmo;
        const char* edpv;
        int verify;             // the library's verification result
        std::vector<int> keys;  // the answers given
        bool result;
        const char* where;  // "store", "file", "jpk" or "none"
        bool verified;
    };
    // The first two cases set the two method settings to opposite values, which shows that each
    // kind of document follows its own. They also expect a verification although PARAM_EDPV is
    // "N": that setting matters for external documents, where "T" checks, "N" does not and "P"
    // asks.
    const Case cases[] = {
        {"declaration, own method", "PIT4R-13", "W", "Z", "N", 0, {'n'}, true, "store", true},
        {"SAF-T, own method", "JPKV7M-2", "Z", "W", "N", 0, {'n'}, true, "store", true},
        {"external, not verified", "VAT8-11", "Z", "W", "N", 1, {}, true, "file", false},
        {"external, verified, Przerwij", "VAT8-11", "Z", "W", "T", 1, {'P'}, false, "none", true},
        {"external, verified, saved despite the error", "VAT8-11", "Z", "W", "T", 1, {'Z'}, true, "file", true},
        {"external, asked, N", "VAT8-11", "Z", "W", "P", 1, {'n'}, true, "file", false},
        {"external, asked, Esc", "VAT8-11", "Z", "W", "P", 0, {K_ESC}, false, "none", false},
        {"external, asked, T, valid", "VAT8-11", "Z", "W", "P", 0, {'t'}, true, "file", true},
        {"SAF-T external whatever the declarations' method", "JPKV7M-2", "W", "Z", "N", 0, {}, true, "jpk", false},
    };
    Dialog dialog;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // Tables are closed first, so that none stays open on the file deleted and created anew
        // below.
        shell::CLOSE_();
        fs::remove_all(folder / "XML");
        fs::remove_all(folder / "edek");
        fs::remove(folder / "edeklar.dbf");
        // Without this the calls of earlier cases would be counted in this one.
        fs::remove(folder / "calls.log");
        // A new table starts its numbering again, which is why the stored file is 000001.xml in
        // each case that stores.
        ASSERT_OKS(data::DBFUTWORZTABELE("edeklar", folder / "edeklar.dbf"));
        data::PARAM_EDMO.set(c.edmo);
        data::PARAM_EJMO.set(c.ejmo);
        data::PARAM_EDPV.set(c.edpv);
        dialog.answer = (folder / "jpk" / "plik.xml").string();
        fs::create_directories(folder / "jpk");
        answers("verify " + std::to_string(c.verify) + "\nerror Element P_10 jest niepoprawny\n");
        // The keys are queued before the call, because the dialogs run inside it and it returns
        // when they are finished.
        t.term().keys(c.keys);
        EXPECT_EQ(EDEKZAPISZXML(kXml, "PIT4R_2024", false, c.code, false, 3, 0), c.result);
        // Keys left over would mean that an expected question was not asked.
        EXPECT_TRUE(t.term().script_done());
        const std::string where = c.where;
        EXPECT_EQ(table()->reccount(), where == "store" ? 1u : 0u);
        EXPECT_EQ(fs::exists(folder / "XML" / "000001.xml"), where == "store");
        // The file takes the proposed name, not the document's code. Where nothing should be
        // written, the comparison is with the empty text.
        EXPECT_EQ(file_bytes(folder / "edek" / "PIT4R_2024.xml"), where == "file" ? kXml : "");
        EXPECT_EQ(file_bytes(folder / "jpk" / "plik.xml"), where == "jpk" ? kXml : "");
        EXPECT_EQ(calls_of("edekWeryfikuj").size(), c.verified ? 1u : 0u);
        // The other folders are cleared at the start of a case; this file would otherwise survive
        // into the next one.
        fs::remove(folder / "jpk" / "plik.xml");
    }
    // The SAF-T dialog offers the XML filters and the proposed name.
    EXPECT_EQ(dialog.request.default_name, "PIT4R_2024");
    EXPECT_EQ(dialog.request.default_extension, "xml");
    ASSERT_EQ(dialog.request.filters.size(), 2u);
    EXPECT_EQ(dialog.request.filters[0].caption, "Pliki XML");
    EXPECT_EQ(dialog.request.filters[1].pattern, "*.*");
    expect_store_invariants();
}

// A SAF-T file checked while it was written: that check's answer stands and
// the library is not asked to check the file again; when the user wants no
// check, the one made is dropped.
TEST_F(EdeclScreenTest, ASaftFileCheckedWhileItWasWrittenIsNotCheckedAgain) {
    const std::string valid = file_bytes(fs::path(TVX_SOURCE_DIR) / "onlinelib/tests/data/jpk_vat3.xml");
    // Guards the replacement below: if the sample lost this element, find would give npos and
    // replace would throw.
    ASSERT_NE(valid.find("<tns:K_20>23.00<"), std::string::npos);
    std::string invalid = valid;
    // The 16 characters replaced are the opening tag, 23.00 and the next "<". The result has a
    // word where a number belongs.
    invalid.replace(invalid.find("<tns:K_20>23.00<"), 16, "<tns:K_20>dużo<");
    struct Case {
        const char* what;
        const char* edpv;
        // A reference, so the two texts above must outlive the cases.
        const std::string& doc;
        std::vector<int> keys;
        bool result;
        bool failure_shown;
    };
    const Case cases[] = {
        {"verified, valid", "T", valid, {}, true, false},
        {"verified, invalid, Przerwij", "T", invalid, {'P'}, false, true},
        {"asked, not wanted", "P", invalid, {'n'}, true, false},
    };
    Dialog dialog;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        fs::remove(folder / "calls.log");
        data::PARAM_EJMO.set("Z");
        data::PARAM_EDPV.set(c.edpv);
        dialog.answer = (folder / "jpk" / "plik.xml").string();
        fs::create_directories(folder / "jpk");
        // The library is given an error of its own to answer with. It should not be asked at all,
        // which the empty call list at the end of the case confirms.
        answers("verify 2\nerror z biblioteki\n");
        // The writer's part: the file made, the check told as it grows.
        xsdcheck::CheckBesideWriter early(fs::path(TVX_SOURCE_DIR) / "onlinelib/xsd");
        auto staged = StagedFile::create(folder.path());
        ASSERT_TRUE(staged.ok());
        // The check gets the path before the first byte is written, the size once the file is
        // finished, and the end of the writing last.
        early.started(staged->path());
        ASSERT_OKS(staged->write(c.doc));
        ASSERT_OKS(staged->finish());
        early.written(staged->size());
        early.ended(true);
        bool failure_shown = false;
        // Queued ahead of the keys, so it looks at the screen before 'P' closes the dialog. In the
        // other cases no dialog is due, and the flag stays false.
        if (c.failure_shown)
            t.then([&] { failure_shown = t.find("Weryfikacja zakończona niepowodzeniem !").has_value(); });
        t.term().keys(c.keys);
        EXPECT_EQ(EDEKZAPISZXML(*staged, "JPK_VAT", false, "JPKVAT-3", false, 3, 0, &early), c.result);
        EXPECT_TRUE(t.term().script_done());
        EXPECT_EQ(failure_shown, c.failure_shown);
        // In the last case the document is invalid and is saved all the same, because the user
        // declined the check.
        EXPECT_EQ(file_bytes(folder / "jpk" / "plik.xml"), c.result ? c.doc : "");
        EXPECT_TRUE(calls_of("edekWeryfikuj").empty());
        fs::remove(folder / "jpk" / "plik.xml");
    }
}

TEST_F(EdeclScreenTest, AStoredDocumentIsOfferedInTheListAndItsRowDescribesIt) {
    answers("verify 0\n");
    // The steps are queued in the order the user meets them: the question, its answer, the list,
    // and Esc to leave it. The save below then plays them.
    t.then(
        [&] { EXPECT_TRUE(t.find("Utworzono eDeklarację. Czy przejść do listy eDeklaracji? (Tak/Nie)")) << t.dump(); });
    t.key('t');
    t.then([&] {
        // The list opened on the new document.
        EXPECT_TRUE(t.find("PIT11-29")) << t.dump();
        EXPECT_EQ(t.at(6, 1, 4), "   1");
    });
    t.key(K_ESC);
    // The last three arguments end up in the row: true as the correction mark, month 0 as two
    // blanks, and 1234 padded to five characters.
    EXPECT_TRUE(EDEKZAPISZXML(kXml, "x", false, "PIT11-29", true, 0, 1234));
    auto tb = table();
    ASSERT_OKS(tb->go_to(1));
    EXPECT_TRUE(tb->logical("KOREKTA"));
    EXPECT_EQ(tb->get("OSOBA").text(), " 1234");
    EXPECT_EQ(tb->get("MIESIAC").text(), "  ");
}

TEST_F(EdeclScreenTest, AnInvalidDocumentIsNeverStoredAndItsMessageCanBeCopied) {
    answers("verify 1\nerror Element 'P_10': wartość '-5' jest niepoprawna\n");
    t.then([&] {
        EXPECT_TRUE(t.find("Weryfikacja zakończona niepowodzeniem !")) << t.dump();
        EXPECT_TRUE(t.find("Element 'P_10': wartość '-5' jest niepoprawna"));
        EXPECT_TRUE(t.find("[ Przerwij ]"));
        EXPECT_TRUE(t.find("[ Kopiuj komunikat ]"));
        EXPECT_FALSE(t.find("Zapisz plik mimo")) << "the store offers two choices only";
    });
    t.key('K');
    // Copying does not end the failure dialog. After the notice it comes back and waits for
    // another choice, hence the second look and the 'P'.
    t.then([&] { EXPECT_TRUE(t.find("Komunikat błędu został skopiowany do schowka.")) << t.dump(); });
    t.key(K_ENTER);
    t.then([&] { EXPECT_TRUE(t.find("Weryfikacja zakończona niepowodzeniem !")) << "shown again\n" << t.dump(); });
    t.key('P');
    EXPECT_FALSE(EDEKZAPISZXML(kXml, "x", false, "PIT4R-13"));
    EXPECT_EQ(t.screen().clipboard(), "Element 'P_10': wartość '-5' jest niepoprawna");
    EXPECT_EQ(table()->reccount(), 0u);
    // The folder for documents does not exist either, so the refusal comes before anything is
    // prepared for storing.
    EXPECT_FALSE(fs::exists(folder / "XML"));
    // The library verified a copy in the temporary folder, which is gone.
    const auto verified = calls_of("edekWeryfikuj");
    // One call, although the failure dialog was shown twice: returning to it does not repeat the
    // verification.
    ASSERT_EQ(verified.size(), 1u);
    // The log holds the content the library was given, and its first line ends where getline meets
    // the "\n".
    EXPECT_EQ(verified[0], "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\r");

    // Esc in the dialog stores nothing either; a verification without the
    // library fails with its text.
    KVRDLLZAKONCZ();
    t.then([&] { EXPECT_TRUE(t.find("Biblotega talvorex.dll nie została załadowana")) << t.dump(); });
    t.key(K_ESC);
    EXPECT_FALSE(EDEKZAPISZXML(kXml, "x", false, "PIT4R-13"));
    EXPECT_EQ(table()->reccount(), 0u);
}

TEST_F(EdeclScreenTest, ExternalDeclarationsAreNamedFiledAndHandedToTheSendingProgram) {
    data::PARAM_EDMO.set("Z");
    data::PARAM_EDPV.set("N");
    data::PARAM_EDPZ.set("T");
    data::PARAM_EDPW.set("P");
    data::PARAM_EDPR.set("C:\\Programy\\Wysylka\\wysylka.exe");
    data::PARAM_DZW.set("T");
    std::vector<std::string> started;
    // Takes the place of starting a real program and records what would have been started. It
    // answers true, as a successful start does.
    ui::set_program_starter([&](const fs::path& p, const std::vector<std::string>& args, const fs::path& dir) {
        started.push_back(p.string() + " in " + dir.string() + " args " + std::to_string(args.size()));
        return true;
    });
    fs::create_directories(folder / "edek");
    // A file already stands under the name typed below, so the later comparison shows that it is
    // replaced completely.
    ASSERT_OKS(write_file_atomic(folder / "edek" / "nazwa.xml", "stary plik, dłuższy od nowego dokumentu"));
    // The proposed name is replaced by the one typed; a blank one is refused.
    t.then([&] {
        EXPECT_EQ(t.at(24, 0, 12), "Nazwa pliku ");
        EXPECT_EQ(t.at(24, 12, 10), "propozycja");
    });
    // Ctrl-Y empties the field, and Enter then offers the blank name.
    t.keys({K_CTRL_Y, K_ENTER});
    t.then([&] { EXPECT_EQ(t.at(24, 0, 12), "Nazwa pliku ") << "a blank name is not taken"; });
    t.text("nazwa");
    t.key(K_ENTER);
    t.then([&] { EXPECT_TRUE(t.find("Czy wysłać deklarację? (Tak / Nie)")) << t.dump(); });
    t.key('t');
    EXPECT_TRUE(EDEKZAPISZXML(kXml, "propozycja", false, "PIT4R-13"));
    EXPECT_EQ(file_bytes(folder / "edek" / "nazwa.xml"), kXml);
    // The running program is looked up by its file name alone, without the folder.
    EXPECT_EQ(calls_of("kvrZnajdzPokazProces"), std::vector<std::string>{"wysylka.exe"});
    // The backslashes of the setting arrive as forward slashes, and the program starts in its own
    // folder without arguments.
    EXPECT_EQ(started, std::vector<std::string>{"C:/Programy/Wysylka/wysylka.exe in C:/Programy/Wysylka args 0"});
    ASSERT_FALSE(t.tones().empty());
    EXPECT_EQ(t.tones().back().frequency_hz, 500);

    // "N" to the question keeps the file and answers false; a running
    // program is brought to the front instead of being started again.
    started.clear();
    // Enter accepts the proposed name; 'n' answers the question about sending.
    t.keys({K_ENTER, 'n'});
    EXPECT_FALSE(EDEKZAPISZXML(kXml, "drugi", false, "PIT4R-13"));
    EXPECT_EQ(file_bytes(folder / "edek" / "drugi.xml"), kXml);
    answers("process 1\n");
    // With "T" the question is not asked, so the single Enter for the name is enough.
    data::PARAM_EDPW.set("T");
    t.keys({K_ENTER});
    EXPECT_TRUE(EDEKZAPISZXML(kXml, "trzeci", false, "PIT4R-13"));
    EXPECT_TRUE(started.empty());

    // A folder that cannot be made gets the notice and nothing is written.
    write_file_atomic(folder / "zajete", "").ok();
    // "zajete" has just been made as a plain file, so no folder can be created beneath it.
    data::PARAM_EDKA.set("zajete/pod");
    t.keys({K_ENTER});
    t.then(
        [&] { EXPECT_TRUE(t.find("Nie udało się utworzyć katalogu. Sprawdź konfigurację eDeklaracji.")) << t.dump(); });
    t.keys({K_ENTER});
    EXPECT_FALSE(EDEKZAPISZXML(kXml, "czwarty", false, "PIT4R-13"));
    // The recorder holds a reference to the local list, so it has to be removed before the test
    // ends.
    ui::set_program_starter({});
}

TEST_F(EdeclScreenTest, ACancelledSaftDialogOrAnUnwritableFileAnswersFalse) {
    data::PARAM_EJMO.set("Z");
    data::PARAM_EDPV.set("N");
    Dialog dialog;
    dialog.answer = "";
    EXPECT_FALSE(EDEKZAPISZXML(kXml, "JPK_V7M", false, "JPKV7M-2"));
    EXPECT_EQ(dialog.asked, 1);
    // The folder "brak" does not exist, so the write fails after the dialog has given a name.
    dialog.answer = (folder / "brak" / "plik.xml").string();
    t.then([&] { EXPECT_TRUE(t.find("Nie można zapisać pliku JPK")) << t.dump(); });
    t.key(K_ENTER);
    EXPECT_FALSE(EDEKZAPISZXML(kXml, "JPK_V7M", false, "JPKV7M-2"));
    // A usable path right after the failure shows that nothing of it lingers.
    dialog.answer = (folder / "plik.xml").string();
    t.then([&] { EXPECT_TRUE(t.find("Utworzono plik JPK")) << t.dump(); });
    t.key(K_ENTER);
    EXPECT_TRUE(EDEKZAPISZXML(kXml, "JPK_V7M", false, "JPKV7M-2"));
    EXPECT_EQ(file_bytes(folder / "plik.xml"), kXml);
}

TEST_F(EdeclScreenTest, ThePurposeDialogs) {
    t.then([&] {
        EXPECT_EQ(t.at(17, 24, 33), "Deklaracja czy korekta? (D/K): D ") << t.dump();
        EXPECT_EQ(t.colour(17, 24), "N/GR");
    });
    t.keys({'x', 'k'});  // "X" refused: the field keeps the cursor
    // The text appears one row below and two columns to the right of the position passed. The
    // answers are 2 for a correction, 1 for a declaration and 0 for Esc. A valid letter ends the
    // field without Enter.
    EXPECT_EQ(ui::EDEKCZYKOREKTA(16, 22), 2);
    t.key(K_ENTER);
    EXPECT_EQ(ui::EDEKCZYKOREKTA(), 1);
    t.key(K_ESC);
    EXPECT_EQ(ui::EDEKCZYKOREKTA(), 0);

    t.then([&] {
        EXPECT_EQ(t.at(11, 24, 32), "        Rodzaj korekty  (1/2): 1") << t.dump();
        EXPECT_EQ(t.at(15, 24, 33), "2 - korekta dekl. składana w toku");
        EXPECT_EQ(t.at(17, 24, 32), "    opodatkowania - art.81b p.1a");
    });
    // '3' is outside the choices and is refused; '2' then replaces the proposed 1 and closes the
    // dialog.
    t.keys({'3', '2'});
    EXPECT_EQ(ui::EDEKRODZAJKOREKTY(), 2);
    t.key(K_ESC);
    EXPECT_EQ(ui::EDEKRODZAJKOREKTY(), 0);
}

TEST_F(EdeclScreenTest, TheJustificationIsEditedFromTheStoredTextAndKeptUnlessBlank) {
    ASSERT_OKS(EDEKZAPISZTRESCKOR("PIT-11", 1, 7, "Poprzednia treść"));
    t.then([&] {
        EXPECT_TRUE(t.find(" Treść uzasadnienia korekty ")) << t.dump();
        EXPECT_TRUE(t.find(" Zatwierdzenie - Alt-W      |      Anulowanie - ESC "));
        EXPECT_EQ(t.at(5, 6, 16), "Poprzednia treść");
    });
    // Moves the cursor to the end of the stored text; otherwise the addition would be typed in
    // front of it.
    t.keys({K_CTRL_PGDN});
    t.text(" i dopisek");
    t.key(K_ALT_W);
    EXPECT_EQ(ui::EDEKORDZUTRESCPOBIERZ("PIT-11", 1, 7), "Poprzednia treść i dopisek");
    EXPECT_EQ(EDEKWCZYTAJTRESCKOR("PIT-11", 1, 7).value_or(""), "Poprzednia treść i dopisek");

    // Cleared to blanks: handed on, but the stored text stays.
    t.keys({K_CTRL_Y, K_ALT_W});
    // An empty text means the user confirmed a blank justification. Esc gives nullopt instead, so
    // a caller must tell the two apart.
    EXPECT_EQ(ui::EDEKORDZUTRESCPOBIERZ("PIT-11", 1, 7), "");
    EXPECT_EQ(EDEKWCZYTAJTRESCKOR("PIT-11", 1, 7).value_or(""), "Poprzednia treść i dopisek");
    t.text("zmiana");
    t.key(K_ESC);
    EXPECT_EQ(ui::EDEKORDZUTRESCPOBIERZ("PIT-11", 1, 7), std::nullopt);
}

TEST_F(EdeclScreenTest, TheWorkingValuesOfTheRoad) {
    // This setting is what makes WYS_EDEKLARACJA true below; the fixture starts with "N".
    data::PARAM_EDPW.set("T");
    ui::EDEKINICJUJ();
    EXPECT_TRUE(ui::CZY_EDEKLARACJA.get());
    EXPECT_FALSE(ui::ROB_EDEKLARACJA.get());
    EXPECT_TRUE(ui::WYS_EDEKLARACJA.get());
    // Ending resets the working values, so one run leaves nothing to the next.
    ui::EDEKKONCZ();
    EXPECT_FALSE(ui::CZY_EDEKLARACJA.get());
    EXPECT_FALSE(ui::WYS_EDEKLARACJA.get());
    EXPECT_EQ(ui::EDEKLARACJA_PLIK.get(), "");
}

}  // namespace
}  // namespace tvx::edecl::testing

// The text-mode file and folder dialogs driven through the headless screen:
// moving between folders, the filter, typing a name with Polish letters,
// replacing a file, cancelling.
#include <gtest/gtest.h>

#include <fstream>

#include "base/dialogs.h"
#include "prog/file_dialogs.h"
#include "screen/keys.h"
#include "shell/tests/fixture.h"

namespace tvx::prog {
namespace {

using namespace screen;
namespace fs = std::filesystem;

class FileDialogsTest : public shell::testing::ShellTest {
protected:
    void SetUp() override {
        ShellTest::SetUp();
        fs::create_directories(books());
        fs::create_directories(folder / "XML");
        for (const char* name : {"stary.xlsx", "notatka.txt", "Arkusz.ODS"}) std::ofstream(books() / name) << "x";
        set_dialogs(&dialogs);
    }
    void TearDown() override {
        set_dialogs(nullptr);
        ShellTest::TearDown();
    }
    fs::path books() const { return folder / "Księgi 2024"; }

    TextDialogs dialogs;
};

TEST_F(FileDialogsTest, SaveGoesIntoAFolderListsTheFilterAndTakesATypedName) {
    // From the name field back to the folders, down to "Księgi 2024", in.
    t.keys({K_SH_TAB, K_SH_TAB, K_DOWN, K_ENTER});
    t.then([&] {
        EXPECT_TRUE(t.find("Zapisz jako...")) << t.dump();
        EXPECT_TRUE(t.find(books().string())) << t.dump();
        EXPECT_TRUE(t.find("stary.xlsx")) << t.dump();
        EXPECT_FALSE(t.find("Arkusz.ODS")) << "the first filter lists .xlsx only";
        EXPECT_FALSE(t.find("notatka.txt"));
        EXPECT_EQ(t.at(5, 4, 3), " ..");
    });
    t.keys({K_TAB, K_TAB});
    t.text("Zestawienie żółte");
    t.keys({K_TAB, K_RIGHT});
    t.then([&] {
        EXPECT_TRUE(t.find("Arkusz.ODS")) << "the .ods filter, whatever the letter case\n" << t.dump();
        EXPECT_FALSE(t.find("stary.xlsx"));
        EXPECT_TRUE(t.find("Zestawienie żółte")) << t.dump();
    });
    t.key(K_ENTER);
    const fs::path chosen = FPSFILESAVEDIALOG();
    EXPECT_EQ(chosen, books() / "Zestawienie żółte.ods");
    EXPECT_TRUE(fs::equivalent(fs::current_path(), folder.path())) << "the working folder stays";

    // The next dialog opens where this one chose; ".." leads back with the
    // bar on the folder left.
    t.keys({K_SH_TAB, K_SH_TAB, K_ENTER});
    t.then([&] {
        EXPECT_TRUE(t.find("XML")) << t.dump();
        EXPECT_EQ(t.at(6, 4, 12), " Księgi 2024") << t.dump();
    });
    t.key(K_ESC);
    EXPECT_EQ(FPSFILESAVEDIALOG(), "");
}

// The proposed name is replaced by what is typed, and kept when the
// cursor is moved first: "raport" never gets the typed name appended.
TEST_F(FileDialogsTest, TheProposedNameGivesWayToATypedOne) {
    SaveFileRequest request;
    request.title = "Zapisz raport jako...";
    request.filters = {{"Plik tekstowy (*.txt)", "*.txt"}};
    request.default_name = "raport";
    struct Case {
        std::vector<int> keys;
        std::string typed;
        const char* chosen;
    };
    const Case cases[] = {
        {{}, "marzec", "marzec.txt"},
        {{K_END}, "_marzec", "raport_marzec.txt"},
        {{K_BS}, "y", "rapory.txt"},
        {{}, "", "raport.txt"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.chosen);
        for (int k : c.keys) t.key(k);
        t.text(c.typed);
        t.key(K_ENTER);
        EXPECT_EQ(fs::path(dialogs.save_file(request).path).filename(), c.chosen);
    }
}

TEST_F(FileDialogsTest, AnExistingFileIsReplacedOnlyAfterYes) {
    const Region before = t.screen().save_all();
    // A folder's name typed takes the dialog into it.
    t.text("Księgi 2024");
    t.key(K_ENTER);
    t.text("stary");
    t.key(K_ENTER);
    t.then([&] {
        EXPECT_NE(t.line(24).find("Plik stary.xlsx ju"), std::string::npos) << t.dump();
        EXPECT_NE(t.line(24).find("(T/N)"), std::string::npos);
    });
    t.key('n');
    t.then([&] { EXPECT_TRUE(t.find("Nazwa pliku:")) << "No returns to the dialog\n" << t.dump(); });
    t.keys({K_ENTER, 't'});
    EXPECT_EQ(fs::path(FPSFILESAVEDIALOG()), books() / "stary.xlsx");
    EXPECT_EQ(t.screen().save_all().cells, before.cells) << "the screen is given back";

    // A name in a folder that does not exist is refused with a notice.
    t.text("brak/plik");
    t.key(K_ENTER);
    t.then([&] { EXPECT_TRUE(t.find("Folder nie istnieje:")) << t.dump(); });
    t.keys({K_ENTER, K_ESC});
    EXPECT_EQ(FPSFILESAVEDIALOG(), "");
    EXPECT_EQ(t.screen().save_all().cells, before.cells);
}

TEST_F(FileDialogsTest, TheFolderPickerEntersAndChoosesAFolder) {
    t.then([&] {
        EXPECT_TRUE(t.find("Wybierz folder kopii")) << t.dump();
        EXPECT_FALSE(t.find("Nazwa pliku:"));
        EXPECT_FALSE(t.find("stary.xlsx")) << "files are not listed";
    });
    t.keys({K_DOWN, K_ENTER, K_TAB, K_ENTER});
    EXPECT_EQ(fs::path(SHBROWSEFORFOLDER("Wybierz folder kopii")), books());

    // It opens where the last one chose; under a root it never climbs above it.
    t.key(K_ENTER);
    t.then([&] { EXPECT_EQ(t.at(5, 4, 12), " Księgi 2024") << "no \"..\" at the root\n" << t.dump(); });
    t.keys({K_UP, K_ESC});
    EXPECT_EQ(SHBROWSEFORFOLDER("Wybierz folder", 0, folder.path().string()), "");
}

TEST_F(FileDialogsTest, OpenListsTheChosenFilterAndHandsTheFileOver) {
    std::ofstream(folder / "JPK_VAT.xml") << "<a/>";
    const OpenFileRequest request{"Wybierz plik do importu", {{"Pliki XML", "*.xml"}, {"Wszystkie pliki", "*.*"}}};
    t.then([&] {
        EXPECT_TRUE(t.find("JPK_VAT.xml")) << t.dump();
        EXPECT_TRUE(t.find("◄ Pliki XML ►")) << t.dump();
    });
    t.key(K_ENTER);
    EXPECT_EQ(fs::path(dialogs.open_file(request)), folder / "JPK_VAT.xml");
}

}  // namespace
}  // namespace tvx::prog

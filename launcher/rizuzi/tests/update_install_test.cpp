// The update helper: staged files replace the program's own all or nothing,
// an interrupted installation is finished at the next start, a failed one
// leaves the old files.
#include "rizuzi/update_install.h"

#include <gtest/gtest.h>
#include <stdlib.h>

#include <fstream>
#include <sstream>

namespace fs = std::filesystem;
using namespace tvx::rizuzi;

namespace {

// Builds a small program folder with three installed files, one file of the user's and a staging
// folder inside it. The staged set replaces the three and adds xsd/b.xsd, so both kinds of journal
// entry, replaced and new, are covered.
class UpdateInstall : public ::testing::Test {
protected:
    void SetUp() override {
        std::string tmpl = (fs::temp_directory_path() / "tvx-install-XXXXXX").string();
        // mkdtemp writes the chosen name over the X's, so it needs the string's own writable
        // buffer.
        program = mkdtemp(tmpl.data());
        staging = program / kStagingName;
        put(program / "prog", "stary prog");
        put(program / "libtalvorex.so", "stara biblioteka");
        put(program / "xsd" / "a.xsd", "stary a");
        put(program / "moje.txt", "plik użytkownika");
        put(staging / "prog", "nowy prog");
        put(staging / "libtalvorex.so", "nowa biblioteka");
        put(staging / "xsd" / "a.xsd", "nowy a");
        put(staging / "xsd" / "b.xsd", "nowy b");
    }
    void TearDown() override {
        std::error_code ec;
        fs::remove_all(program, ec);
    }
    static void put(const fs::path& file, const std::string& text) {
        fs::create_directories(file.parent_path());
        std::ofstream(file, std::ios::binary) << text;
    }
    static std::string read(const fs::path& file) {
        std::ifstream in(file, std::ios::binary);
        if (!in) return "(brak)";
        std::stringstream s;
        s << in.rdbuf();
        return s.str();
    }
    // Joins five files into one string, so a single comparison shows whether the folder is wholly
    // old, wholly new or mixed; a missing file reads as "(brak)".
    std::string files() const {
        return read(program / "prog") + "|" + read(program / "libtalvorex.so") + "|" + read(program / "xsd" / "a.xsd") +
               "|" + read(program / "xsd" / "b.xsd") + "|" + read(program / "moje.txt");
    }
    // The lock file is not looked for, as the installer leaves it in the folder.
    bool nothing_left() const {
        return !fs::exists(staging) && !fs::exists(program / kJournalName) && !fs::exists(program / kBackupName);
    }

    fs::path program, staging;
};

const char* const kOld = "stary prog|stara biblioteka|stary a|(brak)|plik użytkownika";
const char* const kNew = "nowy prog|nowa biblioteka|nowy a|nowy b|plik użytkownika";

}  // namespace

TEST_F(UpdateInstall, EveryStagedFileReplacesItsOldOneAndOtherFilesStay) {
    const InstallResult r = install_update(staging);
    EXPECT_EQ(r.outcome, InstallOutcome::Installed) << r.message;
    EXPECT_EQ(files(), kNew);
    EXPECT_TRUE(nothing_left());
    EXPECT_EQ(finish_interrupted_update(program).outcome, InstallOutcome::Nothing);
    // Refused by its name alone: the last part of the path has to be kStagingName.
    EXPECT_EQ(install_update(program / "inny").outcome, InstallOutcome::Nothing);
}

TEST_F(UpdateInstall, AnInstallationStoppedAfterTwoRenamesIsFinishedAtTheNextStart) {
    // The whole update takes seven renames: two for each of the three replaced files and one for
    // the new one. The hook stops it after the second, so in whatever order the files are listed,
    // the folder matches neither kOld nor kNew.
    const InstallResult stopped = install_update(staging, [](size_t renames) { return renames < 2; });
    EXPECT_EQ(stopped.outcome, InstallOutcome::Interrupted);
    EXPECT_NE(files(), kNew);
    EXPECT_NE(files(), kOld);
    EXPECT_TRUE(fs::exists(program / kJournalName));

    // The second run is given only the folder: it works out from the journal and from where each
    // file now lies which renames are left.
    const InstallResult finished = finish_interrupted_update(program);
    EXPECT_EQ(finished.outcome, InstallOutcome::Installed) << finished.message;
    EXPECT_EQ(files(), kNew);
    EXPECT_TRUE(nothing_left());
}

TEST_F(UpdateInstall, AFileThatCannotBePutInPlaceBringsEveryOldFileBack) {
    // A folder of the program where the package has a file: that rename
    // fails whoever runs it, root included.
    put(program / "xsd" / "b.xsd" / "c", "czyjś plik");
    const InstallResult r = install_update(staging);
    EXPECT_EQ(r.outcome, InstallOutcome::RolledBack) << r.message;
    EXPECT_NE(r.message.find("Przywrócono poprzednią wersję programu."), std::string::npos) << r.message;
    EXPECT_EQ(read(program / "prog"), "stary prog");
    EXPECT_EQ(read(program / "libtalvorex.so"), "stara biblioteka");
    EXPECT_EQ(read(program / "xsd" / "a.xsd"), "stary a");
    EXPECT_EQ(read(program / "moje.txt"), "plik użytkownika");
    // The folder in the way has to survive: the staged b.xsd never left staging, so the rollback
    // does not take what stands at its target for a new file.
    EXPECT_EQ(read(program / "xsd" / "b.xsd" / "c"), "czyjś plik");
    EXPECT_FALSE(fs::exists(program / kJournalName));
}

/*
 * Checks how the launcher's settings pass between an IniFile and a list of year entries. The tests
 * read a file that does not exist, write and reread one that already has another section, and
 * parse keys in mixed letter case. The last one sets an environment variable to see which path the
 * settings get.
 */
#include "rizuzi/settings.h"

#include <cstdlib>

#include "fixture.h"

namespace tvx::rizuzi {
namespace {

using testing::get;
using testing::put;
using testing::Scratch;

// The first entry keeps its default dir and is stored under [Glowny]; the other two are stored
// under their dir names.
std::vector<YearEntry> three_years() {
    std::vector<YearEntry> e(3);
    e[1].dir = "OLD2021";
    e[2].dir = "OLD98";
    return e;
}

TEST(LauncherSettings, MissingFileGivesTheDefaults) {
    Scratch s;
    auto ini = IniFile::load(s.root() / "none.cfg");
    ASSERT_TRUE(ini.ok());
    auto entries = three_years();
    std::string install;
    read_entry_settings(*ini, entries, install);
    for (const auto& e : entries) {
        EXPECT_EQ(e.tryb, 1);
        EXPECT_EQ(e.ekran, 0);
    }
    EXPECT_EQ(install, "(brak)");
    EXPECT_EQ(backup_dir(*ini), "");
}

TEST(LauncherSettings, WrittenFileHoldsTheSectionsAndKeys) {
    Scratch s;
    fs::path path = s.root() / "cfg" / "Talvorex - Wybór roku.cfg";
    put(path, "[Backup]\r\nDir=/media/kopie\r\n");
    auto ini = IniFile::load(path);
    ASSERT_TRUE(ini.ok());
    auto entries = three_years();
    entries[0].ekran = 2;
    entries[1].tryb = 0;
    entries[2].ekran = 1;
    write_entry_settings(*ini, entries, "(brak)");
    ASSERT_TRUE(ini->save(path).ok());
    // The Backup section, which the entries do not hold, survives the rewrite, and its CRLF line
    // ends come out as LF.
    EXPECT_EQ(get(path),
              "[Backup]\nDir=/media/kopie\n\n"
              "[Glowny]\nTryb=1\nEkran=2\n\n"
              "[OLD2021]\nTryb=0\nEkran=0\n\n"
              "[OLD98]\nTryb=1\nEkran=1\n\n"
              "[Install]\nInstall=(brak)\n");

    auto again = IniFile::load(path);
    ASSERT_TRUE(again.ok());
    auto read = three_years();
    std::string install;
    read_entry_settings(*again, read, install);
    EXPECT_EQ(read[0].ekran, 2);
    EXPECT_EQ(read[1].tryb, 0);
    EXPECT_EQ(read[2].ekran, 1);
    EXPECT_EQ(backup_dir(*again), "/media/kopie");
}

TEST(LauncherSettings, KeysIgnoreCaseAndBadNumbersFallBack) {
    // EKRAN=x is no number, so ekran stays 0, while "tryb = 0" is read despite the spaces and
    // replaces the default 1.
    auto ini = IniFile::parse("[glowny]\ntryb = 0\nEKRAN=x\n[install]\ninstall=old2021\n");
    std::vector<YearEntry> entries(1);
    std::string install;
    read_entry_settings(ini, entries, install);
    EXPECT_EQ(entries[0].tryb, 0);
    EXPECT_EQ(entries[0].ekran, 0);
    EXPECT_EQ(install, "old2021");
}

TEST(LauncherSettings, FileLivesInTheXdgConfigFolder) {
    const char* old = std::getenv("XDG_CONFIG_HOME");
    // A copy is taken because setenv may invalidate the pointer that getenv returned.
    std::string saved = old ? old : "";
    ::setenv("XDG_CONFIG_HOME", "/home/ula/.config", 1);
    EXPECT_EQ(settings_path(), fs::path("/home/ula/.config/Talvorex - Wybór roku/Talvorex - Wybór roku.cfg"));
    if (old) ::setenv("XDG_CONFIG_HOME", saved.c_str(), 1);
    else ::unsetenv("XDG_CONFIG_HOME");
}

}  // namespace
}  // namespace tvx::rizuzi

/*
 * Copies of a year folder are made, listed and restored here with the real 7-Zip command, so "7zz"
 * must be on the path. Each BackupTest starts from a fresh small year folder and an empty target
 * folder. A request goes to make_backup with a fixed time, and the archive path that comes back is
 * then read with items(), listed or restored. Restores are judged by the bytes and names found in
 * the year folder afterwards.
 */
#include "rizuzi/backup.h"

#include "fixture.h"
#include "rizuzi/errors.h"
#include "rizuzi/restore.h"

namespace tvx::rizuzi {
namespace {

using testing::get;
using testing::put;
using testing::Scratch;

// A fixed moment makes archive names predictable: it appears in them as 20240131154502. The result
// is dereferenced unchecked, so the parts must form a valid date.
DateTime when() { return *DateTime::from_parts(2024, 1, 31, 15, 45, 2); }

TEST(LauncherBackup, NameAndDescription) {
    // The last two letters carry the kind and the protection: "d" for data or "p" with the
    // program, then "x" without a password or "h" with one.
    EXPECT_EQ(backup_name("240000", when(), BackupKind::Data, false), "qv240000_20240131154502_dx");
    EXPECT_EQ(backup_name("240102", when(), BackupKind::DataAndProgram, true), "qv240102_20240131154502_ph");
    EXPECT_EQ(backup_meta("/dane/OLD2021", "240102", BackupKind::Data, when()),
              "Dir=/dane/OLD2021\r\nWersja=240102\r\nTryb=dane\r\nData=2024-01-31 15:45:02\r\n");
    EXPECT_NE(backup_meta("/dane", "240102", BackupKind::DataAndProgram, when()).find("Tryb=pelny"), std::string::npos);
}

TEST(LauncherBackup, VersionComesFromTheProgramsTag) {
    Scratch s;
    // The literal is split after \x7f because the "E" of "ELF" would be read as another hex digit.
    // The length 7 counts that byte, "ELF" and three dots. The zero bytes are added as strings of
    // their own, since a plain literal would end at the first one.
    put(s.root() / "prog", std::string("\x7f"
                                       "ELF...",
                                       7) +
                               std::string(1, '\0') + "TVX-PRODUCT-VERSION:24.1.2" + std::string(1, '\0') + "more");
    put(s.root() / "untagged", "no version here");
    // Each part of the tag takes two digits: 24.1.2 gives 24, 01, 02.
    EXPECT_EQ(product_version_digits(s.root() / "prog"), "240102");
    // A program without a tag and a missing file both give zeros instead of an error.
    EXPECT_EQ(product_version_digits(s.root() / "untagged"), "000000");
    EXPECT_EQ(product_version_digits(s.root() / "missing"), "000000");
}

class BackupTest : public ::testing::Test {
protected:
    // The mix of files separates the two kinds of copy: the index and "prog" belong only in a full
    // one, and OLD2021 in neither. The upper-case "FPT" checks that letter case does not matter.
    void SetUp() override {
        year = s.root() / "dane";
        target = s.root() / "kopie";
        fs::create_directories(target);
        env = testing::standin_env(year);
        put(year / "firma.dbf", "firma");
        put(year / "oper.FPT", "memo");
        put(year / "param.mem", "param");
        put(year / "uwagi.txt", "notes");
        put(year / "firma_1.cdx", "index");
        put(year / "prog", "program");
        put(year / "XML" / "000001.xml", "<D/>");
        fs::create_directories(year / "OLD2021");
        put(year / "OLD2021" / "firma.dbf", "another year");
    }
    std::vector<std::string> items(const fs::path& archive, const std::string& password = "") {
        // Password and path stand in single quotes for the shell, so neither may contain one. With
        // -slt 7-Zip prints a "Path = " line for each entry, which sed reduces to the bare name;
        // archive order is kept.
        std::string cmd = "7zz l -slt -p'" + password + "' '" + archive.string() + "' | sed -n 's/^Path = //p'";
        std::vector<std::string> out;
        FILE* p = ::popen(cmd.c_str(), "r");
        char line[512];
        while (p && std::fgets(line, sizeof line, p)) {
            std::string l(line);
            if (!l.empty() && l.back() == '\n') l.pop_back();
            out.push_back(l);
        }
        if (p) ::pclose(p);
        // When the command printed nothing there is no first element, and erasing it would be
        // undefined.
        if (!out.empty()) out.erase(out.begin());  // the archive itself
        return out;
    }
    BackupRequest request(BackupKind kind, std::string password = "") {
        BackupRequest r;
        r.folder = year;
        r.target = target;
        r.kind = kind;
        r.password = std::move(password);
        // This "prog" holds no version tag, hence the 000000 in the names of these copies.
        r.program = year / "prog";
        return r;
    }

    Scratch s;
    fs::path year, target;
    LauncherEnv env;
};

TEST_F(BackupTest, DataOnlyTakesTablesSettingsAndXmlAfterTheDescription) {
    auto archive = make_backup(request(BackupKind::Data), env, when());
    ASSERT_TRUE(archive.ok()) << archive.error().message;
    EXPECT_EQ(archive->filename(), "qv000000_20240131154502_dx");
    auto names = items(*archive);
    ASSERT_FALSE(names.empty());
    // Checked before the sort, because the description must be the first entry of the archive
    // itself.
    EXPECT_EQ(names.front(), "backup.meta");
    // Sorting goes by byte value, so "XML" comes before the lower-case names.
    std::sort(names.begin(), names.end());
    EXPECT_EQ(names, (std::vector<std::string>{"XML/000001.xml", "backup.meta", "firma.dbf", "oper.FPT", "param.mem",
                                               "uwagi.txt"}));
}

TEST_F(BackupTest, DataAndProgramTakesEveryFileButNotOtherYears) {
    auto archive = make_backup(request(BackupKind::DataAndProgram), env, when());
    ASSERT_TRUE(archive.ok()) << archive.error().message;
    auto names = items(*archive);
    EXPECT_NE(std::find(names.begin(), names.end(), "prog"), names.end());
    EXPECT_NE(std::find(names.begin(), names.end(), "firma_1.cdx"), names.end());
    EXPECT_EQ(std::find(names.begin(), names.end(), "OLD2021/firma.dbf"), names.end());
}

TEST_F(BackupTest, PasswordProtectsTheCopyAndAWrongOneRestoresNothing) {
    auto archive = make_backup(request(BackupKind::Data, "tajne hasło"), env, when());
    ASSERT_TRUE(archive.ok()) << archive.error().message;
    EXPECT_EQ(archive->filename().string().back(), 'h');

    // The table is changed after the copy, so its bytes tell whether a restore touched it:
    // "changed since" means no, "firma" means yes.
    put(year / "firma.dbf", "changed since");
    auto wrong = restore_backup(*archive, year, "zle", env);
    ASSERT_FALSE(wrong.ok());
    EXPECT_TRUE(is(wrong.error(), Err::RestoreFailed));
    EXPECT_TRUE(wrong.error().message.starts_with("Wystąpił błąd podczas archiwizacji:\n"));
    EXPECT_EQ(get(year / "firma.dbf"), "changed since");

    auto right = restore_backup(*archive, year, "tajne hasło", env);
    ASSERT_TRUE(right.ok()) << right.error().message;
    EXPECT_EQ(get(year / "firma.dbf"), "firma");
    // The description travels in the archive but is not left among the year's data.
    EXPECT_FALSE(fs::exists(year / "backup.meta"));
}

TEST_F(BackupTest, ListedNewestFirstWithTheirDescription) {
    ASSERT_TRUE(make_backup(request(BackupKind::Data), env, when()).ok());
    ASSERT_TRUE(
        make_backup(request(BackupKind::DataAndProgram, "x"), env, *DateTime::from_parts(2024, 2, 1, 8, 0, 0)).ok());
    // A file in the same folder that is no copy must not add a third entry.
    put(target / "notes.txt", "not a backup");

    auto list = list_backups(target, env);
    ASSERT_EQ(list.size(), 2u);
    EXPECT_EQ(list[0].created, "2024-02-01 08:00:00");
    EXPECT_TRUE(list[0].full);
    EXPECT_TRUE(list[0].protected_);
    EXPECT_EQ(list[1].created, "2024-01-31 15:45:02");
    EXPECT_FALSE(list[1].full);
    EXPECT_FALSE(list[1].protected_);
    EXPECT_EQ(list[1].dir, year.string());
    EXPECT_EQ(list[1].version, "000000");
}

// A full copy holds the year's program: it comes back only when the user agrees.
TEST_F(BackupTest, RestoreBringsBackTheProgramOnlyWhenConfirmed) {
    auto archive = make_backup(request(BackupKind::DataAndProgram), env, when());
    ASSERT_TRUE(archive.ok()) << archive.error().message;
    for (bool answer : {false, true}) {
        // Removed on each pass, so a "prog" found afterwards can only have come from the restore.
        fs::remove(year / "prog");
        std::vector<std::string> shown;
        // The callback refers to locals of this pass; the next pass replaces it before restoring
        // again.
        env.confirm_runnable = [&](const std::vector<std::string>& names) {
            shown = names;
            return answer;
        };
        // A refusal is no failure: the restore succeeds and the table still comes back, only
        // "prog" stays out.
        ASSERT_TRUE(restore_backup(*archive, year, "", env).ok());
        EXPECT_EQ(shown, std::vector<std::string>{"prog"});
        EXPECT_EQ(fs::exists(year / "prog"), answer);
        EXPECT_EQ(get(year / "firma.dbf"), "firma");
    }
}

// A full copy brings every file, but not the names of a restore's own
// journal and work folders: a journal in a copy would steer the next start.
TEST_F(BackupTest, RestoreLeavesOutTheRestoresOwnFiles) {
    const fs::path src = s.root() / "src";
    put(src / "firma.dbf", "restored firma");
    put(src / ".rizuzi-odtw.dziennik",
        "rizuzi odtwarzanie 1\nstan w-toku\nkopia .rizuzi-odtw-1\nobok .rizuzi-aside-1\n");
    put(src / ".rizuzi-aside-1" / "0", "planted");
    put(src / ".odtwarzanie.blokada", "");
    const fs::path archive = target / "qv000000_20240131154502_px";
    // 7-Zip would add ".7z" to a name without one.
    ASSERT_EQ(std::system(("cd '" + src.string() + "' && 7zz a -t7z ../kopia.7z . >/dev/null").c_str()), 0);
    fs::rename(s.root() / "kopia.7z", archive);
    auto moved = restore_backup(archive, year, "", env);
    ASSERT_TRUE(moved.ok()) << moved.error().message;
    // The result names what was left out, sorted and by file, so the aside folder shows up through
    // its "0". The lock file is not checked for absence below, as a restore leaves its own there.
    EXPECT_EQ(*moved, (std::vector<std::string>{".odtwarzanie.blokada", ".rizuzi-aside-1/0", ".rizuzi-odtw.dziennik"}));
    EXPECT_EQ(get(year / "firma.dbf"), "restored firma");
    EXPECT_FALSE(fs::exists(year / ".rizuzi-odtw.dziennik"));
    EXPECT_FALSE(fs::exists(year / ".rizuzi-aside-1"));
    // Had the planted journal landed, the recovery would have found something to act on.
    EXPECT_EQ(finish_interrupted_restore(year).outcome, RecoveryOutcome::Nothing);
}

TEST_F(BackupTest, UnwritableTargetFailsWithTheMessageAndLeavesNothing) {
    auto req = request(BackupKind::Data);
    // Several levels are missing, so the last check also shows that make_backup does not create
    // the target.
    req.target = s.root() / "no" / "such" / "folder";
    auto archive = make_backup(req, env, when());
    ASSERT_FALSE(archive.ok());
    EXPECT_TRUE(is(archive.error(), Err::BackupFailed));
    EXPECT_TRUE(archive.error().message.starts_with("Wystąpił błąd podczas archiwizacji:\n"));
    EXPECT_FALSE(fs::exists(req.target));
}

}  // namespace
}  // namespace tvx::rizuzi

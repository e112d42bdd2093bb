/*
 * Runs a Supervisor against real child processes in a scratch folder and checks what it restarts,
 * which jobs it does between runs and what it reports. Typically a test puts data files and a
 * script in the year's folder, calls supervise(), then compares the number of runs, the notices,
 * the program's log and the files left behind. The program takes one script line per run and ends
 * with 0 once the lines run out. Its run counter stays on disk, so a test that reuses a folder
 * must remove it, or the next supervision starts at a later line.
 */
#include "rizuzi/supervisor.h"

#include <chrono>
#include <thread>

#include "fixture.h"
#include "rizuzi/console.h"
#include "rizuzi/errors.h"
#include "update_fixture.h"

namespace tvx::rizuzi {
namespace {

using testing::get;
using testing::make_script;
using testing::put;
using testing::Scratch;

// The notices stand in the order in which the supervisor reported them, so a test may index them
// after checking the size.
struct Outcome {
    Supervision result;
    std::vector<Error> notices;
};

class SupervisorTest : public ::testing::Test {
protected:
    void SetUp() override {
        base = s.root() / "dane";
        fs::create_directories(base);
        env = testing::standin_env(base);
    }
    void script(const fs::path& folder, const std::string& lines) { put(folder / "standin.script", lines); }
    std::string log(const fs::path& folder) { return get(folder / "standin.log"); }
    // Runs one supervision from start to end and collects its notices. The callback holds r by
    // reference, which works because run() has ended before r is returned. A default YearEntry
    // runs in base.
    Outcome supervise(const YearEntry& e = {}) {
        Outcome r;
        Supervisor sup(env, e, [&](const Error& err) { r.notices.push_back(err); });
        r.result = sup.run();
        return r;
    }
    // Unpacks an archive into a fresh folder with 7-Zip itself.
    fs::path unpack(const fs::path& archive) {
        // Every call gets a folder of its own, check1, then check2, so files from one archive
        // cannot satisfy a check on another.
        fs::path out = s.root() / ("check" + std::to_string(++unpacked));
        // The -y switch answers 7-Zip's questions, which would otherwise wait for input; -o takes
        // its folder with no space between.
        std::string cmd = "7zz x -y -o'" + out.string() + "' '" + archive.string() + "' >/dev/null";
        EXPECT_EQ(std::system(cmd.c_str()), 0);
        return out;
    }

    Scratch s;
    fs::path base;
    LauncherEnv env;
    int unpacked = 0;
};

TEST_F(SupervisorTest, RestartsOnlyAfter200_201_203AndReportsAnEndTheProgramHasNot) {
    // The columns reported and failed differ for exit 1 alone: it is a failure, yet the program
    // may end so and no notice is due.
    struct Case {
        const char* first;
        int runs;
        bool reported;  // the program did not end as it can: a signal or another code
        bool failed;
    } cases[] = {
        {"exit 0", 1, false, false}, {"exit 1", 1, false, true},    {"exit 2", 1, true, true},
        {"exit 199", 1, true, true}, {"exit 200", 2, false, false}, {"exit 201", 2, false, false},
        {"exit 202", 1, true, true}, {"exit 203", 2, false, false}, {"exit 204", 1, true, true},
        {"exit 134", 1, true, true}, {"crash", 1, true, true},
    };
    for (const auto& c : cases) {
        // The counter survives a case. Left at 1, it would make the next case take the second
        // line, exit 0, and its own code would never be seen.
        fs::remove(base / "standin.count");
        // For exit 200 the first run asks for a restart and the second ends with 0, which gives
        // runs = 2 and failed = false.
        script(base, std::string(c.first) + "\nexit 0\n");
        auto r = supervise();
        EXPECT_EQ(r.result.runs, c.runs) << c.first;
        EXPECT_EQ(r.result.ending, Ending::Normal);
        EXPECT_EQ(r.result.failed, c.failed) << c.first;
        // ASSERT leaves the test on a wrong size, because notices[0] is read next.
        ASSERT_EQ(r.notices.size(), c.reported ? 1u : 0u) << c.first;
        if (c.reported) {
            EXPECT_TRUE(is(r.notices[0], Err::ProgEnded)) << r.notices[0].message;
        }
    }
}

TEST_F(SupervisorTest, AKilledProgramRunsNoJobAndLeavesItsMarkersForItsNextStart) {
    put(base / "firma.dbf", "x");
    // The program asks for a backup and is killed before it ends.
    script(base, "create arch.mem crash\nexit 0\n");
    auto r = supervise();
    // The script's second line stays unused: a killed program is not started again, and its marker
    // starts no backup.
    EXPECT_EQ(r.result.runs, 1);
    EXPECT_TRUE(r.result.failed);
    ASSERT_EQ(r.notices.size(), 1u);
    // The message has to give the signal both by number and by name.
    EXPECT_NE(r.notices[0].message.find("przerwany sygnałem 9 (SIGKILL)"), std::string::npos) << r.notices[0].message;
    EXPECT_TRUE(fs::exists(base / "arch.mem"));
    EXPECT_FALSE(fs::exists(base / "kopia.arc"));
    // The console mode ends with a code of its own.
    fs::remove(base / "standin.count");
    // The same script runs again from its first line, so the program is killed once more and
    // console_main returns 1.
    EXPECT_EQ(console_main({kConsoleOption, base.string()}, env.prog), 1);
    fs::remove(base / "standin.count");
    // A normal end with arch.mem present is a request for a backup, so the marker must go before
    // the plain exit is tried.
    fs::remove(base / "arch.mem");
    script(base, "exit 0\n");
    EXPECT_EQ(console_main({kConsoleOption, base.string()}, env.prog), 0);
}

TEST_F(SupervisorTest, EveryStartHasTheStartMarkerAndTheEntrysArguments) {
    // A tryb of 1 adds //gtwvt and an ekran of 2 adds //pelnyekran, independently of each other;
    // ekran 1 gives the same arguments as 0.
    struct Case {
        int tryb, ekran;
        const char* args;
    } cases[] = {{1, 0, "//gtwvt"}, {1, 1, "//gtwvt"}, {1, 2, "//gtwvt //pelnyekran"}, {0, 2, "//pelnyekran"}};
    for (const auto& c : cases) {
        // The log is only appended to, so lines of the case before would break the exact
        // comparison below.
        fs::remove(base / "standin.log");
        fs::remove(base / "standin.count");
        // Exit 201 forces a second start. The program removes the start marker in each run, so
        // start=1 in both log lines shows that the marker is written anew every time.
        script(base, "exit 201\nexit 0\n");
        YearEntry e;
        e.tryb = c.tryb;
        e.ekran = c.ekran;
        supervise(e);
        std::string a = c.args;
        EXPECT_EQ(log(base), "run=1 start=1 args=" + a + "\nrun=2 start=1 args=" + a + "\n");
    }
}

TEST_F(SupervisorTest, ArchiveYearRunsInItsOwnFolderWithItsOwnProgram) {
    fs::path old = base / "OLD2021";
    fs::create_directories(old);
    // copy_file carries the permission bits over, so the copy can be executed.
    fs::copy_file(RIZUZI_STANDIN, old / "prog");
    put(old / "rizuzi", "");
    // With the main program's path leading nowhere, a run can only come from the copy in OLD2021.
    env.prog = "/nonexistent/prog";
    YearEntry e;
    e.dir = "OLD2021";
    // No script is in place, so the program logs its start and ends with 0 after one run.
    auto r = supervise(e);
    EXPECT_EQ(r.result.runs, 1);
    EXPECT_EQ(log(old), "run=1 start=1 args=//gtwvt\n");
    EXPECT_FALSE(fs::exists(base / "standin.log"));
}

TEST_F(SupervisorTest, MissingProgramIsReported) {
    env.prog = "/nonexistent/prog";
    auto r = supervise();
    // A program that cannot be started does not count as a run.
    EXPECT_EQ(r.result.runs, 0);
    ASSERT_EQ(r.notices.size(), 1u);
    EXPECT_TRUE(is(r.notices[0], Err::ProgMissing));
}

TEST_F(SupervisorTest, BackupMarkerPacksTheDataAndStartsTheProgramAgain) {
    // OPER.DBF and POLZNAK.DEF show that the choice of files ignores letter case; the .cdx and
    // .txt files must stay out.
    put(base / "firma.dbf", "firma table");
    put(base / "OPER.DBF", "ledger in capitals");
    put(base / "oper.fpt", "memo");
    put(base / "param.mem", "settings");
    put(base / "POLZNAK.DEF", "letters");
    put(base / "oper_1.cdx", "index: not packed");
    put(base / "notatki.txt", "not packed");
    put(base / "XML" / "000001.xml", "<Deklaracja/>");
    put(base / "XML" / "000001.upo.xml", "<UPO/>");
    // This text is no archive, so packing must replace the file instead of adding to it.
    put(base / "kopia.arc", "stale archive of an earlier attempt");
    // Run 1 asks for the backup; run 2 finds the archive, takes it and ends.
    script(base, "create arch.mem create scr.mem exit 0\nnote kopia.arc delete arch.mem delete scr.mem exit 0\n");

    auto r = supervise();
    EXPECT_EQ(r.result.runs, 2);
    // Run 2 has to delete arch.mem before it ends; a marker still there would bring a
    // JobNotFinished notice.
    EXPECT_TRUE(r.notices.empty());
    EXPECT_NE(log(base).find("note kopia.arc=1"), std::string::npos);

    // Comparing the unpacked files with the originals proves the contents, not merely that an
    // archive exists.
    fs::path out = unpack(base / "kopia.arc");
    for (const char* f :
         {"firma.dbf", "OPER.DBF", "oper.fpt", "param.mem", "POLZNAK.DEF", "XML/000001.xml", "XML/000001.upo.xml"})
        EXPECT_EQ(get(out / f), get(base / f)) << f;
    EXPECT_TRUE(fs::exists(out / "arch.mem"));  // "*.mem" takes the marker too, as the program expects
    EXPECT_FALSE(fs::exists(out / "oper_1.cdx"));
    EXPECT_FALSE(fs::exists(out / "notatki.txt"));
    // With position 0, rfind can only match at the start of the name, so this rejects a work file
    // whose name begins with kopia.arc.tmp.
    for (const auto& e : fs::directory_iterator(base))
        EXPECT_EQ(e.path().filename().string().rfind("kopia.arc.tmp", 0), std::string::npos) << e.path();
}

TEST_F(SupervisorTest, FailedBackupIsReportedAndLeavesNoArchive) {
    put(base / "firma.dbf", "x");
    // The old archive must be gone after the failure, or the program would take it for the backup
    // it has just asked for.
    put(base / "kopia.arc", "stale");
    env.sevenzip = (s.root() / "broken7z").string();
    // The substitute writes its reason to stderr and ends with 2; the notice must quote that text.
    make_script(s.root() / "broken7z", "echo 'ERROR: dysk pełny' >&2\nexit 2\n");
    script(base, "create arch.mem exit 0\nnote kopia.arc delete arch.mem exit 0\n");

    auto r = supervise();
    EXPECT_EQ(r.result.runs, 2);
    ASSERT_EQ(r.notices.size(), 1u);
    EXPECT_TRUE(is(r.notices[0], Err::ArchiveFailed));
    EXPECT_NE(r.notices[0].message.find("dysk pełny"), std::string::npos);
    // The program then finds no archive and reports the failure itself.
    EXPECT_NE(log(base).find("note kopia.arc=0"), std::string::npos);
}

TEST_F(SupervisorTest, RestoreMarkerExtractsTheCopyOverTheFolder) {
    fs::path src = s.root() / "src";
    put(src / "firma.dbf", "restored firma");
    put(src / "param.mem", "restored settings");
    put(src / "XML" / "000007.xml", "<Restored/>");
    ASSERT_EQ(
        std::system(("cd '" + src.string() + "' && 7zz a -t7z ../kopia.7z firma.dbf param.mem XML >/dev/null").c_str()),
        0);
    fs::copy_file(s.root() / "kopia.7z", base / "kopia.arc");
    // Where the file system tells letter cases apart, FIRMA.DBF and firma.dbf could both exist.
    // The restore must leave a single file, under the copy's name.
    put(base / "FIRMA.DBF", "current firma, other letter case");
    put(base / "param.mem", "current settings");
    // The archive says XML and the folder says xml: the restored file joins the existing folder,
    // and 000001.xml stays beside it.
    put(base / "xml" / "000001.xml", "<Kept/>");
    put(base / "oper.dbf", "not in the copy: kept");
    script(base, "create odtw.mem exit 0\nnote odtw.mem delete odtw.mem delete kopia.arc exit 0\n");

    auto r = supervise();
    EXPECT_EQ(r.result.runs, 2);
    EXPECT_TRUE(r.notices.empty());
    // The marker is still there in run 2, since the supervisor leaves its deletion to the program.
    EXPECT_NE(log(base).find("note odtw.mem=1"), std::string::npos);
    EXPECT_EQ(get(base / "firma.dbf"), "restored firma");
    EXPECT_FALSE(fs::exists(base / "FIRMA.DBF"));
    EXPECT_EQ(get(base / "param.mem"), "restored settings");
    EXPECT_EQ(get(base / "xml" / "000007.xml"), "<Restored/>");
    EXPECT_EQ(get(base / "xml" / "000001.xml"), "<Kept/>");
    EXPECT_EQ(get(base / "oper.dbf"), "not in the copy: kept");
    EXPECT_EQ(get(base / "odtw.ok"), "Kopia=kopia.arc\n") << "the proof the program announces the restore by";
    // No work file or folder with the .rizuzi prefix may remain after the restore.
    for (const auto& e : fs::directory_iterator(base))
        EXPECT_FALSE(e.path().filename().string().starts_with(".rizuzi")) << e.path();
}

TEST_F(SupervisorTest, DamagedCopyChangesNothingAndIsNotAnnouncedAsRestored) {
    // The text cannot be read as an archive, so extraction fails and firma.dbf must come through
    // untouched.
    put(base / "kopia.arc", "this is no archive");
    put(base / "firma.dbf", "current firma");
    script(base, "create odtw.mem exit 0\nnote odtw.mem delete odtw.mem exit 0\n");

    auto r = supervise();
    EXPECT_EQ(r.result.runs, 2);
    ASSERT_EQ(r.notices.size(), 1u);
    EXPECT_TRUE(is(r.notices[0], Err::ExtractFailed));
    EXPECT_EQ(get(base / "firma.dbf"), "current firma");
    // Without the proof the program says that nothing was restored.
    EXPECT_FALSE(fs::exists(base / "odtw.ok"));
    EXPECT_NE(log(base).find("note odtw.mem=1"), std::string::npos);
}

TEST_F(SupervisorTest, MarkerLeftByTheProgramIsNotRepeatedForEver) {
    put(base / "firma.dbf", "x");
    script(base, "create arch.mem exit 0\nexit 0\nexit 0\n");  // never finishes the backup

    auto r = supervise();
    // Run 1 asks for the backup and run 2 ends with the marker untouched. A third start could
    // repeat the same job without end, so supervision stops at 2 and names the marker.
    EXPECT_EQ(r.result.runs, 2);
    ASSERT_EQ(r.notices.size(), 1u);
    EXPECT_TRUE(is(r.notices[0], Err::JobNotFinished));
    EXPECT_NE(r.notices[0].message.find("arch.mem"), std::string::npos);
}

TEST_F(SupervisorTest, MarkerWrittenAnewRunsItsJobAgain) {
    put(base / "firma.dbf", "x");
    // Two backups one after the other: the program deletes and writes the marker.
    script(base, "create arch.mem exit 0\ndelete arch.mem create arch.mem exit 0\ndelete arch.mem exit 0\n");
    auto r = supervise();
    // Runs 1 and 2 each ask for a backup and run 3 asks for nothing. The program writes its run
    // number into the marker, so the second arch.mem differs from the first in content as well as
    // in being a new file.
    EXPECT_EQ(r.result.runs, 3);
    EXPECT_TRUE(r.notices.empty());
}

TEST_F(SupervisorTest, OutsideTasksRunTheYearFoldersOwnBatchFiles) {
    fs::path old = base / "OLD2021";
    fs::create_directories(old);
    put(old / "rizuzi", "");
    put(old / "zadanie1.bat", "echo one >> zadania.log\n");
    // The marker zadanie2.mem is in small letters and this name in capitals, so the lookup has to
    // ignore letter case.
    put(old / "ZADANIE2.BAT", "echo two \"$(pwd)\" >> zadania.log\n");
    // A batch file of the same name in base must not be chosen for the year OLD2021.
    put(base / "ZADANIE1.BAT", "echo wrong folder >> zadania.log\n");
    // The marker's own content never becomes a command.
    script(old, "create zadanie1.mem exit 0\ndelete zadanie1.mem create zadanie2.mem exit 0\ndelete zadanie2.mem\n");
    YearEntry e;
    e.dir = "OLD2021";

    auto r = supervise(e);
    EXPECT_EQ(r.result.runs, 3);
    EXPECT_TRUE(r.notices.empty());
    // The working folder's path may come out with links resolved, hence canonical() on the
    // expected side. The order of the lines shows that task 1 ran before task 2.
    EXPECT_EQ(get(old / "zadania.log"), "one\ntwo " + fs::canonical(old).string() + "\n");
    EXPECT_FALSE(fs::exists(base / "zadania.log"));
}

TEST_F(SupervisorTest, MissingOrFailingTaskIsReported) {
    put(base / "ZADANIE2.BAT", "exit 3\n");
    script(base, "create zadanie1.mem exit 0\ndelete zadanie1.mem create zadanie2.mem exit 0\ndelete zadanie2.mem\n");
    auto r = supervise();
    // Neither a missing batch file nor one that ends with 3 stops the supervision: both markers
    // are handled and the program starts again after each.
    EXPECT_EQ(r.result.runs, 3);
    ASSERT_EQ(r.notices.size(), 2u);
    EXPECT_TRUE(is(r.notices[0], Err::TaskMissing));
    EXPECT_TRUE(is(r.notices[1], Err::TaskFailed));
    EXPECT_NE(r.notices[1].message.find("kodem błędu 3"), std::string::npos);
}

// "instart.bat" lies in the shared folder, where anyone may write: only the
// script the program writes, naming this program's helper and a package
// the maker signed, starts the helper; nothing else in any file runs.
TEST_F(SupervisorTest, InstallerMarkerRunsOnlyTheHelperOnASignedPackage) {
    using online::testing::SigningKey;
    // The program gets a folder apart from base, because a script is judged by whether its helper
    // lies in that folder.
    const fs::path program = s.root() / "program";
    fs::create_directories(program);
    fs::copy_file(RIZUZI_STANDIN, program / "prog");
    env.prog = program / "prog";
    // Both keys can sign the package, but only a signature by maker may be accepted.
    SigningKey maker, stranger;
    const fs::path downloads = s.root() / "talvorex-aktualizacja-ab12";
    const testing::SignedUpdate update = testing::signed_update(program, downloads, s.root() / "helper.log", maker);
    const fs::path& package = update.package;
    // Builds a well-formed script with a chosen helper and removed folder, so that a refusal must
    // come from the path and not from unknown content.
    const auto script_of = [&](const fs::path& helper, const std::optional<fs::path>& removed) {
        return online::install_script({helper, program / ".aktualizacja", package, removed});
    };
    const std::string& made = update.script;
    // A planted touch command would create this file, so its absence shows that the command did
    // not run.
    const fs::path owned = s.root() / "owned";
    struct Case {
        const char* what;
        std::string script;
        const SigningKey* signer;  // none: no signature
        const char* refused;       // nullptr: the helper runs
    };
    // The last case pairs the expected script with the right signature; each earlier case spoils
    // one of the two. The quoted-path case keeps the text before the first quote and puts a
    // command substitution where the path stood.
    const Case cases[] = {
        {"a planted script", "touch '" + owned.string() + "'\n", &maker, "nieznana treść pliku"},
        {"the program's script and a line more", made + "touch '" + owned.string() + "'\n", &maker,
         "nieznana treść pliku"},
        {"a command in a quoted path", made.substr(0, made.find('\'')) + "'$(touch " + owned.string() + ")' x\n",
         &maker, "nieznana treść pliku"},
        {"a helper elsewhere", script_of(s.root() / "tvxaktualizuj", downloads), &maker,
         "program aktualizacji spoza folderu programu"},
        {"another folder removed", script_of(program / "tvxaktualizuj", s.root()), &maker,
         "usunięcie folderu innego niż pobrana aktualizacja"},
        {"an unsigned package", made, nullptr, "brak podpisu pakietu"},
        {"a package signed by another key", made, &stranger, "Podpis pakietu aktualizacji jest nieprawidłowy"},
        {"the program's own script", made, &maker, nullptr},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // The accepted case deletes this folder and the refused ones must leave it, so each case
        // starts from a rebuilt package.
        fs::remove_all(downloads);
        fs::remove(s.root() / "helper.log");
        put(package, update.bytes);
        fs::remove(package.string() + ".sig");
        if (c.signer) put(package.string() + ".sig", c.signer->sign(update.bytes));
        // The program's own script is a bare exit 0, so instart.bat and its package alone decide
        // between the endings Normal and Install.
        put(base / "instart.bat", c.script);
        fs::remove(base / "standin.count");
        script(base, "exit 0\n");
        auto r = supervise();
        // Neither a refusal nor an install leads to another start of the program.
        EXPECT_EQ(r.result.runs, 1);
        EXPECT_FALSE(fs::exists(owned)) << "nothing of the file ran";
        if (c.refused) {
            EXPECT_EQ(r.result.ending, Ending::Normal);
            ASSERT_EQ(r.notices.size(), 1u);
            EXPECT_TRUE(is(r.notices[0], Err::InstartRefused)) << r.notices[0].message;
            EXPECT_NE(r.notices[0].message.find(c.refused), std::string::npos) << r.notices[0].message;
            EXPECT_FALSE(fs::exists(s.root() / "helper.log"));
            EXPECT_TRUE(fs::exists(package)) << "no folder is removed for a refused file";
            continue;
        }
        // Only the accepted case comes this far. The helper's log must hold the .aktualizacja path
        // and then the package.
        EXPECT_EQ(r.result.ending, Ending::Install);
        EXPECT_TRUE(r.notices.empty()) << r.notices[0].message;
        EXPECT_EQ(get(s.root() / "helper.log"), (program / ".aktualizacja").string() + " " + package.string() + "\n");
        EXPECT_FALSE(fs::exists(downloads)) << "the download's folder goes once the helper has ended";
    }
}

TEST_F(SupervisorTest, OldYearWithoutLauncherRunsItsBatchFileAndReadsNoMarker) {
    fs::path old = base / "OLD98";
    fs::create_directories(old);
    put(old / "rizuzi.bat", "echo \"$@\" > wywolanie.log\n");
    // In a year with a launcher this marker would ask for a backup; here it must be ignored, so no
    // kopia.arc appears.
    put(old / "arch.mem", "");
    YearEntry e;
    e.dir = "OLD98";
    // Without a launcher the year's rizuzi.bat is started in place of the program, still with the
    // arguments of the entry.
    e.has_launcher = false;
    auto r = supervise(e);
    EXPECT_EQ(r.result.runs, 1);
    EXPECT_EQ(get(old / "wywolanie.log"), "//gtwvt\n");
    EXPECT_FALSE(fs::exists(old / "kopia.arc"));
    EXPECT_FALSE(fs::exists(old / "start"));
}

// Terminal stand-ins: one that runs the command itself (as xterm does) and one
// that hands it to a server and returns at once.
TEST_F(SupervisorTest, ConsoleModeLearnsTheExitCodeThroughTheTerminal) {
    // Here exec puts the command in the place of the shell, so this terminal ends with the
    // command's own exit code.
    make_script(s.root() / "xterm", "[ \"$1\" = -e ] && shift\nexec \"$@\"\n");
    // This one returns 0 about 0.3 seconds before the command even starts, so its exit code says
    // nothing about the program.
    make_script(s.root() / "detaching", "[ \"$1\" = -e ] && shift\n(sleep 0.3; \"$@\") >/dev/null 2>&1 &\nexit 0\n");
    for (const char* terminal : {"xterm", "detaching"}) {
        fs::remove(base / "standin.log");
        fs::remove(base / "standin.count");
        env.process.terminal = {(s.root() / terminal).string(), "-e"};
        script(base, "exit 203\nexit 0\n");
        YearEntry e;
        // Text mode passes no arguments, hence the empty args= in the log.
        e.tryb = kTrybText;
        auto r = supervise(e);
        // Two runs prove that 203 came through: had the detaching terminal's 0 been used,
        // supervision would have ended after one.
        EXPECT_EQ(r.result.runs, 2) << terminal;
        EXPECT_TRUE(r.notices.empty()) << terminal;
        EXPECT_EQ(log(base), "run=1 start=1 args=\nrun=2 start=1 args=\n") << terminal;
    }
}

TEST_F(SupervisorTest, TerminalThatCannotOpenIsReported) {
    make_script(s.root() / "nodisplay", "echo 'cannot open display' >&2\nexit 1\n");
    env.process.terminal = {(s.root() / "nodisplay").string(), "-e"};
    YearEntry e;
    e.tryb = kTrybText;
    auto r = supervise(e);
    // The terminal itself was started, so this counts as a run, although the absent log shows that
    // the program never ran.
    EXPECT_EQ(r.result.runs, 1);
    ASSERT_EQ(r.notices.size(), 1u);
    EXPECT_TRUE(is(r.notices[0], Err::TerminalFailed));
    EXPECT_FALSE(fs::exists(base / "standin.log"));
}

TEST_F(SupervisorTest, ClosedTerminalWindowEndsWithoutACode) {
    // The window closes under the program: the recorder never writes a code.
    make_script(s.root() / "closing", "[ \"$1\" = -e ] && shift\n\"$@\" &\nsleep 0.4\nkill -9 $!\nexit 0\n");
    env.process.terminal = {(s.root() / "closing").string(), "-e"};
    script(base, "exit 0\n");
    ProcessSpec spec;
    spec.program = "/bin/sh";
    // The command sleeps for 2 seconds and the window is closed after 0.4, so the kill comes
    // before the command can end.
    spec.args = {"-c", "exec sleep 2 >/dev/null 2>&1"};
    spec.workdir = base;
    spec.window = Window::Console;
    auto r = run_process(spec, env.process);
    ASSERT_TRUE(r.ok());
    // A negative exit code stands for an end without a code. The call itself still succeeds, so a
    // caller has to look at the sign.
    EXPECT_LT(r->exit_code, 0);
}

}  // namespace
}  // namespace tvx::rizuzi

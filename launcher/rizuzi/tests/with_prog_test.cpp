// The launcher with the real main program.  The program runs on the tests'
// screen (TVX_TEST_SCREEN), which takes one key script per start: the
// launcher starts a small shell script as the installed program, which picks
// the script of this start, runs the real program in the year folder with
// the launcher's arguments and hands its exit code back.  It also keeps a
// copy of the folder as the program left it, the state the launcher's job
// works on.
#include <algorithm>
#include <cctype>
#include <cstdlib>
#include <map>
#include <set>

#include "fixture.h"
#include "rizuzi/supervisor.h"

namespace tvx::rizuzi {
namespace {

using testing::get;
using testing::make_script;
using testing::put;
using testing::Scratch;

std::string lower(std::string s) {
    std::transform(s.begin(), s.end(), s.begin(), [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
    return s;
}

// Every file below `folder`, by its path relative to it.
std::map<std::string, std::string> files_below(const fs::path& folder) {
    std::map<std::string, std::string> out;
    for (const auto& e : fs::recursive_directory_iterator(folder))
        if (e.is_regular_file()) out[fs::relative(e.path(), folder).generic_string()] = get(e.path());
    return out;
}

// The print library's alert, the first thing each start waits on.
constexpr const char* kDismissPrintAlert = "keys ENTER\n";

class LauncherWithProg : public ::testing::Test {
protected:
    void SetUp() override {
        root = s.root();
        base = root / "dane";
        ASSERT_EQ(std::system(("'" TVX_MKDATA "' '" + base.string() + "' >/dev/null").c_str()), 0);
        make_script(root / "prog",
                    "root='" + root.string() +
                        "'\n"
                        "n=$(( $(cat \"$root/runs\" 2>/dev/null || echo 0) + 1 ))\n"
                        "echo $n > \"$root/runs\"\n"
                        "echo \"$*\" > \"$root/args$n\"\n"
                        "unset DISPLAY WAYLAND_DISPLAY\n"
                        // A print system that is certainly absent: start-up shows
                        // the print library's alert, which each script dismisses.
                        "export CUPS_SERVER=\"$root/cups.sock\"\n"
                        "TVX_TEST_SCREEN=\"$root/keys$n.txt\" TVX_TEST_SCREEN_LOG=\"$root/screen$n.log\" \\\n"
                        "  '" TVX_PROG
                        "' \"$@\" 2>\"$root/stderr$n\"\n"
                        "code=$?\n"
                        "echo $code > \"$root/exit$n\"\n"
                        "cp -a . \"$root/after$n\"\n"
                        // What another workstation might change before the launcher acts.
                        "if [ -x \"$root/hook$n\" ]; then \"$root/hook$n\"; fi\n"
                        "exit $code\n");
        env.base = base;
        env.prog = root / "prog";
        env.process.temp_dir = root;
    }

    void keys(int run, const std::string& script) { put(root / ("keys" + std::to_string(run) + ".txt"), script); }
    std::string exit_code(int run) { return get(root / ("exit" + std::to_string(run))); }
    std::string stderr_of(int run) { return get(root / ("stderr" + std::to_string(run))); }

    // The screen the program showed at a "dump" of a run's script.
    std::string dump(int run, const std::string& label) {
        const std::string log = get(root / ("screen" + std::to_string(run) + ".log"));
        const std::string head = "=== " + label + "\n";
        const size_t at = log.find(head);
        if (at == std::string::npos) return "";
        const size_t from = at + head.size();
        return log.substr(from, log.find("=== ", from) - from);
    }

    Supervision supervise() {
        Supervisor sup(env, YearEntry{}, [&](const Error& e) { notices.push_back(e.message); });
        return sup.run();
    }

    Scratch s;
    fs::path root, base;
    LauncherEnv env;
    std::vector<std::string> notices;
};

TEST_F(LauncherWithProg, TheProgramReachesItsMenuAndQuitsWithZero) {
    keys(1, std::string(kDismissPrintAlert) + "keys ENTER\ndump menu\nkeys ESC ENTER\n");
    const Supervision r = supervise();
    EXPECT_EQ(r.runs, 1);
    EXPECT_EQ(r.ending, Ending::Normal);
    EXPECT_TRUE(notices.empty()) << notices.front();
    EXPECT_EQ(exit_code(1), "0\n") << stderr_of(1);
    EXPECT_EQ(get(root / "args1"), "//gtwvt\n");
    const std::string menu = dump(1, "menu");
    EXPECT_NE(menu.find("K - Kopiowanie danych"), std::string::npos) << menu;
    EXPECT_NE(menu.find("Z - Zakończenie pracy programu"), std::string::npos) << menu;
    EXPECT_FALSE(fs::exists(base / "start")) << "the program takes the launcher's marker";
    EXPECT_TRUE(fs::exists(base / "oper.cdx")) << "a first start builds the indexes";
}

TEST_F(LauncherWithProg, BackupIsHandedOverPackedWith7zzAndFinishedOnTheRestart) {
    const fs::path backups = root / "kopie";
    fs::create_directories(backups);
    put(base / "XML" / "000001.xml", "<Deklaracja/>");
    keys(1, std::string(kDismissPrintAlert) + "keys ENTER\nkeys 'K'\ndump folder\nkeys CTRL_Y\ntext " +
                backups.string() + "\nkeys ENTER\n");
    keys(2, std::string(kDismissPrintAlert) + "dump done\nkeys ENTER\ndump menu\nkeys ESC ENTER\n");

    const Supervision r = supervise();
    EXPECT_EQ(r.runs, 2);
    EXPECT_TRUE(notices.empty()) << notices.front();
    EXPECT_EQ(exit_code(1), "0\n") << stderr_of(1);
    EXPECT_EQ(exit_code(2), "0\n") << stderr_of(2);
    EXPECT_NE(dump(1, "folder").find("Podaj folder do zapisu kopii"), std::string::npos) << dump(1, "folder");
    EXPECT_NE(dump(2, "done").find("- kopiowanie zakończone -"), std::string::npos) << dump(2, "done");
    EXPECT_NE(dump(2, "menu").find("Z - Zakończenie pracy programu"), std::string::npos);

    // The first run left its marker; the second finished the job and took it away.
    const fs::path left = root / "after1";
    EXPECT_TRUE(fs::exists(left / "arch.mem"));
    EXPECT_TRUE(fs::exists(left / "scr.mem"));
    EXPECT_FALSE(fs::exists(left / "kopia.arc"));
    for (const char* gone : {"arch.mem", "scr.mem", "kopia.arc", "kopia.arc.tmp", "start"})
        EXPECT_FALSE(fs::exists(base / gone)) << gone;

    std::vector<fs::path> copies;
    for (const auto& e : fs::directory_iterator(backups)) copies.push_back(e.path());
    ASSERT_EQ(copies.size(), 1u);
    EXPECT_EQ(copies[0].extension(), ".z01");
    EXPECT_EQ(copies[0].filename().string().substr(0, 3), "240");
    EXPECT_EQ(get(copies[0]), get(base / "kopia.kpr")) << "the program keeps the last archive";

    // The copy, unpacked by 7-Zip itself, holds exactly the tables, memo
    // files, settings, letter files and stored documents the program left.
    // ".z01" would make 7-Zip take it for a split zip: the type is named.
    const fs::path out = root / "unpacked";
    ASSERT_EQ(std::system(("7zz x -t7z -y -o'" + out.string() + "' '" + copies[0].string() + "' >/dev/null").c_str()),
              0);
    std::map<std::string, std::string> expected;
    for (const auto& [name, bytes] : files_below(left)) {
        const std::string l = lower(name);
        const bool packed = l.ends_with(".dbf") || l.ends_with(".mem") || l.ends_with(".fpt") ||
                            l.starts_with("polznak.") || l.starts_with("xml/");
        if (packed) expected[name] = bytes;
    }
    for (const char* name :
         {"firma.dbf", "oper.dbf", "param.mem", "archpath.mem", "arch.mem", "POLZNAK.DEF", "XML/000001.xml"})
        EXPECT_TRUE(expected.count(name)) << name << " is in the folder the program left";
    const auto unpacked = files_below(out);
    std::set<std::string> names_expected, names_unpacked;
    for (const auto& [name, bytes] : expected) names_expected.insert(name);
    for (const auto& [name, bytes] : unpacked) names_unpacked.insert(name);
    EXPECT_EQ(names_unpacked, names_expected);
    for (const auto& [name, bytes] : expected) {
        auto it = unpacked.find(name);
        if (it != unpacked.end()) {
            EXPECT_TRUE(it->second == bytes) << name << " differs";
        }
    }
}

// A copy made through the program and put back through it: the launcher
// extracts the chosen copy between the two phases, and the second phase
// finds the data as they were when the copy was made.
TEST_F(LauncherWithProg, ACopyMadeByTheProgramIsRestoredThroughIt) {
    const fs::path backups = root / "kopie";
    fs::create_directories(backups);
    put(base / "XML" / "000001.xml", "<Deklaracja/>");
    keys(1, std::string(kDismissPrintAlert) + "keys ENTER\nkeys 'K'\nkeys CTRL_Y\ntext " + backups.string() +
                "\nkeys ENTER\n");
    keys(2, std::string(kDismissPrintAlert) + "keys ENTER\nkeys 'O'\nkeys 'T'\nkeys CTRL_Y\ntext " + backups.string() +
                "\nkeys ENTER\ndump list\nkeys ENTER\nkeys 'T'\n");
    make_script(root / "hook2", "echo '<Zmieniona/>' > '" + (base / "XML" / "000001.xml").string() + "'\n");
    keys(3, std::string(kDismissPrintAlert) + "dump done\nkeys ENTER\ndump menu\nkeys ESC ENTER\n");

    const Supervision r = supervise();
    EXPECT_EQ(r.runs, 3);
    EXPECT_TRUE(notices.empty()) << notices.front();
    for (int run = 1; run <= 3; ++run) EXPECT_EQ(exit_code(run), "0\n") << run << stderr_of(run);
    EXPECT_NE(dump(2, "list").find(".z01"), std::string::npos) << dump(2, "list");
    EXPECT_TRUE(fs::exists(root / "after2" / "odtw.mem"));
    EXPECT_NE(dump(3, "done").find("- Odtwarzanie zakończone -"), std::string::npos) << dump(3, "done");
    EXPECT_EQ(get(base / "XML" / "000001.xml"), "<Deklaracja/>");
    for (const char* gone : {"odtw.mem", "odtw.ok", "scr.mem", "kopia.arc", "arch.mem", "rizuzi.z01"})
        EXPECT_FALSE(fs::exists(base / gone)) << gone;
    for (const auto& e : fs::directory_iterator(base))
        EXPECT_FALSE(e.path().filename().string().starts_with(".rizuzi")) << e.path();
}

// A restore stopped dead in its switch-over (the launcher killed, the power
// gone), then the launcher started again: before the program opens a table
// the data are put back, or the switch-over is taken as done, and the
// program says which.
TEST_F(LauncherWithProg, AnInterruptedRestoreIsToldByTheProgramAtTheNextStart) {
    const fs::path src = root / "src";
    put(src / "XML" / "000001.xml", "<Z kopii/>");
    fs::copy_file(base / "firma.dbf", src / "firma.dbf");
    put(base / "XML" / "000001.xml", "<Przed/>");
    ASSERT_EQ(std::system(("cd '" + src.string() + "' && 7zz a -t7z '" + (root / "kopia.7z").string() +
                           "' firma.dbf XML >/dev/null")
                              .c_str()),
              0);
    struct Case {
        const char* stopped_after;
        const char* xml;   // the stored document after the start
        const char* said;  // row 24
    };
    for (const Case& c : {Case{"krok 2", "<Przed/>", "Dane nie zostały odtworzone, pozostały bez zmian"},
                          Case{"zakonczone", "<Z kopii/>", "- Odtwarzanie zakończone -"}}) {
        SCOPED_TRACE(c.stopped_after);
        // Each case is the first start of a launcher: its run's files anew.
        for (const char* name : {"runs", "screen1.log", "exit1", "stderr1"}) fs::remove(root / name);
        fs::copy_file(root / "kopia.7z", base / "kopia.arc", fs::copy_options::overwrite_existing);
        put(base / "odtw.mem", "");
        env.restore_step = [&](std::string_view step) { return step != c.stopped_after; };
        ASSERT_FALSE(job_odtw(base, env).ok());
        env.restore_step = {};
        const bool undone = std::string(c.xml) == "<Przed/>";
        keys(1, std::string(kDismissPrintAlert) + (undone ? "dump reason\nkeys ENTER\n" : "") +
                    "dump done\nkeys ENTER\nkeys ESC ENTER\n");
        notices.clear();
        const Supervision r = supervise();
        EXPECT_EQ(r.runs, 1);
        EXPECT_TRUE(notices.empty()) << notices.front();
        EXPECT_EQ(exit_code(1), "0\n") << stderr_of(1);
        if (undone) {
            EXPECT_NE(dump(1, "reason").find("odtwarzanie zostało przerwane"), std::string::npos) << dump(1, "reason");
        }
        EXPECT_NE(dump(1, "done").find(c.said), std::string::npos) << dump(1, "done");
        EXPECT_EQ(get(base / "XML" / "000001.xml"), c.xml);
        for (const auto& e : fs::directory_iterator(base))
            EXPECT_FALSE(e.path().filename().string().starts_with(".rizuzi")) << e.path();
        put(base / "XML" / "000001.xml", "<Przed/>");
    }
}

// scripts/run's way: the launcher's console mode in one terminal, no
// window, no terminal emulator; the backup the program hands over is packed
// and finished on the restart.
TEST_F(LauncherWithProg, ConsoleModeCarriesOutTheHandedOverBackup) {
    const fs::path backups = root / "kopie";
    fs::create_directories(backups);
    keys(1, std::string(kDismissPrintAlert) + "keys ENTER\nkeys 'K'\nkeys CTRL_Y\ntext " + backups.string() +
                "\nkeys ENTER\n");
    keys(2, std::string(kDismissPrintAlert) + "dump done\nkeys ENTER\nkeys ESC ENTER\n");
    const std::string command = "cd '" + base.string() + "' && env -u DISPLAY -u WAYLAND_DISPLAY TVX_PROG='" +
                                (root / "prog").string() + "' '" TVX_RIZUZI "' --konsola '" + base.string() +
                                "' </dev/null >'" + (root / "console.out").string() + "' 2>&1";
    EXPECT_EQ(std::system(command.c_str()), 0) << get(root / "console.out");
    EXPECT_EQ(get(root / "runs"), "2\n");
    EXPECT_EQ(get(root / "args1"), "\n") << "the text mode: no window asked for";
    EXPECT_NE(dump(2, "done").find("- kopiowanie zakończone -"), std::string::npos) << dump(2, "done");
    std::vector<fs::path> copies;
    for (const auto& e : fs::directory_iterator(backups)) copies.push_back(e.path());
    ASSERT_EQ(copies.size(), 1u);
    EXPECT_EQ(copies[0].extension(), ".z01");
    for (const char* gone : {"arch.mem", "scr.mem", "kopia.arc", "start"})
        EXPECT_FALSE(fs::exists(base / gone)) << gone;
}

}  // namespace
}  // namespace tvx::rizuzi

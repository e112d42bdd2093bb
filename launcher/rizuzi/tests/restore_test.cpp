// Restores of copies that are outside input: a table of hostile copies of
// which nothing lands, a move that fails half-way, a restore stopped dead at
// each step of its switch-over, a table open on another workstation; and the
// copies that hold the tables' locks while they read.
#include "rizuzi/restore.h"

#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <csignal>
#include <map>

#include "dbf/dbf.h"
#include "fixture.h"
#include "rizuzi/backup.h"
#include "rizuzi/errors.h"

namespace tvx::rizuzi {
namespace {

using testing::get;
using testing::put;
using testing::Scratch;

class RestoreTest : public ::testing::Test {
protected:
    void SetUp() override {
        base = s.root() / "dane";
        src = s.root() / "src";
        fs::create_directories(base);
        fs::create_directories(src);
        env = testing::standin_env(base);
        ASSERT_TRUE(dbf::Table::create(base / "firma.dbf", {{"NAZWA", dbf::FieldType::Char, 10, 0}}).ok());
        put(base / "param.mem", "current settings");
        put(base / "XML" / "000001.xml", "<Kept/>");
    }
    // The folder as it stands, every file with its bytes (but the restore
    // lock's file, which stays once a restore has run).
    std::map<std::string, std::string> tree(const fs::path& folder) {
        std::map<std::string, std::string> out;
        for (const auto& e : fs::recursive_directory_iterator(folder))
            if (e.path().filename() != ".odtwarzanie.blokada")
                out[fs::relative(e.path(), folder).string()] = e.is_regular_file() ? get(e.path()) : "<dir>";
        return out;
    }
    void sh(const std::string& cmd) {
        ASSERT_EQ(std::system(("cd '" + src.string() + "' && " + cmd).c_str()), 0) << cmd;
    }
    // A copy of the data files put in `src`, then the job run on it.
    Status restore_copy() {
        fs::copy_file(s.root() / "kopia.7z", base / "kopia.arc", fs::copy_options::overwrite_existing);
        return job_odtw(base, env);
    }

    Scratch s;
    fs::path base, src;
    LauncherEnv env;
};

TEST_F(RestoreTest, HostileCopiesLandNothing) {
    struct Case {
        const char* name;
        std::string make;     // shell commands in src making ../kopia.7z
        const char* refused;  // the reason the whole copy is refused for, nullptr when taken
        std::vector<std::string> left_out;
        std::vector<std::string> absent;  // left out without a word
    };
    const char* kOutside = "kopia zawiera ścieżkę spoza folderu danych";
    const char* kHardLink = "kopia zawiera dowiązanie twarde (oper.dbf)";
    const char* kXmlLink = "kopia zawiera dowiązanie symboliczne (XML)";
    const char* kLink = "kopia zawiera dowiązanie symboliczne (oper.dbf)";
    const char* kSpecial = "kopia zawiera plik urządzenia, kolejkę lub gniazdo zamiast zwykłego pliku (oper.dbf)";
    const std::string outside = (s.root() / "outside").string();
    const Case cases[] = {
        {"a path above the folder",
         "7zz a ../kopia.7z firma.dbf >/dev/null && 7zz rn ../kopia.7z firma.dbf ../x.dbf >/dev/null",
         kOutside,
         {}},
        {"an absolute path",
         "7zz a ../kopia.7z firma.dbf >/dev/null && 7zz rn ../kopia.7z firma.dbf " + outside + "/x.dbf >/dev/null",
         kOutside,
         {}},
        {"a file under a link",
         "ln -s " + outside +
             " XML && mkdir y && echo t > y/a.xml && 7zz a -snl ../kopia.7z XML y/a.xml >/dev/null && "
             "7zz rn ../kopia.7z y/a.xml XML/a.xml >/dev/null",
         kXmlLink,
         {}},
        // A link alone is refused too: leaving it out would mix the copy's
        // tables with the folder's.
        {"a link", "ln -s /etc/passwd oper.dbf && 7zz a -snl ../kopia.7z firma.dbf oper.dbf >/dev/null", kLink, {}},
        // A tar lists its links by "Mode" and "Symbolic Link", a zip by
        // "Attributes" of its own shape, and only a tar has hard links.
        {"a file under a link in a tar",
         "ln -s " + outside +
             " XML && mkdir y && echo t > y/a.xml && "
             "tar cf ../kopia.7z XML y/a.xml --transform=s,^y/,XML/,",
         kXmlLink,
         {}},
        {"a file in the place of a link in a tar",
         "ln -s " + outside +
             "/x.dbf oper.dbf && mkdir y && echo t > y/oper.dbf && "
             "tar cf ../kopia.7z firma.dbf oper.dbf y/oper.dbf --transform=s,^y/,,",
         kLink,
         {}},
        {"a file under a link in a zip",
         "ln -s " + outside +
             " XML && mkdir y && echo t > y/a.xml && "
             "zip -qy ../kopia.7z XML && (cd y && zip -q ../../kopia.7z a.xml) && printf '@ a.xml\\n@=XML/a.xml\\n' | "
             "zipnote -w ../kopia.7z",
         kXmlLink,
         {}},
        {"a hard link in a tar", "ln firma.dbf oper.dbf && tar cf ../kopia.7z firma.dbf oper.dbf", kHardLink, {}},
        {"a link alone in a tar", "ln -s /etc/passwd oper.dbf && tar cf ../kopia.7z firma.dbf oper.dbf", kLink, {}},
        {"a link alone in a zip", "ln -s /etc/passwd oper.dbf && zip -qy ../kopia.7z firma.dbf oper.dbf", kLink, {}},
        // 7-Zip would make an empty file of each: the table would be lost.
        {"a device in a tar", "mknod oper.dbf c 1 3 && tar cf ../kopia.7z firma.dbf oper.dbf", kSpecial, {}},
        {"a FIFO in a tar", "mkfifo oper.dbf && tar cf ../kopia.7z firma.dbf oper.dbf", kSpecial, {}},
        {"a FIFO in a 7z", "mkfifo oper.dbf && 7zz a -snl ../kopia.7z firma.dbf oper.dbf >/dev/null", kSpecial, {}},
        {"a block device in XML of a 7z",
         "mkdir XML && mknod XML/oper.dbf b 7 0 && 7zz a -snl ../kopia.7z firma.dbf XML >/dev/null",
         "kopia zawiera plik urządzenia, kolejkę lub gniazdo zamiast zwykłego pliku (XML/oper.dbf)",
         {}},
        // A name that holds a line break is no line of its own in the proof.
        {"a name with a line break",
         "printf x > \"$(printf 'oper.dbf\\nPath = x')\" && tar cf ../kopia.7z firma.dbf oper.dbf*",
         nullptr,
         {"oper.dbf\\x0aPath = x"}},
        {"files the launcher runs",
         "mkdir OLD2099 && echo x > ZADANIE1.BAT && echo x > Instart.BAT && echo x > OLD2099/rizuzi.bat && "
         "echo x > prog && 7zz a ../kopia.7z firma.dbf ZADANIE1.BAT Instart.BAT OLD2099 prog >/dev/null",
         nullptr,
         {"Instart.BAT", "OLD2099/rizuzi.bat", "ZADANIE1.BAT", "prog"}},
        {"the hand-over markers",
         "echo x > arch.mem && echo x > scr.mem && echo x > odtw.mem && echo x > zadanie1.mem && "
         "7zz a ../kopia.7z firma.dbf arch.mem scr.mem odtw.mem zadanie1.mem >/dev/null",
         nullptr,
         {"odtw.mem", "zadanie1.mem"},
         {"arch.mem", "scr.mem"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        if (c.make.find("mknod") != std::string::npos && ::geteuid() != 0) continue;  // devices need root
        fs::remove_all(src);
        fs::create_directories(src);
        fs::remove_all(outside);
        fs::create_directories(outside);
        fs::remove(s.root() / "kopia.7z");
        put(src / "firma.dbf", "restored firma");
        sh(c.make);
        fs::remove(base / std::string(kRestoredProof));
        const auto before = tree(base);
        const Status done = restore_copy();
        fs::remove(base / "kopia.arc");
        EXPECT_TRUE(fs::is_empty(outside));
        EXPECT_FALSE(fs::exists(s.root() / "x.dbf"));
        if (c.refused) {
            ASSERT_FALSE(done.ok());
            EXPECT_NE(done.error().message.find(c.refused), std::string::npos) << done.error().message;
            EXPECT_TRUE(
                done.error().message.starts_with("Kopia danych nie została odtworzona, dane pozostały bez zmian"))
                << done.error().message;
            // The reason is left for the program to show, and nothing else.
            EXPECT_EQ(get(base / std::string(kRefusedReason)), done.error().message + "\n");
            fs::remove(base / std::string(kRefusedReason));
            EXPECT_EQ(tree(base), before);
            continue;
        }
        EXPECT_FALSE(fs::exists(base / std::string(kRefusedReason)));
        ASSERT_TRUE(done.ok()) << done.error().message;
        EXPECT_EQ(get(base / "firma.dbf"), "restored firma");
        std::string expected_proof = "Kopia=kopia.arc\n";
        for (const auto& name : c.left_out) {
            expected_proof += "Pominieto=" + name + "\n";
            EXPECT_FALSE(fs::exists(fs::symlink_status(base / name))) << name;
        }
        for (const auto& [name, bytes] : tree(base))
            EXPECT_EQ(name.find('\n'), std::string::npos) << "a file left out came in: " << name;
        for (const auto& name : c.absent) EXPECT_FALSE(fs::exists(base / name)) << name;
        EXPECT_EQ(get(base / std::string(kRestoredProof)), expected_proof);
    }
}

TEST_F(RestoreTest, AFailedMoveLeavesTheFolderAsItWas) {
    put(src / "firma.dbf", "restored firma");
    put(src / "PARAM.MEM", "restored settings");
    put(src / "XML" / "000002.xml", "<New/>");
    put(src / "XML" / "000001.xml", "<Restored/>");
    sh("7zz a ../kopia.7z firma.dbf PARAM.MEM XML >/dev/null");
    const auto before = tree(base);
    int moves = 0;
    env.move = [&](const fs::path& from, const fs::path& to) {
        if (++moves == 5) return std::make_error_code(std::errc::no_space_on_device);
        std::error_code ec;
        fs::rename(from, to, ec);
        return ec;
    };
    const Status done = restore_copy();
    ASSERT_FALSE(done.ok());
    EXPECT_TRUE(is(done.error(), Err::RestoreIncomplete));
    EXPECT_EQ(get(base / std::string(kRefusedReason)), done.error().message + "\n") << "the reason for the program";
    fs::remove(base / std::string(kRefusedReason));
    fs::remove(base / "kopia.arc");
    EXPECT_EQ(tree(base), before) << "the replaced files are back, the new ones gone";
    EXPECT_FALSE(fs::exists(base / std::string(kRestoredProof)));

    env.move = {};
    ASSERT_TRUE(restore_copy().ok());
    EXPECT_EQ(get(base / "PARAM.MEM"), "restored settings");
    EXPECT_FALSE(fs::exists(base / "param.mem")) << "the other letter case is the same file";
    EXPECT_EQ(get(base / "XML" / "000001.xml"), "<Restored/>");
    EXPECT_EQ(get(base / "XML" / "000002.xml"), "<New/>");
    for (const auto& e : fs::directory_iterator(base))
        EXPECT_FALSE(e.path().filename().string().starts_with(".rizuzi")) << e.path();
}

// The program's restore stopped dead after each step of its switch-over,
// by a kill of the launcher or by a power cut (the process ends there
// without another write), then the next start: the data are the old ones
// or the copy's, table for table, and the program is told which.
TEST_F(RestoreTest, AnInterruptedRestoreIsUndoneOrFinishedAtTheNextStart) {
    ASSERT_TRUE(dbf::Table::create(base / "oper.dbf", {{"KWOTA", dbf::FieldType::Numeric, 12, 2}}).ok());
    put(base / "XML" / "000002.xml", "<Old/>");
    put(src / "FIRMA.DBF", "restored firma");
    put(src / "oper.dbf", "restored oper");
    put(src / "kontr.dbf", "a new table");
    put(src / "param.mem", "restored settings");
    put(src / "XML" / "000001.xml", "<Restored/>");
    put(src / "XML" / "sub" / "000003.xml", "<Deep/>");
    sh("7zz a ../kopia.7z FIRMA.DBF oper.dbf kontr.dbf param.mem XML >/dev/null");
    // The data as the program hands them over, and as the copy makes them.
    put(base / "odtw.mem", "IL_DYSK");
    const auto old_state = tree(base);
    std::vector<std::string> steps;
    env.restore_step = [&](std::string_view step) {
        steps.emplace_back(step);
        return true;
    };
    ASSERT_TRUE(restore_copy().ok());
    const std::string proof = get(base / std::string(kRestoredProof));
    fs::remove(base / std::string(kRestoredProof));
    fs::remove(base / "kopia.arc");
    const auto copy_state = tree(base);
    ASSERT_NE(copy_state, old_state);
    ASSERT_GT(steps.size(), 4u);
    EXPECT_EQ(steps.front(), "dziennik");
    EXPECT_EQ(steps.back(), "dowod");
    const fs::path first_state = s.root() / "old";
    fs::remove_all(first_state);

    enum class How { Cut, Kill };
    struct Case {
        std::string step;
        How how;
    };
    std::vector<Case> cases;
    for (const std::string& step : steps)
        for (How how : {How::Cut, How::Kill}) cases.push_back({step, how});
    // The copy counts from the moment the journal says it is complete.
    const auto complete_from = std::find(steps.begin(), steps.end(), "zakonczone");
    ASSERT_NE(complete_from, steps.end());
    for (const Case& c : cases) {
        SCOPED_TRACE(c.step + (c.how == How::Cut ? " (power cut)" : " (kill)"));
        // The old data again.
        for (const auto& e : fs::directory_iterator(base)) fs::remove_all(e.path());
        for (const auto& [name, bytes] : old_state)
            if (bytes == "<dir>") fs::create_directories(base / name);
            else put(base / name, bytes);
        env.restore_step = [&](std::string_view step) {
            if (step != c.step) return true;
            if (c.how == How::Kill) ::raise(SIGKILL);
            return false;
        };
        if (c.how == How::Cut) {
            const Status done = restore_copy();
            ASSERT_FALSE(done.ok());
            EXPECT_TRUE(is(done.error(), Err::RestoreInterrupted)) << done.error().message;
        } else {
            const pid_t child = ::fork();
            ASSERT_GE(child, 0);
            if (child == 0) {
                (void)restore_copy();
                ::_exit(0);
            }
            int status = 0;
            ASSERT_EQ(::waitpid(child, &status, 0), child);
            ASSERT_TRUE(WIFSIGNALED(status)) << "the restore went past " << c.step;
        }
        EXPECT_FALSE(fs::exists(base / std::string(kRefusedReason))) << "nothing more was written";
        const Recovery r = finish_interrupted_restore(base);
        fs::remove(base / "kopia.arc");
        const bool complete = std::find(complete_from, steps.end(), c.step) != steps.end();
        if (complete) {
            EXPECT_EQ(r.outcome, RecoveryOutcome::Finished);
            EXPECT_EQ(get(base / std::string(kRestoredProof)), proof);
            fs::remove(base / std::string(kRestoredProof));
            EXPECT_EQ(tree(base), copy_state);
        } else {
            EXPECT_EQ(r.outcome, RecoveryOutcome::Undone);
            ASSERT_FALSE(r.status.ok());
            EXPECT_TRUE(is(r.status.error(), Err::RestoreUndone));
            EXPECT_FALSE(fs::exists(base / std::string(kRestoredProof)));
            EXPECT_EQ(get(base / std::string(kRefusedReason)), r.status.error().message + "\n");
            EXPECT_TRUE(
                r.status.error().message.starts_with("Kopia danych nie została odtworzona, dane pozostały bez zmian"));
            fs::remove(base / std::string(kRefusedReason));
            EXPECT_EQ(tree(base), old_state);
        }
        // A second start finds nothing more to do.
        EXPECT_EQ(finish_interrupted_restore(base).outcome, RecoveryOutcome::Nothing);
    }
}

// A journal someone else wrote into the shared folder moves or removes
// nothing outside the restore's own work folders: it stops the start.
TEST_F(RestoreTest, AJournalNamingOtherPlacesIsNotFollowed) {
    const auto before = tree(base);
    const std::string head = "rizuzi odtwarzanie 1\nstan w-toku\n";
    for (const std::string& journal : {
             head + "kopia .\nobok .rizuzi-aside-1\n",
             head + "kopia .rizuzi-odtw-1\nobok XML\n",
             head + "kopia .rizuzi-odtw-1\nobok .rizuzi-aside-1\nI ../x\tfirma.dbf\n",
             head + "kopia .rizuzi-odtw-1\nobok .rizuzi-aside-1\nA firma.dbf\t../../x\n",
             head + "kopia .rizuzi-odtw-1/..\nobok .rizuzi-aside-1\n",
         }) {
        SCOPED_TRACE(journal);
        put(base / ".rizuzi-odtw.dziennik", journal);
        const Recovery r = finish_interrupted_restore(base);
        EXPECT_EQ(r.outcome, RecoveryOutcome::Failed);
        ASSERT_FALSE(r.status.ok());
        EXPECT_TRUE(is(r.status.error(), Err::RestoreStuck)) << r.status.error().message;
        fs::remove(base / ".rizuzi-odtw.dziennik");
        EXPECT_EQ(tree(base), before);
    }
}

// Copies that would fill the disk: more than the disk has free, or a ratio
// of the extracted size to the copy's no copy of data has.
TEST_F(RestoreTest, ACopyTooLargeOnceExtractedIsRefusedBeforeAnythingIsExtracted) {
    sh("head -c 3000000 /dev/zero > firma.dbf && 7zz a ../kopia.7z firma.dbf >/dev/null");
    const auto before = tree(base);
    env.free_space = [](const fs::path&) -> uint64_t { return 8ull << 20; };
    Status done = restore_copy();
    ASSERT_FALSE(done.ok());
    EXPECT_TRUE(is(done.error(), Err::CopyTooLarge)) << done.error().message;
    EXPECT_NE(done.error().message.find("po rozpakowaniu zajęłaby 3 MB, a na dysku folderu danych jest wolne 8 MB"),
              std::string::npos)
        << done.error().message;
    fs::remove(base / std::string(kRefusedReason));
    fs::remove(base / "kopia.arc");
    EXPECT_EQ(tree(base), before);

    // A bomb: 300 MB of zeros in a few kilobytes.
    env.free_space = {};
    fs::remove(src / "firma.dbf");
    fs::remove(s.root() / "kopia.7z");
    sh("truncate -s 300M firma.dbf && 7zz a -mx1 ../kopia.7z firma.dbf >/dev/null && rm firma.dbf");
    done = restore_copy();
    ASSERT_FALSE(done.ok());
    EXPECT_TRUE(is(done.error(), Err::CopyRatio)) << done.error().message;
    fs::remove(base / std::string(kRefusedReason));
    fs::remove(base / "kopia.arc");
    EXPECT_EQ(tree(base), before);
}

TEST_F(RestoreTest, ATableOpenOnAnotherWorkstationIsNotReplaced) {
    put(src / "firma.dbf", "restored firma");
    sh("7zz a ../kopia.7z firma.dbf >/dev/null");
    auto other = dbf::Table::open(base / "firma.dbf");
    ASSERT_TRUE(other.ok());
    const std::string before = get(base / "firma.dbf");
    // The year is open there: no wait ends that, so the restore says so at
    // once, before it extracts anything.
    int waits = 0;
    env.wait_table = [&](const std::string&) {
        ++waits;
        return true;
    };
    const Status done = restore_copy();
    ASSERT_FALSE(done.ok());
    EXPECT_TRUE(is(done.error(), Err::TablesInUse)) << done.error().message;
    EXPECT_NE(done.error().message.find("Zbiór firma.dbf jest otwarty na innym stanowisku"), std::string::npos)
        << done.error().message;
    EXPECT_EQ(waits, 0) << "a table open elsewhere is not waited for";
    // The window's restore of a backup likewise.
    const auto from_window = restore_backup(s.root() / "kopia.7z", base, "", env);
    ASSERT_FALSE(from_window.ok());
    EXPECT_NE(from_window.error().message.find("Zbiór firma.dbf jest otwarty na innym stanowisku"), std::string::npos)
        << from_window.error().message;
    EXPECT_EQ(waits, 0);
    for (const auto& e : fs::directory_iterator(base))
        EXPECT_FALSE(e.path().filename().string().starts_with(".rizuzi")) << "nothing was extracted: " << e.path();
    EXPECT_EQ(get(base / "firma.dbf"), before);
    other->reset();
    ASSERT_TRUE(restore_copy().ok());
    EXPECT_EQ(get(base / "firma.dbf"), "restored firma");
}

// A posting in progress on another workstation: the copies wait for it.
TEST_F(RestoreTest, CopiesWaitForAPostingToEnd) {
    auto other = dbf::Table::open(base / "firma.dbf");
    ASSERT_TRUE(other.ok());
    ASSERT_TRUE((*other)->lock_append());
    ASSERT_TRUE((*other)->append_blank().ok());
    ASSERT_TRUE((*other)->commit().ok());
    ASSERT_TRUE((*other)->lock_record(1));
    std::vector<std::string> waited;
    env.wait_table = [&](const std::string& table) {
        waited.push_back(table);
        (*other)->unlock_all();
        return true;
    };
    ASSERT_TRUE(job_arch(base, env).ok());
    EXPECT_EQ(waited, std::vector<std::string>{"firma.dbf"});
    EXPECT_TRUE(fs::exists(base / "kopia.arc"));

    ASSERT_TRUE((*other)->lock_record(1));
    waited.clear();
    BackupRequest req;
    req.folder = base;
    req.target = s.root();
    auto archive = make_backup(req, env, *DateTime::from_parts(2024, 1, 31, 15, 45, 2));
    ASSERT_TRUE(archive.ok()) << archive.error().message;
    EXPECT_EQ(waited, std::vector<std::string>{"firma.dbf"});
    // A writer that never lets go: the copy gives up and says so.
    ASSERT_TRUE((*other)->lock_record(1));
    env.wait_table = [](const std::string&) { return false; };
    auto refused = make_backup(req, env, *DateTime::from_parts(2024, 1, 31, 15, 46, 2));
    ASSERT_FALSE(refused.ok());
    EXPECT_NE(refused.error().message.find("firma.dbf"), std::string::npos) << refused.error().message;
}

}  // namespace
}  // namespace tvx::rizuzi

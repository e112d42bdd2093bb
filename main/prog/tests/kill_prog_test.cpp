// The program killed (SIGKILL) at a random moment while documents are
// typed into the ledger, alone or beside another workstation posting into
// the same company: its next start opens the year with no error, and the
// books are whole (every document all there or not at all, the totals
// equal to the rows, the ordinals 1..n, each index as a rebuild makes it).
// A document posted onto a full disk likewise, as the screen said.
#include <sched.h>
#include <signal.h>
#include <sys/mount.h>
#include <sys/wait.h>

#include <chrono>
#include <random>
#include <thread>

#include "base/vars.h"
#include "ledger/ledger.h"
#include "prog/tests/books_agree.h"
#include "prog/tests/prog_fixture.h"

namespace tvx::prog::testing {
namespace {

using tvx::testing::expect_indexes_as_rebuilt;
using tvx::testing::expect_ledger_agrees;

constexpr int kTyped = 30;  // documents the program is given to type

const std::string kToMarch =
    std::string(kDismissPrintAlert) + "keys ENTER\nkeys HOME ENTER\nkeys ENTER\nkeys HOME ENTER\nkeys '3' ENTER\n";
const std::string kOut = "keys ESC ESC ESC ESC\nkeys ESC ESC ENTER\n";

// The amount of document i of a workstation: a row whose number and amount
// do not agree is a torn one.
Decimal amount_of(int i) { return Decimal::from_cents(10000 + 100 * i); }

// Document i typed in the continuous entry of the ledger: day, number,
// contractor, description, the amount of sales (column 7).
std::string typed(int i) {
    // Two digits of the day fill the field, which moves on by itself; each
    // document falls before the last, so the ordinals after it move.
    return "text " + std::to_string(28 - i % 19) + "\ntext P/" + std::to_string(i) +
           "\nkeys ENTER ENTER ESC\ntext BETA\nkeys ENTER ENTER\ntext Sprzedaż\nkeys ENTER\ntext " +
           amount_of(i).to_string(2) +
           // The amount typed to its grosze waits for its Enter, which ends
           // the group (non-zero in column 7); then the remarks and the payment.
           "\nkeys ENTER\nkeys ENTER ENTER ENTER\n";
}

// The other workstation: a process of its own posting `count` documents
// "K/i" into the company, waiting for busy tables as the program does
// without a screen.
[[noreturn]] void poster(const fs::path& dir, const std::string& company, int count) {
    ledger::Context c;
    c.IDENT_FIR = company;
    c.MIESIAC = Month(3);
    c.PARAM_LP = "T";
    dbf::Workspace ws;
    auto books = ledger::OPENOPER(ws, dir, "OPER", c);
    if (!books.ok()) ::_exit(2);
    for (int i = 0; i < count; ++i) {
        ledger::OperEntry e;
        e.ZDZIEN = std::to_string(1 + (i * 7) % 28);
        e.ZNUMER = "K/" + std::to_string(i);
        e.ZNAZWA = "GAMMA";
        e.ZADRES = "MIASTO";
        e.ZTRESC = "Sprzedaż";
        e.ZWYR_TOW = amount_of(i);
        if (!ledger::OPER_KSIEGUJ(*books, e).ok()) ::_exit(3);
    }
    ws.close_all();
    ::_exit(0);
}

class KillTest : public ProgTest {
protected:
    void SetUp() override {
        ProgTest::SetUp();
        make_folder();
        company = add_company("ALFA");
        // Ordinals on.
        VarStore vars;
        vars.set("PARAM_LP", "T");
        ASSERT_TRUE(vars.save(file("param.mem"), "PARAM_").ok());
    }

    std::string typing(int count) const {
        std::string s = kToMarch + "keys 'K'\nkeys ENTER INS\n";
        for (int i = 0; i < count; ++i) s += typed(i);
        return s + "keys ESC\nkeys ESC\n" + kOut;
    }

    uint32_t rows_now() const {
        auto oper = dbf::Table::open(file("oper.dbf"));
        return oper.ok() ? (*oper)->reccount() : 0;
    }

    static bool running(pid_t pid) {
        siginfo_t info{};
        return ::waitid(P_PID, static_cast<id_t>(pid), &info, WEXITED | WNOHANG | WNOWAIT) == 0 && info.si_pid == 0;
    }

    // Kills the run once the ledger has `rows` rows and a random while
    // after (or at a deadline, or not at all when it has ended).
    void kill_when(pid_t pid, uint32_t rows, std::mt19937& rng) {
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(60);
        while (rows_now() < rows && running(pid) && std::chrono::steady_clock::now() < deadline)
            std::this_thread::sleep_for(std::chrono::milliseconds(2));
        std::this_thread::sleep_for(std::chrono::microseconds(std::uniform_int_distribution<int>(0, 20000)(rng)));
        ::kill(pid, SIGKILL);
    }

    // The next start: the ledger of March opens with no error.
    void expect_year_opens() {
        write("start", "");
        const ProgRun r = run(kToMarch + "keys 'K'\ndump booking\nkeys ENTER\ndump book\nkeys ESC\n" + kOut);
        ASSERT_EQ(r.exit_code, 0) << r.err;
        EXPECT_TRUE(r.dump("booking").has(" KSIĘGA ")) << r.dump("booking").text();
        EXPECT_TRUE(r.dump("book").has("(3) Nr dowodu księgowego")) << r.dump("book").text();
        for (const auto& [label, d] : r.dumps)
            EXPECT_FALSE(d.has("Błąd") || d.has("BŁĄD")) << label << "\n" << d.text();
    }

    // The books as the next opening finds them; the documents there.  The
    // rows numbered with `checked` carry the amount of their number.
    int expect_books_whole(std::string_view checked = "") {
        ledger::Context c;
        c.IDENT_FIR = company;
        c.MIESIAC = Month(3);
        c.PARAM_LP = "T";
        c.waits.lock = [](std::string_view) { return false; };
        dbf::Workspace ws;
        auto books = ledger::OPENOPER(ws, dir(), "OPER", c);
        EXPECT_TRUE(books.ok()) << (books.ok() ? "" : books.error().message);
        if (!books.ok()) return -1;
        dbf::Table& oper = *ws.table("OPER");
        int documents = 0;
        for (uint32_t r = 1; r <= oper.reccount(); ++r) {
            EXPECT_TRUE(oper.go_to(r).ok());
            if (oper.deleted() || oper.text("DEL") != "+" || oper.text("FIRMA") != company) continue;
            ++documents;
            const std::string number = ledger::shown_number(RTRIM(oper.text("NUMER")));
            if (number.rfind(checked, 0) != 0) continue;
            const size_t slash = number.find('/');
            EXPECT_NE(slash, std::string::npos) << number;
            if (slash == std::string::npos) continue;
            EXPECT_EQ(oper.number("WYR_TOW"), amount_of(std::stoi(number.substr(slash + 1)))) << number;
        }
        expect_ledger_agrees(ws, company);
        expect_indexes_as_rebuilt(ws);
        return documents;
    }

    std::string company;
};

// The program typing documents, killed at a random one of them and a
// random while into it; three rounds on the same books, each starting the
// program again on what the last left.
TEST_F(KillTest, TheProgramKilledWhileTypingDocumentsLeavesTheBooksWhole) {
    std::mt19937 rng(69);
    int before = 0;
    for (int round = 0; round < 3; ++round) {
        SCOPED_TRACE("round " + std::to_string(round));
        write("start", "");
        // Three times the documents the kill may wait for: the random while
        // after the last of them must not let the program finish its script.
        const Started run = start(typing(3 * kTyped), {}, std::to_string(round));
        const uint32_t rows = rows_now() + std::uniform_int_distribution<uint32_t>(1, kTyped - 5)(rng);
        kill_when(run.pid, rows, rng);
        const ProgRun r = finish(run);
        EXPECT_EQ(r.exit_code, 128 + SIGKILL) << "the program ended before it was killed\n" << r.err;
        expect_year_opens();
        const int documents = expect_books_whole();
        EXPECT_GT(documents, before);
        before = documents;
        if (HasFailure()) return;
    }
}

// Two workstations at once: the program typing and another process
// posting into the same company, one of them killed at a random moment,
// the other going on.  The program waits for a key at each lock the other
// holds, as it does on a screen, so the other eats keys of its script:
// the program may end in the middle (killed or out of keys) whichever
// dies, and only the other workstation's end is asserted.
TEST_F(KillTest, OneOfTwoWorkstationsKilledWhilePostingLeavesTheBooksWhole) {
    std::mt19937 rng(6969);
    for (bool kill_program : {true, false}) {
        SCOPED_TRACE(kill_program ? "the program killed" : "the other workstation killed");
        write("start", "");
        const Started run = start(typing(kTyped), {}, kill_program ? "p" : "o");
        const pid_t other = ::fork();
        if (other == 0) poster(dir(), company, 3 * kTyped);
        const uint32_t rows = rows_now() + std::uniform_int_distribution<uint32_t>(5, kTyped)(rng);
        kill_when(kill_program ? run.pid : other, rows, rng);
        int status = 0;
        ::waitpid(other, &status, 0);
        (void)finish(run);
        if (kill_program) {
            EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << status;
        } else {
            EXPECT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == SIGKILL) << status;
        }
        expect_year_opens();
        // The program's documents may be mistyped (keys eaten): what is
        // whole of them is what the totals and the ordinals show.
        expect_books_whole("K/");
        if (HasFailure()) return;
    }
}

// ---- a full disk on the screen ----

// Nothing of the system's English words or of the run-time error dialog's
// own text on the screen: the user reads Polish.
void expect_no_system_text(const Dump& d) {
    for (const char* english : {"No space", "left on device", "Read-only", "read-only", "Input/output",
                                "Permission denied", "Error DBFCDX", "Called from", "DOS Error"})
        EXPECT_FALSE(d.has(english)) << english << "\n" << d.text();
}

using FullDiskTest = KillTest;

// Document i typed, the disk full from its last Enter (the one that posts
// it): the screen then shows what the posting said.
std::string typed_onto_full_disk(int i) {
    std::string s = typed(i);
    const std::string last = "keys ENTER ENTER ENTER\n";
    s.resize(s.size() - last.size());
    return s + "keys ENTER ENTER\ndiskfull\nkeys ENTER\ndump full\n";
}

// A document posted onto a full disk is told in Polish, naming the file and
// to free space; what the message says holds after the program ends with
// the disk still full, and after it is killed: the document is absent when
// the posting failed, whole when it was kept for later, and never both, so
// that retyping it never books it twice.
TEST_F(FullDiskTest, APostingOntoAFullDiskIsToldInPolishAndIsAsTheMessageSaid) {
    int documents = 0;
    for (bool killed : {false, true}) {
        SCOPED_TRACE(killed ? "killed after the message" : "a normal end with the disk full");
        const int i = killed ? 2 : 0;
        const fs::path shown = root() / "shown";
        std::string script = kToMarch + "keys 'K'\nkeys ENTER INS\n" + typed(i) + typed_onto_full_disk(i + 1);
        if (killed) script += "tell " + shown.string() + "\nwait " + (root() / "never").string() + "\n";
        script += "keys ENTER\nkeys ESC\nkeys ESC\n" + kOut;
        write("start", "");
        const Started run = start(script, {}, killed ? "k" : "n");
        if (killed) {
            const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(60);
            while (!fs::exists(shown) && running(run.pid) && std::chrono::steady_clock::now() < deadline)
                std::this_thread::sleep_for(std::chrono::milliseconds(5));
            ::kill(run.pid, SIGKILL);
        }
        const ProgRun r = finish(run);
        if (!killed) {
            EXPECT_EQ(r.exit_code, 0) << r.err;
        }
        const Dump& full = r.dump("full");
        EXPECT_TRUE(full.has("brak miejsca na dysku")) << full.text();
        EXPECT_TRUE(full.has("zwolnij miejsce")) << full.text();
        EXPECT_TRUE(full.has("oper.dbf") || full.has(".dziennik-")) << "the file named\n" << full.text();
        for (const auto& [label, d] : r.dumps) expect_no_system_text(d);
        // The message says the document waits in the journal, or it failed.
        const bool kept = full.has("zapisane w dzienniku");
        documents += kept ? 2 : 1;
        expect_year_opens();
        EXPECT_EQ(expect_books_whole("P/"), documents) << full.text();
        // The system's own words are in the error log.
        EXPECT_NE(read("blad.txt").find("No space left on device"), std::string::npos) << read("blad.txt");
        if (HasFailure()) return;
    }
}

// The folder read-only in this process from now on: bound over itself
// read-only in a mount namespace of its own.  False where that cannot be
// had (no right to make one).
bool mount_read_only(const fs::path& folder) {
    return ::unshare(CLONE_NEWNS) == 0 && ::mount(nullptr, "/", nullptr, MS_REC | MS_PRIVATE, nullptr) == 0 &&
           ::mount(folder.c_str(), folder.c_str(), nullptr, MS_BIND, nullptr) == 0 &&
           ::mount(nullptr, folder.c_str(), nullptr, MS_BIND | MS_REMOUNT | MS_RDONLY, nullptr) == 0;
}

// A data folder the program may not write in (a read-only mount for root,
// whom rights do not stop; the folder's rights taken away for anyone
// else) is told at start in Polish with what to do, and the program ends
// having written nothing: no run-time error, no system text.
TEST_F(FullDiskTest, AReadOnlyDataFolderIsToldInPolishAtStart) {
    const fs::path folder = dir();
    const bool root = ::geteuid() == 0;
    if (root) {
        const pid_t probe = ::fork();
        if (probe == 0) ::_exit(mount_read_only(folder) ? 0 : 1);
        int status = 0;
        ::waitpid(probe, &status, 0);
        if (!WIFEXITED(status) || WEXITSTATUS(status) != 0) GTEST_SKIP() << "no mount namespace to be had here";
        before_each_start([folder] {
            if (!mount_read_only(folder)) ::_exit(122);
        });
    } else {
        fs::permissions(folder, fs::perms::owner_write | fs::perms::group_write | fs::perms::others_write,
                        fs::perm_options::remove);
    }
    const ProgRun r = run("dump start\nkeys ENTER\n");
    if (!root) fs::permissions(folder, fs::perms::owner_write, fs::perm_options::add);
    EXPECT_EQ(r.exit_code, 1) << r.err;
    // Before the settings of the Polish letters are read the screen shows
    // the letters bare.
    const Dump& shown = r.dump("start");
    EXPECT_TRUE(shown.has("w folderze danych " + folder.string())) << shown.text();
    EXPECT_TRUE(shown.has(root ? "tylko do odczytu" : "brak uprawnie")) << shown.text();
    EXPECT_TRUE(shown.has("uprawnienia do folderu danych")) << shown.text();
    for (const auto& [label, d] : r.dumps) expect_no_system_text(d);
    EXPECT_EQ(r.err.find("Error"), std::string::npos) << r.err;
    EXPECT_TRUE(exists("start")) << "the folder as it was";
}

}  // namespace
}  // namespace tvx::prog::testing

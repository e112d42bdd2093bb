// Two workstations posting at once never wait for each other for ever: for
// every pair of posting kinds, one workstation is stopped before each of
// its lock steps in turn while the other runs to each of its own (or until
// it waits), then both go on; both must finish, and the books must be what
// the two postings made one after the other.
#include <poll.h>
#include <signal.h>
#include <sys/wait.h>

#include <chrono>
#include <fstream>
#include <functional>
#include <thread>
#include <tuple>
#include <utility>

#include "fixture.h"
#include "ledger/registers.h"

namespace tvx::ledger::testing {
namespace {

enum class Kind { Insert, Change, ChangeBack, Delete, Purchase };

const char* name_of(Kind k) {
    switch (k) {
        case Kind::Insert: return "insert";
        case Kind::Change: return "change";
        case Kind::ChangeBack: return "change back";
        case Kind::Delete: return "delete";
        case Kind::Purchase: return "purchase register";
    }
    return "";
}

OperEntry entry(int day, const char* number, int column, const char* amount, const char* tresc) {
    OperEntry e;
    e.ZDZIEN = std::to_string(day);
    e.ZNUMER = number;
    e.ZTRESC = tresc;
    (column == 7 ? e.ZWYR_TOW : column == 10 ? e.ZZAKUP : e.ZWYDATKI) = money(amount);
    return e;
}

// The three documents every scenario starts from, in record order.
OperEntry starting(int i) {
    static const std::tuple<int, const char*, int, const char*, const char*> kDocs[] = {
        {5, "A/1", 7, "100.00", "Towary"}, {10, "A/2", 10, "50.00", "Usługi"}, {15, "A/3", 13, "20.00", "Towary"}};
    const auto& [day, number, column, amount, tresc] = kDocs[i];
    return entry(day, number, column, amount, tresc);
}

// One posting of each kind: a new document between the others (its
// ordinal moves theirs, its contractor and settlements rows are new), two
// changes that move the running amounts of both descriptions in opposite
// orders, a deletion that closes the ordinals up, and a purchase register
// document with its "RZ-" ledger row.
Status post_kind(Books& books, Kind kind) {
    dbf::Table& oper = *books.oper().value();
    switch (kind) {
        case Kind::Insert: {
            OperEntry e = entry(7, "N/1", 7, "10.00", "Usługi");
            e.ZNAZWA = "NOWY KONTRAHENT";
            e.ZADRES = "WARSZAWA";
            e.ZROZRZAPK = "T";
            e.ZZAP_DAT = *Date::from_ymd(2024, 3, 21);
            e.INS = true;
            auto r = OPER_KSIEGUJ(books, e);
            return r.ok() ? Status() : Status(r.error());
        }
        case Kind::Change:
        case Kind::ChangeBack: {
            const bool back = kind == Kind::ChangeBack;
            OperEntry e = back ? entry(15, "A/3", 13, "25.00", "Usługi") : entry(10, "A/2", 10, "60.00", "Towary");
            e.INS = false;
            TRYV(oper.go_to(back ? 3 : 2));
            auto r = OPER_KSIEGUJ(books, e);
            return r.ok() ? Status() : Status(r.error());
        }
        case Kind::Delete: TRYV(oper.go_to(1)); return OPER_KASUJ(books);
        case Kind::Purchase: {
            PostingState s;
            s.IDENT_FIR = books.context().IDENT_FIR;
            s.MIESIAC = books.context().MIESIAC;
            s.PARAM_ROK = books.context().PARAM_ROK;
            s.PARAM_LP = true;
            auto rb = TRY(RegisterBooks::OPENOPER(books.workspace(), books.folder(), "REJZ", s));
            rb->books().context().waits = books.context().waits;
            KrejzEntry e;
            e.INS = true;
            e.ZDZIEN = "12";
            e.ZNUMER = "Z/1";
            e.ZNAZWA = "DOSTAWCA";
            e.ZWART22 = money("100.00");
            e.ZVAT22 = money("23.00");
            e.ZDATAS = e.ZDATAKS = *Date::from_ymd(2024, 3, 12);
            e.ZNETTO = money("100.00");
            e.ZKOLUMNA = "10";
            return KREJZ_KSIEGUJ(*rb, e);
        }
    }
    return {};
}

// What the books hold, in a form two runs can be compared by: the rows by
// day and number with their ordinals, the running amounts and the totals.
struct Snapshot {
    std::vector<std::string> rows;
    std::vector<std::string> stan;
    std::string totals;
    friend bool operator==(const Snapshot&, const Snapshot&) = default;
};

std::ostream& operator<<(std::ostream& os, const Snapshot& s) {
    for (const auto& r : s.rows) os << r << "\n";
    for (const auto& r : s.stan) os << r << "\n";
    return os << s.totals;
}

// The pipes of one workstation: it tells the test where it is ('S' stopped
// before the lock step it was asked to stop at, 'B' waiting for a lock)
// and waits at that step for the test's word.
struct Line {
    int told[2] = {-1, -1};
    int word[2] = {-1, -1};
    Line() {
        EXPECT_EQ(::pipe(told), 0);
        EXPECT_EQ(::pipe(word), 0);
    }
    ~Line() {
        for (int fd : {told[0], told[1], word[0], word[1]})
            if (fd >= 0) ::close(fd);
    }
    // What the workstation said within the deadline, 0 when it ended first
    // (its end closes the pipe).
    char heard() const {
        pollfd p{told[0], POLLIN, 0};
        if (::poll(&p, 1, 60000) <= 0) return 'T';
        char c = 0;
        return ::read(told[0], &c, 1) == 1 ? c : 0;
    }
    // A workstation that has ended already takes no word.
    void go() const {
        const char c = 'G';
        (void)!::write(word[1], &c, 1);
    }
};

class Workstations : public LedgerTest {
protected:
    void SetUp() override {
        ::signal(SIGPIPE, SIG_IGN);
        dbf::set_durable_sync(false);  // a few hundred postings, none of them about the disk
        LedgerTest::SetUp();
        ctx.PARAM_LP = "T";
        ctx.PARAM_AUT = "T";
        open();
        add_description("Towary");
        add_description("Usługi");
        for (int i = 0; i < 3; ++i) post(starting(i));
        ws.close_all();
        books.reset();
        char tmpl[] = "/tmp/tvx-pairs-XXXXXX";
        m_template = mkdtemp(tmpl);
        fs::copy(dir, m_template, fs::copy_options::recursive | fs::copy_options::overwrite_existing);
    }
    void TearDown() override {
        LedgerTest::TearDown();
        dbf::set_durable_sync(true);
        std::error_code ec;
        fs::remove_all(m_template, ec);
    }

    // The folder as every scenario starts it.
    void fresh_folder() {
        ws.close_all();
        books.reset();
        fs::remove_all(dir);
        fs::copy(m_template, dir, fs::copy_options::recursive);
    }

    // A workstation of its own: `kind` posted, stopping before its
    // `stop_at`-th lock step (0: nowhere) until the test's word.
    pid_t workstation(Kind kind, int stop_at, Line& line) {
        const pid_t pid = ::fork();
        if (pid != 0) {
            // Its end closes the only writing end left.
            ::close(std::exchange(line.told[1], -1));
            ::close(std::exchange(line.word[0], -1));
            return pid;
        }
        ::close(line.told[0]);
        ::close(line.word[1]);
        Context c = ctx;
        int step = 0;
        bool told_waiting = false;
        c.waits.conflict_tries = 1;
        c.waits.before_lock = [&](std::string_view) {
            if (++step != stop_at) return;
            // Stopped, it holds no table's guard, as before any wait: the
            // other workstation may read all it likes meanwhile.
            (void)dbf::recover_folder(dir);
            char s = 'S';
            if (::write(line.told[1], &s, 1) != 1 || ::read(line.word[0], &s, 1) != 1) ::_exit(4);
        };
        // The notice of a lock another workstation holds, answered with a key.
        c.waits.lock = [&](std::string_view) {
            if (!told_waiting) {
                told_waiting = true;
                const char b = 'B';
                (void)!::write(line.told[1], &b, 1);
            }
            std::this_thread::sleep_for(std::chrono::milliseconds(2));
            return true;
        };
        dbf::Workspace own;
        auto opened = OPENOPER(own, dir, "OPER", c);
        if (!opened.ok()) ::_exit(2);
        Status s = post_kind(*opened, kind);
        if (!s.ok()) {
            std::ofstream(dir / ("error-" + std::to_string(::getpid()))) << s.error().message;
            ::_exit(3);
        }
        own.close_all();
        ::_exit(0);
    }

    // Its end within the deadline; a workstation still waiting then is
    // one that would wait for ever.
    static int ended(pid_t pid) {
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(60);
        int status = 0;
        while (::waitpid(pid, &status, WNOHANG) == 0) {
            if (std::chrono::steady_clock::now() > deadline) {
                ::kill(pid, SIGKILL);
                ::waitpid(pid, &status, 0);
                return -1;
            }
            std::this_thread::sleep_for(std::chrono::milliseconds(2));
        }
        return WIFEXITED(status) ? WEXITSTATUS(status) : 100 + WTERMSIG(status);
    }

    Snapshot snapshot() {
        ws.close_all();
        books.reset();
        open();
        Snapshot s;
        for (const Row& r : rows())
            s.rows.push_back(ALLTRIM(r.dzien) + " " + RTRIM(r.numer) + " " + RTRIM(r.tresc) + " lp " +
                             r.lp.to_string() + " " + r.amounts[0].to_string(2) + " " + r.amounts[2].to_string(2) +
                             " " + r.amounts[5].to_string(2));
        std::sort(s.rows.begin(), s.rows.end());
        for (const char* d : {"Towary", "Usługi"}) s.stan.push_back(std::string(d) + " " + stan(d).to_string(2));
        std::ostringstream t;
        t << stored(" 3");
        s.totals = t.str();
        EXPECT_EQ(stored(" 3"), expected(" 3"));
        return s;
    }

    // The ordinals of the month's rows in day order are 1, 2, 3 ...
    void expect_ordinals_in_a_row() {
        std::vector<std::pair<std::string, Decimal>> by_day;
        for (const Row& r : rows()) by_day.push_back({PADL(ALLTRIM(r.dzien), 2) + RTRIM(r.numer), r.lp});
        std::sort(by_day.begin(), by_day.end());
        for (size_t i = 0; i < by_day.size(); ++i)
            EXPECT_EQ(by_day[i].second, Decimal(static_cast<long long>(i + 1))) << by_day[i].first;
    }

    // The books after `first` and then `second`, each posted alone.
    Snapshot one_after_the_other(Kind first, Kind second) {
        fresh_folder();
        for (Kind k : {first, second}) {
            Line line;
            EXPECT_EQ(ended(workstation(k, 0, line)), 0) << name_of(k);
        }
        return snapshot();
    }

    fs::path m_template;
};

// The pairs: which posting stops first, and the other.
class PairOfPostings : public Workstations, public ::testing::WithParamInterface<std::pair<Kind, Kind>> {};

TEST_P(PairOfPostings, MeetingAtEveryLockStepBothFinish) {
    const auto [first, second] = GetParam();
    const Snapshot wanted = one_after_the_other(first, second);
    // The first workstation stops before each of its lock steps in turn,
    // the second runs to each of its own or until it waits; then both go.
    for (int i = 1;; ++i) {
        bool first_stopped = true;
        for (int j = 1;; ++j) {
            fresh_folder();
            // Each line made after the workstations before it started,
            // so that none holds another's pipe open past its end.
            Line a_line;
            const pid_t a = workstation(first, i, a_line);
            if (a_line.heard() != 'S') {
                // Fewer lock steps than i: every step was met.
                EXPECT_EQ(ended(a), 0) << name_of(first) << " alone";
                first_stopped = false;
                break;
            }
            Line b_line;
            const pid_t b = workstation(second, j, b_line);
            // Waiting, or done, before step j: no later step of it comes
            // before the first goes on.
            const bool last = b_line.heard() != 'S';
            a_line.go();
            b_line.go();
            const std::string where = std::string(name_of(first)) + " stopped before lock " + std::to_string(i) + ", " +
                                      name_of(second) + " before lock " + std::to_string(j);
            const int ea = ended(a), eb = ended(b);
            ASSERT_EQ(ea, 0) << where;
            ASSERT_EQ(eb, 0) << where;
            EXPECT_EQ(snapshot(), wanted) << where;
            expect_ordinals_in_a_row();
            if (last) break;
        }
        if (!first_stopped) break;
    }
}

INSTANTIATE_TEST_SUITE_P(
    Workstations, PairOfPostings,
    ::testing::Values(std::pair{Kind::Change, Kind::Insert}, std::pair{Kind::Insert, Kind::Change},
                      std::pair{Kind::Change, Kind::ChangeBack}, std::pair{Kind::ChangeBack, Kind::Change},
                      std::pair{Kind::Delete, Kind::Insert}, std::pair{Kind::Insert, Kind::Delete},
                      std::pair{Kind::Insert, Kind::Insert}, std::pair{Kind::Change, Kind::Purchase},
                      std::pair{Kind::Purchase, Kind::Change}),
    [](const auto& info) {
        std::string n = std::string(name_of(info.param.first)) + "_then_" + name_of(info.param.second);
        for (char& c : n)
            if (!std::isalnum(static_cast<unsigned char>(c))) c = '_';
        return n;
    });

}  // namespace
}  // namespace tvx::ledger::testing

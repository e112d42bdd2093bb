// Sharing: locks between handles and processes, appends from several
// processes, and a writer killed in the middle.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <functional>
#include <set>
#include <thread>

#include "dbf/dbf.h"
#include "test_util.h"

using namespace tvx;
using namespace tvx::dbf;
using namespace tvx::dbf::test;

namespace {

Structure rows() {
    return {{"ID", FieldType::AutoInc, 4, 0},     {"DEL", FieldType::Char, 1, 0},
            {"FIRMA", FieldType::Char, 3, 0},     {"NAZWA", FieldType::Char, 24, 0},
            {"KWOTA", FieldType::Numeric, 12, 2}, {"SUMA", FieldType::Numeric, 12, 0},
            {"OPIS", FieldType::Memo, 10, 0}};
}

std::vector<IndexDef> three() {
    return {{"r_nazwa", fields_key({"DEL", "FIRMA", "NAZWA"}), {}, "del+firma+nazwa"},
            {"r_kwota",
             [](const Table& t) { return std::string(t.raw(2)) + keys::str(t.number("KWOTA"), 12, 2); },
             {},
             "firma+str(kwota,12,2)"},
            {"r_id", [](const Table& t) { return keys::str(t.number("ID"), 8); }, {}, "str(id,8)"}};
}

// A row is whole when SUMA is the checksum of NAZWA.  Every writer here
// fills a name into each row it appends, and an appended row reaches the
// file only with its fields, so no handle ever meets a blank one.
int64_t checksum(const std::string& s) {
    int64_t c = 0;
    for (unsigned char ch : s) c = (c * 31 + ch) % 1000000007;
    return c;
}
bool whole(Table& t) {
    const std::string name = t.text("NAZWA");
    if (name.empty()) return false;
    return t.number("SUMA") == Decimal(static_cast<long long>(checksum(name))) &&
           t.get("OPIS").text() == "opis " + name;
}

// Appends `count` rows the way the program does: append lock, retry.
int writer(const std::filesystem::path& file, int who, int count) {
    auto r = Table::open(file);
    if (!r.ok()) return 10;
    auto t = std::move(r).value();
    for (auto& d : three())
        if (!t->attach_index(d).ok()) return 11;
    for (int i = 0; i < count; ++i) {
        while (!t->lock_append()) std::this_thread::sleep_for(std::chrono::microseconds(50));
        if (!t->append_blank().ok()) return 12;
        const std::string name = "w" + std::to_string(who) + "-" + std::to_string(i);
        const bool ok = t->put("NAZWA", Value(name)).ok() && t->put("DEL", Value("+")).ok() &&
                        t->put("FIRMA", Value("  " + std::to_string(who))).ok() &&
                        t->put("KWOTA", Value(Decimal::from_cents((i * 7919) % 100000))).ok() &&
                        t->put("SUMA", Value(Decimal(static_cast<long long>(checksum(name))))).ok() &&
                        t->put("OPIS", Value("opis " + name)).ok() && t->flush().ok();
        if (!ok) return 13;
        t->unlock_all();
    }
    return t->close().ok() ? 0 : 14;
}

// Reads and seeks while the writers work; every row it meets must be whole.
int reader(const std::filesystem::path& file, int expected) {
    auto r = Table::open(file);
    if (!r.ok()) return 20;
    auto t = std::move(r).value();
    for (auto& d : three())
        if (!t->attach_index(d).ok()) return 21;
    const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(60);
    for (int round = 0; std::chrono::steady_clock::now() < until; ++round) {
        if (!t->set_order(1 + round % 3).ok() || !t->go_top().ok()) return 22;
        for (int k = 0; k < 200 && !t->eof(); ++k) {
            if (!whole(*t)) return 23;
            if (!t->skip().ok()) return 24;
        }
        if (!t->set_order(1).ok()) return 25;
        const std::string key =
            "+  " + std::to_string(round % 4) + "w" + std::to_string(round % 4) + "-" + std::to_string(round % 500);
        if (!t->seek(key).ok()) return 26;
        if (t->found() && (!whole(*t) || t->text("NAZWA").substr(0, key.size() - 4) != key.substr(4))) return 27;
        if (static_cast<int>(t->reccount()) >= expected && round > 20) break;
    }
    return t->close().ok() ? 0 : 28;
}

// One appended row of a process, with the keys to seek it by afterwards.
struct Added {
    uint32_t recno;
    std::string by_name, by_amount;
};

Status add_row(Table& t, int who, int i, std::vector<Added>& added, int round = 0) {
    if (!t.lock_append()) return Error(kErrBusy, "append lock");
    TRYV(t.append_blank());
    std::string name = "s" + std::to_string(round) + "." + std::to_string(who) + "-" + std::to_string(i);
    name.resize(24, ' ');
    const std::string firma = "  " + std::to_string(who);
    // Amounts all over the range, so inserts split pages in the middle of the tree.
    const Decimal amount = Decimal::from_cents((i * 7919 + who * 104729) % 1000003);
    TRYV(t.put("DEL", Value("+")));
    TRYV(t.put("FIRMA", Value(firma)));
    TRYV(t.put("NAZWA", Value(name)));
    TRYV(t.put("KWOTA", Value(amount)));
    TRYV(t.put("SUMA", Value(Decimal(static_cast<long long>(checksum(t.text("NAZWA")))))));
    TRYV(t.put("OPIS", Value("opis " + t.text("NAZWA"))));
    TRYV(t.flush());
    added.push_back({t.recno(), "+" + firma + name, firma + keys::str(amount, 12, 2)});
    t.unlock_all();
    return {};
}

// Every row this handle added is found again by each of its keys.
bool finds_its_rows(Table& t, const std::vector<Added>& added) {
    for (const auto& a : added) {
        if (!t.set_order("r_nazwa").ok() || !t.seek(a.by_name).ok() || !t.found() || t.recno() != a.recno) return false;
        if (!t.set_order("r_kwota").ok() || !t.seek(a.by_amount).ok() || !t.found()) return false;
    }
    return true;
}

// Waits for the go, attaches the three indexes (each process in another
// order), then appends and seeks what it appended.
int attach_and_append(const std::filesystem::path& file, int round, int who, int count, int go) {
    auto r = Table::open(file);
    if (!r.ok()) return 30;
    auto t = std::move(r).value();
    char c = 0;
    if (::read(go, &c, 1) != 1) return 31;
    auto defs = three();
    std::rotate(defs.begin(), defs.begin() + who % 3, defs.end());
    for (auto& d : defs)
        if (!t->attach_index(d).ok()) return 32;
    std::vector<Added> added;
    for (int i = 0; i < count; ++i) {
        Status st;
        while (!(st = add_row(*t, who, i, added, round)).ok() && st.error().code == kErrBusy)
            std::this_thread::sleep_for(std::chrono::microseconds(50));
        if (!st.ok()) return 33;
        if (i % 10 == 9 && !finds_its_rows(*t, added)) return 34;
    }
    if (!finds_its_rows(*t, added)) return 35;
    return t->close().ok() ? 0 : 36;
}

pid_t spawn(std::function<int()> body) {
    const pid_t pid = ::fork();
    if (pid == 0) _exit(body());
    return pid;
}

int wait_for(pid_t pid) {
    int status = 0;
    ::waitpid(pid, &status, 0);
    return WIFEXITED(status) ? WEXITSTATUS(status) : 100 + WTERMSIG(status);
}

// How expect_consistent() looks at the index files: as they are (they must
// be fresh and whole, so a read-only handle uses them without a rebuild), or
// after a rebuild where a crash may have left them stale.
enum class Indexes { AsTheyAre, Rebuilt };

void expect_consistent(const std::filesystem::path& file, size_t rows_expected, Indexes indexes = Indexes::AsTheyAre) {
    auto t = must_open(file, {Share::Shared, indexes == Indexes::AsTheyAre ? Access::ReadOnly : Access::ReadWrite});
    ASSERT_TRUE(t);
    if (rows_expected) {
        EXPECT_EQ(t->reccount(), rows_expected);
    }
    std::set<int64_t> ids;
    for (uint32_t n = 1; n <= t->reccount(); ++n) {
        ASSERT_OKS(t->go_to(n));
        EXPECT_TRUE(whole(*t)) << "row " << n;
        ids.insert(t->number("ID").to_int());
    }
    EXPECT_EQ(ids.size(), t->reccount()) << "IDs unique";
    for (auto& d : three()) ASSERT_OKS(t->attach_index(d));
    for (int i = 1; i <= 3; ++i) {
        ASSERT_OKS(t->set_order(i));
        std::vector<std::pair<std::string, uint32_t>> want;
        ASSERT_OKS(t->set_order(0));
        for (uint32_t n = 1; n <= t->reccount(); ++n) {
            ASSERT_OKS(t->go_to(n));
            std::string k = three()[i - 1].key(*t);
            want.emplace_back(k, n);
        }
        std::sort(want.begin(), want.end());
        ASSERT_OKS(t->set_order(i));
        std::vector<uint32_t> got;
        ASSERT_OKS(t->go_top());
        while (!t->eof()) {
            got.push_back(t->recno());
            ASSERT_OKS(t->skip());
        }
        std::vector<uint32_t> w;
        for (auto& p : want) w.push_back(p.second);
        EXPECT_EQ(got, w) << "index " << i;
    }
}

}  // namespace

TEST(Share, LocksBelongToEachHandle) {
    Scratch dir;
    const auto file = dir / "lock.dbf";
    ASSERT_OKS(Table::create(file, rows()));
    auto a = must_open(file);
    auto b = must_open(file);
    EXPECT_EQ(Table::open(file, {Share::Exclusive}).error().code, kErrBusy);
    ASSERT_TRUE(a->lock_append());
    ASSERT_OKS(a->append_blank());
    ASSERT_OKS(a->append_blank());
    a->unlock_all();
    ASSERT_OKS(a->go_to(1));
    EXPECT_EQ(a->put("NAZWA", Value("x")).error().code, kErrNotLocked);
    EXPECT_TRUE(a->lock_record(1));
    EXPECT_OKS(a->put("NAZWA", Value("x")));
    EXPECT_FALSE(b->lock_record(1));
    EXPECT_TRUE(b->lock_record(2));
    EXPECT_FALSE(b->lock_table());
    EXPECT_FALSE(a->lock_table());
    {
        // A third handle of the same table opened and closed in this process
        // (a routine opening it in a new work area) leaves the others' locks.
        auto c = must_open(file);
        EXPECT_FALSE(c->lock_record(1));
        ASSERT_OKS(c->close());
    }
    EXPECT_FALSE(b->lock_record(1));
    ASSERT_OKS(a->flush());
    a->unlock(1);
    EXPECT_TRUE(b->lock_record(1));
    ASSERT_OKS(b->go_to(1));
    EXPECT_EQ(b->text("NAZWA"), "x");
    b->unlock_all();
    // The table lock keeps out appends and record locks of others.
    ASSERT_TRUE(a->lock_table());
    EXPECT_FALSE(b->lock_append());
    EXPECT_FALSE(b->lock_record(2));
    a->unlock_all();
    EXPECT_TRUE(b->lock_append());
    EXPECT_FALSE(a->lock_table());
    b->unlock_all();
    ASSERT_OKS(a->close());
    ASSERT_OKS(b->close());
    auto x = must_open(file, {Share::Exclusive});
    EXPECT_EQ(Table::open(file).error().code, kErrBusy);
}

namespace {
// A table of 20,000 rows of 4,000 bytes: big enough to be read ahead.
void make_big_table(const std::filesystem::path& file) {
    Structure wide;
    for (int i = 0; i < 16; ++i) wide.push_back({"POLE" + std::to_string(i), FieldType::Char, 250, 0});
    ASSERT_OKS(Table::create(file, wide));
    auto t = must_open(file, {Share::Exclusive});
    for (int i = 0; i < 20000; ++i) ASSERT_OKS(t->append_blank());
    ASSERT_OKS(t->close());
}
}  // namespace

// A big table is read ahead when it is opened; the table's locks are its
// handle's still, so the moment it is closed another may open it in the
// other mode, however far the reading has come.
TEST(Share, ABigTableClosedIsFreeAtOnceThoughItIsStillReadAhead) {
    Scratch dir;
    const auto file = dir / "big.dbf";
    ASSERT_NO_FATAL_FAILURE(make_big_table(file));
    ASSERT_GT(std::filesystem::file_size(file), 64u << 20);
    for (int round = 0; round < 3; ++round) {
        auto x = must_open(file, {Share::Exclusive});
        ASSERT_TRUE(x);
        ASSERT_OKS(x->close());
        auto s = must_open(file);
        ASSERT_TRUE(s);
        EXPECT_EQ(s->reccount(), 20000u);
        ASSERT_OKS(s->close());
    }
}

// The reading ahead of a file the page cache does not hold touches it
// through a mapping; a file cut short behind its back (by another process)
// meanwhile ends the reading, and neither that thread nor the process.
TEST(Share, ABigTableCutShortWhileItIsReadAheadEndsTheReadingNotTheProcess) {
    Scratch dir;
    const auto file = dir / "big.dbf";
    ASSERT_NO_FATAL_FAILURE(make_big_table(file));
    const int fd = ::open(file.c_str(), O_RDONLY | O_CLOEXEC);
    ASSERT_GE(fd, 0);
    ASSERT_EQ(::fdatasync(fd), 0);
    ASSERT_EQ(::posix_fadvise(fd, 0, 0, POSIX_FADV_DONTNEED), 0);
    ::close(fd);
    {
        auto t = must_open(file, {Share::Exclusive});
        ASSERT_TRUE(t);
        ASSERT_OKS(t->close());
    }
    std::filesystem::resize_file(file, 1u << 20);
    // Time for the reading to reach the part cut off; a bus error there
    // would end the test's process.
    std::this_thread::sleep_for(std::chrono::milliseconds(500));
    const auto other = dir / "inny.dbf";
    ASSERT_OKS(Table::create(other, rows()));
    EXPECT_TRUE(must_open(other, {Share::Exclusive}));
}

TEST(Share, FourWritersAndAReader) {
    Scratch dir;
    const auto file = dir / "wspolny.dbf";
    ASSERT_OKS(Table::create(file, rows()));
    {
        auto t = must_open(file);
        for (auto& d : three()) ASSERT_OKS(t->attach_index(d));
    }
    constexpr int kWriters = 4, kRows = 2000;
    std::vector<pid_t> pids;
    for (int w = 0; w < kWriters; ++w) pids.push_back(spawn([&, w] { return writer(file, w, kRows); }));
    const pid_t rd = spawn([&] { return reader(file, kWriters * kRows); });
    for (pid_t p : pids) EXPECT_EQ(wait_for(p), 0);
    EXPECT_EQ(wait_for(rd), 0);
    expect_consistent(file, kWriters * kRows);
}

TEST(Share, AWriterKilledMidRunLeavesWholeRows) {
    Scratch dir;
    const auto file = dir / "zabity.dbf";
    ASSERT_OKS(Table::create(file, rows()));
    for (int round = 0; round < 3; ++round) {
        const uint32_t before = must_open(file)->reccount();
        const pid_t pid = spawn([&] { return writer(file, round, 1000000); });
        // Let it write for a while, then kill it wherever it is.  A loaded
        // machine may start the writer late, so wait until it has written.
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(30);
        while (must_open(file)->reccount() <= before && std::chrono::steady_clock::now() < deadline)
            std::this_thread::sleep_for(std::chrono::milliseconds(5));
        std::this_thread::sleep_for(std::chrono::milliseconds(20 + 25 * round));
        ::kill(pid, SIGKILL);
        EXPECT_EQ(wait_for(pid), 100 + SIGKILL);
        expect_consistent(file, 0, Indexes::Rebuilt);
    }
    auto t = must_open(file);
    EXPECT_GT(t->reccount(), 0u);
}

TEST(Share, ProcessesAttachingAMissingOrStaleIndexAtOnce) {
    Scratch dir;
    const auto file = dir / "razem.dbf";
    ASSERT_OKS(Table::create(file, rows()));
    {
        auto t = must_open(file, {Share::Exclusive});
        std::vector<Added> added;
        for (int i = 0; i < 3000; ++i) ASSERT_OKS(add_row(*t, 9, i, added));
    }
    constexpr int kProcesses = 4, kRows = 150;
    const char* rounds[] = {"missing", "stale", "missing"};
    for (int round = 0; round < 3; ++round) {
        SCOPED_TRACE(rounds[round]);
        if (std::string(rounds[round]) == "missing") {
            for (const auto& d : three()) std::filesystem::remove(dir / (d.tag + ".cdx"));
        } else {
            // A handle without the indexes changes the table behind them.
            auto t = must_open(file);
            std::vector<Added> added;
            for (int i = 0; i < 20; ++i) ASSERT_OKS(add_row(*t, 8, i, added, round));
        }
        const uint32_t before = must_open(file)->reccount();
        int go[2];
        ASSERT_EQ(::pipe(go), 0);
        std::vector<pid_t> pids;
        for (int w = 0; w < kProcesses; ++w)
            pids.push_back(spawn([&, w] { return attach_and_append(file, round, w, kRows, go[0]); }));
        // All of them open first, then attach at the same moment.
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
        ASSERT_EQ(::write(go[1], "gggg", kProcesses), kProcesses);
        for (pid_t p : pids) EXPECT_EQ(wait_for(p), 0);
        ::close(go[0]);
        ::close(go[1]);
        expect_consistent(file, before + kProcesses * kRows);
    }
}

TEST(Share, RebuildingAnIndexWhileOtherHandlesUseIt) {
    Scratch dir;
    const auto file = dir / "przebud.dbf";
    ASSERT_OKS(Table::create(file, rows()));
    auto a = must_open(file);
    auto b = must_open(file);
    for (auto& d : three()) {
        ASSERT_OKS(a->attach_index(d));
        ASSERT_OKS(b->attach_index(d));
    }
    std::vector<Added> by_a, by_b;
    int n = 0;
    for (int i = 0; i < 2000; ++i) ASSERT_OKS(add_row(*a, 1, n++, by_a));
    // b rebuilds while a keeps using its view of the files (in the odd steps
    // holding the table lock): a's next change must land in the rebuilt
    // file, and b's reads must see a's rows.
    for (int step = 0; step < 4; ++step) {
        SCOPED_TRACE(step);
        if (step % 2 == 1) {
            ASSERT_TRUE(a->lock_table());
        }
        if (step % 2 == 0) {
            ASSERT_OKS(b->create_index(three()[1]));
        } else {
            ASSERT_OKS(b->reindex());
        }
        for (int i = 0; i < 300; ++i) ASSERT_OKS(add_row(*a, 1, n++, by_a));
        {
            // A read-only handle cannot rebuild: the files under the names
            // must hold a's rows as they are (before b, which could rebuild
            // them, looks).
            auto c = must_open(file, {Share::Shared, Access::ReadOnly});
            for (auto& d : three()) ASSERT_OKS(c->attach_index(d));
            EXPECT_TRUE(finds_its_rows(*c, by_a));
        }
        EXPECT_TRUE(finds_its_rows(*a, by_a));
        EXPECT_TRUE(finds_its_rows(*b, by_a));
        for (int i = 0; i < 50; ++i) ASSERT_OKS(add_row(*b, 2, i, by_b, step));
        EXPECT_TRUE(finds_its_rows(*a, by_b));
    }
    ASSERT_OKS(a->close());
    ASSERT_OKS(b->close());
    expect_consistent(file, by_a.size() + by_b.size());
}

namespace {

Status rewrite(Table& t, uint32_t recno, const std::string& name, int k) {
    while (!t.lock_record(recno)) std::this_thread::sleep_for(std::chrono::microseconds(50));
    TRYV(t.go_to(recno));
    TRYV(t.put("NAZWA", Value(name)));
    TRYV(t.put("KWOTA", Value(Decimal::from_cents(k * 7919 % 1000003))));
    TRYV(t.put("SUMA", Value(Decimal(static_cast<long long>(checksum(name))))));
    TRYV(t.put("OPIS", Value("opis " + name)));
    TRYV(t.flush());
    t.unlock(recno);
    return {};
}

// Rewrites rows in place, then leaves "koniec" in row 1.
int rewriter(const std::filesystem::path& file, int rows_in_table, int changes) {
    auto r = Table::open(file);
    if (!r.ok()) return 40;
    auto t = std::move(r).value();
    for (auto& d : three())
        if (!t->attach_index(d).ok()) return 41;
    for (int k = 0; k < changes; ++k)
        if (!rewrite(*t, 1 + (k * 37) % rows_in_table, "u" + std::to_string(k) + std::string(k % 20, 'x'), k).ok())
            return 42;
    if (!rewrite(*t, 1, "koniec", 0).ok()) return 43;
    return t->close().ok() ? 0 : 44;
}

// Walks the table in every order while rows change under it.
int walker(const std::filesystem::path& file, int rounds) {
    auto r = Table::open(file);
    if (!r.ok()) return 50;
    auto t = std::move(r).value();
    for (auto& d : three())
        if (!t->attach_index(d).ok()) return 51;
    for (int round = 0; round < rounds; ++round) {
        if (!t->set_order(round % 4).ok() || !t->go_top().ok()) return 52;
        for (int k = 0; !t->eof(); ++k) {
            if (!whole(*t)) return 53;
            if (!t->skip(k % 7 == 6 ? -2 : 1).ok()) return 54;
            if (t->bof() && !t->skip().ok()) return 55;
        }
    }
    return t->close().ok() ? 0 : 56;
}

}  // namespace

TEST(Share, ReadersSeeWholeRowsWhileOthersRewriteThem) {
    Scratch dir;
    const auto file = dir / "zmiany.dbf";
    ASSERT_OKS(Table::create(file, rows()));
    constexpr int kRows = 300;
    {
        auto t = must_open(file, {Share::Exclusive});
        for (auto& d : three()) ASSERT_OKS(t->attach_index(d));
        std::vector<Added> added;
        for (int i = 0; i < kRows; ++i) ASSERT_OKS(add_row(*t, 1, i, added));
    }
    // A handle that stays open all along, its caches warm, must see the
    // rows the others commit.
    auto watch = must_open(file);
    for (auto& d : three()) ASSERT_OKS(watch->attach_index(d));
    ASSERT_OKS(watch->go_top());
    while (!watch->eof()) ASSERT_OKS(watch->skip());
    const pid_t w = spawn([&] { return rewriter(file, kRows, 3000); });
    const pid_t r1 = spawn([&] { return walker(file, 150); });
    const pid_t r2 = spawn([&] { return walker(file, 150); });
    EXPECT_EQ(wait_for(w), 0);
    EXPECT_EQ(wait_for(r1), 0);
    EXPECT_EQ(wait_for(r2), 0);
    ASSERT_OKS(watch->go_to(1));
    EXPECT_EQ(watch->text("NAZWA"), "koniec");
    ASSERT_OKS(watch->set_order("r_nazwa"));
    ASSERT_OKS(watch->seek("+  1koniec"));
    EXPECT_TRUE(watch->found());
    EXPECT_EQ(watch->recno(), 1u);
    ASSERT_OKS(watch->close());
    expect_consistent(file, kRows);
}

// A walk in index order reads the next row straight from the leaf and the
// mapping while nothing has changed: what another handle commits between
// two steps (a changed amount, a key moved elsewhere, a deleted row) shows
// at the next step as it would after a fresh seek.
TEST(Share, AWalkSeesWhatAnotherHandleCommitsBetweenTwoSteps) {
    Scratch dir;
    const auto file = dir / "kroki.dbf";
    ASSERT_OKS(Table::create(file, rows()));
    const IndexDef by_name = three()[0];
    auto a = must_open(file);
    auto b = must_open(file);
    ASSERT_OKS(a->attach_index(by_name));
    ASSERT_OKS(b->attach_index(by_name));
    ASSERT_TRUE(b->lock_append());
    for (const char* name : {"A", "B", "C", "D", "E", "F"}) {
        ASSERT_OKS(b->append_blank());
        ASSERT_OKS(b->put("DEL", Value("+")));
        ASSERT_OKS(b->put("FIRMA", Value("  1")));
        ASSERT_OKS(b->put("NAZWA", Value(std::string(name))));
        ASSERT_OKS(b->put("KWOTA", Value(Decimal(1))));
        ASSERT_OKS(b->commit());
    }
    b->unlock_all();
    const auto change = [&](const char* name, const std::function<void(Table&)>& how) {
        ASSERT_OKS(b->seek(std::string("+  1") + name));
        ASSERT_TRUE(b->found()) << name;
        ASSERT_TRUE(b->lock_record(b->recno()));
        how(*b);
        ASSERT_OKS(b->commit());
        b->unlock_all();
    };
    std::vector<std::string> seen;
    ASSERT_OKS(a->go_top());
    seen.push_back(a->text("NAZWA") + "=" + a->number("KWOTA").to_string(0));
    ASSERT_OKS(a->skip());  // B, read from the leaf
    seen.push_back(a->text("NAZWA") + "=" + a->number("KWOTA").to_string(0));
    change("C", [](Table& t) { ASSERT_OKS(t.put("KWOTA", Value(Decimal(7)))); });
    ASSERT_OKS(a->skip());
    seen.push_back(a->text("NAZWA") + "=" + a->number("KWOTA").to_string(0));
    change("D", [](Table& t) { ASSERT_OKS(t.put("NAZWA", Value("Y"))); });
    ASSERT_OKS(a->skip());  // E: D's key moved past the end
    seen.push_back(a->text("NAZWA") + "=" + a->number("KWOTA").to_string(0));
    change("F", [](Table& t) { ASSERT_OKS(t.delete_record()); });
    ASSERT_OKS(a->skip());  // past the deleted F
    seen.push_back(a->text("NAZWA") + "=" + a->number("KWOTA").to_string(0));
    ASSERT_OKS(a->skip());
    EXPECT_TRUE(a->eof());
    EXPECT_EQ(seen, (std::vector<std::string>{"A=1", "B=1", "C=7", "E=1", "Y=1"}));
    // And back the other way, the same rows.
    ASSERT_OKS(a->go_bottom());
    std::vector<std::string> back;
    while (!a->bof()) {
        back.push_back(a->text("NAZWA"));
        ASSERT_OKS(a->skip(-1));
    }
    EXPECT_EQ(back, (std::vector<std::string>{"Y", "E", "C", "B", "A"}));
}

// The row a handle appended last, changed by another handle (alone or in
// its posting run), reads as the other left it: by its number, at the
// bottom of the book, and under the table lock.
TEST(Share, TheRowAHandleAppendedLastReadsAsAnotherHandleChangedIt) {
    for (const bool in_run : {false, true}) {
        SCOPED_TRACE(in_run ? "changed in a run" : "changed alone");
        Scratch dir;
        const auto file = dir / "ostatni.dbf";
        ASSERT_OKS(Table::create(file, rows()));
        const IndexDef by_id = three()[2];
        auto a = must_open(file);
        auto b = must_open(file);
        ASSERT_OKS(a->attach_index(by_id));
        ASSERT_OKS(b->attach_index(by_id));
        for (const char* name : {"pierwszy", "drugi"}) {
            ASSERT_TRUE(a->lock_append());
            a->hold_changes();
            ASSERT_OKS(a->append_blank());
            ASSERT_OKS(a->put("DEL", Value("+")));
            ASSERT_OKS(a->put("NAZWA", Value(std::string(name))));
            ASSERT_OKS(commit_together({a.get()}));
            a->unlock_all();
        }
        ASSERT_OKS(b->go_to(2));
        ASSERT_TRUE(b->lock_record(2));
        if (in_run) b->hold_changes();
        ASSERT_OKS(b->put("NAZWA", Value("zmieniony")));
        if (in_run) ASSERT_OKS(commit_together({b.get()}));
        else ASSERT_OKS(b->commit());
        b->unlock_all();
        ASSERT_OKS(a->go_to(2));
        EXPECT_EQ(a->text("NAZWA"), "zmieniony");
        ASSERT_OKS(a->go_bottom());
        EXPECT_EQ(a->recno(), 2u);
        EXPECT_EQ(a->text("NAZWA"), "zmieniony");
        ASSERT_TRUE(a->lock_table());
        ASSERT_OKS(a->go_to(2));
        EXPECT_EQ(a->text("NAZWA"), "zmieniony");
        a->unlock_all();
    }
}

TEST(Share, ATableGrowingPastItsMappingReadsEveryRowInEachHandle) {
    // A small table's mapping is a little longer than the table: rows
    // appended past it, alone or in runs that write through the writable
    // mapping, read whole in the writer and in another handle.
    Scratch dir;
    const auto file = dir / "rosnie.dbf";
    ASSERT_OKS(Table::create(file, {{"NAZWA", FieldType::Char, 59, 0}}));
    auto a = must_open(file);
    auto b = must_open(file);
    const auto name = [](uint32_t n) { return "wiersz " + std::to_string(n); };
    uint32_t count = 0;
    for (int batch = 0; batch < 12; ++batch) {
        const bool in_run = batch % 2 == 1;
        ASSERT_TRUE(a->lock_append());
        if (in_run) a->hold_changes();
        for (int i = 0; i < 400; ++i) {
            ASSERT_OKS(a->append_blank());
            ASSERT_OKS(a->put("NAZWA", Value(name(++count))));
            if (!in_run) ASSERT_OKS(a->commit());
        }
        if (in_run) ASSERT_OKS(commit_together({a.get()}));
        a->unlock_all();
        // A row of the batch changed again, in a run, by the other handle.
        const uint32_t changed = count - 7;
        ASSERT_OKS(b->go_to(changed));
        ASSERT_TRUE(b->lock_record(changed));
        b->hold_changes();
        ASSERT_OKS(b->put("NAZWA", Value(name(changed) + " zmieniony")));
        ASSERT_OKS(commit_together({b.get()}));
        b->unlock_all();
        for (Table* t : {a.get(), b.get()}) {
            for (const uint32_t n : {count - 399, count - 200, count}) {
                ASSERT_OKS(t->go_to(n));
                EXPECT_EQ(t->text("NAZWA"), name(n)) << n;
            }
            ASSERT_OKS(t->go_to(changed));
            EXPECT_EQ(t->text("NAZWA"), name(changed) + " zmieniony");
            ASSERT_OKS(t->go_bottom());
            EXPECT_EQ(t->recno(), count);
        }
    }
    EXPECT_GT(std::filesystem::file_size(file), 256u << 10);
}

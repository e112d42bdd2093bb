// A transaction over several tables is one step on the disk: whatever the
// moment of a kill or a power cut, the next opening finds all of it or none
// of it, with every index agreeing with its table.
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <fstream>
#include <functional>
#include <map>

#include "dbf/dbf.h"
#include "dbf/engine.h"
#include "dbf/io.h"
#include "dbf/journal.h"
#include "test_util.h"

using namespace tvx;
using namespace tvx::dbf;
using namespace tvx::dbf::test;

namespace {

// A small book: documents, each with its memo, and one row of totals per
// month that every posting moves (as the month totals move with the ledger).
Structure docs_layout() {
    return {{"NR", FieldType::Numeric, 6, 0},
            {"MC", FieldType::Char, 2, 0},
            {"KWOTA", FieldType::Numeric, 12, 2},
            {"OPIS", FieldType::Memo, 10, 0}};
}
Structure sums_layout() {
    return {{"MC", FieldType::Char, 2, 0}, {"ILOSC", FieldType::Numeric, 6, 0}, {"SUMA", FieldType::Numeric, 14, 2}};
}
IndexDef docs_by_number() { return {"d_nr", fields_key({"NR"}), {}, "nr"}; }
IndexDef docs_by_month() { return {"d_mc", fields_key({"MC", "NR"}), {}, "mc+nr"}; }
IndexDef sums_by_month() { return {"s_mc", fields_key({"MC"}), {}, "mc"}; }

struct Books {
    std::unique_ptr<Table> docs, sums;
};

Books open_books(const Scratch& dir, OpenOptions options = {}) {
    Books b{must_open(dir / "docs.dbf", options), must_open(dir / "sums.dbf", options)};
    if (!b.docs || !b.sums) return b;
    EXPECT_OKS(b.docs->attach_index(docs_by_number()));
    EXPECT_OKS(b.docs->attach_index(docs_by_month()));
    EXPECT_OKS(b.sums->attach_index(sums_by_month()));
    return b;
}

// The folder with twelve documents in month " 3" and their totals.
void make_books(const Scratch& dir) {
    ASSERT_OKS(Table::create(dir / "docs.dbf", docs_layout()));
    ASSERT_OKS(Table::create(dir / "sums.dbf", sums_layout()));
    Books b = open_books(dir);
    ASSERT_TRUE(b.sums->lock_append());
    ASSERT_OKS(b.sums->append_blank());
    ASSERT_OKS(b.sums->put("MC", Value(" 3")));
    ASSERT_OKS(b.sums->put("ILOSC", Value(Decimal(12))));
    ASSERT_OKS(b.sums->put("SUMA", Value(Decimal(78))));  // 1 + 2 + ... + 12
    ASSERT_OKS(b.sums->sync());
    b.sums->unlock_all();
    ASSERT_TRUE(b.docs->lock_append());
    for (int i = 1; i <= 12; ++i) {
        ASSERT_OKS(b.docs->append_blank());
        ASSERT_OKS(b.docs->put("NR", Value(Decimal(i))));
        ASSERT_OKS(b.docs->put("MC", Value(" 3")));
        ASSERT_OKS(b.docs->put("KWOTA", Value(Decimal(i))));
        ASSERT_OKS(b.docs->put("OPIS", Value("dokument " + std::to_string(i))));
    }
    ASSERT_OKS(b.docs->sync());
    b.docs->unlock_all();
}

Status move_totals(Table& sums, int count, const Decimal& amount) {
    TRYV(sums.set_order(1));
    TRYV(sums.seek(" 3"));
    if (!sums.found()) return Error(1, "brak sumy");
    if (!sums.lock_record(sums.recno())) return Error(2, "zajęte");
    TRYV(sums.put("ILOSC", Value(sums.number("ILOSC") + count)));
    return sums.put("SUMA", Value(sums.number("SUMA") + amount));
}

// The kinds of posting: a new document, a changed amount, a deleted one.
enum class Kind { Insert, Change, Delete };

// The change made by `change` as one posting of both tables: all of it
// committed together, or none of it.
template <class Change>
Status posting(Books& b, Change change) {
    b.docs->hold_changes();
    b.sums->hold_changes();
    const std::vector<Table*> both{b.docs.get(), b.sums.get()};
    Status st = change();
    if (!st.ok()) {
        abandon_together(both);
        return st;
    }
    st = commit_together(both);
    b.docs->unlock_all();
    b.sums->unlock_all();
    return st;
}

Status post(Books& b, Kind kind, int n) {
    return posting(b, [&]() -> Status {
        switch (kind) {
            case Kind::Insert:
                if (!b.docs->lock_append()) return Error(2, "zajęte");
                TRYV(b.docs->append_blank());
                TRYV(b.docs->put("NR", Value(Decimal(100 + n))));
                TRYV(b.docs->put("MC", Value(" 3")));
                TRYV(b.docs->put("KWOTA", Value(Decimal(100 + n))));
                TRYV(b.docs->put("OPIS", Value("nowy " + std::to_string(n))));
                return move_totals(*b.sums, 1, Decimal(100 + n));
            case Kind::Change: {
                TRYV(b.docs->set_order(1));
                TRYV(b.docs->seek(keys::str(Decimal(n), 6)));
                if (!b.docs->found()) return Error(1, "brak dokumentu");
                if (!b.docs->lock_record(b.docs->recno())) return Error(2, "zajęte");
                const Decimal old = b.docs->number("KWOTA");
                TRYV(b.docs->put("KWOTA", Value(old + 1000)));
                TRYV(b.docs->put("OPIS", Value("zmieniony " + std::to_string(n))));
                return move_totals(*b.sums, 0, Decimal(1000));
            }
            case Kind::Delete: {
                TRYV(b.docs->set_order(1));
                TRYV(b.docs->seek(keys::str(Decimal(n), 6)));
                if (!b.docs->found()) return Error(1, "brak dokumentu");
                if (!b.docs->lock_record(b.docs->recno())) return Error(2, "zajęte");
                const Decimal old = b.docs->number("KWOTA");
                TRYV(b.docs->delete_record());
                return move_totals(*b.sums, -1, Decimal(0) - old);
            }
        }
        return {};
    });
}

// One posting of `count` new documents from number `first` on, with their totals.
Status post_many(Books& b, int first, int count) {
    return posting(b, [&]() -> Status {
        if (!b.docs->lock_append()) return Error(2, "zajęte");
        Decimal sum;
        for (int n = first; n < first + count; ++n) {
            TRYV(b.docs->append_blank());
            TRYV(b.docs->put("NR", Value(Decimal(n))));
            TRYV(b.docs->put("MC", Value(" 3")));
            TRYV(b.docs->put("KWOTA", Value(Decimal(n))));
            TRYV(b.docs->put("OPIS", Value("seria " + std::to_string(n))));
            sum = sum + Decimal(n);
        }
        return move_totals(*b.sums, count, sum);
    });
}

// The books agree with themselves: the totals are the live documents'
// count and sum, every memo reads, each index gives the rows a rebuild
// gives.  Returns the count.
int check_books(const Scratch& dir) {
    Books b = open_books(dir);
    if (!b.docs || !b.sums) {
        ADD_FAILURE() << "the books do not open";
        return -1;
    }
    int live = 0;
    Decimal sum;
    EXPECT_OKS(b.docs->set_order(0));
    EXPECT_OKS(for_each_row(*b.docs, "", [&](Table& t) {
        ++live;
        sum = sum + t.number("KWOTA");
        EXPECT_FALSE(t.get("OPIS").text().empty()) << "row " << t.recno();
    }));
    EXPECT_OKS(b.sums->set_order(1));
    EXPECT_OKS(b.sums->seek(" 3"));
    EXPECT_TRUE(b.sums->found());
    EXPECT_EQ(b.sums->number("ILOSC"), Decimal(live));
    EXPECT_EQ(b.sums->number("SUMA"), sum);
    for (int order = 1; order <= 2; ++order) {
        EXPECT_OKS(b.docs->set_order(order));
        std::vector<uint32_t> walked;
        EXPECT_OKS(for_each_row(*b.docs, "", [&](Table& t) { walked.push_back(t.recno()); }));
        EXPECT_EQ(static_cast<int>(walked.size()), live) << "index " << order;
    }
    return live;
}

// How many calls of the kind a posting makes, counted on a dry run.
void count_calls(const std::function<Status(Books&)>& posting, FaultyFileSystem::Op op, int& calls,
                 bool mapped = false) {
    Scratch dir;
    make_books(dir);
    FaultyFileSystem faulty(posix_file_system());
    faulty.map_files(mapped);
    set_file_system(&faulty);
    Books b = open_books(dir);
    const int before = faulty.calls(op);
    ASSERT_OKS(posting(b));
    calls = faulty.calls(op) - before;
    b = Books{};
    set_file_system(nullptr);
}

class Crash : public ::testing::Test {
protected:
    void TearDown() override {
        set_file_system(nullptr);
        drop_journals();
        set_checkpoint_limits(200, 4u << 20);
        set_recovery_reporter({});
    }
};

}  // namespace

// Every posting kind, the power cut at each sync and at each write of the
// posting, the disk keeping what was synced or any of the pages written
// since: after the restart the posting is whole or absent, and whole
// wherever its commit returned.  "Mapped": the files mapped as on a local
// disk, so index pages and table headers are rewritten through the shared
// mappings, which no write call sees.
TEST_F(Crash, APowerCutAtAnyPointLeavesEachPostingWholeOrAbsent) {
    using Op = FaultyFileSystem::Op;
    struct Case {
        const char* name;
        std::function<Status(Books&)> post;
        int count_after;
        std::vector<Op> ops;
        bool mapped = false;
    } cases[] = {
        {"insert", [](Books& b) { return post(b, Kind::Insert, 1); }, 13, {Op::Sync, Op::Write}},
        {"change", [](Books& b) { return post(b, Kind::Change, 5); }, 12, {Op::Sync, Op::Write}},
        {"delete", [](Books& b) { return post(b, Kind::Delete, 7); }, 11, {Op::Sync, Op::Write}},
        {"insert, mapped", [](Books& b) { return post(b, Kind::Insert, 1); }, 13, {Op::Sync, Op::Write}, true},
        {"change, mapped", [](Books& b) { return post(b, Kind::Change, 5); }, 12, {Op::Sync, Op::Write}, true},
        {"delete, mapped", [](Books& b) { return post(b, Kind::Delete, 7); }, 11, {Op::Sync, Op::Write}, true},
        // Rows past what a record gathers (68 kB): the journal writes its
        // record in parts, reading the rows back from the table's file.  Cut
        // at its syncs only (its writes run to thousands); the disk keeping
        // any of the pages written since, as the writeback mode has it,
        // stands for a cut between them.
        {"long", [](Books& b) { return post_many(b, 1000, 2200); }, 2212, {Op::Sync}},
    };
    for (size_t k = 0; k < std::size(cases); ++k) {
        const Case& c = cases[k];
        for (Op op : c.ops) {
            int calls = 0;
            count_calls(c.post, op, calls, c.mapped);
            if (HasFatalFailure()) return;
            ASSERT_GT(calls, 0);
            if (c.mapped && op == Op::Write) {
                // Some of the posting's writes go through the mappings.
                int plain = 0;
                count_calls(c.post, op, plain);
                EXPECT_LT(calls, plain) << c.name;
            }
            for (auto mode : {FaultyFileSystem::Writeback::None, FaultyFileSystem::Writeback::AnyOrder}) {
                for (int at = 1; at <= calls + 1; ++at) {
                    SCOPED_TRACE(std::string(c.name) + " op " + std::to_string(static_cast<int>(op)) + " cut at " +
                                 std::to_string(at) + " writeback " + std::to_string(static_cast<int>(mode)));
                    Scratch dir;
                    make_books(dir);
                    FaultyFileSystem faulty(posix_file_system());
                    faulty.set_writeback(mode, static_cast<uint64_t>(at * 7919 + static_cast<int>(k)));
                    faulty.map_files(c.mapped);
                    set_file_system(&faulty);
                    bool committed = false;
                    {
                        faulty.keep_synced_copies();
                        Books b = open_books(dir);
                        faulty.fail_at(op, at, FaultyFileSystem::Fault::PowerCut);
                        committed = c.post(b).ok() && !faulty.power_cut();
                        if (!faulty.power_cut()) faulty.cut_power();
                    }
                    // The workstation is gone; the machine starts again.
                    drop_journals();
                    faulty.restart();
                    faulty.reset();
                    ASSERT_OKS(recover_folder(dir.dir()));
                    const int count = check_books(dir);
                    EXPECT_TRUE(count == 12 || count == c.count_after) << count;
                    if (committed) {
                        EXPECT_EQ(count, c.count_after);
                    }
                    set_file_system(nullptr);
                }
            }
        }
    }
}

// A workstation killed at any write of a posting (its page cache
// surviving it) leaves its journal; a workstation that had the books open
// meanwhile finds the posting whole or absent at its next look, and so
// does the next opening.
TEST_F(Crash, AWorkstationKilledAtAnyWriteLeavesThePostingWholeOrAbsent) {
    // Mapped: the files mapped as on a local disk, so a shared table's
    // changed rows, its header and the index pages reach the files through
    // the mappings, between the writes the kill strikes at; unsynced, the
    // journal's record too.
    const struct Way {
        const char* name;
        bool mapped, durable;
    } ways[] = {{"", false, true}, {" mapped", true, true}, {" mapped unsynced", true, false}};
    for (const Way& way : ways)
        for (Kind kind : {Kind::Insert, Kind::Change, Kind::Delete}) {
            const int whole = kind == Kind::Insert ? 13 : kind == Kind::Delete ? 11 : 12;
            for (int at = 1; at <= 30; ++at) {
                SCOPED_TRACE(std::to_string(static_cast<int>(kind)) + way.name + " killed at write " +
                             std::to_string(at));
                Scratch dir;
                make_books(dir);
                int go[2];
                ASSERT_EQ(::pipe(go), 0);
                const pid_t pid = ::fork();
                if (pid == 0) {
                    char c;
                    if (::read(go[0], &c, 1) != 1) ::_exit(3);
                    FaultyFileSystem faulty(posix_file_system());
                    faulty.map_files(way.mapped);
                    set_durable_sync(way.durable);
                    set_file_system(&faulty);
                    Books b = open_books(dir);
                    faulty.fail_at(FaultyFileSystem::Op::Write, at, FaultyFileSystem::Fault::Kill);
                    ::_exit(post(b, kind, 3).ok() ? 0 : 1);
                }
                // The other workstation, at work while the posting runs.
                Books other = open_books(dir);
                ASSERT_EQ(::write(go[1], "x", 1), 1);
                int status = 0;
                ASSERT_EQ(::waitpid(pid, &status, 0), pid);
                ::close(go[0]);
                ::close(go[1]);
                const bool killed = WIFSIGNALED(status);
                if (!killed) {
                    ASSERT_EQ(WEXITSTATUS(status), 0);
                }
                // Its next look: the totals row and the documents agree.
                ASSERT_OKS(other.sums->set_order(1));
                ASSERT_OKS(other.sums->seek(" 3"));
                int live = 0;
                ASSERT_OKS(other.docs->set_order(1));
                ASSERT_OKS(for_each_row(*other.docs, "", [&](Table&) { ++live; }));
                EXPECT_EQ(other.sums->number("ILOSC"), Decimal(live));
                other = Books{};
                const int count = check_books(dir);
                EXPECT_TRUE(count == 12 || count == whole) << count;
                if (!killed) {
                    EXPECT_EQ(count, whole);
                    break;  // the posting made fewer writes than this
                }
            }
        }
}

// The journal grows by stretches written out whole: the postings after the
// first write inside blocks the file already has, so that their wait for
// the disk is for their own data and not for the file's new length too.
// A kill then leaves zeros after the last posting, which the repair reads
// as the journal's end.
TEST_F(Crash, PostingsAfterTheFirstWriteInsideTheJournalAndZerosEndIt) {
    Scratch dir;
    make_books(dir);
    Books b = open_books(dir);
    ASSERT_OKS(post(b, Kind::Insert, 1));
    auto journal_size = [&] {
        for (const auto& e : std::filesystem::directory_iterator(dir.dir()))
            if (e.path().filename().string().starts_with(kJournalPrefix)) return std::filesystem::file_size(e.path());
        return std::uintmax_t{0};
    };
    const auto first = journal_size();
    ASSERT_GT(first, 0u);
    for (int n = 2; n <= 6; ++n) ASSERT_OKS(post(b, n % 2 ? Kind::Insert : Kind::Change, n));
    EXPECT_EQ(journal_size(), first);
    // As a kill leaves it: the journal stays, the next opening repairs.
    b = Books{};
    drop_journals();
    ASSERT_OKS(recover_folder(dir.dir()));
    EXPECT_EQ(check_books(dir), 15);
    EXPECT_EQ(journal_size(), 0u);
}

// A long posting's rows go to the journal read back from the table's file a
// part at a time, not copied into its record: when the tables did not get
// the posting (the disk holds them as before it), the repair writes it all
// from the journal.
TEST_F(Crash, ALongPostingComesBackWholeFromTheJournal) {
    namespace fs = std::filesystem;
    Scratch dir;
    make_books(dir);
    std::map<fs::path, std::string> before;
    for (const auto& e : fs::directory_iterator(dir.dir())) before[e.path()] = tvx::testing::file_bytes(e.path());
    Books b = open_books(dir);
    ASSERT_OKS(post_many(b, 1000, 3000));
    // Killed at once, and the tables' files as they were before it.
    drop_journals();
    b = Books{};
    // Into the same files, which the journal's parts name.
    for (const auto& [path, bytes] : before) std::ofstream(path, std::ios::binary | std::ios::trunc) << bytes;
    ASSERT_OKS(recover_folder(dir.dir()));
    EXPECT_EQ(check_books(dir), 3012);
}

// A write that fails at any write of a posting (a disk that is full from
// then on, an I/O error, a write cut short), then the program ending
// normally with the disk as it is, killed, or the power gone: the next
// opening finds the posting absent where its commit said it failed, whole
// where it said done or done later, and the books agreeing with themselves.
TEST_F(Crash, AFailedWriteAtAnyPointLeavesEachPostingAsItsCommitSaid) {
    using Op = FaultyFileSystem::Op;
    using Fault = FaultyFileSystem::Fault;
    enum class End { Normal, Kill, PowerCut };
    // Every write of a short posting; a spread of the long one's (its
    // journal record goes out in parts among them).
    struct Case {
        const char* name;
        std::function<Status(Books&)> post;
        int count_after;
        int most_points;
    } cases[] = {
        {"insert", [](Books& b) { return post(b, Kind::Insert, 1); }, 13, 1000},
        {"change", [](Books& b) { return post(b, Kind::Change, 5); }, 12, 1000},
        {"delete", [](Books& b) { return post(b, Kind::Delete, 7); }, 11, 1000},
        {"long", [](Books& b) { return post_many(b, 1000, 2200); }, 2212, 6},
    };
    for (const Case& c : cases) {
        int calls = 0;
        count_calls(c.post, Op::Write, calls);
        if (HasFatalFailure()) return;
        std::vector<int> points;
        for (int at = 1; at <= calls; at += std::max(1, calls / c.most_points)) points.push_back(at);
        points.push_back(calls);
        for (Fault fault : {Fault::NoSpace, Fault::Error, Fault::ShortWrite}) {
            for (int at : points) {
                for (End end : {End::Normal, End::Kill, End::PowerCut}) {
                    SCOPED_TRACE(std::string(c.name) + ", fault " + std::to_string(static_cast<int>(fault)) +
                                 " at write " + std::to_string(at) + " of " + std::to_string(calls) + ", end " +
                                 std::to_string(static_cast<int>(end)));
                    Scratch dir;
                    make_books(dir);
                    FaultyFileSystem faulty(posix_file_system());
                    set_file_system(&faulty);
                    Status result;
                    {
                        if (end == End::PowerCut) faulty.keep_synced_copies();
                        Books b = open_books(dir);
                        if (fault == Fault::NoSpace) {
                            faulty.fail_from(Op::Write, at, fault);
                        } else {
                            faulty.fail_at(Op::Write, at, fault);
                        }
                        result = c.post(b);
                        if (end == End::Kill) faulty.kill_process();
                        if (end == End::PowerCut) faulty.cut_power();
                    }
                    // A normal end: the tables are closed above and the
                    // journals now, the disk still as full as it was.
                    if (end == End::Normal) close_journals_made_with(faulty);
                    drop_journals();
                    faulty.reset();
                    if (end == End::PowerCut) {
                        faulty.restart();
                    } else {
                        faulty.start_process();
                    }
                    ASSERT_OKS(recover_folder(dir.dir()));
                    const bool whole = result.ok() || result.error().code == kErrFinishedLater;
                    EXPECT_EQ(check_books(dir), whole ? c.count_after : 12)
                        << (result.ok() ? std::string("committed") : result.error().message);
                    set_file_system(nullptr);
                    if (HasFailure()) return;
                }
            }
        }
    }
}

// A posting whose journal record is whole in the file but was never
// confirmed (the wait for the disk failed) is reported failed and stays
// gone: another workstation does not see it, and a kill and the repair
// never bring it back.
TEST_F(Crash, APostingWhoseJournalWaitFailedNeverComesBack) {
    Scratch dir;
    make_books(dir);
    FaultyFileSystem faulty(posix_file_system());
    set_file_system(&faulty);
    {
        Books b = open_books(dir);
        // The posting's first wait for the disk is the journal's.
        faulty.fail_at(FaultyFileSystem::Op::Sync, 1, FaultyFileSystem::Fault::Error);
        EXPECT_FALSE(post(b, Kind::Insert, 1).ok());
        EXPECT_TRUE(faulty.fired());
        faulty.reset();
        EXPECT_EQ(check_books(dir), 12);
        faulty.kill_process();
    }
    drop_journals();
    faulty.start_process();
    ASSERT_OKS(recover_folder(dir.dir()));
    EXPECT_EQ(check_books(dir), 12);
}

// A posting paused on the lock another handle holds on the totals row:
// meanwhile that handle changes another document and the totals and
// commits; the posting then takes the lock, goes on from where it was and
// commits.  The power cut at every write and sync of that commit: the
// other change stays whole, the paused posting is whole or absent (whole
// where its commit returned), and the totals agree with the documents.
TEST_F(Crash, APostingPausedOnAnotherHandlesLockGoesOnWholeAfterAPowerCut) {
    using Op = FaultyFileSystem::Op;
    for (Op op : {Op::Write, Op::Sync}) {
        int cuts = 0;
        for (int at = 1; at <= 60; ++at) {
            SCOPED_TRACE(std::string(op == Op::Write ? "write " : "sync ") + std::to_string(at));
            Scratch dir;
            make_books(dir);
            FaultyFileSystem faulty(posix_file_system());
            set_file_system(&faulty);
            faulty.keep_synced_copies();
            Status result;
            {
                Books b = open_books(dir), other = open_books(dir);
                ASSERT_OKS(other.sums->set_order(1));
                ASSERT_OKS(other.sums->seek(" 3"));
                ASSERT_TRUE(other.sums->lock_record(other.sums->recno()));
                b.docs->hold_changes();
                b.sums->hold_changes();
                ASSERT_OKS(b.docs->set_order(1));
                ASSERT_OKS(b.docs->seek(keys::str(Decimal(3), 6)));
                ASSERT_TRUE(b.docs->found());
                ASSERT_TRUE(b.docs->lock_record(b.docs->recno()));
                ASSERT_OKS(b.docs->put("KWOTA", Value(b.docs->number("KWOTA") + 1000)));
                ASSERT_OKS(b.docs->put("OPIS", Value("wstrzymany 3")));
                ASSERT_OKS(b.docs->flush());
                ASSERT_OKS(b.sums->set_order(1));
                ASSERT_OKS(b.sums->seek(" 3"));
                ASSERT_TRUE(b.sums->found());
                // Refused: the run lets its guard go, and the other handle
                // changes the table under it.
                ASSERT_FALSE(b.sums->lock_record(b.sums->recno()));
                other.sums->unlock_all();
                ASSERT_OKS(post(other, Kind::Change, 7));
                ASSERT_OKS(b.sums->seek(" 3"));
                ASSERT_TRUE(b.sums->lock_record(b.sums->recno()));
                ASSERT_OKS(b.sums->put("SUMA", Value(b.sums->number("SUMA") + 1000)));
                faulty.fail_at(op, at, FaultyFileSystem::Fault::PowerCut);
                result = commit_together({b.docs.get(), b.sums.get()});
                if (faulty.fired()) {
                    ++cuts;
                } else {
                    EXPECT_OKS(result);
                    faulty.cut_power();
                }
            }
            drop_journals();
            faulty.reset();
            faulty.restart();
            ASSERT_OKS(recover_folder(dir.dir()));
            EXPECT_EQ(check_books(dir), 12);
            {
                Books b = open_books(dir);
                ASSERT_OKS(b.docs->seek(keys::str(Decimal(7), 6)));
                ASSERT_TRUE(b.docs->found());
                EXPECT_EQ(b.docs->number("KWOTA"), Decimal(1007));
                ASSERT_OKS(b.docs->seek(keys::str(Decimal(3), 6)));
                ASSERT_TRUE(b.docs->found());
                const bool posted = b.docs->number("KWOTA") == Decimal(1003);
                EXPECT_TRUE(posted || b.docs->number("KWOTA") == Decimal(3)) << b.docs->number("KWOTA").to_string();
                if (result.ok()) {
                    EXPECT_TRUE(posted);
                }
            }
            set_file_system(nullptr);
            if (HasFailure() || cuts < at) break;
        }
        // The commit writes and waits more than once.
        EXPECT_GT(cuts, 1);
    }
}

// Tables open exclusively keep their header in memory and the run's bit
// set from their first posting on, so that each posting writes the header
// once, at its end.  A kill at any write of a later posting leaves it whole
// or absent; a change made outside a posting after it takes the bit off,
// so the repair never writes the earlier posting's rows over it; a normal
// close takes it off too.
TEST_F(Crash, TablesOpenExclusivelyStayWholeAcrossTheirPostings) {
    for (Kind kind : {Kind::Insert, Kind::Change, Kind::Delete}) {
        // The first posting is number 3, the second number 4.
        const int first = kind == Kind::Insert ? 13 : kind == Kind::Delete ? 11 : 12;
        const int second = kind == Kind::Insert ? 14 : kind == Kind::Delete ? 10 : 12;
        for (int at = 1; at <= 30; ++at) {
            SCOPED_TRACE(std::to_string(static_cast<int>(kind)) + " killed at write " + std::to_string(at));
            Scratch dir;
            make_books(dir);
            const pid_t pid = ::fork();
            if (pid == 0) {
                FaultyFileSystem faulty(posix_file_system());
                set_file_system(&faulty);
                Books b = open_books(dir, {Share::Exclusive});
                if (!post(b, kind, 3).ok()) ::_exit(2);
                faulty.fail_at(FaultyFileSystem::Op::Write, at, FaultyFileSystem::Fault::Kill);
                ::_exit(post(b, kind, 4).ok() ? 0 : 1);
            }
            int status = 0;
            ASSERT_EQ(::waitpid(pid, &status, 0), pid);
            const bool killed = WIFSIGNALED(status);
            if (!killed) {
                ASSERT_EQ(WEXITSTATUS(status), 0);
            }
            ASSERT_OKS(recover_folder(dir.dir()));
            const int count = check_books(dir);
            EXPECT_TRUE(count == first || count == second) << count;
            if (kind == Kind::Change) {
                Books b = open_books(dir);
                ASSERT_OKS(b.docs->seek(keys::str(Decimal(3), 6)));
                ASSERT_TRUE(b.docs->found());
                EXPECT_EQ(b.docs->number("KWOTA"), Decimal(1003));
            }
            if (!killed) {
                EXPECT_EQ(count, second);
                break;  // the posting made fewer writes than this
            }
        }
    }
    {
        SCOPED_TRACE("a change outside a posting, then a kill");
        Scratch dir;
        make_books(dir);
        const pid_t pid = ::fork();
        if (pid == 0) {
            Books b = open_books(dir, {Share::Exclusive});
            if (!post(b, Kind::Change, 3).ok()) ::_exit(2);
            if (!b.docs->seek(keys::str(Decimal(3), 6)).ok() || !b.docs->found()) ::_exit(3);
            if (!b.docs->put("OPIS", Value("poprawiony opis")).ok() || !b.docs->commit().ok()) ::_exit(4);
            ::_exit(0);  // as a kill leaves the tables: nothing closed
        }
        int status = 0;
        ASSERT_EQ(::waitpid(pid, &status, 0), pid);
        ASSERT_TRUE(WIFEXITED(status));
        ASSERT_EQ(WEXITSTATUS(status), 0);
        ASSERT_OKS(recover_folder(dir.dir()));
        EXPECT_EQ(check_books(dir), 12);
        Books b = open_books(dir);
        ASSERT_OKS(b.docs->seek(keys::str(Decimal(3), 6)));
        ASSERT_TRUE(b.docs->found());
        EXPECT_EQ(b.docs->number("KWOTA"), Decimal(1003));
        EXPECT_EQ(b.docs->get("OPIS").text(), "poprawiony opis");
    }
    {
        SCOPED_TRACE("a normal close");
        Scratch dir;
        make_books(dir);
        {
            Books b = open_books(dir, {Share::Exclusive});
            ASSERT_OKS(post(b, Kind::Insert, 1));
            ASSERT_OKS(post(b, Kind::Change, 5));
        }
        for (const char* table : {"docs.dbf", "sums.dbf"})
            EXPECT_EQ(tvx::testing::file_bytes(dir / table)[kHeaderFlags] & kRunOpen, 0) << table;
        EXPECT_EQ(check_books(dir), 13);
    }
}

// A dead workstation's journal names a table that has been made anew since
// (here put back from a copy as a new file): its posting is dropped whole,
// never written into the other tables alone.
TEST_F(Crash, APostingNamingATableMadeAnewIsDroppedWhole) {
    namespace fs = std::filesystem;
    Scratch dir;
    make_books(dir);
    const std::string docs = tvx::testing::file_bytes(dir / "docs.dbf");
    const std::string sums = tvx::testing::file_bytes(dir / "sums.dbf");
    Books b = open_books(dir);
    ASSERT_OKS(post(b, Kind::Insert, 1));
    drop_journals();
    b = Books{};
    // The documents as before the posting in their own file, the totals in
    // a new one.
    std::ofstream(dir / "docs.dbf", std::ios::binary | std::ios::trunc) << docs;
    std::ofstream(dir / "sums.dbf.nowy", std::ios::binary) << sums;
    fs::rename(dir / "sums.dbf.nowy", dir / "sums.dbf");
    std::vector<std::string> said;
    set_recovery_reporter([&](const std::string& line, bool) { said.push_back(line); });
    ASSERT_OKS(recover_folder(dir.dir()));
    EXPECT_EQ(check_books(dir), 12);
    EXPECT_TRUE(std::any_of(said.begin(), said.end(), [](const std::string& l) {
        return l.find("pominięto zapis przerwanej zmiany zbiorów docs.dbf, sums.dbf") != std::string::npos;
    })) << ::testing::PrintToString(said);
}

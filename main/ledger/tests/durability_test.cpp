// A document the posting said was saved survives a power cut whole, two
// workstations posting into one company at once lose nothing, and a
// posting killed in the middle leaves no row half-written.  The power cut
// is the table engine's fault injection, which puts every file back to
// what it held at its last sync.
#include <signal.h>
#include <sys/wait.h>

#include <chrono>
#include <functional>
#include <thread>

#include "dbf/io.h"
#include "dbf/journal.h"
#include "fixture.h"

namespace tvx::ledger::testing {
namespace {

TEST_F(LedgerTest, APostedDocumentSurvivesAPowerCut) {
    open();
    add_description("Sprzedaż towarów");
    ws.close_all();
    books.reset();
    dbf::FaultyFileSystem faulty(dbf::posix_file_system());
    dbf::set_file_system(&faulty);
    faulty.keep_synced_copies();
    open();
    post(doc(5, "FV/1/2024", {{7, "100.00"}}, "Sprzedaż towarów"));
    post(doc(6, "FV/2/2024", {{13, "20.50"}}));
    faulty.cut_power();
    ws.close_all();
    books.reset();
    // The workstation went with the power; the machine starts again.
    dbf::drop_journals();
    faulty.restart();
    dbf::set_file_system(nullptr);
    open();
    ASSERT_EQ(rows().size(), 2u);
    EXPECT_EQ(stored(" 3").amounts[0], money("100.00"));
    EXPECT_EQ(stored(" 3").amounts[5], money("20.50"));
    EXPECT_EQ(stan("Sprzedaż towarów"), money("-100.00"));
    // The fixture's last check: the totals equal the rows.
}

// Document i of a workstation: its number names both, its amount follows
// from the number, so a row whose fields do not agree is a torn one.
OperEntry numbered(char who, int i) {
    OperEntry e;
    e.ZDZIEN = std::to_string(1 + i % 28);
    e.ZNUMER = std::string(1, who) + "/" + std::to_string(i);
    e.ZTRESC = "Zdarzenie " + std::to_string(i % 3);
    e.ZWYR_TOW = Decimal::from_cents(100 + i);
    e.ZNAZWA = "KONTRAHENT " + std::to_string(i % 7);
    e.ZADRES = "MIASTO";
    return e;
}

// A workstation of its own (a forked process): its own handles, posting
// `count` documents, or for ever with a negative count.  Busy tables are
// waited for, as the program does without a screen.
[[noreturn]] void workstation(const fs::path& dir, Context ctx, char who, int count) {
    ctx.waits = {};
    dbf::Workspace ws;
    auto books = OPENOPER(ws, dir, "OPER", ctx);
    if (!books.ok()) ::_exit(2);
    for (int i = 0; count < 0 || i < count; ++i)
        if (!OPER_KSIEGUJ(*books, numbered(who, i)).ok()) ::_exit(3);
    ws.close_all();
    ::_exit(0);
}

pid_t start(const fs::path& dir, const Context& ctx, char who, int count) {
    const pid_t pid = ::fork();
    if (pid == 0) workstation(dir, ctx, who, count);
    return pid;
}

int finished(pid_t pid) {
    int status = 0;
    ::waitpid(pid, &status, 0);
    return WIFEXITED(status) ? WEXITSTATUS(status) : 100 + WTERMSIG(status);
}

// Every live row of the company is one a workstation posted, whole.
template <class Rows>
void expect_whole_rows(const Rows& rows) {
    for (const auto& r : rows) {
        const std::string number = RTRIM(r.numer);
        const size_t slash = number.find('/');
        ASSERT_NE(slash, std::string::npos) << number;
        const int i = std::stoi(number.substr(slash + 1));
        EXPECT_EQ(r.amounts[0], Decimal::from_cents(100 + i)) << number;
        EXPECT_EQ(ALLTRIM(r.dzien), std::to_string(1 + i % 28)) << number;
    }
}

std::vector<uint32_t> order_of(dbf::Table& t, int n) {
    std::vector<uint32_t> order;
    EXPECT_TRUE(t.set_order(n).ok());
    EXPECT_TRUE(t.go_top().ok());
    while (!t.eof()) {
        order.push_back(t.recno());
        EXPECT_TRUE(t.skip().ok());
    }
    return order;
}

// Each index of the ledger table gives the order a rebuild gives.
void expect_indexes_as_rebuilt(dbf::Table& oper) {
    std::vector<std::vector<uint32_t>> before;
    for (int n = 1; n <= oper.index_count(); ++n) before.push_back(order_of(oper, n));
    ASSERT_TRUE(oper.reindex().ok());
    for (int n = 1; n <= oper.index_count(); ++n)
        EXPECT_EQ(order_of(oper, n), before[static_cast<size_t>(n - 1)]) << oper.index_tag(n);
}

TEST_F(LedgerTest, TwoWorkstationsPostingIntoOneCompanyLoseNothing) {
    open();
    for (const char* d : {"Zdarzenie 0", "Zdarzenie 1", "Zdarzenie 2"}) add_description(d);
    ws.close_all();
    books.reset();
    constexpr int kEach = 150;
    const pid_t first = start(dir, ctx, 'A', kEach), second = start(dir, ctx, 'B', kEach);
    EXPECT_EQ(finished(first), 0);
    EXPECT_EQ(finished(second), 0);
    open();
    const auto posted = rows();
    EXPECT_EQ(posted.size(), 2u * kEach);
    expect_whole_rows(posted);
    EXPECT_EQ(stored(" 3").amounts[0], Decimal::from_cents(2 * (100 * kEach + kEach * (kEach - 1) / 2)));
    EXPECT_EQ(stan("Zdarzenie 0") + stan("Zdarzenie 1") + stan("Zdarzenie 2"),
              -Decimal::from_cents(2 * (100 * kEach + kEach * (kEach - 1) / 2)));
    expect_indexes_as_rebuilt(*b().oper().value());
    // The fixture's last check: the totals equal the rows.
}

TEST_F(LedgerTest, APostingKilledMidwayLeavesNoRowHalfWritten) {
    open();
    ws.close_all();
    books.reset();
    for (int round = 0; round < 3; ++round) {
        const pid_t pid = start(dir, ctx, static_cast<char>('K' + round), -1);
        // Let it post for a while, then kill it wherever it is.  A loaded
        // machine may start it late, so wait until it has posted.
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(30);
        for (;;) {
            auto t = dbf::Table::open(dir / "oper.dbf");
            if ((t.ok() && (*t)->reccount() > static_cast<uint32_t>(20 * round)) ||
                std::chrono::steady_clock::now() > deadline)
                break;
            std::this_thread::sleep_for(std::chrono::milliseconds(5));
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(10 + 15 * round));
        ::kill(pid, SIGKILL);
        EXPECT_EQ(finished(pid), 100 + SIGKILL);
        open();
        const auto posted = rows();
        EXPECT_GT(posted.size(), 0u);
        expect_whole_rows(posted);
        expect_indexes_as_rebuilt(*b().oper().value());
        ws.close_all();
        books.reset();
    }
    // A document killed between its tables may be in the ledger without its
    // totals: the totals are not checked here.
}

enum class Change { Add, Move, Remove };

// The company's ordinals in the walk order, with each row's number.
std::vector<std::pair<std::string, Decimal>> ordinals_in_walk(Books& books) {
    dbf::Table& o = *books.oper().value();
    std::vector<std::pair<std::string, Decimal>> out;
    EXPECT_TRUE(o.set_order(LP_walk_tag(books.context(), "OPER")).ok());
    EXPECT_TRUE(dbf::for_each_row(o, "+  1", [&](dbf::Table& row) {
                    out.emplace_back(RTRIM(row.text("NUMER")), row.number("LP"));
                }).ok());
    return out;
}

// Ordinals on, a year's numbering, a closed February whose rows hold 7 to
// 9, and 300 documents on day 25 of March.  A document posted on day 1, a
// document moved from day 25 to day 1, or the first one deleted renumbers
// the rows after it; the posting is killed at each write it makes (to any
// file).  The next opening finds the posting whole or absent: no two rows
// with one ordinal and no gap, February's rows as they were, the month's
// totals equal to its rows.
TEST_F(LedgerTest, APostingKilledWhileItRenumbersLeavesOrdinalsWholeAtTheNextOpening) {
    ctx.PARAM_LP = "T";
    constexpr int kRows = 300;
    // The rows are written straight into the table, so the month's totals
    // hold none of them: what is checked is that a posting moves the totals
    // by what it moves the rows.
    Totals rows_before, totals_before;
    const auto make_year = [&] {
        ws.close_all();
        books.reset();
        for (const char* table :
             {"oper.dbf", "oper.cdx", "oper1.cdx", "oper2.cdx", "oper3.cdx", "oper4.cdx", "oper5.cdx"})
            fs::remove(dir / table);
        ASSERT_TRUE(data::DBFUTWORZTABELE("oper", dir / "oper.dbf").ok());
        open(" 3");
        dbf::Table& o = *b().oper().value();
        ASSERT_TRUE(o.lock_append());
        const auto row = [&](std::string_view mc, int day, const std::string& number, int lp) {
            ASSERT_TRUE(o.append_blank().ok());
            for (const auto& [field, value] : std::vector<std::pair<std::string, Value>>{
                     {"DEL", Value("+")},
                     {"FIRMA", Value("  1")},
                     {"MC", Value(std::string(mc))},
                     {"DZIEN", Value(STR(Decimal(day), 2))},
                     {"NUMER", Value(number)},
                     {"LP", Value(Decimal(lp))},
                     {"WYDATKI", Value(Decimal(lp))},
                     {"REC_NO", Value(Decimal(static_cast<long long>(o.recno())))}})
                ASSERT_TRUE(o.put(field, value).ok());
            ASSERT_TRUE(o.flush().ok());
        };
        for (int i = 0; i < 3; ++i) row(" 2", 10 + i, "L/" + std::to_string(i), 7 + i);
        char number[16];
        for (int i = 0; i < kRows; ++i) {
            std::snprintf(number, sizeof number, "D/%04d", i);
            row(" 3", 25, number, 10 + i);
        }
        ASSERT_TRUE(o.commit().ok());
        o.unlock_all();
        set_closed(" 2", true);
        rows_before = expected(" 3");
        totals_before = stored(" 3");
        ws.close_all();
        books.reset();
    };
    const auto moved = [](Totals a, const Totals& b) {
        for (size_t i = 0; i < a.amounts.size(); ++i) a.amounts[i] -= b.amounts[i];
        a.pozycje -= b.pozycje;
        return a;
    };
    // The change in a workstation of its own, killed at its nth write when
    // `kill_at` is set; its number of writes.
    const auto change = [&](Change c, int kill_at) {
        const pid_t pid = ::fork();
        if (pid == 0) {
            dbf::FaultyFileSystem faulty(dbf::posix_file_system());
            dbf::set_file_system(&faulty);
            dbf::Workspace own;
            auto opened = OPENOPER(own, dir, "OPER", ctx);
            if (!opened.ok()) ::_exit(2);
            Books& books = *opened;
            dbf::Table& oper = *books.oper().value();
            (void)oper.set_order("oper");
            const int before = faulty.calls(dbf::FaultyFileSystem::Op::Write);
            if (kill_at > 0)
                faulty.fail_at(dbf::FaultyFileSystem::Op::Write, kill_at, dbf::FaultyFileSystem::Fault::Kill);
            bool done = false;
            if (c == Change::Add) {
                done = OPER_KSIEGUJ(books, doc(1, "NOWY")).ok();
            } else if (c == Change::Move) {
                (void)oper.seek("+  1 325D/0299");
                OperEntry e = doc(1, "D/0299");
                e.INS = false;
                done = OPER_KSIEGUJ(books, e).ok();
            } else {
                (void)oper.seek("+  1 325D/0000");
                done = OPER_KASUJ(books).ok();
            }
            ::_exit(done ? std::min(99, faulty.calls(dbf::FaultyFileSystem::Op::Write) - before) : 100);
        }
        return finished(pid);
    };
    for (Change c : {Change::Add, Change::Move, Change::Remove}) {
        make_year();
        const int writes = change(c, 0);
        ASSERT_GT(writes, 0);
        ASSERT_LT(writes, 99);
        for (int kill_at = 1; kill_at <= writes; ++kill_at) {
            SCOPED_TRACE(std::to_string(static_cast<int>(c)) + " killed at write " + std::to_string(kill_at));
            make_year();
            ASSERT_EQ(change(c, kill_at), 100 + SIGKILL);
            open(" 3");
            const auto walk = ordinals_in_walk(b());
            ASSERT_GE(walk.size(), static_cast<size_t>(kRows + 2));
            size_t wrong = 0;
            std::string first;
            for (size_t i = 0; i < walk.size(); ++i)
                if (walk[i].second != Decimal(static_cast<long long>(7 + i)) && wrong++ == 0)
                    first = walk[i].first + " L.p. " + walk[i].second.to_string() + " for " + std::to_string(7 + i);
            EXPECT_EQ(wrong, 0u) << "the first: " << first;
            EXPECT_EQ(moved(stored(" 3"), totals_before), moved(expected(" 3"), rows_before));
        }
    }
    ws.close_all();
    books.reset();
}

}  // namespace
}  // namespace tvx::ledger::testing

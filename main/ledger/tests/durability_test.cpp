// A document the posting said was saved survives a power cut whole, two
// workstations posting into one company at once lose nothing, and a
// posting killed in the middle leaves no row half-written.  The power cut
// is the table engine's fault injection, which puts every file back to
// what it held at its last sync.
#include <signal.h>
#include <sys/wait.h>

#include <chrono>
#include <thread>

#include "dbf/io.h"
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

}  // namespace
}  // namespace tvx::ledger::testing

// Posting ledger documents through OPER_KSIEGUJ into one company's year,
// with every index of OPER, the month totals, descriptions, the contractor
// catalogue, ordinals (monthly) and settlements for a fifth of them.
//   build/bench/ledger/ledger_bench          (100,000 documents)
//   TVX_BENCH_SMOKE=1 ...                    (2,000 documents)
// Targets: at least 20,000 documents a second; a new document on a full
// year costs at most twice what it costs on an empty year; on shared tables
// at least 0.8 of the rate on exclusive ones; the journal that makes each
// posting one step on the disk at most 10 % of an unsynced posting's time
// (the ratios print at the end).
// The tables are shared, as on a workstation among others; the Exclusive
// run has them to itself, as a single-user bulk import would.  Each runs
// twice: as the program posts, every document synced to the disk before the
// posting returns (1,000 documents; smoke: 50), and without the sync.
// The rates are of the postings alone: the opening of each month (the
// tables, their indexes, the look for a dead workstation's journal) is
// measured apart and printed beside them.
// The Calls run counts the system calls the table engine makes for a
// posting, shared and exclusive, and times one call of each kind here: what
// the locks and looks other workstations rely on cost a shared posting on
// this machine, whatever else it does (printed at the end).
#include <benchmark/benchmark.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <map>
#include <memory>
#include <string>

#include "base/xbase.h"
#include "data/dictionary.h"
#include "data/table_maintenance.h"
#include "dbf/dbf.h"
#include "dbf/engine.h"
#include "year_folder.h"
#include "ledger/ledger.h"

using namespace tvx;
using namespace tvx::ledger;
namespace fs = std::filesystem;

namespace {

int documents() { return std::getenv("TVX_BENCH_SMOKE") ? 2000 : 100000; }
int synced_documents() { return std::getenv("TVX_BENCH_SMOKE") ? 50 : 1000; }

// Defined before the report, so it outlives it.
std::map<std::string, double> g_results;
std::map<std::string, double>& results() { return g_results; }

// Where the benches' folders and files go.
fs::path scratch_folder() {
    const char* tmp = std::getenv("TMPDIR");
    return tmp ? tmp : "/tmp";
}

// The calls of a posting and what they cost here (after the counting).
void calls_report(std::map<std::string, double>& r);

struct Report {
    ~Report() {
        auto& r = results();
        std::printf("\ndocuments a second      shared  exclusive  shared/exclusive (target at least 0.8)\n");
        // A run of one of them (--benchmark_filter) prints its own rate.
        for (const char* sync : {"nosync", "sync"}) {
            const std::string s = std::string(".") + sync;
            const bool shared = r.count("shared" + s) != 0, exclusive = r.count("exclusive" + s) != 0;
            if (!shared && !exclusive) continue;
            std::printf("  %-20s %9.0f  %9.0f", std::string(sync) == "sync" ? "synced" : "without sync",
                        shared ? r["shared" + s] : 0.0, exclusive ? r["exclusive" + s] : 0.0);
            if (shared && exclusive) std::printf("  %.2f", r["shared" + s] / r["exclusive" + s]);
            std::printf("\n");
        }
        std::printf("  (postings alone, target at least 20,000 unsynced; the twelve month openings apart, seconds:");
        for (const char* run : {"shared.nosync", "exclusive.nosync", "shared.sync", "exclusive.sync"})
            if (r.count(std::string(run) + ".opening")) std::printf(" %s %.3f", run, r[std::string(run) + ".opening"]);
        std::printf(")\n");
        if (r.count("shared.nosync.turns") && r.count("shared.nojournal"))
            std::printf("journal's share of an unsynced posting: %.1f %% (target at most 10 %%)\n",
                        100.0 * (1.0 - r["shared.nosync.turns"] / r["shared.nojournal"]));
        if (r.count("calls.shared.lock")) calls_report(r);
        if (r.count("empty") && r.count("full"))
            std::printf("new document on a full year / on an empty year: %.2f (target at most 2)\n",
                        r["full"] / r["empty"]);
    }
} g_report;

// A year folder with its tables, one company with its month rows, a small
// catalogue of descriptions.
enum class Mode { Shared, Exclusive };

class Year {
public:
    explicit Year(const std::string& name, Mode mode = Mode::Shared) : m_mode(mode) {
        m_dir = scratch_folder() / ("tvx_ledger_bench." + std::to_string(::getpid()) + "." + name);
        fs::remove_all(m_dir);
        fs::create_directories(m_dir);
        bench::prepare_year_folder(m_dir, {"oper", "suma_mc", "tresc", "kontr", "rozr"}, "Zdarzenie");
        m_ctx.IDENT_FIR = "  1";
        m_ctx.PARAM_ROK = "2024";
        m_ctx.PARAM_LP = "T";
        m_ctx.FIRMA_RODZNRKS = "M";
    }
    ~Year() {
        m_books.reset();
        m_ws.close_all();
        std::error_code ec;
        fs::remove_all(m_dir, ec);
    }

    // The close of the month before writes out what its postings held back,
    // so it counts with the postings; only the opening is measured apart.
    void month(int m) {
        m_ws.close_all();
        const auto t0 = std::chrono::steady_clock::now();
        open_month(m);
        m_opening += std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
    }
    // Seconds spent opening months so far.
    double opening_seconds() const { return m_opening; }

    void open_month(int m) {
        m_ws.close_all();
        if (m_mode == Mode::Exclusive) open_exclusive();
        m_ctx.MIESIAC = Month(m);
        auto b = OPENOPER(m_ws, m_dir, "OPER", m_ctx);
        if (!b.ok()) {
            std::fprintf(stderr, "%s\n", b.error().message.c_str());
            std::abort();
        }
        m_books = std::make_unique<Books>(std::move(*b));
    }

    // Document i of the year: contractors and descriptions repeat, amounts
    // vary, every fifth one has payment control.
    static OperEntry document(int i, int day) {
        OperEntry e;
        e.ZDZIEN = std::to_string(day);
        char number[32];
        std::snprintf(number, sizeof number, "FV/%06d/2024", i);
        e.ZNUMER = number;
        e.ZNAZWA = "KONTRAHENT NR " + std::to_string(i % 500);
        e.ZADRES = "ULICA " + std::to_string(i % 500) + ", MIASTO";
        e.ZNR_IDENT = std::to_string(1000000000 + i % 500);
        e.ZTRESC = "Zdarzenie " + std::to_string(i % 40);
        const Decimal amount = Decimal::from_cents(1000 + (i * 7919) % 1000000);
        if (i % 3 == 0) e.ZWYR_TOW = amount;
        else if (i % 3 == 1) e.ZZAKUP = amount;
        else e.ZWYDATKI = amount;
        if (i % 5 == 0) {
            e.ZROZRZAPK = "T";
            e.ZZAP_TER = 14;
            e.ZZAP_DAT = *Date::from_ymd(2024, 1, 15);
        }
        return e;
    }

    void post(const OperEntry& e) {
        auto r = OPER_KSIEGUJ(*m_books, e);
        if (!r.ok()) {
            std::fprintf(stderr, "%s\n", r.error().message.c_str());
            std::abort();
        }
    }

    // n documents spread over the twelve months in day order; `posting`,
    // where given, is true while the documents are posted and false while a
    // month opens.
    void fill(int n, bool* posting = nullptr) {
        const int per_month = (n + 11) / 12;
        int i = 0;
        for (int m = 1; m <= 12 && i < n; ++m) {
            month(m);
            if (posting) *posting = true;
            for (int k = 0; k < per_month && i < n; ++k, ++i) post(document(i, 1 + k * 28 / per_month));
            if (posting) *posting = false;
        }
    }

private:
    // The tables put into the workspace before OPENOPER, which then uses them.
    void open_exclusive() {
        for (std::string_view alias : {"ROZR", "TRESC", "KONTR", "SUMA_MC", "OPER"}) {
            auto t = dbf::Table::open(m_dir / (LOWER(alias) + ".dbf"), {dbf::Share::Exclusive});
            if (!t.ok()) std::abort();
            if (alias == "SUMA_MC") {
                if (!(*t)->attach_index(data::DBFZNAJDZTABLICE("suma_mc")->indexes[0].def()).ok()) std::abort();
                (void)(*t)->set_order(1);
            } else if (!data::SETIND(**t, alias, {}).ok()) {
                std::abort();
            }
            m_ws.use(m_ws.free_area(), std::move(*t), std::string(alias));
        }
    }

    Mode m_mode;
    fs::path m_dir;
    dbf::Workspace m_ws;
    Context m_ctx;
    std::unique_ptr<Books> m_books;
    double m_opening = 0;
};

enum class Sync { Off, On };

void post_year(benchmark::State& state, Mode mode, Sync sync) {
    const int n = sync == Sync::On ? synced_documents() : documents();
    dbf::set_durable_sync(sync == Sync::On);
    for (auto _ : state) {
        state.PauseTiming();
        auto year = std::make_unique<Year>("year", mode);
        state.ResumeTiming();
        const auto t0 = std::chrono::steady_clock::now();
        year->fill(n);
        const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
        const std::string key =
            std::string(mode == Mode::Shared ? "shared" : "exclusive") + (sync == Sync::On ? ".sync" : ".nosync");
        results()[key] = n / (seconds - year->opening_seconds());
        results()[key + ".opening"] = year->opening_seconds();
        state.PauseTiming();
        year.reset();
        state.ResumeTiming();
    }
    dbf::set_durable_sync(false);
    state.SetItemsProcessed(static_cast<int64_t>(state.iterations()) * n);
}

void BM_PostYear_Shared(benchmark::State& state) { post_year(state, Mode::Shared, Sync::Off); }
void BM_PostYear_Exclusive(benchmark::State& state) { post_year(state, Mode::Exclusive, Sync::Off); }
void BM_PostYear_SharedSynced(benchmark::State& state) { post_year(state, Mode::Shared, Sync::On); }
void BM_PostYear_ExclusiveSynced(benchmark::State& state) { post_year(state, Mode::Exclusive, Sync::On); }
// The same unsynced postings without the journal's write: what it costs.
// Measured in turns, a block of documents into a year with the journal and
// the same block into another year without, so that a load coming and going
// on the machine falls on both alike.
void BM_PostYear_SharedWithoutJournal(benchmark::State& state) {
    const int n = documents(), per_month = (n + 11) / 12;
    constexpr int kBlock = 250;
    dbf::set_durable_sync(false);
    for (auto _ : state) {
        Year with("journal"), without("nojournal");
        int month[2] = {0, 0};
        double seconds[2] = {0, 0};
        const auto post_block = [&](Year& year, int side, int from) {
            dbf::set_journaling(side == 0);
            const auto t0 = std::chrono::steady_clock::now();
            for (int i = from; i < std::min(n, from + kBlock); ++i) {
                const int m = 1 + i / per_month;
                if (m != month[side]) {
                    year.month(m);
                    month[side] = m;
                }
                year.post(Year::document(i, 1 + (i % per_month) * 28 / per_month));
            }
            seconds[side] += std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
        };
        for (int i = 0; i < n; i += kBlock) {
            post_block(with, 0, i);
            post_block(without, 1, i);
        }
        results()["shared.nosync.turns"] = n / seconds[0];
        results()["shared.nojournal"] = n / seconds[1];
    }
    dbf::set_journaling(true);
    state.SetItemsProcessed(static_cast<int64_t>(state.iterations()) * n * 2);
}

// Forwards every call to the real file system, counting, while `on`, the
// ones that reach the system: locks and their release, looks at a file's
// size and time, writes past the file's end and inside it, and reads
// (through a mapping nothing is counted).
class CountingFileSystem final : public dbf::FileSystem {
public:
    enum Kind { Lock, Unlock, Look, Append, Write, Read, kKinds };
    static constexpr const char* kNames[kKinds] = {"lock", "unlock", "look", "append", "write", "read"};
    std::array<long, kKinds> calls{};
    bool on = false;
    void count(Kind k) {
        if (on) ++calls[k];
    }

    Result<std::unique_ptr<dbf::File>> open(const fs::path& path, dbf::OpenMode mode) override {
        auto f = TRY(m_inner.open(path, mode));
        return std::unique_ptr<dbf::File>(std::make_unique<File>(std::move(f), *this));
    }
    std::optional<fs::path> find(const fs::path& path) override { return m_inner.find(path); }
    Status remove(const fs::path& path) override { return m_inner.remove(path); }
    Status rename(const fs::path& from, const fs::path& to) override { return m_inner.rename(from, to); }
    std::optional<dbf::FileStamp> stat(const fs::path& path) override {
        count(Look);
        return m_inner.stat(path);
    }
    Status sync_folder(const fs::path& dir) override { return m_inner.sync_folder(dir); }
    std::string boot_id() override { return m_inner.boot_id(); }

private:
    class File final : public dbf::File {
    public:
        File(std::unique_ptr<dbf::File> inner, CountingFileSystem& owner) : m_inner(std::move(inner)), m_owner(owner) {
            // Opened between the postings, so this look is not counted.
            if (auto st = m_inner->stat(); st.ok()) m_end = st->size;
        }
        Result<size_t> read(void* buf, size_t n, uint64_t off) override {
            m_owner.count(Read);
            return m_inner->read(buf, n, off);
        }
        Status write(const void* buf, size_t n, uint64_t off) override {
            m_owner.count(off + n > m_end ? Append : Write);
            m_end = std::max(m_end, off + n);
            return m_inner->write(buf, n, off);
        }
        Status truncate(uint64_t size) override {
            m_end = size;
            return m_inner->truncate(size);
        }
        Result<dbf::FileStamp> stat() override {
            m_owner.count(Kind::Look);
            return m_inner->stat();
        }
        Status sync() override { return m_inner->sync(); }
        Status sync_all() override { return m_inner->sync_all(); }
        bool syncs_apart() const override { return m_inner->syncs_apart(); }
        Result<bool> lock(uint64_t off, uint64_t len, dbf::LockKind kind, dbf::LockWait wait) override {
            m_owner.count(Lock);
            return m_inner->lock(off, len, kind, wait);
        }
        void unlock(uint64_t off, uint64_t len) override {
            m_owner.count(Unlock);
            m_inner->unlock(off, len);
        }
        const std::string& name() const override { return m_inner->name(); }
        const char* map(uint64_t size) override { return m_inner->map(size); }
        char* map_writable(uint64_t size) override { return m_inner->map_writable(size); }
        bool coherent() const override { return m_inner->coherent(); }
        void read_ahead() override { m_inner->read_ahead(); }
        void read_ahead_looking(Look look) override { m_inner->read_ahead_looking(std::move(look)); }

    private:
        std::unique_ptr<dbf::File> m_inner;
        CountingFileSystem& m_owner;
        uint64_t m_end = 0;
    };
    dbf::FileSystem& m_inner = dbf::posix_file_system();
};

// Microseconds one call of each kind takes here, through the engine's own
// file: a one-byte lock taken (and let go), a look at the file, a row
// written at its end and over one inside it, a row read.
std::array<double, CountingFileSystem::kKinds> call_costs(const fs::path& dir) {
    std::array<double, CountingFileSystem::kKinds> us{};
    auto opened = dbf::posix_file_system().open(dir / "calls.bin", dbf::OpenMode::CreateOrTruncate);
    if (!opened.ok()) std::abort();
    dbf::File& f = **opened;
    constexpr int kTimes = 20000;
    const std::string row(949, ' ');
    auto time = [&](auto&& call) {
        const auto t0 = std::chrono::steady_clock::now();
        for (int i = 0; i < kTimes; ++i) call(i);
        return std::chrono::duration<double, std::micro>(std::chrono::steady_clock::now() - t0).count() / kTimes;
    };
    using K = CountingFileSystem::Kind;
    // The byte a workstation holds while it has the file open, as on the
    // tables, and the guard beside it taken and let go: the two cost alike.
    (void)f.lock(dbf::kOpenLock, 1, dbf::LockKind::Read, dbf::LockWait::No);
    us[K::Lock] = us[K::Unlock] = time([&](int) {
                                      (void)f.lock(dbf::kGuardLock, 1, dbf::LockKind::Write, dbf::LockWait::No);
                                      f.unlock(dbf::kGuardLock, 1);
                                  }) /
                                  2;
    us[K::Look] = time([&](int) { (void)f.stat(); });
    us[K::Append] = time([&](int i) { (void)f.write(row.data(), row.size(), static_cast<uint64_t>(i) * row.size()); });
    us[K::Write] =
        time([&](int i) { (void)f.write(row.data(), row.size(), static_cast<uint64_t>(i % 64) * row.size()); });
    std::string back(row.size(), '\0');
    us[K::Read] = time([&](int i) { (void)f.read(back.data(), back.size(), static_cast<uint64_t>(i) * row.size()); });
    opened->reset();
    std::error_code ec;
    fs::remove(dir / "calls.bin", ec);
    return us;
}

void calls_report(std::map<std::string, double>& r) {
    std::printf("\ncalls the table engine makes a posting   shared  exclusive  (one call here, µs)\n");
    for (const char* kind : CountingFileSystem::kNames)
        std::printf("  %-38s %6.2f  %9.2f  (%.2f)\n", kind, r[std::string("calls.shared.") + kind],
                    r[std::string("calls.exclusive.") + kind], r[std::string("cost.") + kind]);
    const double shared = r["calls.shared.us"], exclusive = r["calls.exclusive.us"];
    std::printf("  their time a posting: shared %.1f µs, exclusive %.1f µs; 20,000 documents a second allow 50 µs",
                shared, exclusive);
    if (r.count("exclusive.nosync") && r["exclusive.nosync"] > 0) {
        // shared / exclusive at 0.8 lets a shared posting take a quarter
        // more than an exclusive one, its calls included.
        const double whole = 1e6 / r["exclusive.nosync"];
        std::printf(
            ";\n  an exclusive posting takes %.1f µs whole, so 0.8 of its rate leaves a shared one %.1f µs"
            " beyond it, against %.1f µs more in calls alone",
            whole, 0.25 * whole, shared - exclusive);
    }
    std::printf("\n");
}

// A fifth of the year's documents posted through the counting file system,
// shared and exclusive; only the postings are counted, not the months'
// openings.
void BM_PostYear_Calls(benchmark::State& state) {
    const int n = documents() / 5;
    dbf::set_durable_sync(false);
    for (auto _ : state) {
        CountingFileSystem counting;
        dbf::set_file_system(&counting);
        for (Mode mode : {Mode::Shared, Mode::Exclusive}) {
            const std::string key = mode == Mode::Shared ? "shared" : "exclusive";
            counting.calls = {};
            Year("calls." + key, mode).fill(n, &counting.on);
            for (int k = 0; k < CountingFileSystem::kKinds; ++k)
                results()["calls." + key + "." + CountingFileSystem::kNames[k]] =
                    static_cast<double>(counting.calls[k]) / n;
        }
        dbf::set_file_system(nullptr);
        const auto costs = call_costs(scratch_folder());
        for (int k = 0; k < CountingFileSystem::kKinds; ++k)
            results()[std::string("cost.") + CountingFileSystem::kNames[k]] = costs[k];
        for (const std::string key : {"shared", "exclusive"}) {
            double us = 0;
            for (int k = 0; k < CountingFileSystem::kKinds; ++k)
                us += costs[k] * results()["calls." + key + "." + CountingFileSystem::kNames[k]];
            results()["calls." + key + ".us"] = us;
        }
    }
}

// One more document at the end of December, on a year holding `prefill`
// documents.
void new_document(benchmark::State& state, int prefill, const char* key) {
    dbf::set_durable_sync(false);
    Year year(key);
    year.fill(prefill);
    year.month(12);
    int i = prefill;
    const auto t0 = std::chrono::steady_clock::now();
    for (auto _ : state) year.post(Year::document(i++, 28));
    const double per = std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count() /
                       static_cast<double>(state.iterations());
    results()[key] = per;
    state.SetItemsProcessed(static_cast<int64_t>(state.iterations()));
}

void BM_NewDocument_EmptyYear(benchmark::State& state) { new_document(state, 0, "empty"); }
void BM_NewDocument_FullYear(benchmark::State& state) { new_document(state, documents(), "full"); }

}  // namespace

BENCHMARK(BM_PostYear_Shared)->Iterations(1)->UseRealTime()->Unit(benchmark::kMillisecond);
BENCHMARK(BM_PostYear_Exclusive)->Iterations(1)->UseRealTime()->Unit(benchmark::kMillisecond);
BENCHMARK(BM_PostYear_SharedSynced)->Iterations(1)->UseRealTime()->Unit(benchmark::kMillisecond);
BENCHMARK(BM_PostYear_ExclusiveSynced)->Iterations(1)->UseRealTime()->Unit(benchmark::kMillisecond);
BENCHMARK(BM_PostYear_SharedWithoutJournal)->Iterations(1)->UseRealTime()->Unit(benchmark::kMillisecond);
BENCHMARK(BM_PostYear_Calls)->Iterations(1)->UseRealTime()->Unit(benchmark::kMillisecond);
BENCHMARK(BM_NewDocument_EmptyYear)->Iterations(2000)->UseRealTime()->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_NewDocument_FullYear)->Iterations(2000)->UseRealTime()->Unit(benchmark::kMicrosecond);

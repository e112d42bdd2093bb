// The table engine side by side with SQLite on a ledger-like table: ten
// fields, three indexes.  Append with index maintenance, SEEK by key, a full
// ordered scan, a 20-row window read after a seek (a list screen's repaint)
// and a reindex, each on an exclusive table and on a shared one (as the
// program opens its tables all day).  SQLite runs twice: with its defaults,
// and as a user who wants speed configures it (WAL, synchronous=NORMAL, a
// 64 MB page cache, a 1 GB mmap); the targets are against the tuned one.
// Then the same durability on both sides: a row committed to the disk at a
// time (the engine's sync(), SQLite's synchronous=FULL), and the engine's
// peak memory.  Then seek and append on five times the rows, the engine's
// and tuned SQLite's, with the engine's peak memory there.  Seeks run in two
// passes on a table (a connection) just opened: the first finds only what
// the system's page cache holds, as a user's first look into a big year
// does, and the growth and SQLite goals of the large table are on it; the
// second shows what the first left.
// The engine's runs and SQLite's take turns, round after round (A B A B
// ...), so that a change in the load of a shared machine falls on both
// alike; the ratios, printed at the end, are of the medians of the rounds.
// The engine's peak memory is taken in the first round, before SQLite has
// run.
// The engine's seeks run in a process of their own, started anew for each
// round after the table was closed and written back: what the program meets
// when a user opens a year written another day.  Its files' pages are in the
// system's page cache then (a machine that kept them); TVX_BENCH_DROP=1 drops
// them first, the engine's and SQLite's alike (a machine started since).
// Each pass is measured by its wall time and by the CPU time and page faults
// of the thread that runs it: on a machine shared with other work the wall
// time carries their load, the CPU time only the pass's own work.
//   build/bench/dbf/dbf_bench            (1,000,000 rows in 3 rounds; 5,000,000 appended once,
//                                         sought in 3 rounds)
//   TVX_BENCH_ROUNDS=5 ...               (5 rounds of the 1,000,000 rows)
//   TVX_BENCH_SCALE=0 ...                (without the 5,000,000 rows)
//   TVX_BENCH_SMOKE=1 ...                (10,000 rows, one round; 50,000)
//   TVX_BENCH_DROP=1 ...                 (the first passes read the files from the disk)
#include <benchmark/benchmark.h>
#include <fcntl.h>
#include <malloc.h>
#include <sqlite3.h>
#include <sys/resource.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <charconv>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <map>
#include <string>
#include <string_view>
#include <vector>

#include "../cpu_time.h"
#include "../median.h"
#include "dbf/dbf.h"

#if TVX_BENCH_LMDB
#include <lmdb.h>
#endif

using namespace tvx;
using namespace tvx::dbf;
namespace fs = std::filesystem;

namespace {

bool smoke() {
    static const bool on = std::getenv("TVX_BENCH_SMOKE") != nullptr;
    return on;
}
// The runs on five times the rows take minutes: TVX_BENCH_SCALE=0 leaves them out.
bool scale() {
    const char* s = std::getenv("TVX_BENCH_SCALE");
    return s == nullptr || std::string_view(s) != "0";
}
// The rounds of the runs on the table of rows(): TVX_BENCH_ROUNDS, else 3 (1 in the smoke run).
int rounds() {
    if (const char* n = std::getenv("TVX_BENCH_ROUNDS"); n != nullptr && std::atoi(n) > 0) return std::atoi(n);
    return smoke() ? 1 : 3;
}
uint32_t rows() { return smoke() ? 10000 : 1000000; }
uint32_t big_rows() { return 5 * rows(); }
uint32_t lookups() { return std::min<uint32_t>(rows(), 200000); }
// Shared appends commit every row (append lock, write, unlock), as a posting does.
uint32_t shared_appends() { return std::min<uint32_t>(rows(), 100000); }
// Rows committed to the disk one at a time.
uint32_t synced_appends() { return smoke() ? 20 : 300; }
uint32_t windows() { return std::min<uint32_t>(rows() / 10, 20000); }
constexpr int kWindow = 20;
double cache_budget_mb() { return static_cast<double>(index_cache_budget()) / (1 << 20); }

// TVX_BENCH_DROP=1: the first passes find nothing of the files in memory.
bool drop() {
    static const bool on = std::getenv("TVX_BENCH_DROP") != nullptr;
    return on;
}
const char* first_pass_finds() {
    return drop() ? "its files' pages dropped from the system's page cache"
                  : "its files' pages in the system's page cache, written back";
}

// The files of a folder (not of its subfolders) written back to the disk, as
// those of a table closed long ago are, and with drop() taken out of the
// system's page cache.
void settle(const fs::path& dir) {
    for (const auto& e : fs::directory_iterator(dir)) {
        if (!e.is_regular_file()) continue;
        const int fd = ::open(e.path().c_str(), O_RDONLY | O_CLOEXEC);
        if (fd < 0) continue;
        (void)::fdatasync(fd);
        if (drop()) (void)::posix_fadvise(fd, 0, 0, POSIX_FADV_DONTNEED);
        ::close(fd);
    }
}

// What a pass took: wall time and the CPU time of the thread that ran it,
// in microseconds an operation, and that thread's page faults in the pass.
struct Pass {
    double wall = 0, cpu = 0, faults = 0;
};
class PassClock {
public:
    Pass per(uint32_t ops) const {
        const Pass now = read();
        return {(now.wall - m_start.wall) * 1e6 / ops, (now.cpu - m_start.cpu) * 1e6 / ops,
                now.faults - m_start.faults};
    }

private:
    static Pass read() {
        rusage use{};
        ::getrusage(RUSAGE_THREAD, &use);
        const double wall = std::chrono::duration<double>(std::chrono::steady_clock::now().time_since_epoch()).count();
        return {wall, bench::thread_cpu_seconds(), static_cast<double>(use.ru_minflt + use.ru_majflt)};
    }
    Pass m_start = read();
};

fs::path make_folder() {
    const char* tmp = std::getenv("TMPDIR");
    fs::path d = fs::path(tmp ? tmp : "/tmp") / ("tvx_dbf_bench." + std::to_string(::getpid()));
    fs::remove_all(d);
    fs::create_directories(d);
    return d;
}
// Made at its first use (the seeks' own process makes none), and never
// destroyed: the report removes it at the end.
const fs::path& folder() {
    static const fs::path* const dir = new fs::path(make_folder());
    return *dir;
}
// Nothing waits for the disk but the runs that say so, as with tuned SQLite.
const bool g_unsynced = (set_durable_sync(false), true);

// ---- the data: a ledger row ----
struct Row {
    std::string del, firma, mc, dzien, numer, opis;
    int64_t kwota, vat;
    Date data;
};

// A cheap, repeatable generator (splitmix64), so making rows costs little
// next to storing them.
struct Mix {
    uint64_t s;
    uint64_t operator()() {
        uint64_t z = (s += 0x9E3779B97F4A7C15ull);
        z = (z ^ (z >> 30)) * 0xBF58476D1CE4E5B9ull;
        z = (z ^ (z >> 27)) * 0x94D049BB133111EBull;
        return z ^ (z >> 31);
    }
};

// A number right-aligned in `width` columns (printf's "%*u"), without
// printf: making a row should cost little beside storing or finding it.
std::string right(uint64_t v, size_t width) {
    char b[24];
    const auto end = std::to_chars(b, b + sizeof b, v).ptr;
    const size_t n = static_cast<size_t>(end - b);
    std::string r(n < width ? width - n : 0, ' ');
    r.append(b, n);
    return r;
}

// Row i; `Text::No` leaves the description empty (a lookup needs the key only).
enum class Text { Yes, No };
Row row(uint32_t i, Text text = Text::Yes) {
    Mix rng{i};
    Row r;
    r.del = rng() % 20 ? "+" : "-";
    r.firma = right(1 + rng() % 50, 3);
    const int mc = 1 + rng() % 12, dz = 1 + rng() % 28;
    r.mc = right(static_cast<uint64_t>(mc), 2);
    r.dzien = right(static_cast<uint64_t>(dz), 2);
    r.numer = "FV/" + right(i, 0) + "/2024";
    const uint64_t opis = rng() % 100000;
    if (text == Text::Yes) r.opis = "Sprzedaż towarów handlowych nr " + right(opis, 0);
    r.kwota = static_cast<int64_t>(rng() % 10000000) - 100000;
    r.vat = r.kwota * 23 / 100;
    r.data = *Date::from_ymd(2024, mc, dz);
    return r;
}

std::string pad(const std::string& s, size_t n) {
    std::string r = s.substr(0, n);
    r.resize(n, ' ');
    return r;
}

std::string key1(const Row& r) { return r.del + r.firma + r.mc + r.dzien + pad(r.numer, 20); }

// ---- results for the ratios ----
// Microseconds per operation (per row appended or scanned, per seek, per
// window; the whole run for reindex), keyed "<who>.<what>" with who one of
// dbf (exclusive), shared, sqlite (its defaults), tuned (SQLite tuned), lmdb
// and big (the exclusive engine on the large table); one figure a round.
std::map<std::string, std::vector<double>> g_results;
std::map<std::string, std::vector<double>>& results() { return g_results; }
void note(const std::string& key, double value) { results()[key].push_back(value); }
void record(const std::string& key, double seconds, double items) { note(key, seconds * 1e6 / items); }
// A pass as `key` (its wall time), `key` + "_cpu" and `key` + "_faults".
void note_pass(const std::string& key, const Pass& p) {
    note(key, p.wall);
    note(key + "_cpu", p.cpu);
    note(key + "_faults", p.faults);
}
using tvx::bench::median;
long status_kb(const char* field) {
    std::ifstream in("/proc/self/status");
    std::string line;
    while (std::getline(in, line))
        if (line.rfind(field, 0) == 0) return std::atol(line.c_str() + std::strlen(field));
    return 0;
}
long peak_rss_kb() { return status_kb("VmHWM:"); }
// The process before the engine does anything (the program, its libraries
// and the benchmark's own): not the engine's memory.
const long g_start_rss_kb = status_kb("VmRSS:");
double engine_peak_mb() { return (peak_rss_kb() - g_start_rss_kb) / 1024.0; }

struct Report {
    ~Report() {
        auto& m = results();
        auto get = [&](const std::string& k) { return m.count(k) ? median(m[k]) : 0.0; };
        auto ratio = [](double a, double b) { return a > 0 && b > 0 ? a / b : 0.0; };
        size_t done = 0;
        if (m.count("dbf.append")) done = m["dbf.append"].size();
        std::printf(
            "\nmicroseconds per operation (medians of %zu round%s, the engine's runs and SQLite's in turn), and the "
            "engine's time over tuned SQLite's (below 1 is faster):\n",
            done, done == 1 ? "" : "s");
        // LMDB's medians and the engine's time over LMDB's, at the right of
        // the table where LMDB ran.
        const bool lmdb = m.count("lmdb.append") > 0;
        std::printf("  %-8s %10s %10s %10s %10s   %9s %9s %7s", "", "exclusive", "shared", "SQLite", "tuned",
                    "excl/tun", "shar/tun", "target");
        if (lmdb) std::printf("   %10s   %9s %9s  %s", "LMDB", "excl/LMDB", "shar/LMDB", "goal");
        std::printf("\n");
        // The goals of the engine's fourth round of speed work.
        const std::map<std::string, double> target{
            {"append", 0.3}, {"seek", 0.33}, {"scan", 0.15}, {"window", 0.2}, {"reindex", 0.1}};
        for (const char* what : {"append", "seek", "scan", "window", "reindex"}) {
            const double e = get(std::string("dbf.") + what), sh = get(std::string("shared.") + what),
                         q = get(std::string("sqlite.") + what), t = get(std::string("tuned.") + what);
            if (e == 0 && sh == 0) continue;
            std::printf("  %-8s %10.3f %10.3f %10.3f %10.3f   %9.2f %9.2f %7.2f", what, e, sh, q, t, ratio(e, t),
                        ratio(sh, t), target.at(what));
            const double l = get(std::string("lmdb.") + what);
            if (lmdb) std::printf("   %10.3f   %9.2f %9.2f  below 1 (ahead of LMDB)", l, ratio(e, l), ratio(sh, l));
            std::printf("\n");
        }
        if (lmdb)
            std::printf(
                "  LMDB: MDB_NOSYNC | MDB_NOMETASYNC | MDB_WRITEMAP, one write transaction a batch as tuned SQLite's; "
                "excl/LMDB and shar/LMDB the engine's time over LMDB's (below 1 is faster)\n");
        if (m.count("shared.append_each") && m.count("tuned.append_each"))
            std::printf("  a row a commit, written:  shared %.3f us, tuned SQLite %.3f us: %.2f\n",
                        get("shared.append_each"), get("tuned.append_each"),
                        ratio(get("shared.append_each"), get("tuned.append_each")));
        if (m.count("shared.append_synced") && m.count("full.append_each"))
            std::printf(
                "  a row a commit, on the disk: shared %.0f us, SQLite synchronous=FULL %.0f us: %.2f "
                "(target at most 1)\n",
                get("shared.append_synced"), get("full.append_each"),
                ratio(get("shared.append_synced"), get("full.append_each")));
        auto peak = [&](const char* who, const char* what) {
            const std::string cache_key = std::string(who) + ".cache_mb";
            const double cache = m.count(cache_key) && !m[cache_key].empty()
                                     ? *std::max_element(m[cache_key].begin(), m[cache_key].end())
                                     : cache_budget_mb();
            const double table = get(std::string(who) + ".table_mb"), limit = table + cache;
            std::printf(
                "  engine peak memory%s %.0f MB (above the process's %.0f MB at its start), table %.0f MB: "
                "%.2f of table + %.0f MB cache (target at most 1)\n",
                what, get(std::string(who) + ".peak_mb"), g_start_rss_kb / 1024.0, table,
                get(std::string(who) + ".peak_mb") / limit, cache);
        };
        if (m.count("dbf.peak_mb")) peak("dbf", "");
        // The seeks in two passes on a table just opened: the first is what
        // a user's first look into a year costs, and the goals are on it.
        if (m.count("dbf.seek") || m.count("big.seek"))
            std::printf(
                "  the first pass of seeks on a table closed and opened by a process started anew, %s; the second "
                "on the same handle\n",
                first_pass_finds());
        // Wall and CPU time of one pass (and its page faults), medians.
        auto pass = [&](const std::string& k) {
            char b[96];
            std::snprintf(b, sizeof b, "%.3f us (CPU %.3f, %.0f faults)", get(k), get(k + "_cpu"), get(k + "_faults"));
            return std::string(b);
        };
        if (m.count("dbf.seek_second") && m.count("tuned.seek_first"))
            std::printf(
                "  seek, first pass / second pass: exclusive %s / %s, shared %s / %s, tuned SQLite %s / %s (the "
                "table above: the engine's first pass, SQLite's second)\n",
                pass("dbf.seek").c_str(), pass("dbf.seek_second").c_str(), pass("shared.seek").c_str(),
                pass("shared.seek_second").c_str(), pass("tuned.seek_first").c_str(), pass("tuned.seek").c_str());
        if (m.count("lmdb.seek_first"))
            std::printf("  seek, LMDB first pass / second pass: %s / %s (the table above: its second, as SQLite's)\n",
                        pass("lmdb.seek_first").c_str(), pass("lmdb.seek").c_str());
        if (m.count("big.seek")) {
            const size_t big = m["big.seek"].size();
            std::printf(
                "  %u rows against %u (append one round, seeks %zu round%s of two passes on the table just opened, "
                "the engine's and SQLite's in turn):\n",
                big_rows(), rows(), big, big == 1 ? "" : "s");
            std::printf(
                "    engine: seek first pass %.2f (target at most 1.5, on this pass; CPU %.2f), second pass %.2f "
                "(CPU %.2f); append %.2f per row (target at most 1.5)\n",
                ratio(get("big.seek"), get("dbf.seek")), ratio(get("big.seek_cpu"), get("dbf.seek_cpu")),
                ratio(get("big.seek_second"), get("dbf.seek_second")),
                ratio(get("big.seek_second_cpu"), get("dbf.seek_second_cpu")),
                ratio(get("big.append"), get("dbf.append")));
            std::printf(
                "    engine on %u rows: first pass %s, second pass %s; reading ahead on its thread %.3f us "
                "of CPU a seek of the first pass\n",
                big_rows(), pass("big.seek").c_str(), pass("big.seek_second").c_str(), get("big.seek_ahead_cpu"));
            std::printf("    engine's first pass on %u rows, round by round:", big_rows());
            for (const double us : m["big.seek"]) std::printf(" %.3f", us);
            std::printf(" us\n");
        }
        if (m.count("bigtuned.seek"))
            std::printf(
                "    tuned SQLite: seek first pass %.2f (CPU %.2f), second pass %.2f (CPU %.2f); append %.2f "
                "per row\n",
                ratio(get("bigtuned.seek_first"), get("tuned.seek_first")),
                ratio(get("bigtuned.seek_first_cpu"), get("tuned.seek_first_cpu")),
                ratio(get("bigtuned.seek"), get("tuned.seek")), ratio(get("bigtuned.seek_cpu"), get("tuned.seek_cpu")),
                ratio(get("bigtuned.append"), get("tuned.append")));
        if (m.count("big.seek") && m.count("bigtuned.seek"))
            std::printf(
                "    seek on %u rows, first pass: engine %.3f us, tuned SQLite %s: %.2f (target at most 0.33, on "
                "this pass; CPU %.2f); second pass: engine %.3f us, tuned SQLite %s: %.2f (CPU %.2f)\n",
                big_rows(), get("big.seek"), pass("bigtuned.seek_first").c_str(),
                ratio(get("big.seek"), get("bigtuned.seek_first")),
                ratio(get("big.seek_cpu"), get("bigtuned.seek_first_cpu")), get("big.seek_second"),
                pass("bigtuned.seek").c_str(), ratio(get("big.seek_second"), get("bigtuned.seek")),
                ratio(get("big.seek_second_cpu"), get("bigtuned.seek_cpu")));
        if (m.count("big.peak_mb")) peak("big", " on the large table");
        if (m.count("dbf.reindex_rss_mb")) std::printf("  reindex peak memory: %.1f MB\n", get("dbf.reindex_rss_mb"));
        std::error_code ec;
        fs::remove_all(folder(), ec);
    }
} g_report;

double seconds_since(std::chrono::steady_clock::time_point t0) {
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
}

// ---- the table engine ----
const fs::path kTable = "oper.dbf";

// The keys built as the program's table dictionary builds them: the fields'
// bytes appended to one string made to the key's length.
KeyFn fields_key(std::initializer_list<int> fields, size_t length) {
    return [fields = std::vector<int>(fields), length](const Table& t) {
        std::string k;
        k.reserve(length);
        for (const int f : fields) k.append(t.raw(f));
        return k;
    };
}

std::vector<IndexDef> tags() {
    // oper: del+firma+mc+dzien+numer, oper2: del+firma+mc+numer, oper3: del+firma+mc+dzien
    return {{"oper", fields_key({1, 2, 3, 4, 5}, 28), {}, "del+firma+mc+dzien+numer"},
            {"oper2", fields_key({1, 2, 3, 5}, 26), {}, "del+firma+mc+numer"},
            {"oper3", fields_key({1, 2, 3, 4}, 8), {}, "del+firma+mc+dzien"}};
}

void append_dbf(const fs::path& dir, uint32_t n, const char* key);

// The table of rows() in `file`, made first where a benchmark picked alone
// by a filter finds none.
const fs::path& made(const fs::path& file) {
    if (!fs::exists(file)) append_dbf(file.parent_path(), rows(), "dbf.append");
    return file;
}

std::unique_ptr<Table> open_dbf(Share share = Share::Exclusive, const fs::path& file = folder() / kTable) {
    auto r = Table::open(made(file), {share});
    if (!r.ok()) {
        std::fprintf(stderr, "%s\n", r.error().message.c_str());
        std::abort();
    }
    auto t = std::move(r).value();
    for (auto& d : tags())
        if (!t->attach_index(d).ok()) std::abort();
    return t;
}

void check(const Status& s) {
    if (!s.ok()) {
        std::fprintf(stderr, "%s\n", s.error().message.c_str());
        std::abort();
    }
}

Structure ledger() {
    return {{"ID", FieldType::AutoInc, 4, 0}, {"DEL", FieldType::Char, 1, 0},       {"FIRMA", FieldType::Char, 3, 0},
            {"MC", FieldType::Char, 2, 0},    {"DZIEN", FieldType::Char, 2, 0},     {"NUMER", FieldType::Char, 20, 0},
            {"OPIS", FieldType::Char, 40, 0}, {"KWOTA", FieldType::Numeric, 12, 2}, {"VAT", FieldType::Numeric, 12, 2},
            {"DATA", FieldType::Date, 8, 0}};
}

void put_row(Table& t, const Row& r) {
    check(t.put(1, Value(r.del)));
    check(t.put(2, Value(r.firma)));
    check(t.put(3, Value(r.mc)));
    check(t.put(4, Value(r.dzien)));
    check(t.put(5, Value(r.numer)));
    check(t.put(6, Value(r.opis)));
    check(t.put(7, Value(Decimal::from_cents(r.kwota))));
    check(t.put(8, Value(Decimal::from_cents(r.vat))));
    check(t.put(9, Value(r.data)));
}

// n rows into a new exclusive table in `dir`, written to the disk at the end.
// The index cache sizes itself by the open index files: its budget as the
// engine's runs saw it, the largest, against which their peak memory counts
// ("<who>.cache_mb", who dbf or big).
void note_cache(const std::string& key, double mb = cache_budget_mb()) {
    const std::string who = key.rfind("big", 0) == 0 ? "big" : "dbf";
    note(who + ".cache_mb", mb);
}

void append_dbf(const fs::path& dir, uint32_t n, const char* key) {
    fs::create_directories(dir);
    fs::remove(dir / kTable);
    for (const char* tag : {"oper.cdx", "oper2.cdx", "oper3.cdx"}) fs::remove(dir / tag);
    const auto t0 = std::chrono::steady_clock::now();
    check(Table::create(dir / kTable, ledger()));
    auto t = open_dbf(Share::Exclusive, dir / kTable);
    for (uint32_t i = 1; i <= n; ++i) {
        check(t->append_blank());
        put_row(*t, row(i));
    }
    note_cache(key);
    check(t->close());
    record(key, seconds_since(t0), n);
}

void BM_Append_TableEngine(benchmark::State& state) {
    for (auto _ : state) append_dbf(folder(), rows(), "dbf.append");
    state.SetItemsProcessed(static_cast<int64_t>(state.iterations()) * rows());
}

// A shared table in a folder of its own (index files are named by tag).
// As SQLite's one transaction: the table locked, every row appended, one
// commit at the end.  Row by row: every row takes the append lock, is
// written with its indexes and unlocked (as a posting does); with `synced`
// each row is a posting of its own, one step on the disk through the
// journal, on the disk before the next one.
enum class Commit { Batch, Each, Synced };
void shared_append(benchmark::State& state, Commit how) {
    const char* names[] = {"shared", "shared.each", "synced"};
    const fs::path dir = folder() / names[static_cast<int>(how)];
    const uint32_t n = how == Commit::Batch ? rows() : how == Commit::Each ? shared_appends() : synced_appends();
    set_durable_sync(how == Commit::Synced);
    for (auto _ : state) {
        fs::remove_all(dir);
        fs::create_directories(dir);
        check(Table::create(dir / kTable, ledger()));
        auto t = open_dbf(Share::Shared, dir / kTable);
        const auto t0 = std::chrono::steady_clock::now();
        const std::vector<Table*> posting{t.get()};
        if (how == Commit::Batch) {
            if (!t->lock_table()) std::abort();
            t->hold_changes();
            for (uint32_t i = 1; i <= n; ++i) {
                check(t->append_blank());
                put_row(*t, row(i));
            }
            check(commit_together(posting));
            t->unlock_all();
        } else if (how == Commit::Synced) {
            for (uint32_t i = 1; i <= n; ++i) {
                if (!t->lock_append()) std::abort();
                t->hold_changes();
                check(t->append_blank());
                put_row(*t, row(i));
                check(commit_together(posting));
                t->unlock_all();
            }
        } else {
            for (uint32_t i = 1; i <= n; ++i) {
                if (!t->lock_append()) std::abort();
                check(t->append_blank());
                put_row(*t, row(i));
                check(t->commit());
                t->unlock_all();
            }
        }
        const char* keys[] = {"shared.append", "shared.append_each", "shared.append_synced"};
        record(keys[static_cast<int>(how)], seconds_since(t0), n);
        check(t->close());
    }
    set_durable_sync(false);
    state.SetItemsProcessed(static_cast<int64_t>(state.iterations()) * n);
}
void BM_Append_TableEngineShared(benchmark::State& state) { shared_append(state, Commit::Batch); }
void BM_AppendEach_TableEngineShared(benchmark::State& state) { shared_append(state, Commit::Each); }
void BM_AppendSynced_TableEngineShared(benchmark::State& state) { shared_append(state, Commit::Synced); }

// The seeks of a pass over a table of `n` rows.
Pass seek_pass(Table& t, uint32_t n) {
    const PassClock clock;
    uint32_t found = 0;
    for (uint32_t i = 0; i < lookups(); ++i) {
        const Row r = row(1 + (i * 7919u) % n, Text::No);
        check(t.seek(key1(r)));
        found += t.found();
        benchmark::DoNotOptimize(t.number("KWOTA"));
    }
    if (found != lookups()) std::abort();
    return clock.per(lookups());
}

// What seek_child() found: its two passes, its index cache's budget in MB and
// the CPU time its other threads (the engine's reading ahead) took, in
// microseconds a seek of the first pass.
struct SeekPasses {
    Pass first, second;
    double cache_mb = 0, others_cpu = 0;
};
constexpr const char* kSeekLine = "seek passes:";
// The variable that makes this program the seeks' own process, and names its job.
constexpr const char* kSeekChild = "TVX_BENCH_SEEK_CHILD";

// The engine's two passes of seeks, in this process started to run them
// alone: prints what they took and ends the process.
[[noreturn]] void seek_child(const char* job) {
    int share = 0;
    unsigned n = 0;
    char file[4096] = {};
    if (std::sscanf(job, "%d %u %4095[^\n]", &share, &n, file) != 3) std::_Exit(2);
    set_durable_sync(false);
    SeekPasses r;
    {
        auto t = open_dbf(share ? Share::Shared : Share::Exclusive, file);
        r.first = seek_pass(*t, n);
        r.second = seek_pass(*t, n);
        r.cache_mb = cache_budget_mb();
        rusage main{};
        ::getrusage(RUSAGE_THREAD, &main);
        r.others_cpu = (bench::process_cpu_seconds() - bench::seconds_of(main)) * 1e6 / lookups();
        check(t->close());
    }
    std::printf("%s %.17g %.17g %.17g %.17g %.17g %.17g %.17g %.17g\n", kSeekLine, r.first.wall, r.first.cpu,
                r.first.faults, r.second.wall, r.second.cpu, r.second.faults, r.cache_mb, r.others_cpu);
    std::fflush(stdout);
    std::_Exit(0);
}

// The two passes in a process started anew, with the table's files closed
// and settled: nothing of them in the process (no index page, no mapping,
// nothing read ahead yet), as the program finds them when a user opens the
// year another day, in every round alike.
SeekPasses seek_in_fresh_process(Share share, const fs::path& file, uint32_t n) {
    settle(made(file).parent_path());
    // This very program, through its process's link (a binary built anew
    // meanwhile does not take its place).
    const std::string self = "/proc/" + std::to_string(::getpid()) + "/exe";
    const std::string command = std::string(kSeekChild) + "='" + std::to_string(share == Share::Shared ? 1 : 0) + " " +
                                std::to_string(n) + " " + file.string() + "' '" + self + "'";
    std::fflush(nullptr);
    FILE* out = ::popen(command.c_str(), "r");
    if (!out) std::abort();
    SeekPasses r;
    bool got = false;
    char line[512];
    while (std::fgets(line, sizeof line, out))
        if (std::strncmp(line, kSeekLine, std::strlen(kSeekLine)) == 0)
            got = std::sscanf(line + std::strlen(kSeekLine), "%lf %lf %lf %lf %lf %lf %lf %lf", &r.first.wall,
                              &r.first.cpu, &r.first.faults, &r.second.wall, &r.second.cpu, &r.second.faults,
                              &r.cache_mb, &r.others_cpu) == 8;
    if (::pclose(out) != 0 || !got) {
        std::fprintf(stderr, "the seeks' process failed on %s\n", file.c_str());
        std::abort();
    }
    return r;
}

// Two passes of seeks on the table just opened: the first finds nothing of
// the indexes in the process (the system's page cache holds the files, as
// it does SQLite's, unless drop()), the second what the first left.  Kept
// as `key` and `key` + "_second" (and their CPU and faults), the reading
// ahead's CPU time as `key` + "_ahead_cpu".
void seek_dbf(benchmark::State& state, Share share, const fs::path& file, uint32_t n, const char* key) {
    for (auto _ : state) {
        const SeekPasses r = seek_in_fresh_process(share, file, n);
        note_pass(key, r.first);
        note_pass(std::string(key) + "_second", r.second);
        note(std::string(key) + "_ahead_cpu", r.others_cpu);
        note_cache(key, r.cache_mb);
    }
    state.SetItemsProcessed(static_cast<int64_t>(state.iterations()) * lookups() * 2);
}
void BM_Seek_TableEngine(benchmark::State& state) {
    seek_dbf(state, Share::Exclusive, folder() / kTable, rows(), "dbf.seek");
}
void BM_Seek_TableEngineShared(benchmark::State& state) {
    seek_dbf(state, Share::Shared, folder() / kTable, rows(), "shared.seek");
}

void scan_dbf(benchmark::State& state, Share share) {
    auto t = open_dbf(share);
    set_deleted_filter(false);
    for (auto _ : state) {
        const auto t0 = std::chrono::steady_clock::now();
        Decimal sum;
        uint32_t n = 0;
        for (check(t->go_top()); !t->eof(); check(t->skip())) {
            sum += t->number("KWOTA");
            ++n;
        }
        if (n != rows()) std::abort();
        benchmark::DoNotOptimize(sum);
        record(share == Share::Shared ? "shared.scan" : "dbf.scan", seconds_since(t0), rows());
    }
    set_deleted_filter(true);
    state.SetItemsProcessed(static_cast<int64_t>(state.iterations()) * rows());
}
void BM_Scan_TableEngine(benchmark::State& state) { scan_dbf(state, Share::Exclusive); }
void BM_Scan_TableEngineShared(benchmark::State& state) { scan_dbf(state, Share::Shared); }

// The start of the i-th window: a key prefix (del, firma, mc) spread over the table.
Row window_start(uint32_t i) { return row(1 + (i * 104729u) % rows(), Text::No); }

// A list screen: a soft seek, then 20 rows in key order with a few fields each.
void window_dbf(benchmark::State& state, Share share) {
    auto t = open_dbf(share);
    for (auto _ : state) {
        const auto t0 = std::chrono::steady_clock::now();
        uint32_t seen = 0;
        for (uint32_t i = 0; i < windows(); ++i) {
            const Row r = window_start(i);
            check(t->seek(r.del + r.firma + r.mc, true));
            for (int k = 0; k < kWindow && !t->eof(); ++k) {
                benchmark::DoNotOptimize(t->text("NUMER"));
                benchmark::DoNotOptimize(t->number("KWOTA"));
                ++seen;
                check(t->skip());
            }
        }
        if (seen < windows()) std::abort();
        record(share == Share::Shared ? "shared.window" : "dbf.window", seconds_since(t0), windows());
    }
    state.SetItemsProcessed(static_cast<int64_t>(state.iterations()) * windows());
}
void BM_Window_TableEngine(benchmark::State& state) { window_dbf(state, Share::Exclusive); }
void BM_Window_TableEngineShared(benchmark::State& state) { window_dbf(state, Share::Shared); }

void BM_Reindex_TableEngine(benchmark::State& state) {
    auto t = open_dbf();
    for (auto _ : state) {
        std::ofstream("/proc/self/clear_refs") << "5";
        const long before = peak_rss_kb();
        const auto t0 = std::chrono::steady_clock::now();
        check(t->reindex());
        record("dbf.reindex", seconds_since(t0), 1);
        note("dbf.reindex_rss_mb", (peak_rss_kb() - before) / 1024.0);
    }
    state.SetItemsProcessed(static_cast<int64_t>(state.iterations()) * rows());
}

// The peak of the engine's runs above (nothing else has run yet in this
// process); the reindex measured its own peak apart, as it resets the mark.
void BM_PeakMemory_TableEngine(benchmark::State& state) {
    for (auto _ : state) {
        note("dbf.peak_mb", engine_peak_mb());
        note("dbf.table_mb", static_cast<double>(fs::file_size(folder() / kTable)) / (1 << 20));
    }
}

// Five times the rows in a folder of their own: the cost of one more row and
// of one seek as the table grows, and the engine's peak memory over both
// (the mark is set back first: SQLite's runs came before).
void close_sqlite();
void close_lmdb();
void BM_Scale_TableEngine(benchmark::State& state) {
    const fs::path dir = folder() / "big";
    // SQLite's databases and LMDB's map, mapped and cached, would count as
    // ours (and the memory their caches gave back, kept by the allocator).
    close_sqlite();
    close_lmdb();
    malloc_trim(0);
    std::ofstream("/proc/self/clear_refs") << "5";
    for (auto _ : state) append_dbf(dir, big_rows(), "big.append");
    state.SetItemsProcessed(static_cast<int64_t>(state.iterations()) * big_rows());
}
// Round after round, both passes of seeks on the large table opened anew,
// in turn with SQLite's; the engine's peak memory after its first round,
// before SQLite's large database is made.
int big_rounds() { return smoke() ? 1 : 3; }
void BM_ScaleSeek_TableEngine(benchmark::State& state) {
    const fs::path dir = folder() / "big";
    if (!fs::exists(dir / kTable)) append_dbf(dir, big_rows(), "big.append");
    static int round = 0;
    ++round;
    seek_dbf(state, Share::Exclusive, dir / kTable, big_rows(), "big.seek");
    if (round == 1) {
        note("big.peak_mb", engine_peak_mb());
        note("big.table_mb", static_cast<double>(fs::file_size(dir / kTable)) / (1 << 20));
    }
    if (round == big_rounds()) {
        std::error_code ec;
        fs::remove_all(dir, ec);
    }
}

// ---- SQLite ----
// Its defaults (rollback journal, a sync at every commit, 2 MB of cache, no
// mmap) and as tuned for speed.
enum class Setup { Defaults, Tuned };
sqlite3* g_db[2] = {nullptr, nullptr};
void close_sqlite() {
    for (sqlite3*& db : g_db) {
        if (db) sqlite3_close(db);
        db = nullptr;
    }
}
const char* g_who[2] = {"sqlite", "tuned"};
int idx(Setup s) { return s == Setup::Defaults ? 0 : 1; }

void exec(sqlite3* db, const char* sql) {
    char* err = nullptr;
    if (sqlite3_exec(db, sql, nullptr, nullptr, &err) != SQLITE_OK) {
        std::fprintf(stderr, "%s: %s\n", sql, err);
        std::abort();
    }
}

const char* kTuned =
    "PRAGMA journal_mode=WAL; PRAGMA synchronous=NORMAL; PRAGMA cache_size=-65536;"
    " PRAGMA mmap_size=1073741824;";

const char* kIndexes =
    "CREATE INDEX i_oper ON oper(del, firma, mc, dzien, numer);"
    "CREATE INDEX i_oper2 ON oper(del, firma, mc, numer);"
    "CREATE INDEX i_oper3 ON oper(del, firma, mc, dzien);";

// The ledger table and its three orders, as the program keeps them.
void create_oper(sqlite3* db) {
    exec(db,
         "CREATE TABLE oper(id INTEGER PRIMARY KEY, del TEXT, firma TEXT, mc TEXT, dzien TEXT, numer TEXT,"
         " opis TEXT, kwota INTEGER, vat INTEGER, data TEXT)");
    exec(db, kIndexes);
}

// Row i through the prepared "INSERT INTO oper VALUES(?,...)".
void insert_row(sqlite3_stmt* st, uint32_t i) {
    const Row r = row(i);
    const std::string numer = pad(r.numer, 20), data = r.data.dtos();
    sqlite3_bind_int64(st, 1, i);
    sqlite3_bind_text(st, 2, r.del.c_str(), -1, SQLITE_TRANSIENT);
    sqlite3_bind_text(st, 3, r.firma.c_str(), -1, SQLITE_TRANSIENT);
    sqlite3_bind_text(st, 4, r.mc.c_str(), -1, SQLITE_TRANSIENT);
    sqlite3_bind_text(st, 5, r.dzien.c_str(), -1, SQLITE_TRANSIENT);
    sqlite3_bind_text(st, 6, numer.c_str(), -1, SQLITE_TRANSIENT);
    sqlite3_bind_text(st, 7, r.opis.c_str(), -1, SQLITE_TRANSIENT);
    sqlite3_bind_int64(st, 8, r.kwota);
    sqlite3_bind_int64(st, 9, r.vat);
    sqlite3_bind_text(st, 10, data.c_str(), -1, SQLITE_TRANSIENT);
    if (sqlite3_step(st) != SQLITE_DONE) std::abort();
    sqlite3_reset(st);
}

sqlite3* open_sqlite(const fs::path& file, Setup setup) {
    sqlite3* db = nullptr;
    sqlite3_open(file.c_str(), &db);
    if (setup == Setup::Tuned) exec(db, kTuned);
    return db;
}

// A new database of `n` rows in one transaction, its time kept as `key`.
sqlite3* fill_sqlite(const fs::path& file, Setup setup, uint32_t n, const std::string& key) {
    fs::remove(file);
    fs::remove(file.string() + "-wal");
    fs::remove(file.string() + "-shm");
    const auto t0 = std::chrono::steady_clock::now();
    sqlite3* db = open_sqlite(file, setup);
    create_oper(db);
    exec(db, "BEGIN");
    sqlite3_stmt* st = nullptr;
    sqlite3_prepare_v2(db, "INSERT INTO oper VALUES(?,?,?,?,?,?,?,?,?,?)", -1, &st, nullptr);
    for (uint32_t i = 1; i <= n; ++i) insert_row(st, i);
    sqlite3_finalize(st);
    exec(db, "COMMIT");
    record(key, seconds_since(t0), n);
    return db;
}

void append_sqlite(Setup setup) {
    sqlite3*& db = g_db[idx(setup)];
    if (db) sqlite3_close(db);
    const std::string who = g_who[idx(setup)];
    db = fill_sqlite(folder() / (who + ".sqlite"), setup, rows(), who + ".append");
}

sqlite3* db_of(Setup setup) {
    if (!g_db[idx(setup)]) append_sqlite(setup);
    return g_db[idx(setup)];
}

void BM_Append_SQLite(benchmark::State& state) {
    const auto setup = static_cast<Setup>(state.range(0));
    for (auto _ : state) append_sqlite(setup);
    state.SetItemsProcessed(static_cast<int64_t>(state.iterations()) * rows());
}

// The seeks of a pass by the first order's key over a table of `n` rows:
// microseconds a seek.
Pass seek_pass_sqlite(sqlite3* db, uint32_t n) {
    sqlite3_stmt* st = nullptr;
    sqlite3_prepare_v2(db, "SELECT id, kwota FROM oper WHERE del=? AND firma=? AND mc=? AND dzien=? AND numer=?", -1,
                       &st, nullptr);
    const PassClock clock;
    uint32_t found = 0;
    for (uint32_t i = 0; i < lookups(); ++i) {
        const Row r = row(1 + (i * 7919u) % n, Text::No);
        const std::string numer = pad(r.numer, 20);
        sqlite3_bind_text(st, 1, r.del.c_str(), -1, SQLITE_TRANSIENT);
        sqlite3_bind_text(st, 2, r.firma.c_str(), -1, SQLITE_TRANSIENT);
        sqlite3_bind_text(st, 3, r.mc.c_str(), -1, SQLITE_TRANSIENT);
        sqlite3_bind_text(st, 4, r.dzien.c_str(), -1, SQLITE_TRANSIENT);
        sqlite3_bind_text(st, 5, numer.c_str(), -1, SQLITE_TRANSIENT);
        if (sqlite3_step(st) == SQLITE_ROW) {
            ++found;
            benchmark::DoNotOptimize(sqlite3_column_int64(st, 1));
        }
        sqlite3_reset(st);
    }
    const Pass pass = clock.per(lookups());
    sqlite3_finalize(st);
    if (found != lookups()) std::abort();
    return pass;
}

// The engine's two passes for SQLite: on a connection opened anew (its own
// cache empty, the file mapped anew, the system's page cache holding it),
// then again on the same connection.  Kept as `key` + "_first" and `key`
// (the second pass: what a connection that has been working finds).
void seek_sqlite(benchmark::State& state, sqlite3*& db, const fs::path& file, Setup setup, uint32_t n,
                 const std::string& key) {
    for (auto _ : state) {
        if (db) sqlite3_close(db);
        settle(file.parent_path());
        db = open_sqlite(file, setup);
        note_pass(key + "_first", seek_pass_sqlite(db, n));
        note_pass(key, seek_pass_sqlite(db, n));
    }
    state.SetItemsProcessed(static_cast<int64_t>(state.iterations()) * lookups() * 2);
}

void BM_Seek_SQLite(benchmark::State& state) {
    const auto setup = static_cast<Setup>(state.range(0));
    const std::string who = g_who[idx(setup)];
    db_of(setup);
    seek_sqlite(state, g_db[idx(setup)], folder() / (who + ".sqlite"), setup, rows(), who + ".seek");
}

void BM_Scan_SQLite(benchmark::State& state) {
    const auto setup = static_cast<Setup>(state.range(0));
    sqlite3_stmt* st = nullptr;
    sqlite3_prepare_v2(db_of(setup), "SELECT kwota FROM oper ORDER BY del, firma, mc, dzien, numer", -1, &st, nullptr);
    for (auto _ : state) {
        const auto t0 = std::chrono::steady_clock::now();
        int64_t sum = 0;
        uint32_t n = 0;
        while (sqlite3_step(st) == SQLITE_ROW) {
            sum += sqlite3_column_int64(st, 0);
            ++n;
        }
        sqlite3_reset(st);
        if (n != rows()) std::abort();
        benchmark::DoNotOptimize(sum);
        record(std::string(g_who[idx(setup)]) + ".scan", seconds_since(t0), rows());
    }
    sqlite3_finalize(st);
    state.SetItemsProcessed(static_cast<int64_t>(state.iterations()) * rows());
}

void BM_Reindex_SQLite(benchmark::State& state) {
    const auto setup = static_cast<Setup>(state.range(0));
    sqlite3* db = db_of(setup);
    for (auto _ : state) {
        const auto t0 = std::chrono::steady_clock::now();
        exec(db, "DROP INDEX i_oper; DROP INDEX i_oper2; DROP INDEX i_oper3;");
        exec(db, kIndexes);
        record(std::string(g_who[idx(setup)]) + ".reindex", seconds_since(t0), 1);
    }
    state.SetItemsProcessed(static_cast<int64_t>(state.iterations()) * rows());
}

void BM_Window_SQLite(benchmark::State& state) {
    const auto setup = static_cast<Setup>(state.range(0));
    sqlite3_stmt* st = nullptr;
    sqlite3_prepare_v2(db_of(setup),
                       "SELECT numer, kwota FROM oper WHERE (del, firma, mc) >= (?, ?, ?)"
                       " ORDER BY del, firma, mc, dzien, numer LIMIT 20",
                       -1, &st, nullptr);
    for (auto _ : state) {
        const auto t0 = std::chrono::steady_clock::now();
        uint32_t seen = 0;
        for (uint32_t i = 0; i < windows(); ++i) {
            const Row r = window_start(i);
            sqlite3_bind_text(st, 1, r.del.c_str(), -1, SQLITE_TRANSIENT);
            sqlite3_bind_text(st, 2, r.firma.c_str(), -1, SQLITE_TRANSIENT);
            sqlite3_bind_text(st, 3, r.mc.c_str(), -1, SQLITE_TRANSIENT);
            while (sqlite3_step(st) == SQLITE_ROW) {
                benchmark::DoNotOptimize(sqlite3_column_text(st, 0));
                benchmark::DoNotOptimize(sqlite3_column_int64(st, 1));
                ++seen;
            }
            sqlite3_reset(st);
        }
        if (seen < windows()) std::abort();
        record(std::string(g_who[idx(setup)]) + ".window", seconds_since(t0), windows());
    }
    sqlite3_finalize(st);
    state.SetItemsProcessed(static_cast<int64_t>(state.iterations()) * windows());
}

// Every row its own committed transaction, readable by other connections,
// as a shared append is: with WAL and synchronous=NORMAL nothing waits for
// the disk (as the engine's commit() does not); with synchronous=FULL every
// commit is on the disk (as the engine's sync()).
void append_each(benchmark::State& state, bool full) {
    const fs::path file = folder() / (full ? "full.sqlite" : "each.sqlite");
    const uint32_t n = full ? synced_appends() : shared_appends();
    for (auto _ : state) {
        fs::remove(file);
        fs::remove(file.string() + "-wal");
        fs::remove(file.string() + "-shm");
        sqlite3* db = open_sqlite(file, Setup::Tuned);
        if (full) exec(db, "PRAGMA synchronous=FULL;");
        create_oper(db);
        sqlite3_stmt* st = nullptr;
        sqlite3_prepare_v2(db, "INSERT INTO oper VALUES(?,?,?,?,?,?,?,?,?,?)", -1, &st, nullptr);
        const auto t0 = std::chrono::steady_clock::now();
        for (uint32_t i = 1; i <= n; ++i) insert_row(st, i);
        record(full ? "full.append_each" : "tuned.append_each", seconds_since(t0), n);
        sqlite3_finalize(st);
        sqlite3_close(db);
    }
    state.SetItemsProcessed(static_cast<int64_t>(state.iterations()) * n);
}
// Tuned SQLite on the five times larger table: how its own append and seek
// grow, beside the engine's.
sqlite3* g_big = nullptr;
fs::path big_sqlite() { return folder() / "big.sqlite"; }
void BM_Scale_SQLite(benchmark::State& state) {
    for (auto _ : state) {
        if (g_big) sqlite3_close(g_big);
        g_big = fill_sqlite(big_sqlite(), Setup::Tuned, big_rows(), "bigtuned.append");
    }
    state.SetItemsProcessed(static_cast<int64_t>(state.iterations()) * big_rows());
}
void BM_ScaleSeek_SQLite(benchmark::State& state) {
    if (!g_big) g_big = fill_sqlite(big_sqlite(), Setup::Tuned, big_rows(), "bigtuned.append");
    static int round = 0;
    ++round;
    seek_sqlite(state, g_big, big_sqlite(), Setup::Tuned, big_rows(), "bigtuned.seek");
    if (round == big_rounds()) {
        sqlite3_close(g_big);
        g_big = nullptr;
        std::error_code ec;
        for (const char* end : {"", "-wal", "-shm"}) fs::remove(big_sqlite().string() + end, ec);
    }
}

void BM_AppendEach_SQLite(benchmark::State& state) { append_each(state, false); }
void BM_AppendSynced_SQLite(benchmark::State& state) { append_each(state, true); }

#if TVX_BENCH_LMDB
// ---- LMDB ----
// Set up as a user who wants speed sets it up: one environment in a folder
// of its own, nothing waiting for the disk (MDB_NOSYNC | MDB_NOMETASYNC, as
// tuned SQLite's synchronous=NORMAL and the engine's unsynced commits), and
// MDB_WRITEMAP: the pages are written in the map itself, not copied from
// malloc'ed ones at the commit, and a transaction of a million rows keeps
// no list of dirty pages (without it LMDB writes them out to the file
// midway once they pass 128K pages; the million rows took a seventh longer
// to append).  Reading ahead is left on (no MDB_NORDAHEAD): turning it off
// is for a database bigger than the memory, and here the files are in the
// system's page cache (with it off the runs took no less time).  One write
// transaction a batch, as tuned SQLite's one
// transaction; the reads take a read transaction an operation (renewed,
// not begun anew), as SQLite's statements run each in its own.
// Named databases: "rows" (the row number as a big-endian 32-bit key, so
// that the keys sort as the numbers do, to the row's bytes) and one per
// order with the engine's tags' keys.  The row number is appended to an
// order's key rather than kept as a duplicate (MDB_DUPSORT): so every order
// is one plain tree walked by MDB_NEXT alone, and its sorted keys load with
// MDB_APPEND in a rebuild; the main order's keys are unique anyway (numer
// carries the row number), and duplicates would only add their sub-trees.
// The map is far bigger than the million rows and their rebuilt orders
// take (some 400 MB); with MDB_WRITEMAP its file is made that long, sparse.
constexpr size_t kLmdbMap = size_t{4} << 30;
constexpr unsigned kLmdbFlags = MDB_NOSYNC | MDB_NOMETASYNC | MDB_WRITEMAP;

// The row's bytes: the ten fields at fixed places, the characters padded as
// the engine's fields are, the amounts binary as SQLite keeps them, the
// date as its DTOS().  del, firma, mc, dzien and numer lie together, in the
// order of the keys, which are cut from them.
constexpr size_t kId = 0, kDel = 4, kFirma = 5, kMc = 8, kDzien = 10, kNumer = 12, kOpis = 32, kKwota = 72, kVat = 80,
                 kData = 88, kRowBytes = 96;

void put_be32(char* p, uint32_t v) {
    for (int k = 0; k < 4; ++k) p[k] = static_cast<char>(v >> (24 - 8 * k));
}
int64_t get_i64(const char* p) {
    int64_t v;
    std::memcpy(&v, p, sizeof v);
    return v;
}
void put_text(char* at, const std::string& s, size_t n) {
    const size_t k = std::min(s.size(), n);
    std::memcpy(at, s.data(), k);
    std::memset(at + k, ' ', n - k);
}

void lmdb_row(uint32_t i, const Row& r, char* b) {
    put_be32(b + kId, i);
    put_text(b + kDel, r.del, 1);
    put_text(b + kFirma, r.firma, 3);
    put_text(b + kMc, r.mc, 2);
    put_text(b + kDzien, r.dzien, 2);
    put_text(b + kNumer, r.numer, 20);
    put_text(b + kOpis, r.opis, 40);
    std::memcpy(b + kKwota, &r.kwota, 8);
    std::memcpy(b + kVat, &r.vat, 8);
    put_text(b + kData, r.data.dtos(), 8);
}

// The orders' keys with the row number appended: oper del+firma+mc+dzien+numer,
// oper2 del+firma+mc+numer, oper3 del+firma+mc+dzien.
constexpr size_t kKeyBytes[3] = {28 + 4, 26 + 4, 8 + 4};
constexpr const char* kLmdbOrders[3] = {"oper", "oper2", "oper3"};
void lmdb_key(int order, const char* row, char* k) {
    if (order == 1) {
        std::memcpy(k, row + kDel, kDzien - kDel);
        std::memcpy(k + (kDzien - kDel), row + kNumer, kOpis - kNumer);
    } else {
        std::memcpy(k, row + kDel, kKeyBytes[order] - 4);
    }
    std::memcpy(k + kKeyBytes[order] - 4, row + kId, 4);
}

void lcheck(int rc, const char* what) {
    if (rc != MDB_SUCCESS) {
        std::fprintf(stderr, "%s: %s\n", what, mdb_strerror(rc));
        std::abort();
    }
}

struct Lmdb {
    MDB_env* env = nullptr;
    MDB_dbi rows = 0, order[3] = {};
};
Lmdb g_lmdb;
fs::path lmdb_dir() { return folder() / "lmdb"; }

void open_lmdb() {
    Lmdb& l = g_lmdb;
    lcheck(mdb_env_create(&l.env), "mdb_env_create");
    lcheck(mdb_env_set_mapsize(l.env, kLmdbMap), "mdb_env_set_mapsize");
    lcheck(mdb_env_set_maxdbs(l.env, 4), "mdb_env_set_maxdbs");
    lcheck(mdb_env_open(l.env, lmdb_dir().c_str(), kLmdbFlags, 0644), "mdb_env_open");
    MDB_txn* txn = nullptr;
    lcheck(mdb_txn_begin(l.env, nullptr, 0, &txn), "mdb_txn_begin");
    lcheck(mdb_dbi_open(txn, "rows", MDB_CREATE, &l.rows), "mdb_dbi_open");
    for (int o = 0; o < 3; ++o) lcheck(mdb_dbi_open(txn, kLmdbOrders[o], MDB_CREATE, &l.order[o]), "mdb_dbi_open");
    lcheck(mdb_txn_commit(txn), "mdb_txn_commit");
}
void close_lmdb() {
    if (g_lmdb.env) mdb_env_close(g_lmdb.env);
    g_lmdb.env = nullptr;
}

// A new environment of rows() rows in one write transaction.
void append_lmdb() {
    close_lmdb();
    fs::remove_all(lmdb_dir());
    fs::create_directories(lmdb_dir());
    const auto t0 = std::chrono::steady_clock::now();
    open_lmdb();
    const Lmdb& l = g_lmdb;
    MDB_txn* txn = nullptr;
    lcheck(mdb_txn_begin(l.env, nullptr, 0, &txn), "mdb_txn_begin");
    char b[kRowBytes], k[kKeyBytes[0]];
    MDB_val none{0, nullptr};
    for (uint32_t i = 1; i <= rows(); ++i) {
        lmdb_row(i, row(i), b);
        MDB_val key{4, b + kId}, val{kRowBytes, b};
        lcheck(mdb_put(txn, l.rows, &key, &val, MDB_APPEND), "mdb_put");
        for (int o = 0; o < 3; ++o) {
            lmdb_key(o, b, k);
            MDB_val ok{kKeyBytes[o], k};
            lcheck(mdb_put(txn, l.order[o], &ok, &none, 0), "mdb_put");
        }
    }
    lcheck(mdb_txn_commit(txn), "mdb_txn_commit");
    record("lmdb.append", seconds_since(t0), rows());
}

void BM_Append_LMDB(benchmark::State& state) {
    for (auto _ : state) append_lmdb();
    state.SetItemsProcessed(static_cast<int64_t>(state.iterations()) * rows());
}

const Lmdb& lmdb() {
    if (!g_lmdb.env) append_lmdb();
    return g_lmdb;
}

// A read transaction and a cursor on the main order, renewed for each
// operation and given back at the end.
class LmdbReader {
public:
    LmdbReader() {
        lcheck(mdb_txn_begin(lmdb().env, nullptr, MDB_RDONLY, &m_txn), "mdb_txn_begin");
        lcheck(mdb_cursor_open(m_txn, g_lmdb.order[0], &m_cursor), "mdb_cursor_open");
        mdb_txn_reset(m_txn);
    }
    ~LmdbReader() {
        mdb_cursor_close(m_cursor);
        mdb_txn_abort(m_txn);
    }
    LmdbReader(const LmdbReader&) = delete;
    LmdbReader& operator=(const LmdbReader&) = delete;
    MDB_cursor* begin() {
        lcheck(mdb_txn_renew(m_txn), "mdb_txn_renew");
        lcheck(mdb_cursor_renew(m_txn, m_cursor), "mdb_cursor_renew");
        return m_cursor;
    }
    void end() { mdb_txn_reset(m_txn); }
    // The row of an order's entry (its key's last four bytes).
    const char* row_of(const MDB_val& key) {
        MDB_val id{4, static_cast<char*>(key.mv_data) + key.mv_size - 4}, row;
        lcheck(mdb_get(m_txn, g_lmdb.rows, &id, &row), "mdb_get");
        return static_cast<const char*>(row.mv_data);
    }

private:
    MDB_txn* m_txn = nullptr;
    MDB_cursor* m_cursor = nullptr;
};

// The seeks of seek_pass_sqlite(): the main order's key, its row read.
Pass seek_pass_lmdb(uint32_t n) {
    LmdbReader reader;
    const PassClock clock;
    uint32_t found = 0;
    for (uint32_t i = 0; i < lookups(); ++i) {
        std::string k = key1(row(1 + (i * 7919u) % n, Text::No));
        MDB_cursor* c = reader.begin();
        MDB_val key{k.size(), k.data()}, val;
        if (mdb_cursor_get(c, &key, &val, MDB_SET_RANGE) == MDB_SUCCESS && key.mv_size == k.size() + 4 &&
            std::memcmp(key.mv_data, k.data(), k.size()) == 0) {
            ++found;
            benchmark::DoNotOptimize(get_i64(reader.row_of(key) + kKwota));
        }
        reader.end();
    }
    const Pass pass = clock.per(lookups());
    if (found != lookups()) std::abort();
    return pass;
}

// As seek_sqlite(): the environment opened anew (the file mapped anew, the
// system's page cache holding it unless drop()), two passes, kept as
// "lmdb.seek_first" and "lmdb.seek".
void BM_Seek_LMDB(benchmark::State& state) {
    lmdb();
    for (auto _ : state) {
        close_lmdb();
        settle(lmdb_dir());
        open_lmdb();
        note_pass("lmdb.seek_first", seek_pass_lmdb(rows()));
        note_pass("lmdb.seek", seek_pass_lmdb(rows()));
    }
    state.SetItemsProcessed(static_cast<int64_t>(state.iterations()) * lookups() * 2);
}

void BM_Scan_LMDB(benchmark::State& state) {
    LmdbReader reader;
    for (auto _ : state) {
        const auto t0 = std::chrono::steady_clock::now();
        int64_t sum = 0;
        uint32_t n = 0;
        MDB_cursor* c = reader.begin();
        MDB_val key, val;
        for (int rc = mdb_cursor_get(c, &key, &val, MDB_FIRST); rc == MDB_SUCCESS;
             rc = mdb_cursor_get(c, &key, &val, MDB_NEXT)) {
            sum += get_i64(reader.row_of(key) + kKwota);
            ++n;
        }
        reader.end();
        if (n != rows()) std::abort();
        benchmark::DoNotOptimize(sum);
        record("lmdb.scan", seconds_since(t0), rows());
    }
    state.SetItemsProcessed(static_cast<int64_t>(state.iterations()) * rows());
}

// The list screen of window_dbf(): the first key at or after del+firma+mc,
// then 20 entries in the main order with their rows' numer and kwota.
void BM_Window_LMDB(benchmark::State& state) {
    LmdbReader reader;
    for (auto _ : state) {
        const auto t0 = std::chrono::steady_clock::now();
        uint32_t seen = 0;
        for (uint32_t i = 0; i < windows(); ++i) {
            const Row r = window_start(i);
            std::string k = r.del + r.firma + r.mc;
            MDB_cursor* c = reader.begin();
            MDB_val key{k.size(), k.data()}, val;
            int rc = mdb_cursor_get(c, &key, &val, MDB_SET_RANGE);
            for (int w = 0; w < kWindow && rc == MDB_SUCCESS; ++w) {
                const char* row = reader.row_of(key);
                benchmark::DoNotOptimize(std::string_view(row + kNumer, 20));
                benchmark::DoNotOptimize(get_i64(row + kKwota));
                ++seen;
                rc = mdb_cursor_get(c, &key, &val, MDB_NEXT);
            }
            reader.end();
        }
        if (seen < windows()) std::abort();
        record("lmdb.window", seconds_since(t0), windows());
    }
    state.SetItemsProcessed(static_cast<int64_t>(state.iterations()) * windows());
}

// One order's keys, made from the rows, sorted and loaded in key order
// (MDB_APPEND fills each page before it starts the next).
template <size_t Bytes>
void load_order(MDB_txn* txn, MDB_dbi rows_db, int order, MDB_dbi dbi) {
    std::vector<std::array<char, Bytes>> keys;
    keys.reserve(rows());
    MDB_cursor* c = nullptr;
    lcheck(mdb_cursor_open(txn, rows_db, &c), "mdb_cursor_open");
    MDB_val key, val;
    for (int rc = mdb_cursor_get(c, &key, &val, MDB_FIRST); rc == MDB_SUCCESS;
         rc = mdb_cursor_get(c, &key, &val, MDB_NEXT))
        lmdb_key(order, static_cast<const char*>(val.mv_data), keys.emplace_back().data());
    mdb_cursor_close(c);
    std::sort(keys.begin(), keys.end(),
              [](const auto& a, const auto& b) { return std::memcmp(a.data(), b.data(), Bytes) < 0; });
    MDB_val none{0, nullptr};
    for (auto& k : keys) {
        MDB_val ok{Bytes, k.data()};
        lcheck(mdb_put(txn, dbi, &ok, &none, MDB_APPEND), "mdb_put");
    }
}

// The three orders emptied and rebuilt from the rows in one write
// transaction, as the engine's reindex and SQLite's DROP and CREATE INDEX.
void BM_Reindex_LMDB(benchmark::State& state) {
    const Lmdb& l = lmdb();
    for (auto _ : state) {
        const auto t0 = std::chrono::steady_clock::now();
        MDB_txn* txn = nullptr;
        lcheck(mdb_txn_begin(l.env, nullptr, 0, &txn), "mdb_txn_begin");
        for (const MDB_dbi dbi : l.order) lcheck(mdb_drop(txn, dbi, 0), "mdb_drop");
        load_order<kKeyBytes[0]>(txn, l.rows, 0, l.order[0]);
        load_order<kKeyBytes[1]>(txn, l.rows, 1, l.order[1]);
        load_order<kKeyBytes[2]>(txn, l.rows, 2, l.order[2]);
        lcheck(mdb_txn_commit(txn), "mdb_txn_commit");
        record("lmdb.reindex", seconds_since(t0), 1);
        // Every row in every order again, none lost or doubled by the rebuild.
        MDB_txn* read = nullptr;
        lcheck(mdb_txn_begin(l.env, nullptr, MDB_RDONLY, &read), "mdb_txn_begin");
        for (const MDB_dbi dbi : l.order) {
            MDB_stat st{};
            lcheck(mdb_stat(read, dbi, &st), "mdb_stat");
            if (st.ms_entries != rows()) std::abort();
        }
        mdb_txn_abort(read);
    }
    state.SetItemsProcessed(static_cast<int64_t>(state.iterations()) * rows());
}
#else
void close_lmdb() {}
#endif

}  // namespace

namespace {

using Run = void (*)(benchmark::State&);

void add(const std::string& name, Run run, int round, int arg = -1) {
    const std::string n = rounds() > 1 && round > 0 ? name + "/round:" + std::to_string(round) : name;
    benchmark::internal::Benchmark* b = benchmark::RegisterBenchmark(n.c_str(), run);
    if (arg >= 0) b->Arg(arg);
    b->Iterations(1)->Unit(benchmark::kMillisecond);
}

// Round after round the engine's runs, then SQLite's.  In the first round
// the engine's peak memory is taken after its runs, before SQLite's; the
// runs on the large table come last, the engine's first, in one round.
const bool g_registered = [] {
    for (int round = 1; round <= rounds(); ++round) {
        add("BM_Append_TableEngine", BM_Append_TableEngine, round);
        add("BM_Append_TableEngineShared", BM_Append_TableEngineShared, round);
        add("BM_AppendEach_TableEngineShared", BM_AppendEach_TableEngineShared, round);
        add("BM_AppendSynced_TableEngineShared", BM_AppendSynced_TableEngineShared, round);
        add("BM_Seek_TableEngine", BM_Seek_TableEngine, round);
        add("BM_Seek_TableEngineShared", BM_Seek_TableEngineShared, round);
        add("BM_Scan_TableEngine", BM_Scan_TableEngine, round);
        add("BM_Scan_TableEngineShared", BM_Scan_TableEngineShared, round);
        add("BM_Window_TableEngine", BM_Window_TableEngine, round);
        add("BM_Window_TableEngineShared", BM_Window_TableEngineShared, round);
        if (round == 1) add("BM_PeakMemory_TableEngine", BM_PeakMemory_TableEngine, 0);
        add("BM_Reindex_TableEngine", BM_Reindex_TableEngine, round);
        // Argument 0: SQLite's defaults; 1: tuned.
        for (int setup : {0, 1}) add("BM_Append_SQLite", BM_Append_SQLite, round, setup);
        add("BM_AppendEach_SQLite", BM_AppendEach_SQLite, round);
        add("BM_AppendSynced_SQLite", BM_AppendSynced_SQLite, round);
        for (int setup : {0, 1}) add("BM_Seek_SQLite", BM_Seek_SQLite, round, setup);
        for (int setup : {0, 1}) add("BM_Scan_SQLite", BM_Scan_SQLite, round, setup);
        for (int setup : {0, 1}) add("BM_Window_SQLite", BM_Window_SQLite, round, setup);
        for (int setup : {0, 1}) add("BM_Reindex_SQLite", BM_Reindex_SQLite, round, setup);
#if TVX_BENCH_LMDB
        add("BM_Append_LMDB", BM_Append_LMDB, round);
        add("BM_Seek_LMDB", BM_Seek_LMDB, round);
        add("BM_Scan_LMDB", BM_Scan_LMDB, round);
        add("BM_Window_LMDB", BM_Window_LMDB, round);
        add("BM_Reindex_LMDB", BM_Reindex_LMDB, round);
#endif
    }
    if (scale()) {
        add("BM_Scale_TableEngine", BM_Scale_TableEngine, 0);
        for (int round = 1; round <= big_rounds(); ++round) {
            const std::string r = "/round:" + std::to_string(round);
            add("BM_ScaleSeek_TableEngine" + r, BM_ScaleSeek_TableEngine, 0);
            if (round == 1) add("BM_Scale_SQLite", BM_Scale_SQLite, 0);
            add("BM_ScaleSeek_SQLite" + r, BM_ScaleSeek_SQLite, 0);
        }
    }
    return true;
}();

}  // namespace

// The seeks' own process (see seek_in_fresh_process()) runs its two passes
// and ends before any benchmark runs; any other runs the benchmarks.
int main(int argc, char** argv) {
    if (const char* job = std::getenv(kSeekChild)) seek_child(job);
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}

// The table engine side by side with SQLite on a ledger-like table: ten
// fields, three indexes.  Append with index maintenance, SEEK by key, a full
// ordered scan and a reindex; the ratios print at the end.
//   build/bench/dbf/dbf_bench            (1,000,000 rows)
//   TVX_BENCH_SMOKE=1 ...                (10,000 rows)
#include <benchmark/benchmark.h>
#include <sqlite3.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <map>
#include <string>

#include "dbf/dbf.h"

using namespace tvx;
using namespace tvx::dbf;
namespace fs = std::filesystem;

namespace {

uint32_t rows() { return std::getenv("TVX_BENCH_SMOKE") ? 10000 : 1000000; }
uint32_t lookups() { return std::min<uint32_t>(rows(), 200000); }

fs::path make_folder() {
    const char* tmp = std::getenv("TMPDIR");
    fs::path d = fs::path(tmp ? tmp : "/tmp") / ("tvx_dbf_bench." + std::to_string(::getpid()));
    fs::remove_all(d);
    fs::create_directories(d);
    return d;
}
// Defined before the report, so it outlives it.
const fs::path g_folder = make_folder();
const fs::path& folder() { return g_folder; }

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

Row row(uint32_t i) {
    Mix rng{i};
    Row r;
    r.del = rng() % 20 ? "+" : "-";
    char b[32];
    std::snprintf(b, sizeof b, "%3u", static_cast<unsigned>(1 + rng() % 50));
    r.firma = b;
    const int mc = 1 + rng() % 12, dz = 1 + rng() % 28;
    std::snprintf(b, sizeof b, "%2d", mc);
    r.mc = b;
    std::snprintf(b, sizeof b, "%2d", dz);
    r.dzien = b;
    std::snprintf(b, sizeof b, "FV/%u/2024", i);
    r.numer = b;
    r.opis = "Sprzedaż towarów handlowych nr " + std::to_string(rng() % 100000);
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
std::map<std::string, double> g_results;
std::map<std::string, double>& results() { return g_results; }
struct Report {
    ~Report() {
        auto& m = results();
        std::printf("\nratio table engine / SQLite (time; below 1 is faster):\n");
        for (const char* what : {"append", "seek", "scan", "reindex"}) {
            const auto a = m.find(std::string("dbf.") + what), b = m.find(std::string("sqlite.") + what);
            if (a != m.end() && b != m.end() && b->second > 0)
                std::printf("  %-8s %6.2f   (%.3f s vs %.3f s)\n", what, a->second / b->second, a->second, b->second);
        }
        if (m.count("dbf.reindex_rss_mb")) std::printf("  reindex peak memory: %.1f MB\n", m["dbf.reindex_rss_mb"]);
        std::error_code ec;
        fs::remove_all(folder(), ec);
    }
} g_report;

double seconds_since(std::chrono::steady_clock::time_point t0) {
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
}

// ---- the table engine ----
const fs::path kTable = "oper.dbf";

std::vector<IndexDef> tags() {
    // oper: del+firma+mc+dzien+numer, oper2: del+firma+mc+numer, oper3: del+firma+mc+dzien
    return {{"oper", [](const Table& t) {
                 return std::string(t.raw(1)) + std::string(t.raw(2)) + std::string(t.raw(3)) +
                        std::string(t.raw(4)) + std::string(t.raw(5));
             }, {}, "del+firma+mc+dzien+numer"},
            {"oper2", [](const Table& t) {
                 return std::string(t.raw(1)) + std::string(t.raw(2)) + std::string(t.raw(3)) + std::string(t.raw(5));
             }, {}, "del+firma+mc+numer"},
            {"oper3", [](const Table& t) {
                 return std::string(t.raw(1)) + std::string(t.raw(2)) + std::string(t.raw(3)) + std::string(t.raw(4));
             }, {}, "del+firma+mc+dzien"}};
}

void append_dbf();

std::unique_ptr<Table> open_dbf() {
    // A benchmark picked alone by a filter makes its data first.
    if (!fs::exists(folder() / kTable)) append_dbf();
    auto r = Table::open(folder() / kTable, {Share::Exclusive});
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

void append_dbf() {
        fs::remove(folder() / kTable);
        for (const char* tag : {"oper.cdx", "oper2.cdx", "oper3.cdx"}) fs::remove(folder() / tag);
        const auto t0 = std::chrono::steady_clock::now();
        check(Table::create(folder() / kTable, {{"ID", FieldType::AutoInc, 4, 0},
                                                {"DEL", FieldType::Char, 1, 0},
                                                {"FIRMA", FieldType::Char, 3, 0},
                                                {"MC", FieldType::Char, 2, 0},
                                                {"DZIEN", FieldType::Char, 2, 0},
                                                {"NUMER", FieldType::Char, 20, 0},
                                                {"OPIS", FieldType::Char, 40, 0},
                                                {"KWOTA", FieldType::Numeric, 12, 2},
                                                {"VAT", FieldType::Numeric, 12, 2},
                                                {"DATA", FieldType::Date, 8, 0}}));
        auto t = open_dbf();
        for (uint32_t i = 1; i <= rows(); ++i) {
            const Row r = row(i);
            check(t->append_blank());
            check(t->put(1, Value(r.del)));
            check(t->put(2, Value(r.firma)));
            check(t->put(3, Value(r.mc)));
            check(t->put(4, Value(r.dzien)));
            check(t->put(5, Value(r.numer)));
            check(t->put(6, Value(r.opis)));
            check(t->put(7, Value(Decimal::from_cents(r.kwota))));
            check(t->put(8, Value(Decimal::from_cents(r.vat))));
            check(t->put(9, Value(r.data)));
        }
        check(t->close());
        results()["dbf.append"] = seconds_since(t0);
}

void BM_Append_TableEngine(benchmark::State& state) {
    for (auto _ : state) append_dbf();
    state.SetItemsProcessed(static_cast<int64_t>(state.iterations()) * rows());
}

void BM_Seek_TableEngine(benchmark::State& state) {
    auto t = open_dbf();
    for (auto _ : state) {
        const auto t0 = std::chrono::steady_clock::now();
        uint32_t found = 0;
        for (uint32_t i = 0; i < lookups(); ++i) {
            const Row r = row(1 + (i * 7919u) % rows());
            check(t->seek(key1(r)));
            found += t->found();
            benchmark::DoNotOptimize(t->number("KWOTA"));
        }
        if (found != lookups()) std::abort();
        results()["dbf.seek"] = seconds_since(t0);
    }
    state.SetItemsProcessed(static_cast<int64_t>(state.iterations()) * lookups());
}

void BM_Scan_TableEngine(benchmark::State& state) {
    auto t = open_dbf();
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
        results()["dbf.scan"] = seconds_since(t0);
    }
    set_deleted_filter(true);
    state.SetItemsProcessed(static_cast<int64_t>(state.iterations()) * rows());
}

long peak_rss_kb() {
    std::ifstream in("/proc/self/status");
    std::string line;
    while (std::getline(in, line))
        if (line.rfind("VmHWM:", 0) == 0) return std::atol(line.c_str() + 6);
    return 0;
}

void BM_Reindex_TableEngine(benchmark::State& state) {
    auto t = open_dbf();
    for (auto _ : state) {
        std::ofstream("/proc/self/clear_refs") << "5";
        const long before = peak_rss_kb();
        const auto t0 = std::chrono::steady_clock::now();
        check(t->reindex());
        results()["dbf.reindex"] = seconds_since(t0);
        results()["dbf.reindex_rss_mb"] = (peak_rss_kb() - before) / 1024.0;
    }
    state.SetItemsProcessed(static_cast<int64_t>(state.iterations()) * rows());
}

// ---- SQLite ----
sqlite3* g_db = nullptr;

void exec(const char* sql) {
    char* err = nullptr;
    if (sqlite3_exec(g_db, sql, nullptr, nullptr, &err) != SQLITE_OK) {
        std::fprintf(stderr, "%s: %s\n", sql, err);
        std::abort();
    }
}

const char* kIndexes =
    "CREATE INDEX i_oper ON oper(del, firma, mc, dzien, numer);"
    "CREATE INDEX i_oper2 ON oper(del, firma, mc, numer);"
    "CREATE INDEX i_oper3 ON oper(del, firma, mc, dzien);";

void append_sqlite() {
    {
        if (g_db) sqlite3_close(g_db);
        fs::remove(folder() / "oper.sqlite");
        const auto t0 = std::chrono::steady_clock::now();
        sqlite3_open((folder() / "oper.sqlite").c_str(), &g_db);
        exec("CREATE TABLE oper(id INTEGER PRIMARY KEY, del TEXT, firma TEXT, mc TEXT, dzien TEXT, numer TEXT,"
             " opis TEXT, kwota INTEGER, vat INTEGER, data TEXT)");
        exec(kIndexes);
        exec("BEGIN");
        sqlite3_stmt* st = nullptr;
        sqlite3_prepare_v2(g_db, "INSERT INTO oper VALUES(?,?,?,?,?,?,?,?,?,?)", -1, &st, nullptr);
        for (uint32_t i = 1; i <= rows(); ++i) {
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
        sqlite3_finalize(st);
        exec("COMMIT");
        results()["sqlite.append"] = seconds_since(t0);
    }
}

void BM_Append_SQLite(benchmark::State& state) {
    for (auto _ : state) append_sqlite();
    state.SetItemsProcessed(static_cast<int64_t>(state.iterations()) * rows());
}

void BM_Seek_SQLite(benchmark::State& state) {
    if (!g_db) append_sqlite();
    sqlite3_stmt* st = nullptr;
    sqlite3_prepare_v2(g_db,
                       "SELECT id, kwota FROM oper WHERE del=? AND firma=? AND mc=? AND dzien=? AND numer=?", -1,
                       &st, nullptr);
    for (auto _ : state) {
        const auto t0 = std::chrono::steady_clock::now();
        uint32_t found = 0;
        for (uint32_t i = 0; i < lookups(); ++i) {
            const Row r = row(1 + (i * 7919u) % rows());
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
        if (found != lookups()) std::abort();
        results()["sqlite.seek"] = seconds_since(t0);
    }
    sqlite3_finalize(st);
    state.SetItemsProcessed(static_cast<int64_t>(state.iterations()) * lookups());
}

void BM_Scan_SQLite(benchmark::State& state) {
    if (!g_db) append_sqlite();
    sqlite3_stmt* st = nullptr;
    sqlite3_prepare_v2(g_db, "SELECT kwota FROM oper ORDER BY del, firma, mc, dzien, numer", -1, &st, nullptr);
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
        results()["sqlite.scan"] = seconds_since(t0);
    }
    sqlite3_finalize(st);
    state.SetItemsProcessed(static_cast<int64_t>(state.iterations()) * rows());
}

void BM_Reindex_SQLite(benchmark::State& state) {
    if (!g_db) append_sqlite();
    for (auto _ : state) {
        const auto t0 = std::chrono::steady_clock::now();
        exec("DROP INDEX i_oper; DROP INDEX i_oper2; DROP INDEX i_oper3;");
        exec(kIndexes);
        results()["sqlite.reindex"] = seconds_since(t0);
    }
    state.SetItemsProcessed(static_cast<int64_t>(state.iterations()) * rows());
}

}  // namespace

BENCHMARK(BM_Append_TableEngine)->Iterations(1)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Append_SQLite)->Iterations(1)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Seek_TableEngine)->Iterations(1)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Seek_SQLite)->Iterations(1)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Scan_TableEngine)->Iterations(1)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Scan_SQLite)->Iterations(1)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Reindex_TableEngine)->Iterations(1)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Reindex_SQLite)->Iterations(1)->Unit(benchmark::kMillisecond);

// Posting flat-rate record rows through RYCZ_KSIEGUJ into one company's
// year, on shared tables, with the month totals, descriptions and monthly
// ordinals.
//   build/bench/ledger/record_bench          (100,000 rows)
//   TVX_BENCH_SMOKE=1 ...                    (2,000 rows)
// Targets: at least 20,000 rows a second; a new row on a full year costs at
// most twice what it costs on an empty year (the ratio prints at the end).
#include <benchmark/benchmark.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <map>
#include <memory>
#include <string>

#include "base/xbase.h"
#include "data/table_maintenance.h"
#include "dbf/dbf.h"
#include "year_folder.h"
#include "ledger/record.h"

using namespace tvx;
using namespace tvx::ledger;
namespace fs = std::filesystem;

namespace {

int rows() { return std::getenv("TVX_BENCH_SMOKE") ? 2000 : 100000; }

// Declared before g_report: statics are destroyed in reverse order, so the map is still alive when
// that destructor reads it.
std::map<std::string, double> g_results;

// Prints from its destructor, at program exit, when the benchmarks have left their figures in
// g_results. Each line needs its own keys, so a filtered run prints just what it measured.
struct Report {
    ~Report() {
        auto& r = g_results;
        if (r.count("rate")) std::printf("\nrows a second: %.0f (target at least 20000)\n", r["rate"]);
        if (r.count("empty") && r.count("full"))
            std::printf("new row on a full year / on an empty year: %.2f (target at most 2)\n", r["full"] / r["empty"]);
    }
} g_report;

class Year {
public:
    explicit Year(const std::string& name) {
        const char* tmp = std::getenv("TMPDIR");
        m_dir = fs::path(tmp ? tmp : "/tmp") / ("tvx_record_bench." + std::to_string(::getpid()) + "." + name);
        // Clears a folder left under the same name by an earlier process that had the same id.
        fs::remove_all(m_dir);
        fs::create_directories(m_dir);
        bench::prepare_year_folder(m_dir, {"ewid", "suma_mc", "tresc", "kontr", "rozr"}, "Sprzedaż");
        m_ctx.IDENT_FIR = "  1";
        m_ctx.PARAM_ROK = "2024";
        m_ctx.PARAM_LP = "T";
        m_ctx.ZRYCZALT = "T";
        m_ctx.FIRMA_RODZNRKS = "M";  // a year of 100,000 rows outgrows the five digits of LP
    }
    // Lets go of the books, then the tables, before deleting the folder they lie in. The
    // error_code overload keeps a failed deletion from throwing out of the destructor.
    ~Year() {
        m_books.reset();
        m_ws.close_all();
        std::error_code ec;
        fs::remove_all(m_dir, ec);
    }
    // Has to run before the first post(), since m_books is null until a month is open.
    void month(int m) {
        m_ws.close_all();
        m_ctx.MIESIAC = Month(m);
        auto b = OPENOPER(m_ws, m_dir, "EWID", m_ctx);
        if (!b.ok()) std::abort();
        m_books = std::make_unique<Books>(std::move(*b));
    }
    // The row depends on i and day alone, so runs post the same data. For i = 10: number
    // PAR/000010, description 10 of 40, amounts[1] = 1000 + 79190 = 80190 cents. The product i *
    // 7919 fits an int up to i of about 271,000.
    static RyczEntry row(int i, int day) {
        RyczEntry e;
        e.ZDZIEN = std::to_string(day);
        char number[32];
        std::snprintf(number, sizeof number, "PAR/%06d", i);
        e.ZNUMER = number;
        e.ZTRESC = "Sprzedaż " + std::to_string(i % 40);
        e.amounts[static_cast<size_t>(i % 9)] = Decimal::from_cents(1000 + (i * 7919) % 1000000);
        return e;
    }
    void post(const RyczEntry& e) {
        auto r = RYCZ_KSIEGUJ(*m_books, e);
        if (!r.ok()) {
            std::fprintf(stderr, "%s\n", r.error().message.c_str());
            std::abort();
        }
    }
    // Rounds the monthly share up so twelve months hold all n: 2,000 rows give 167 a month and 163
    // in December. With n = 0 no month is opened.
    void fill(int n) {
        const int per_month = (n + 11) / 12;
        int i = 0;
        for (int m = 1; m <= 12 && i < n; ++m) {
            month(m);
            // Days rise from 1 and stop at 28, which every month has: with 167 rows, k = 166 gives
            // 1 + 4648 / 167 = 28.
            for (int k = 0; k < per_month && i < n; ++k, ++i) post(row(i, 1 + k * 28 / per_month));
        }
    }

private:
    fs::path m_dir;
    dbf::Workspace m_ws;
    Context m_ctx;
    std::unique_ptr<Books> m_books;
};

void BM_PostYear(benchmark::State& state) {
    dbf::set_durable_sync(false);
    for (auto _ : state) {
        state.PauseTiming();
        auto year = std::make_unique<Year>("year");
        state.ResumeTiming();
        const auto t0 = std::chrono::steady_clock::now();
        year->fill(rows());
        // The time covers the month openings inside fill(), but not building or deleting the
        // folder.
        g_results["rate"] = rows() / std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
        state.PauseTiming();
        year.reset();
        state.ResumeTiming();
    }
    state.SetItemsProcessed(static_cast<int64_t>(state.iterations()) * rows());
}

// One more row at the end of December on a year holding `prefill` rows.
void new_row(benchmark::State& state, int prefill, const char* key) {
    dbf::set_durable_sync(false);
    Year year(key);
    year.fill(prefill);
    // Needed after an empty fill, which leaves no month open.
    year.month(12);
    // Numbering goes on from the prefill, so the new rows repeat none of its document numbers.
    int i = prefill;
    const auto t0 = std::chrono::steady_clock::now();
    for (auto _ : state) year.post(Year::row(i++, 28));
    // Seconds a row; the report uses just the ratio of the two keys.
    g_results[key] = std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count() /
                     static_cast<double>(state.iterations());
    state.SetItemsProcessed(static_cast<int64_t>(state.iterations()));
}

void BM_NewRow_EmptyYear(benchmark::State& state) { new_row(state, 0, "empty"); }
void BM_NewRow_FullYear(benchmark::State& state) { new_row(state, rows(), "full"); }

}  // namespace

// One iteration is already a whole year of rows.
BENCHMARK(BM_PostYear)->Iterations(1)->UseRealTime()->Unit(benchmark::kMillisecond);
// The count is fixed, and the same for both runs, because each iteration makes the year one row
// longer.
BENCHMARK(BM_NewRow_EmptyYear)->Iterations(2000)->UseRealTime()->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_NewRow_FullYear)->Iterations(2000)->UseRealTime()->Unit(benchmark::kMicrosecond);

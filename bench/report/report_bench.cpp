// The purchase register of a busy month: about 5,000 rows laid out with
// "rejz.frf" and rendered to PDF (written into TMPDIR, else /tmp).  Goal:
// at most 1 s for the whole printout as a user meets it, in a process that
// has not printed before (TVX_BENCH_ROUNDS such processes, 5 by default);
// beside it the same printout again and again in one process.  The medians
// and their spread print at the end.
#include <benchmark/benchmark.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include "../first_run.h"
#include "rejz_sample.h"
#include "report/report.h"

using namespace tvx;
using namespace tvx::report;

namespace {

// TVX_BENCH_ROWS=10000 for another size: the time grows with the rows.
int rows() {
    if (const char* n = std::getenv("TVX_BENCH_ROWS")) return std::max(1, std::atoi(n));
    return std::getenv("TVX_BENCH_SMOKE") ? 100 : 5000;
}

int rounds() {
    if (const char* n = std::getenv("TVX_BENCH_ROUNDS")) return std::max(1, std::atoi(n));
    return std::getenv("TVX_BENCH_SMOKE") ? 1 : 5;
}

// The whole printout in fresh processes (what a user who prints once waits
// for: the process's memory and fonts are new), and the seconds of each
// printout again in one process.
bench::FirstRuns g_first;
std::vector<double> g_again;
struct Printed {
    ~Printed() {
        if (g_first.wall.median < 0 && g_again.empty()) return;
        std::printf("\nthe register of %d rows laid out and rendered to PDF (goal at most 1 s), medians [spread]\n",
                    rows());
        std::printf("  the first printout of a process, %d rounds: ", rounds());
        bench::print_first_runs(g_first);
        std::printf("\n");
        if (g_again.empty()) return;
        const bench::Spread again = bench::spread_of(g_again);
        std::printf("  printed again in one process, %zu times: %.3f s [%.3f-%.3f]\n", g_again.size(), again.median,
                    again.low, again.high);
    }
} g_printed;

std::filesystem::path pdf_file() {
    const char* tmp = std::getenv("TMPDIR");
    return std::filesystem::path(tmp != nullptr && *tmp != '\0' ? tmp : "/tmp") /
           ("tvx-bench-rejz-" + std::to_string(::getpid()) + ".pdf");
}

Report filled() {
    Report r;
    if (!r.load_from_file(std::filesystem::path(TVX_SOURCE_DIR) / "frf" / "rejz.frf").ok()) std::abort();
    for (const auto& [k, v] : sample::rejz_values()) (void)r.add_value(k, v);
    r.add_dataset("pozycje");
    const int n = rows();
    for (int i = 1; i <= n; ++i)
        for (const auto& [k, v] : sample::rejz_row(i))
            (void)r.add_value("pozycje:" + std::to_string(i - 1) + ":" + k, v);
    return r;
}

// Registered first: no printout may have loaded the fonts before it.
void BM_RegisterFirstPrintout(benchmark::State& state) {
    Report r = filled();
    const auto pdf = pdf_file();
    for (auto _ : state) {
        g_first = bench::first_runs(rounds(), [&] { return r.prepare().ok() && r.save_pdf(pdf).ok(); });
        if (g_first.wall.median < 0) state.SkipWithError("printout failed");
    }
    state.counters["rows"] = rows();
    std::error_code ec;
    std::filesystem::remove(pdf, ec);
}
BENCHMARK(BM_RegisterFirstPrintout)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(1);

void BM_RegisterLayoutAndPdf(benchmark::State& state) {
    Report r = filled();
    const auto pdf = pdf_file();
    for (auto _ : state) {
        const auto start = std::chrono::steady_clock::now();
        if (!r.prepare().ok() || !r.save_pdf(pdf).ok()) {
            state.SkipWithError("printout failed");
            break;
        }
        g_again.push_back(std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count());
    }
    state.counters["pages"] = r.page_count();
    state.counters["rows"] = rows();
    std::error_code ec;
    std::filesystem::remove(pdf, ec);
}
BENCHMARK(BM_RegisterLayoutAndPdf)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(5);

void BM_RegisterLayoutOnly(benchmark::State& state) {
    Report r = filled();
    for (auto _ : state) {
        if (!r.prepare().ok()) {
            state.SkipWithError("layout failed");
            break;
        }
    }
    state.counters["pages"] = r.page_count();
}
BENCHMARK(BM_RegisterLayoutOnly)->Unit(benchmark::kMillisecond)->UseRealTime();

// Handing the data over, as the bridge does it value by value.
void BM_RegisterDataHandOver(benchmark::State& state) {
    for (auto _ : state) benchmark::DoNotOptimize(filled());
}
BENCHMARK(BM_RegisterDataHandOver)->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace

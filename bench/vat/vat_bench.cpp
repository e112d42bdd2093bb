// The VAT return of one quarter over 150,000 sales and 150,000 purchase rows
// of one company (with another company's rows around them), on shared
// tables, beside a plain ordered scan of the same rows.
//   build/bench/vat/vat_bench          (150,000 rows a register)
//   TVX_BENCH_SMOKE=1 ...              (3,000 rows a register)
// Target: the return within twice the time of the plain scan.
#include <benchmark/benchmark.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <vector>

#include "../cpu_time.h"
#include "../median.h"
#include "base/xbase.h"
#include "data/dictionary.h"
#include "data/table_maintenance.h"
#include "dbf/dbf.h"
#include "vat/vat_return.h"

using namespace tvx;
using namespace tvx::vat;
namespace fs = std::filesystem;

namespace {

// Rows of the measured company in one register. Only the presence of TVX_BENCH_SMOKE counts, so
// even TVX_BENCH_SMOKE=0 picks 3,000.
int rows() { return std::getenv("TVX_BENCH_SMOKE") ? 3000 : 150000; }

// Owns the temporary directory and the two open registers. Once the constructor is done, nothing
// here writes to the tables, so the rounds all read the same rows.
struct Folder {
    fs::path dir;
    std::unique_ptr<dbf::Table> rejs, rejz;

    // Creates the table from its dictionary entry, fills it through one handle and returns
    // another. The index is attached to both, because the attachment made on the first handle goes
    // away with it.
    std::unique_ptr<dbf::Table> make(const char* alias, bool purchases) {
        const fs::path file = dir / (std::string(alias) + ".dbf");
        (void)data::DBFUTWORZTABELE(alias, file);
        const data::Entry* entry = data::DBFZNAJDZTABLICE(alias);
        {
            // The exclusive handle lives in this block only, so it is gone before the file is
            // opened again below.
            auto t = std::move(dbf::Table::open(file, {dbf::Share::Exclusive}).value());
            (void)t->attach_index(entry->indexes.front().def());
            const int n = rows();
            // Three rows in four belong to the measured company, so n + n / 3 rows hold n of its
            // own: of 150,000 + 50,000 = 200,000 rows, 150,000 pass i % 4 != 3.
            for (int i = 0; i < n + n / 3; ++i) {
                (void)t->append_blank();
                // The company's own rows take months 4, 5 and 6 in turn. The others have i % 4 ==
                // 3, so i % 12 is 3, 7 or 11 and their months are 4, 8 and 12.
                const bool ours = i % 4 != 3;
                (void)t->put("DEL", Value("+"));
                (void)t->put("FIRMA", Value(ours ? "  1" : "  2"));
                (void)t->put("MC", Value(STR(Decimal(ours ? 4 + i % 3 : 1 + i % 12), 2)));
                (void)t->put("DZIEN", Value(" 5"));
                (void)t->put("NUMER", Value("F/" + std::to_string(i)));
                (void)t->put("WART22", Value(Decimal::from_cents(10000 + i)));
                (void)t->put("VAT22", Value(Decimal::from_cents(2300 + i)));
                if (purchases) {
                    (void)t->put("RACH", Value("F"));
                    (void)t->put("SP22", Value("P"));
                    (void)t->put("ZOM22", Value("O"));
                }
            }
            (void)t->flush();
        }
        auto t = std::move(dbf::Table::open(file).value());
        (void)t->attach_index(entry->indexes.front().def());
        return t;
    }

    Folder() {
        const char* tmp = std::getenv("TMPDIR");
        dir = fs::path(tmp ? tmp : "/tmp") / ("tvx_vat_bench." + std::to_string(::getpid()));
        // The process id keeps runs at the same time apart; a directory left by an earlier process
        // with the same id is cleared first.
        fs::remove_all(dir);
        fs::create_directories(dir);
        rejs = make("rejs", false);
        rejz = make("rejz", true);
    }
    // The tables are closed by hand because members are destroyed only after this body, which
    // would be after their files were removed.
    ~Folder() {
        rejs.reset();
        rejz.reset();
        fs::remove_all(dir);
    }
};

// Built on the first call and kept until exit, so the benchmarks share one set of tables. They
// call it before their timed loops, which keeps the filling out of the figures.
Folder& folder() {
    static Folder f;
    return f;
}

// Starts from fresh sums on each call, so no round adds to another. Month 5 lies in the quarter of
// months 4 to 6, the ones make() gives company "  1".
void return_of_a_quarter(Folder& f) {
    ReturnSums sums(ReturnSettings{"7K", Decimal(), false});
    (void)add_period_rows(sums, *f.rejs, *f.rejz, "  1", return_period("7K", 5));
    benchmark::DoNotOptimize(sums.figures({}).P76);
}

// The same rows walked in the same order, reading only what the walk needs.
void plain_ordered_scan(Folder& f) {
    long n = 0;
    // The sought text joins the DEL, FIRMA and MC values of the company's first month: "+", "  1"
    // and " 4". The loop stops at the first row of another company or of a month past 6, so it
    // depends on the rows coming in index order.
    for (dbf::Table* t : {f.rejs.get(), f.rejz.get()}) {
        (void)t->seek("+  1 4", true);
        for (; !t->eof() && t->text("FIRMA") == "  1" && VAL(t->text("MC")).to_int() <= 6; (void)t->skip(1)) ++n;
    }
    benchmark::DoNotOptimize(n);
}

void BM_ReturnOfAQuarter(benchmark::State& state) {
    Folder& f = folder();
    for (auto _ : state) return_of_a_quarter(f);
    // Counts the company's rows of both registers, 300,000 an iteration in a full run; the other
    // company's rows are left out.
    state.counters["rows/s"] =
        benchmark::Counter(2.0 * rows() * static_cast<double>(state.iterations()), benchmark::Counter::kIsRate);
}
BENCHMARK(BM_ReturnOfAQuarter)->Unit(benchmark::kMillisecond);

void BM_PlainOrderedScan(benchmark::State& state) {
    Folder& f = folder();
    for (auto _ : state) plain_ordered_scan(f);
    state.counters["rows/s"] =
        benchmark::Counter(2.0 * rows() * static_cast<double>(state.iterations()), benchmark::Counter::kIsRate);
}
BENCHMARK(BM_PlainOrderedScan)->Unit(benchmark::kMillisecond);

// Wall and CPU seconds of one run.
struct Took {
    double wall = 0, cpu = 0;
};
// The CPU clock is read before the wall clock at the start and after it at the end, since a braced
// list is evaluated from left to right.
Took seconds_of(void (*run)(Folder&), Folder& f) {
    const double cpu = bench::thread_cpu_seconds();
    const auto start = std::chrono::steady_clock::now();
    run(f);
    return {std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count(),
            bench::thread_cpu_seconds() - cpu};
}

using tvx::bench::median;

// The return and the scan round by round, so that the load of a shared
// machine falls on both alike; the ratio of the medians prints at the end,
// of the wall times and of the CPU times.
struct Ratio {
    // A median below zero means that the comparison did not run.
    double median = -1, low = 0, high = 0;
};
Ratio g_wall, g_cpu;
double g_return_ms = 0, g_scan_ms = 0, g_return_cpu_ms = 0, g_scan_cpu_ms = 0;
struct RatioPrinted {
    // Runs when the static object is destroyed at exit, so the lines come after the benchmark
    // table. A filter that leaves the comparison out prints nothing.
    ~RatioPrinted() {
        if (g_wall.median < 0) return;
        std::printf("\nthe return %.1f ms (CPU %.1f), the plain scan %.1f ms (CPU %.1f), medians of rounds in turn\n",
                    g_return_ms, g_return_cpu_ms, g_scan_ms, g_scan_cpu_ms);
        std::printf(
            "the return / the plain scan = %.2f (rounds %.2f..%.2f; target at most 2); CPU %.2f (rounds "
            "%.2f..%.2f)\n",
            g_wall.median, g_wall.low, g_wall.high, g_cpu.median, g_cpu.low, g_cpu.high);
    }
} g_ratio_printed;

void BM_ReturnAgainstScan(benchmark::State& state) {
    Folder& f = folder();
    const int rounds = std::getenv("TVX_BENCH_SMOKE") ? 1 : 9;
    for (auto _ : state) {
        std::vector<double> ret, scan, ratio, ret_cpu, scan_cpu, ratio_cpu;
        for (int i = 0; i < rounds; ++i) {
            const Took r = seconds_of(return_of_a_quarter, f), s = seconds_of(plain_ordered_scan, f);
            ret.push_back(r.wall);
            scan.push_back(s.wall);
            ratio.push_back(r.wall / s.wall);
            ret_cpu.push_back(r.cpu);
            scan_cpu.push_back(s.cpu);
            ratio_cpu.push_back(r.cpu / s.cpu);
        }
        // Divides the medians and takes the range from the single rounds. Returns of 2, 4 and 9
        // against scans of 1, 4 and 3 give 4 / 3 = 1.33 with a range of 1 to 3.
        auto of = [](const std::vector<double>& a, const std::vector<double>& b, const std::vector<double>& each) {
            return Ratio{median(a) / median(b), *std::min_element(each.begin(), each.end()),
                         *std::max_element(each.begin(), each.end())};
        };
        g_wall = of(ret, scan, ratio);
        g_cpu = of(ret_cpu, scan_cpu, ratio_cpu);
        g_return_ms = median(ret) * 1e3;
        g_scan_ms = median(scan) * 1e3;
        g_return_cpu_ms = median(ret_cpu) * 1e3;
        g_scan_cpu_ms = median(scan_cpu) * 1e3;
        state.counters["ratio"] = g_wall.median;
    }
}
// One iteration is enough, as the body does its own rounds; a further one would overwrite the
// global results.
BENCHMARK(BM_ReturnAgainstScan)->Unit(benchmark::kMillisecond)->Iterations(1);

}  // namespace

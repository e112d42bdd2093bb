// RIZUZI_PRZENUMERUJ over 100,000 ledger rows and 20,000 flat-rate record
// rows of 50 companies, against reindexing the same two tables.  Target: the
// renumbering within 1.5 times the reindex; a second run, with every ordinal
// already right, writes nothing (the files stay byte for byte).
//   build/bench/ledger/renumber_bench        (the sizes above)
//   TVX_BENCH_SMOKE=1 ...                    (100 times smaller)
#include <benchmark/benchmark.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <map>
#include <string>

#include "base/files.h"
#include "base/xbase.h"
#include "data/dictionary.h"
#include "data/table_maintenance.h"
#include "dbf/dbf.h"
#include "ledger/renumber.h"

using namespace tvx;
namespace fs = std::filesystem;

namespace {

constexpr int kCompanies = 50;

// Only the presence of the variable counts: TVX_BENCH_SMOKE=0 picks the small sizes too.
int ledger_rows() { return std::getenv("TVX_BENCH_SMOKE") ? 1000 : 100000; }
int record_rows() { return std::getenv("TVX_BENCH_SMOKE") ? 200 : 20000; }

// Mean seconds per iteration under "reindex" and "renumber". The library may call a benchmark
// several times with growing iteration counts; each call overwrites its entry, so the last one
// stays.
std::map<std::string, double> g_results;

// Prints from its destructor, at program exit. g_report is defined after g_results and so is
// destroyed before it, which keeps the map alive while it is read.
struct Report {
    ~Report() {
        // Both entries are needed: with a filter that ran one benchmark alone, operator[] would
        // insert a 0 and the ratio would mean nothing.
        if (g_results.count("renumber") && g_results.count("reindex"))
            std::printf("\nrenumbering / reindex of OPER and EWID: %.2f (target at most 1.5)\n",
                        g_results["renumber"] / g_results["reindex"]);
    }
} g_report;

std::unique_ptr<dbf::Table> open(const fs::path& file) {
    return std::move(dbf::Table::open(file, {dbf::Share::Exclusive, dbf::Access::ReadWrite})).value();
}

void fill(const fs::path& file, int count) {
    auto t = open(file);
    // The multipliers scatter the rows instead of writing them in order: i = 1 gives company 2,
    // month 8, day 14, number FV/7919. As 7919 shares no factor with 100000, the numbers do not
    // repeat within 100,000 rows. The product i * 7919 must fit an int, which holds up to about
    // 271,000 rows.
    for (int i = 0; i < count; ++i) {
        // Each call stands to the left of && so that it runs even after an earlier one failed; the
        // row's outcome is tested once, below.
        bool ok = t->append_blank().ok();
        ok = t->put("DEL", Value("+")).ok() && ok;
        ok = t->put("FIRMA", Value(STR(Decimal(i % kCompanies + 1), 3))).ok() && ok;
        ok = t->put("MC", Value(STR(Decimal(i * 7 % 12 + 1), 2))).ok() && ok;
        ok = t->put("DZIEN", Value(STR(Decimal(i * 13 % 28 + 1), 2))).ok() && ok;
        ok = t->put("NUMER", Value("FV/" + std::to_string(i * 7919 % 100000))).ok() && ok;
        if (!ok) {
            std::fprintf(stderr, "%s: row %d not written\n", file.c_str(), i);
            std::abort();
        }
    }
    (void)t->commit();
}

// Every ordinal of a book wrong again, its index files kept up to date so
// the renumbering finds them current.
void scramble(const fs::path& folder, const char* alias) {
    const data::Entry* e = data::DBFZNAJDZTABLICE(alias);
    auto t = open(folder / e->file);
    for (const data::IndexSpec& ix : e->indexes) (void)t->attach_index(ix.def());
    // Looked up once, so the loop does not search for the field by name at each row.
    const int lp = t->field_index("LP");
    // Record numbers start at 1, so the count itself is included. Going by record number keeps the
    // walk independent of the index keys that change as LP is written.
    for (uint32_t n = 1; n <= t->reccount(); ++n) {
        (void)t->go_to(n);
        (void)t->put(lp, Value(Decimal(0)));
    }
    (void)t->commit();
}

struct Folder {
    fs::path dir;
    Folder() {
        // The process number keeps two runs at the same time apart; the removal below clears what
        // an earlier process with the same number may have left.
        dir = fs::temp_directory_path() / ("tvx-bench-renumber-" + std::to_string(getpid()));
        fs::remove_all(dir);
        fs::create_directories(dir);
        (void)data::DBFUTWORZWSZYSTKO(dir);
        {
            // The inner block closes this exclusively opened table before the renumbering below
            // works on the folder.
            auto firma = open(dir / "firma.dbf");
            // Two settings vary independently: every third company gets LICZBA 100, every second
            // RODZNRKS "M". Company 6 has both, company 3 has 100 with "R", company 1 has 1 with
            // "R".
            for (int c = 1; c <= kCompanies; ++c) {
                (void)firma->append_blank();
                (void)firma->put("DEL", Value("+"));
                (void)firma->put("LICZBA", Value(Decimal(c % 3 == 0 ? 100 : 1)));
                (void)firma->put("RODZNRKS", Value(c % 2 == 0 ? "M" : "R"));
            }
            (void)firma->commit();
        }
        fill(dir / "oper.dbf", ledger_rows());
        fill(dir / "ewid.dbf", record_rows());
        // The index files, so that neither side builds them on its first open.
        (void)ledger::RIZUZI_PRZENUMERUJ(dir, {});
    }
    ~Folder() { fs::remove_all(dir); }
};

// Built at the first call and shared by the benchmarks here, each of which calls it before its
// timed loop, so filling the tables is not measured. Changes one benchmark makes to the tables are
// there for the next.
Folder& folder() {
    static Folder f;
    return f;
}

// Seconds of the timed part of one run, for the ratio printed at the end.
struct Clock {
    std::chrono::steady_clock::time_point start = std::chrono::steady_clock::now();
    double seconds() const { return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count(); }
};

void BM_ReindexOperAndEwid(benchmark::State& state) {
    Folder& f = folder();
    double total = 0;
    for (auto _ : state) {
        // Covers opening the tables and attaching their indexes as well as the reindex. Each table
        // is also closed within the measured time, as t goes out of scope before the clock is
        // read.
        Clock clock;
        for (const char* alias : {"OPER", "EWID"}) {
            const data::Entry* e = data::DBFZNAJDZTABLICE(alias);
            auto t = open(f.dir / e->file);
            for (const data::IndexSpec& ix : e->indexes) (void)t->attach_index(ix.def());
            if (auto st = t->reindex(); !st) state.SkipWithError(st.error().message.c_str());
        }
        total += clock.seconds();
    }
    if (state.iterations() > 0) g_results["reindex"] = total / static_cast<double>(state.iterations());
    state.counters["rows"] = ledger_rows() + record_rows();
}
// Wall-clock time, because waiting for the disk would not show in CPU time.
BENCHMARK(BM_ReindexOperAndEwid)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_RenumberWrongOrdinals(benchmark::State& state) {
    Folder& f = folder();
    double total = 0;
    for (auto _ : state) {
        // Spoiling the ordinals is kept out of both measures: the library's timer is paused, and
        // the Clock starts only after it resumes. Without the scramble, later iterations would
        // find the ordinals already right.
        state.PauseTiming();
        scramble(f.dir, "OPER");
        scramble(f.dir, "EWID");
        state.ResumeTiming();
        Clock clock;
        if (auto st = ledger::RIZUZI_PRZENUMERUJ(f.dir, {}); !st) state.SkipWithError(st.error().message.c_str());
        total += clock.seconds();
    }
    if (state.iterations() > 0) g_results["renumber"] = total / static_cast<double>(state.iterations());
    state.counters["rows"] = ledger_rows() + record_rows();
}
BENCHMARK(BM_RenumberWrongOrdinals)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_RenumberAgainWritesNothing(benchmark::State& state) {
    Folder& f = folder();
    (void)ledger::RIZUZI_PRZENUMERUJ(f.dir, {});
    // Taken after the untimed run above, which has already put right whatever ordinals the other
    // benchmarks left wrong.
    const auto before = read_file(f.dir / "oper.dbf");
    for (auto _ : state)
        if (auto st = ledger::RIZUZI_PRZENUMERUJ(f.dir, {}); !st) state.SkipWithError(st.error().message.c_str());
    // The two fallbacks differ on purpose: if both reads fail, "" against "-" still counts as a
    // change instead of passing as equal. The comparison covers oper.dbf, not ewid.dbf.
    if (read_file(f.dir / "oper.dbf").value_or("") != before.value_or("-"))
        state.SkipWithError("a second renumbering changed the ledger");
}
BENCHMARK(BM_RenumberAgainWritesNothing)->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace

// Both passes of the owner's advance computation (gather from OPER and
// DANE_MC, compute, store) for one owner of a company whose year holds
// 100,000 ledger documents, with another company's documents between them.
//   build/bench/incometax/incometax_bench        (100,000 documents)
//   TVX_BENCH_SMOKE=1 ...                        (2,000 documents)
// Target: at least 500,000 ledger rows a second gathered, so that a pass
// takes under 0.2 s (the rows/s counter shows it).
#include <benchmark/benchmark.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>

#include "base/xbase.h"
#include "data/dictionary.h"
#include "data/table_maintenance.h"
#include "dbf/dbf.h"
#include "incometax/advance.h"

using namespace tvx;
using namespace tvx::incometax;
namespace fs = std::filesystem;

namespace {

// The variable only has to be set: an empty value or "0" also selects the small run.
int documents() { return std::getenv("TVX_BENCH_SMOKE") ? 2000 : 100000; }

// Builds both tables once and holds them open for the whole measurement. The directory carries the
// process id, so runs side by side keep apart, and a leftover of the same name is cleared first.
struct Folder {
    fs::path dir;
    std::unique_ptr<dbf::Table> oper, dane_mc;

    Folder() {
        const char* tmp = std::getenv("TMPDIR");
        dir = fs::path(tmp ? tmp : "/tmp") / ("tvx_incometax_bench." + std::to_string(::getpid()));
        fs::remove_all(dir);
        fs::create_directories(dir);
        (void)data::DBFUTWORZTABELE("oper", dir / "oper.dbf");
        (void)data::DBFUTWORZTABELE("dane_mc", dir / "dane_mc.dbf");
        oper = std::move(dbf::Table::open(dir / "oper.dbf", {dbf::Share::Exclusive}).value());
        const data::Entry* entry = data::DBFZNAJDZTABLICE("OPER");
        (void)oper->attach_index(entry->index("oper")->def());
        const int n = documents();
        // A quarter more rows than documents(), since every fifth goes to the other company: n =
        // 100,000 gives 125,000 rows, 25,000 of them foreign, leaving exactly n for "  1".
        // BM_AdvanceBothPasses relies on this when it counts rows. Month and column both follow i,
        // so odd months get only ZAKUP and even months only WYR_TOW.
        for (int i = 0; i < n + n / 4; ++i) {
            (void)oper->append_blank();
            const bool ours = i % 5 != 4;
            (void)oper->put("DEL", Value("+"));
            (void)oper->put("FIRMA", Value(ours ? "  1" : "  2"));
            (void)oper->put("MC", Value(STR(Decimal(i % 12 + 1), 2)));
            (void)oper->put("DZIEN", Value(" 5"));
            (void)oper->put("NUMER", Value("FV/" + std::to_string(i)));
            (void)oper->put(i % 2 ? "WYR_TOW" : "ZAKUP", Value(Decimal::from_cents(12345 + i)));
        }
        (void)oper->flush();
        (void)oper->set_order(1);
        dane_mc = std::move(dbf::Table::open(dir / "dane_mc.dbf", {dbf::Share::Exclusive}).value());
        // The rows carry owner_ident(1), matching the owner number 1 that the benchmark gathers
        // by.
        for (int m = 1; m <= 12; ++m) {
            (void)dane_mc->append_blank();
            (void)dane_mc->put("DEL", Value("+"));
            (void)dane_mc->put("IDENT", Value(owner_ident(1)));
            (void)dane_mc->put("MC", Value(STR(Decimal(m), 2)));
            (void)dane_mc->put("SKLADKI", Value(Decimal(1500)));
        }
        (void)dane_mc->flush();
    }
    // Closes the tables before their files go; left to member destruction, they would close only
    // after the directory was removed.
    ~Folder() {
        oper.reset();
        dane_mc.reset();
        fs::remove_all(dir);
    }
};

// Filling the folder stays outside the timed loop. Both tables are gathered anew in each pass, so
// the second pass, and every later iteration, starts from the months the previous one stored.
void BM_AdvanceBothPasses(benchmark::State& state) {
    Folder f;
    AdvanceInput in;
    in.owner.recno = 1;
    in.owner.SPOSOB = "P";
    in.owner.UDZIAL.fill("   /   ");
    in.owner.UDZIAL[0] = "  1/1  ";
    in.owner.PARAM_KW = in.owner.PARAM_KW2 = Decimal(3600);
    in.scale = {{Decimal(0), Decimal(12), {}, {}, 1}, {*Decimal::parse("120000.01"), Decimal(32), {}, {}, 2}};
    int64_t rows = 0;
    for (auto _ : state) {
        for (bool zus : {true, false}) {
            in.ledger = *gather_ledger(*f.oper, "  1");
            in.months = *gather_owner_months(*f.dane_mc, 1);
            in.settings.zus_services = zus;
            const AdvanceLists lists = P_DOCHOD_LICZ(in);
            benchmark::DoNotOptimize(lists.A_PK13(2, 12));
            if (!store_advances(*f.dane_mc, in.months, lists).ok()) state.SkipWithError("store failed");
            // Counts the company's own rows only, 200,000 per iteration at full size.
            rows += documents();
        }
    }
    // The time divided by includes computing and storing, not just gathering: 100,000 rows in 0.2
    // s is the 500,000 of the target.
    state.counters["rows/s"] = benchmark::Counter(static_cast<double>(rows), benchmark::Counter::kIsRate);
}
BENCHMARK(BM_AdvanceBothPasses)->Unit(benchmark::kMillisecond);

}  // namespace

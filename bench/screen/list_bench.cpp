// A full repaint of a 25x80 list screen through DISP, and one PgDn in it,
// over lists of growing size: both must stay under 1 ms and must not grow
// with the list.
#include <benchmark/benchmark.h>

#include <cstdio>
#include <cstdlib>
#include <memory>

#include "base/xbase.h"
#include "screen/headless.h"
#include "shell/list_browser.h"

namespace {

using namespace tvx;
using namespace tvx::shell;

bool smoke() { return std::getenv("TVX_BENCH_SMOKE") != nullptr; }

std::vector<std::string> make_keys(int64_t n) {
    std::vector<std::string> keys;
    keys.reserve(static_cast<size_t>(n));
    char k[24];
    for (int64_t i = 0; i < n; ++i) {
        std::snprintf(k, sizeof k, "%09lld", static_cast<long long>(i));
        keys.emplace_back(k);
    }
    return keys;
}

struct Fixture {
    screen::TestScreen t;
    MemorySource src;
    ListScreen ls;

    explicit Fixture(int64_t rows) : src(make_keys(rows)) {
        t.term().set_exhausted_limit(1 << 30);
        ls.ROW_G = 2;
        ls.ROW_D = 22;
        ls.COL_L = 0;
        ls.COL_P = 79;
        ls.INVERS = "N/W";
        ls.ESC = "27";
        ls.STOP = "";
        ls.SBOT = "999999999";
        // A line as a list screen builds it: a number, a date, a name and two amounts.
        ls.PROC = [this] {
            const std::string& k = src.key();
            Decimal amount = Decimal::from_cents(static_cast<int64_t>(src.index()) * 137 % 10000000);
            return k + " " + DTOC(*Date::from_ymd(2024, 1 + static_cast<int>(src.index() % 12), 15)) + " " +
                   PADR("Kontrahent " + k, 30) + TRANSFORM(amount, "@E 999 999 999.99") +
                   TRANSFORM(amount / Decimal(4), "@E 999 999.99");
        };
        ls.source = &src;
        src.seek(k_middle(rows));
    }
    static std::string k_middle(int64_t rows) {
        char k[24];
        std::snprintf(k, sizeof k, "%09lld", static_cast<long long>(rows / 2));
        return k;
    }
};

void BM_DispFullRepaint(benchmark::State& state) {
    Fixture f(state.range(0));
    for (auto _ : state) {
        f.ls.DISP = true;
        benchmark::DoNotOptimize(DISP(f.ls, 12));
        f.t.screen().flush();
    }
}

void BM_PgDn(benchmark::State& state) {
    Fixture f(state.range(0));
    f.ls.DISP = true;
    int row = DISP(f.ls, 2);
    for (auto _ : state) {
        state.PauseTiming();
        if (f.src.index() + 50 >= f.src.size()) {
            f.src.seek("");
            f.ls.DISP = true;
            row = DISP(f.ls, 2);
        }
        f.t.key(screen::K_PGDN);
        f.t.key(screen::K_ESC);
        f.ls.DISP = false;  // entering WYBOR only marks the current row
        state.ResumeTiming();
        row = WYBOR(f.ls, row);
        f.t.screen().flush();
    }
}

void sizes(benchmark::internal::Benchmark* b) {
    b->Arg(1000);
    if (!smoke()) b->Arg(1000000);
    b->Unit(benchmark::kMicrosecond);
}

BENCHMARK(BM_DispFullRepaint)->Apply(sizes);
BENCHMARK(BM_PgDn)->Apply(sizes);

}  // namespace

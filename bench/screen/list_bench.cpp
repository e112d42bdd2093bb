// A full repaint of a 25x80 list screen through DISP, and one PgDn in it,
// over lists of growing size: both must stay under 1 ms and must not grow
// with the list.
#include <benchmark/benchmark.h>

#include <cstdio>
#include <cstdlib>
#include <memory>
#include <string>

#include "base/xbase.h"
#include "dbf/dbf.h"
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

// The window, highlight and exit key of both list screens; `bottom` is the
// key past the last row.
void whole_screen(ListScreen& ls, std::string bottom) {
    ls.ROW_G = 2;
    ls.ROW_D = 22;
    ls.COL_L = 0;
    ls.COL_P = 79;
    ls.INVERS = "N/W";
    ls.ESC = "27";
    ls.STOP = "";
    ls.SBOT = std::move(bottom);
}

// A full repaint of a fixture's list screen.
template <class F>
void full_repaint(benchmark::State& state) {
    F f(state.range(0));
    for (auto _ : state) {
        f.ls.DISP = true;
        benchmark::DoNotOptimize(DISP(f.ls, 12));
        f.t.screen().flush();
    }
}

struct Fixture {
    screen::TestScreen t;
    MemorySource src;
    ListScreen ls;

    explicit Fixture(int64_t rows) : src(make_keys(rows)) {
        t.term().set_exhausted_limit(1 << 30);
        whole_screen(ls, "999999999");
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

void BM_DispFullRepaint(benchmark::State& state) { full_repaint<Fixture>(state); }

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

// The same list screen over a table of the engine, in the order of an index
// on the name, as the program's list screens browse.
struct TableFixture {
    screen::TestScreen t;
    std::unique_ptr<dbf::Table> table;
    std::unique_ptr<TableSource> src;
    ListScreen ls;

    explicit TableFixture(int64_t rows) {
        t.term().set_exhausted_limit(1 << 30);
        const std::string file = "/tmp/tvx-bench-list-" + std::to_string(rows) + ".dbf";
        dbf::Structure s = {{"ID", dbf::FieldType::AutoInc, 4, 0},
                            {"NAZWA", dbf::FieldType::Char, 30, 0},
                            {"KWOTA", dbf::FieldType::Numeric, 12, 2}};
        auto opened = dbf::Table::open(file, {dbf::Share::Exclusive});
        if (!opened.ok() || (*opened)->reccount() != rows) {
            std::remove(file.c_str());
            std::remove((file.substr(0, file.size() - 4) + ".cdx").c_str());
            if (!dbf::Table::create(file, s).ok()) std::abort();
            opened = dbf::Table::open(file, {dbf::Share::Exclusive});
            if (!opened.ok()) std::abort();
            char name[32];
            for (int64_t i = 0; i < rows; ++i) {
                std::snprintf(name, sizeof name, "Kontrahent %09lld", static_cast<long long>((i * 7919) % rows));
                (void)(*opened)->append_blank();
                (void)(*opened)->put(1, Value(std::string(name)));
                (void)(*opened)->put(2, Value(Decimal::from_cents(i * 137 % 10000000)));
            }
            (void)(*opened)->flush();
        }
        table = std::move(*opened);
        dbf::IndexDef by_name{"tvx-bench-list-" + std::to_string(rows) + "-nazwa",
                              [](const dbf::Table& tb) { return std::string(tb.raw(1)); },
                              {}};
        if (!table->attach_index(by_name).ok()) std::abort();
        src = std::make_unique<TableSource>(*table);
        whole_screen(ls, "~");
        ls.PROC = [this] {
            return STR(Decimal(static_cast<int64_t>(table->recno())), 8) + " " + PADR(table->text("NAZWA"), 30) +
                   TRANSFORM(table->number("KWOTA"), "@E 999 999 999.99");
        };
        ls.source = src.get();
        (void)table->go_top();
        (void)table->skip(rows / 2);
    }
};

void BM_TableDispFullRepaint(benchmark::State& state) { full_repaint<TableFixture>(state); }

void BM_TablePgDn(benchmark::State& state) {
    TableFixture f(state.range(0));
    int row = DISP(f.ls, 2);
    int64_t done = 0;
    for (auto _ : state) {
        state.PauseTiming();
        if (++done % std::max<int64_t>(1, state.range(0) / 50) == 0) {  // stay clear of the end of the table
            (void)f.table->go_top();
            (void)f.table->skip(state.range(0) / 4);
            f.ls.DISP = true;
            row = DISP(f.ls, 2);
        }
        f.t.key(screen::K_PGDN);
        f.t.key(screen::K_ESC);
        f.ls.DISP = false;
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
BENCHMARK(BM_TableDispFullRepaint)->Apply(sizes);
BENCHMARK(BM_TablePgDn)->Apply(sizes);

}  // namespace

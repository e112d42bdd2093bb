// Fixed assets of one company: new cards written with their plans, and the
// month's write-offs over all of them.
//   build/bench/assets/assets_bench          (10,000 assets)
//   TVX_BENCH_SMOKE=1 ...                    (1,000 assets)
// Targets: at least 2,000 new cards with their plans a second; the month's
// write-offs at least 100,000 assets a second, and no slower per asset over
// 10,000 assets than over 1,000 (within 2x; the ratio prints at the end);
// the card register of 2,000 cards with 2,000 value changes in under 0.2 s
// as text, and laid out and rendered to PDF in under 2 s.
#include <benchmark/benchmark.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <map>
#include <memory>
#include <optional>
#include <string>

#include "assets/assets.h"
#include "assets/printouts.h"
#include "print/graphic_report.h"
#include "base/xbase.h"
#include "data/table_maintenance.h"
#include "dbf/dbf.h"

using namespace tvx;
namespace fs = std::filesystem;

namespace {

// Only the presence of the variable counts, so TVX_BENCH_SMOKE=0 gives 1,000 assets too.
int assets() { return std::getenv("TVX_BENCH_SMOKE") ? 1000 : 10000; }

std::map<std::string, double>& per_asset() {
    static std::map<std::string, double> r;
    return r;
}

struct Report {
    // The figures are made before the report, so they outlive it.
    Report() { per_asset(); }
    // Runs at program exit. The ratio needs both figures, so a filter that leaves out one of the
    // two write-off benchmarks prints nothing; in a smoke run both cover 1,000 assets and the
    // ratio should be near 1.
    ~Report() {
        auto& r = per_asset();
        if (r.count("small") && r.count("full"))
            std::printf("\nwrite-offs per asset over all assets / over 1,000 assets: %.2f (target at most 2)\n",
                        r["full"] / r["small"]);
    }
} g_report;

class Register {
public:
    // The process id and the name keep apart registers that live at the same time, in this process
    // or another. A folder left under the same name is removed first, so the tables start empty.
    explicit Register(const std::string& name) {
        const char* tmp = std::getenv("TMPDIR");
        m_dir = fs::path(tmp ? tmp : "/tmp") / ("tvx_assets_bench." + std::to_string(::getpid()) + "." + name);
        fs::remove_all(m_dir);
        fs::create_directories(m_dir);
        for (std::string_view alias : {"kartst", "amort", "kartstmo"})
            if (!data::DBFUTWORZTABELE(alias, m_dir / (std::string(alias) + ".dbf")).ok()) std::abort();
        ledger::Context ctx;
        ctx.IDENT_FIR = "  1";
        ctx.PARAM_ROK = "2026";
        m_books.emplace(m_ws, m_dir, ctx);
    }
    // The order matters: the books use the workspace, so they go first; then its tables are
    // closed, and only then is the folder deleted. The error_code overload keeps a failed delete
    // from throwing out of a destructor.
    ~Register() {
        m_books.reset();
        m_ws.close_all();
        std::error_code ec;
        fs::remove_all(m_dir, ec);
    }

    // Card i: bought over 2022 to 2026, straight-line or degressive at 10
    // to 30 %, a few one-off; plans of two to eleven years.
    static assets::Card card(int i) {
        // The day stays within 1 to 28, so the date exists in every month, February included, and
        // the result can be dereferenced unchecked. Card 30 gets 3 July 2022.
        assets::Card c = assets::Card::fresh(*Date::from_ymd(2022 + i % 5, 1 + i % 12, 1 + i % 28));
        c.NAZWA = "ŚRODEK " + std::to_string(i);
        c.NREWID = "ST/" + std::to_string(i);
        c.KRST = std::to_string(100 + i % 800);
        // From 5,000.00 up to 504,999.99: for card 7000 the product is 55,433,000, the remainder
        // 5,433,000, and with 500,000 added the value is 59,330.00.
        c.WARTOSC = Decimal::from_cents(500000 + (static_cast<int64_t>(i) * 7919) % 50000000);
        c.STAWKA = Decimal(10 + i % 21);
        // The test for 17 comes first, so card 51 is "J" although 3 divides it as well; card 3 is
        // "D" and card 1 "L".
        c.SPOSOB = i % 17 == 0 ? "J" : i % 3 == 0 ? "D" : "L";
        c.WSPDEG = 2;
        return c;
    }
    void add(int i) {
        assets::Card c = card(i);
        auto r = assets::card_add(*m_books, c);
        if (!r.ok()) {
            std::fprintf(stderr, "%s\n", r.error().message.c_str());
            std::abort();
        }
    }
    void fill(int n) {
        for (int i = 0; i < n; ++i) add(i);
    }
    void change(uint32_t card, int i) {
        auto r = assets::value_change_add(
            *m_books, card,
            {0, *Date::from_ymd(2026, 1 + i % 12, 1 + i % 28), Decimal::from_cents(10000 + i), "MODERNIZACJA"});
        if (!r.ok()) {
            std::fprintf(stderr, "%s\n", r.error().message.c_str());
            std::abort();
        }
    }
    ledger::Books& books() { return *m_books; }
    const fs::path& dir() const { return m_dir; }
    assets::MonthWriteOffs write_offs(int month) {
        auto r = assets::month_write_offs(*m_books, 2026, Month(month));
        if (!r.ok()) std::abort();
        return std::move(*r);
    }

private:
    fs::path m_dir;
    dbf::Workspace m_ws;
    std::optional<ledger::Books> m_books;
};

// Making and deleting the folder is kept off the clock, so only the card writes are timed, each
// pass into empty tables. Without the explicit reset() the deletion would come at the end of the
// scope, after ResumeTiming().
void BM_NewCards(benchmark::State& state) {
    for (auto _ : state) {
        state.PauseTiming();
        auto reg = std::make_unique<Register>("cards");
        state.ResumeTiming();
        reg->fill(assets());
        state.PauseTiming();
        reg.reset();
        state.ResumeTiming();
    }
    state.SetItemsProcessed(static_cast<int64_t>(state.iterations()) * assets());
}

// Fills a register of n cards before the loop, then times the write-offs of one month after
// another. The library may call this several times with growing iteration counts; the filling then
// repeats, and the last call's figure is the one kept under the key.
void write_offs(benchmark::State& state, int n, const char* key) {
    Register reg(key);
    reg.fill(n);
    int month = 1;
    size_t listed = 0;
    const auto t0 = std::chrono::steady_clock::now();
    for (auto _ : state) {
        auto w = reg.write_offs(month);
        listed += w.items.size();
        benchmark::DoNotOptimize(w.sum);
        // Goes round the year, 11 to 12 and 12 back to 1, so the month never leaves its range.
        month = month % 12 + 1;
    }
    const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
    const double runs = static_cast<double>(state.iterations());
    state.SetItemsProcessed(static_cast<int64_t>(state.iterations()) * n);
    state.counters["listed"] = static_cast<double>(listed) / runs;
    // Ten runs over 1,000 assets in 0.05 s store 0.000005 s per asset.
    per_asset()[key] = seconds / runs / n;
}

void BM_WriteOffs_1000(benchmark::State& state) { write_offs(state, 1000, "small"); }
void BM_WriteOffs_Full(benchmark::State& state) { write_offs(state, assets(), "full"); }

// 2,000 cards, the first thousand with two value changes each.
Register& register_with_changes() {
    // Made once, on the first call, and shared by the text and the PDF benchmark; both call it
    // before their loops, so the filling is not timed.
    static std::unique_ptr<Register> reg = [] {
        auto r = std::make_unique<Register>("srodki");
        for (int i = 0; i < 2000; ++i) {
            assets::Card c = Register::card(i);
            // Puts every purchase in 2024 in place of card()'s spread up to 2026, so that both
            // value changes, dated 2026, come later than it.
            c.DATA_ZAK = *Date::from_ymd(2024, 1 + i % 12, 1 + i % 28);
            auto added = assets::card_add(r->books(), c);
            if (!added.ok()) std::abort();
            if (i < 1000) {
                r->change(*added, 0);
                auto again = assets::value_change_add(r->books(), *added,
                                                      {0, *Date::from_ymd(2026, 12, 30), Decimal(50), "NAPRAWA"});
                if (!again.ok()) std::abort();
            }
        }
        return r;
    }();
    return *reg;
}

const assets::PrintHeader kHeader{"ALFA", "ALFA SP. J.", "UŻYTKOWNIK"};

void BM_SrodkiText(benchmark::State& state) {
    Register& reg = register_with_changes();
    for (auto _ : state) {
        auto lines = assets::SRODKITXT(reg.books(), kHeader);
        if (!lines.ok()) std::abort();
        benchmark::DoNotOptimize(lines->size());
    }
}

void BM_SrodkiGraphic(benchmark::State& state) {
    Register& reg = register_with_changes();
    const fs::path frf = fs::path(TVX_SOURCE_DIR) / "frf" / "stsrodki.frf";
    for (auto _ : state) {
        auto data = assets::SRODKIGR(reg.books(), kHeader);
        if (!data.ok()) std::abort();
        print::GraphicReports reports;
        auto report = print::TFreeReport::New(reports);
        // The short circuit fixes the order: report made, form loaded, data set. The first failure
        // ends the run.
        if (!report.ok() || !(*report)->LoadFromFile(frf).ok() || !print::RAPORTUSTAWDANE(**report, *data).ok())
            std::abort();
        auto prepared = (*report)->PrepareReport();
        if (!prepared.ok() || !*prepared) std::abort();
        if ((*report)->engine()->save_pdf(reg.dir() / "srodki.pdf") != 0) std::abort();
    }
}

}  // namespace

BENCHMARK(BM_SrodkiText)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_SrodkiGraphic)->Unit(benchmark::kMillisecond)->Iterations(1);
// A pass writes a whole register, so one is run instead of as many as fill the library's minimum
// time.
BENCHMARK(BM_NewCards)->Unit(benchmark::kMillisecond)->Iterations(1);
BENCHMARK(BM_WriteOffs_1000)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_WriteOffs_Full)->Unit(benchmark::kMillisecond);

// F9 of the ledger screen by a document's number, on the headless screen,
// in months of growing size: the time from the key that ends the search box
// to the hit on the screen, for numbers near the month's end (where a walk
// over the month would take longest).  Target: at most 2 ms at 100,000
// documents, flat in the month's size; the medians and their spread print
// at the end.  TVX_BENCH_SMOKE=1: 1,000 documents.
#include <benchmark/benchmark.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <map>
#include <string>
#include <vector>

#include "../cpu_time.h"
#include "base/vars.h"
#include "base/xbase.h"
#include "data/dictionary.h"
#include "data/table_maintenance.h"
#include "dbf/dbf.h"
#include "ledger/ui/ledger_ui.h"
#include "screen/headless.h"
#include "shell/colours.h"
#include "shell/letters.h"
#include "shell/messages.h"
#include "shell/table_access.h"
#include "shell/working_month.h"
#include "year_folder.h"

namespace {

using namespace tvx;
namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;

bool smoke() { return std::getenv("TVX_BENCH_SMOKE") != nullptr; }

std::string number_of(int i) { return "FV/" + std::to_string(i) + "/2024"; }

// A year folder whose March holds `n` documents of one company.
fs::path make_folder(int n) {
    char tmpl[] = "/tmp/tvx-searchbench-XXXXXX";
    const fs::path dir = mkdtemp(tmpl);
    bench::prepare_year_folder(dir, {"oper", "suma_mc", "tresc", "kontr", "rozr", "rejz"}, "Sprzedaż towarów");
    auto oper = dbf::Table::open(dir / "oper.dbf", {dbf::Share::Exclusive, dbf::Access::ReadWrite});
    if (!oper.ok() || !data::SETIND(**oper, "OPER", {}).ok()) std::abort();
    dbf::Table& t = **oper;
    for (int i = 0; i < n; ++i) {
        (void)t.append_blank();
        (void)t.put("DEL", Value("+"));
        (void)t.put("FIRMA", Value("  1"));
        (void)t.put("MC", Value(" 3"));
        (void)t.put("DZIEN", Value(STR(Decimal(1 + i * 28 / n), 2)));
        (void)t.put("NUMER", Value(number_of(i)));
        (void)t.put("NAZWA", Value("Kontrahent " + std::to_string(i % 500)));
        (void)t.put("TRESC", Value("Sprzedaż towarów"));
        (void)t.put("WYR_TOW", Value(Decimal::from_cents(10000 + i)));
        (void)t.put("LP", Value(Decimal(i + 1)));
        (void)t.put("REC_NO", Value(Decimal(i + 1)));
    }
    (void)t.commit();
    return dir;
}

struct Figures {
    double median = 0, low = 0, high = 0;
    double cpu = 0, cpu_low = 0, cpu_high = 0;  // the CPU time of the search, the same way
};
std::map<int, Figures> g_figures;
struct Printed {
    ~Printed() {
        for (const auto& [n, f] : g_figures)
            std::printf(
                "F9 by number in a month of %7d documents: %.3f ms (rounds %.3f..%.3f; target at most 2 ms); CPU %.3f "
                "ms (%.3f..%.3f)\n",
                n, f.median, f.low, f.high, f.cpu, f.cpu_low, f.cpu_high);
    }
} g_printed;

void BM_SearchByNumber(benchmark::State& state) {
    const int n = smoke() ? 1000 : static_cast<int>(state.range(0));
    const fs::path dir = make_folder(n);
    const fs::path previous = fs::current_path();
    fs::current_path(dir);
    screen::TestScreen t;
    VarStore& v = VarStore::global();
    v.clear();
    shell::PARAM_DZW.set("N");
    shell::colours_start();
    shell::letters_start();
    shell::COLSTD();
    shell::install_table_notices();
    v.set("IDENT_FIR", Value("  1"));
    shell::working_month().month = Month(3);
    v.set("PARAM_ROK", Value("2024"));
    v.set("PARAM_LP", Value("T"));
    v.set("PARAM_KSLP", Value("1"));
    v.set("ZVAT", Value("T"));
    v.set("ZRYCZALT", Value("N"));
    const int rounds = smoke() ? 2 : 21;
    std::vector<double> ms, cpu_ms;
    for (auto _ : state) {
        Clock::time_point start;
        double cpu_start = 0;
        t.key(screen::K_ENTER);  // KSIĘGA
        for (int r = 0; r < rounds; ++r) {
            t.keys({screen::K_F9, screen::K_ENTER});  // the day left blank
            t.text(number_of(n - 1 - r * 7 % std::max(1, n / 10)));
            t.keys({screen::K_ENTER, screen::K_ENTER, screen::K_ENTER});  // number, contractor, event
            t.then([&] {
                start = Clock::now();
                cpu_start = bench::thread_cpu_seconds();
            });
            t.key(screen::K_ENTER);  // the ordinal: the search
            t.then([&] {
                ms.push_back(std::chrono::duration<double, std::milli>(Clock::now() - start).count());
                cpu_ms.push_back((bench::thread_cpu_seconds() - cpu_start) * 1e3);
                if (!t.find("[ Dalsze szukanie ]")) state.SkipWithError("no hit");
            });
            t.keys({screen::K_RIGHT, screen::K_ENTER});  // "[ Koniec szukania ]"
        }
        t.keys({screen::K_ESC, screen::K_ESC});
        dbf::Workspace ws;
        data::Session session{ws, dir, {}};
        ledger::ui::KSIEG(session);
        ws.close_all();
    }
    fs::current_path(previous);
    v.clear();
    std::error_code ec;
    fs::remove_all(dir, ec);
    if (ms.empty()) return;
    std::sort(ms.begin(), ms.end());
    std::sort(cpu_ms.begin(), cpu_ms.end());
    g_figures[n] = {ms[ms.size() / 2], ms.front(), ms.back(), cpu_ms[cpu_ms.size() / 2], cpu_ms.front(), cpu_ms.back()};
    state.counters["median ms"] = ms[ms.size() / 2];
}
BENCHMARK(BM_SearchByNumber)->Arg(10000)->Arg(100000)->Iterations(1)->Unit(benchmark::kMillisecond);

}  // namespace

// Posting sales invoices of three lines through FAKTURYN_KSIEGUJ into one
// company's year (shared tables, as the invoice screen opens them): the
// counter, header, lines, register row, "RS-7", month totals and, for every
// other invoice, its settlements rows.
//   build/bench/invoices/invoices_bench      (10,000 invoices)
//   TVX_BENCH_SMOKE=1 ...                    (500 invoices)
// Targets: at least 5,000 invoices a second; a new invoice on the full year
// costs at most twice what it costs on an empty year.  The figures print at
// the end, with the rate when every invoice is synced to the disk before
// the posting returns, as the program posts (for information).
#include <benchmark/benchmark.h>
#include <time.h>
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
#include "invoices/invoices.h"

using namespace tvx;
using namespace tvx::invoices;
namespace fs = std::filesystem;

namespace {

int invoices() { return std::getenv("TVX_BENCH_SMOKE") ? 500 : 10000; }
int synced_invoices() { return std::getenv("TVX_BENCH_SMOKE") ? 10 : 100; }

// Defined before the report, so it outlives it.
std::map<std::string, double> g_results;
std::map<std::string, double>& results() { return g_results; }

struct Report {
    ~Report() {
        auto& r = results();
        std::printf("\n");
        if (r.count("year")) std::printf("invoices a second: %.0f (target at least 5000)\n", r["year"]);
        if (r.count("synced")) std::printf("invoices a second, each synced to the disk: %.0f\n", r["synced"]);
        if (r.count("empty") && r.count("full"))
            std::printf(
                "new invoice on the full year: %.1f us, on an empty year: %.1f us, ratio %.2f (target at most 2)\n"
                "  the same in processor time: %.1f us, %.1f us, ratio %.2f\n",
                r["full"] * 1e6, r["empty"] * 1e6, r["full"] / r["empty"], r["full.cpu"] * 1e6, r["empty.cpu"] * 1e6,
                r["full.cpu"] / r["empty.cpu"]);
    }
} g_report;

void check(const Status& s) {
    if (!s.ok()) {
        std::fprintf(stderr, "%s\n", s.error().message.c_str());
        std::abort();
    }
}

// A year folder with the rates, one VAT company and its invoice books.
class Year {
public:
    explicit Year(const std::string& name) {
        const char* tmp = std::getenv("TMPDIR");
        m_dir = fs::path(tmp ? tmp : "/tmp") / ("tvx_invoices_bench." + std::to_string(::getpid()) + "." + name);
        fs::remove_all(m_dir);
        fs::create_directories(m_dir);
        for (const char* t : {"tab_vat", "firma"}) check(data::DBFUTWORZTABELE(t, m_dir / (std::string(t) + ".dbf")));
        add_row("tab_vat.dbf", {{"DEL", "+"},
                                {"ODDNIA", *Date::from_ymd(2011, 1, 1)},
                                {"STAWKA_A", 23},
                                {"STAWKA_B", 8},
                                {"STAWKA_C", 5},
                                {"STAWKA_D", 7}});
        add_row("firma.dbf", {{"DEL", "+"}, {"NAZWA", "FIRMA"}, {"NR_FAKT", 1}, {"VAT", "T"}});
        ledger::PostingState s;
        s.IDENT_FIR = "  1";
        s.PARAM_ROK = "2024";
        s.MIESIAC = Month(1);
        auto b = InvoiceBooks::OPENOPER(m_ws, m_dir, s);
        check(b.ok() ? Status{} : Status(b.error()));
        m_books = std::move(*b);
    }
    ~Year() {
        m_books.reset();
        m_ws.close_all();
        std::error_code ec;
        fs::remove_all(m_dir, ec);
    }

    void month(int m) { m_books->state().MIESIAC = Month(m); }

    // Invoice i of the year: buyers repeat, amounts vary, three rates, every
    // other one under payment control with a part paid.
    static InvoiceEntry invoice(int i, int month, int day) {
        const vat::Rates rates{Decimal(23), Decimal(8), Decimal(5), Decimal(7)};
        InvoiceEntry e;
        e.ZDZIEN = std::to_string(day);
        e.ZDATAS = *Date::from_ymd(2024, month, day);
        e.ZNAZWA = "NABYWCA NR " + std::to_string(i % 500);
        e.ZADRES = "ULICA " + std::to_string(i % 500) + ", MIASTO";
        e.ZNR_IDENT = std::to_string(1000000000 + i % 500);
        const char* codes[] = {"23", "8 ", "ZW"};
        for (int k = 0; k < 3; ++k) {
            Line l;
            l.TOWAR = "Towar " + std::to_string((i + k) % 200);
            l.ILOSC = Decimal(1 + (i + k) % 9);
            l.JM = "szt";
            l.CENA = Decimal::from_cents(100 + (i * 7919 + k * 104729) % 100000);
            l.VAT = codes[k];
            VWARTOSCFN2(l, 1, Decimal(0), rates);
            e.lines.push_back(l);
        }
        if (i % 2 == 0) {
            e.ZROZRZAPF = "T";
            e.ZZAP_TER = 14;
            e.ZZAP_DAT = e.ZDATAS.add_days(14);
            e.ZZAP_WART = Decimal(10);
        }
        return e;
    }

    void post(const InvoiceEntry& e) {
        auto r = FAKTURYN_KSIEGUJ(*m_books, e);
        check(r.ok() ? Status{} : Status(r.error()));
    }

    // n invoices spread over the twelve months in day order.
    void fill(int n) {
        const int per_month = (n + 11) / 12;
        int i = 0;
        for (int m = 1; m <= 12 && i < n; ++m) {
            month(m);
            for (int k = 0; k < per_month && i < n; ++k, ++i) post(invoice(i, m, 1 + k * 28 / per_month));
        }
    }

private:
    void add_row(const char* file, std::initializer_list<std::pair<const char*, Value>> fields) {
        auto t = dbf::Table::open(m_dir / file);
        check(t.ok() ? Status{} : Status(t.error()));
        if (!(*t)->lock_append()) std::abort();
        check((*t)->append_blank());
        for (const auto& [f, v] : fields) check((*t)->put(f, v));
        check((*t)->flush());
        (*t)->unlock_all();
    }

    fs::path m_dir;
    dbf::Workspace m_ws;
    std::unique_ptr<InvoiceBooks> m_books;
};

void post_year(benchmark::State& state, bool synced) {
    const int n = synced ? synced_invoices() : invoices();
    dbf::set_durable_sync(synced);
    for (auto _ : state) {
        state.PauseTiming();
        auto year = std::make_unique<Year>("year");
        state.ResumeTiming();
        const auto t0 = std::chrono::steady_clock::now();
        year->fill(n);
        const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
        results()[synced ? "synced" : "year"] = n / seconds;
        state.PauseTiming();
        year.reset();
        state.ResumeTiming();
    }
    dbf::set_durable_sync(false);
    state.SetItemsProcessed(static_cast<int64_t>(state.iterations()) * n);
}

void BM_PostYear(benchmark::State& state) { post_year(state, false); }
void BM_PostYearSynced(benchmark::State& state) { post_year(state, true); }

double cpu_seconds() {
    timespec t{};
    clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &t);
    return static_cast<double>(t.tv_sec) + static_cast<double>(t.tv_nsec) * 1e-9;
}

// More invoices at the end of December, on a year holding `prefill`.
void new_invoice(benchmark::State& state, int prefill, const char* key) {
    dbf::set_durable_sync(false);
    Year year(key);
    year.fill(prefill);
    year.month(12);
    int i = prefill;
    const auto t0 = std::chrono::steady_clock::now();
    const double c0 = cpu_seconds();
    for (auto _ : state) year.post(Year::invoice(i++, 12, 28));
    const double n = static_cast<double>(state.iterations());
    results()[key] = std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count() / n;
    // A loaded machine stretches the wall clock; the processor time is the steadier figure.
    results()[std::string(key) + ".cpu"] = (cpu_seconds() - c0) / n;
    state.SetItemsProcessed(static_cast<int64_t>(state.iterations()));
}

void BM_NewInvoice_EmptyYear(benchmark::State& state) { new_invoice(state, 0, "empty"); }
void BM_NewInvoice_FullYear(benchmark::State& state) { new_invoice(state, invoices(), "full"); }

}  // namespace

BENCHMARK(BM_PostYear)->Iterations(1)->UseRealTime()->Unit(benchmark::kMillisecond);
BENCHMARK(BM_PostYearSynced)->Iterations(1)->UseRealTime()->Unit(benchmark::kMillisecond);
BENCHMARK(BM_NewInvoice_EmptyYear)->Iterations(200)->UseRealTime()->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_NewInvoice_FullYear)->Iterations(200)->UseRealTime()->Unit(benchmark::kMicrosecond);

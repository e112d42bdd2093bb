// Posting of sales and purchase documents through KREJS_KSIEGUJ and
// KREJZ_KSIEGUJ into a fresh data folder (shared tables, as the program
// opens them, and the folder held exclusively).  Targets: 20,000 documents
// a second each, for 100,000 documents (TVX_BENCH_SMOKE=1: 2,000); on
// shared tables at least 0.8 of the rate on exclusive ones.  Each runs
// also as the program posts, every document synced to the disk before the
// posting returns (1,000 documents; smoke: 50).  The rates and ratios
// print at the end.
#include <benchmark/benchmark.h>

#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <map>
#include <string>

#include "base/month.h"
#include "dbf/dbf.h"
#include "ledger/registers.h"

namespace {

using namespace tvx;
using namespace tvx::ledger;

int document_count(bool synced) {
    if (synced) return std::getenv("TVX_BENCH_SMOKE") ? 50 : 1000;
    return std::getenv("TVX_BENCH_SMOKE") ? 2000 : 100000;
}

// Documents a second, keyed "<table>.<shared|exclusive>.<sync|nosync>".
// Defined before the report, so it outlives it.
std::map<std::string, double> g_rates;
std::map<std::string, double>& rates() { return g_rates; }
struct Report {
    ~Report() {
        auto& r = rates();
        std::printf("\ndocuments a second          shared  exclusive  shared/exclusive (target at least 0.8)\n");
        for (const char* table : {"REJS", "REJZ"})
            for (const char* sync : {"nosync", "sync"}) {
                const std::string k = std::string(table) + ".", s = std::string(".") + sync;
                if (!r.count(k + "shared" + s) || !r.count(k + "exclusive" + s)) continue;
                std::printf("  %s %-18s %9.0f  %9.0f  %.2f\n", table,
                            std::string(sync) == "sync" ? "synced" : "without sync", r[k + "shared" + s],
                            r[k + "exclusive" + s], r[k + "shared" + s] / r[k + "exclusive" + s]);
            }
    }
} g_report;

std::filesystem::path fresh_folder() {
    char tmpl[] = "/tmp/tvx-regbench-XXXXXX";
    return mkdtemp(tmpl);
}

PostingState state() {
    PostingState s;
    s.IDENT_FIR = "  1";
    s.PARAM_ROK = "2024";
    return s;
}

// Documents spread over the year in date order, days 1 to 28 of each month.
template <class Post>
void run(benchmark::State& bench, const char* table, Post post) {
    const auto access = static_cast<RegisterBooks::Access>(bench.range(0));
    const bool synced = bench.range(1) != 0;
    const int count = document_count(synced);
    dbf::set_durable_sync(synced);
    for (auto _ : bench) {
        bench.PauseTiming();
        const auto dir = fresh_folder();
        dbf::Workspace ws;
        auto books = RegisterBooks::OPENOPER(ws, dir, table, state(), access);
        if (!books.ok()) {
            bench.SkipWithError(books.error().message.c_str());
            return;
        }
        bench.ResumeTiming();
        const auto start = std::chrono::steady_clock::now();
        for (int i = 0; i < count; ++i) {
            // In date order, as a month's documents are usually entered.
            const int month = 1 + i * 12 / count;
            const int first = (month - 1) * count / 12, per_month = month * count / 12 - first;
            const int day = 1 + (i - first) * 28 / per_month;
            (*books)->state().MIESIAC = Month(month);
            // Four companies share the folder, as a bookkeeper's does (one
            // company's ledger ordinals end at 99,999 a year), each entered
            // in batches of a thousand documents.
            (*books)->state().IDENT_FIR = "  " + std::to_string(1 + (i / 1000) % 4);
            Status st = post(**books, i, month, day);
            if (!st.ok()) {
                bench.SkipWithError(st.error().message.c_str());
                return;
            }
        }
        const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
        bench.counters["docs_per_s"] = count / seconds;
        rates()[std::string(table) + (bench.range(0) == 0 ? ".shared" : ".exclusive") +
                (synced ? ".sync" : ".nosync")] = count / seconds;
        bench.PauseTiming();
        books->reset();
        ws.close_all();
        std::filesystem::remove_all(dir);
        bench.ResumeTiming();
    }
    bench.SetItemsProcessed(bench.iterations() * count);
}

void BM_PostSales(benchmark::State& bench) {
    run(bench, "REJS", [](RegisterBooks& b, int i, int month, int day) {
        KrejsEntry e;
        e.ZDZIEN = std::to_string(day);
        e.ZNUMER = "FV/" + std::to_string(i);
        e.ZNR_IDENT = "5260001246";
        e.ZNAZWA = "ODBIORCA " + std::to_string(i % 500);
        e.ZADRES = "WARSZAWA";
        e.ZDATAS = *Date::from_ymd(2024, month, day);
        e.ZWART22 = Decimal::from_cents(10000 + i % 9000);
        e.ZVAT22 = (e.ZWART22 * "0.23"_dec).round(2);
        e.ZNETTO = e.ZWART22;
        e.ZKOLUMNA = i % 3 ? "7" : "8";
        e.ZROZRZAPS = i % 2 ? "T" : "N";
        return KREJS_KSIEGUJ(b, e);
    });
}

void BM_PostPurchases(benchmark::State& bench) {
    run(bench, "REJZ", [](RegisterBooks& b, int i, int month, int day) {
        KrejzEntry e;
        e.ZDZIEN = std::to_string(day);
        e.ZNUMER = "Z/" + std::to_string(i);
        e.ZNR_IDENT = "5260001246";
        e.ZNAZWA = "DOSTAWCA " + std::to_string(i % 500);
        e.ZADRES = "KRAKOW";
        e.ZDATAS = *Date::from_ymd(2024, month, day);
        e.ZDATAKS = e.ZDATAS;
        e.ZWART22 = Decimal::from_cents(10000 + i % 9000);
        e.ZVAT22 = (e.ZWART22 * "0.23"_dec).round(2);
        e.ZNETTO = e.ZWART22;
        e.ZKOLUMNA = i % 4 ? "10" : "13";
        e.ZROZRZAPZ = i % 2 ? "T" : "N";
        return KREJZ_KSIEGUJ(b, e);
    });
}

// First argument 0: shared tables, as the entry screens post; 1: the folder
// held exclusively, as a bulk posting does.  Second: 1 when every document
// is synced to the disk, as the program posts.
void posting_modes(benchmark::internal::Benchmark* b) {
    b->Args({0, 0})->Args({1, 0})->Args({0, 1})->Args({1, 1})->Unit(benchmark::kMillisecond)->Iterations(1);
}
BENCHMARK(BM_PostSales)->Apply(posting_modes);
BENCHMARK(BM_PostPurchases)->Apply(posting_modes);

}  // namespace

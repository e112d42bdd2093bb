// The XML value formatters over a year's SAF-T file: 3 million amounts
// through TKWOTA2 and 1 million texts through STR2SXML.
// Target: at least 2 million values a second (items_per_second below).
#include <benchmark/benchmark.h>

#include <cstdint>
#include <cstdlib>
#include <string>
#include <vector>

#include "base/decimal.h"
#include "edecl/xml_values.h"

namespace {

bool smoke() { return std::getenv("TVX_BENCH_SMOKE") != nullptr; }

uint64_t next(uint64_t& x) {
    x ^= x << 13;
    x ^= x >> 7;
    x ^= x << 17;
    return x;
}

// Amounts of ordinary invoices: up to a million złoty, in grosze, some with
// a third decimal as computed tax leaves them.
std::vector<tvx::Decimal> amounts(size_t n) {
    std::vector<tvx::Decimal> v;
    v.reserve(n);
    uint64_t x = 88172645463325252ULL;
    for (size_t i = 0; i < n; ++i) {
        const int64_t m = static_cast<int64_t>(next(x) % 1000000000ULL) - 500000000;
        v.push_back(tvx::Decimal::from_raw(m, i % 4 == 0 ? 3 : 2));
    }
    return v;
}

// Contractor names and addresses as the registers hold them: padded, Polish
// letters, now and then an ampersand or a quote.
std::vector<std::string> texts(size_t n) {
    const char* const samples[] = {
        "Przedsiębiorstwo Handlowe \"ŻUK\" Sp. z o.o.        ", "Kowalski & Syn s.c.                              ",
        "ul. Długa 15/3, 00-950 Warszawa", "Usługi <transportowe> Jan Nowak     ", "Zakład Gospodarki Komunalnej"};
    std::vector<std::string> v;
    v.reserve(n);
    for (size_t i = 0; i < n; ++i) v.emplace_back(samples[i % 5]);
    return v;
}

void BM_SaftYear(benchmark::State& state) {
    const size_t n_amounts = smoke() ? 3000 : 3000000;
    const size_t n_texts = smoke() ? 1000 : 1000000;
    const auto a = amounts(n_amounts);
    const auto t = texts(n_texts);
    for (auto _ : state) {
        size_t bytes = 0;
        for (const auto& d : a) bytes += tvx::edecl::TKWOTA2(d).size();
        for (const auto& s : t) bytes += tvx::edecl::STR2SXML(s).size();
        benchmark::DoNotOptimize(bytes);
    }
    state.SetItemsProcessed(static_cast<int64_t>(state.iterations() * (n_amounts + n_texts)));
}
BENCHMARK(BM_SaftYear)->Unit(benchmark::kMillisecond);

}  // namespace

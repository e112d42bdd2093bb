// Money arithmetic and amount formatting.
// Targets: Decimal add, multiply and round within 3x of the same operations
// on int64_t grosze (each pair is measured side by side below), and one
// amount formatted with a picture (STR, TRANSFORM) in under 200 ns.
//
// The loops are kept scalar on both sides (built with -fno-tree-vectorize):
// the program adds amounts one at a time as it reads rows, so a vectorised
// int64_t loop would compare something the program never does.
#include <benchmark/benchmark.h>

#include <cstdint>
#include <cstdlib>
#include <vector>

#include "base/decimal.h"
#include "base/helpers.h"
#include "base/xbase.h"

using tvx::Decimal;

namespace {

size_t data_size() { return std::getenv("TVX_BENCH_SMOKE") ? 64 : 4096; }

// Amounts of an ordinary ledger: up to a million złoty, in grosze.
std::vector<int64_t> cents_data() {
    std::vector<int64_t> v(data_size());
    uint64_t x = 88172645463325252ULL;
    for (auto& c : v) {
        x ^= x << 13;
        x ^= x >> 7;
        x ^= x << 17;
        c = static_cast<int64_t>(x % 100000000ULL) - 50000000;
    }
    return v;
}

std::vector<Decimal> decimal_data() {
    std::vector<Decimal> v;
    for (int64_t c : cents_data()) v.push_back(Decimal::from_cents(c));
    return v;
}

// Half away from zero, as the program rounds.
int64_t div_round(int64_t v, int64_t p) {
    const int64_t q = v / p, r = v % p;
    if (2 * (r < 0 ? -r : r) >= p) return q + (v < 0 ? -1 : 1);
    return q;
}

void BM_AddCents(benchmark::State& s) {
    const auto v = cents_data();
    for (auto _ : s) {
        int64_t sum = 0;
        for (int64_t c : v) sum += c;
        benchmark::DoNotOptimize(sum);
    }
    s.SetItemsProcessed(static_cast<int64_t>(s.iterations() * v.size()));
}

void BM_AddDecimal(benchmark::State& s) {
    const auto v = decimal_data();
    for (auto _ : s) {
        Decimal sum;
        for (const Decimal& d : v) sum += d;
        benchmark::DoNotOptimize(sum);
    }
    s.SetItemsProcessed(static_cast<int64_t>(s.iterations() * v.size()));
}

// Gross from net at 23 %: round(net * 1.23, 2).
void BM_MultiplyRoundCents(benchmark::State& s) {
    const auto v = cents_data();
    for (auto _ : s) {
        int64_t sum = 0;
        for (int64_t c : v) sum += div_round(c * 123, 100);
        benchmark::DoNotOptimize(sum);
    }
    s.SetItemsProcessed(static_cast<int64_t>(s.iterations() * v.size()));
}

void BM_MultiplyRoundDecimal(benchmark::State& s) {
    const auto v = decimal_data();
    const Decimal rate = Decimal::from_raw(123, 2);
    for (auto _ : s) {
        Decimal sum;
        for (const Decimal& d : v) sum += (d * rate).round(2);
        benchmark::DoNotOptimize(sum);
    }
    s.SetItemsProcessed(static_cast<int64_t>(s.iterations() * v.size()));
}

void BM_MultiplyCents(benchmark::State& s) {
    const auto v = cents_data();
    for (auto _ : s) {
        int64_t sum = 0;
        for (int64_t c : v) sum += c * 123;
        benchmark::DoNotOptimize(sum);
    }
    s.SetItemsProcessed(static_cast<int64_t>(s.iterations() * v.size()));
}

void BM_MultiplyDecimal(benchmark::State& s) {
    const auto v = decimal_data();
    const Decimal rate = Decimal::from_raw(123, 2);
    for (auto _ : s) {
        Decimal sum;
        for (const Decimal& d : v) sum += d * rate;
        benchmark::DoNotOptimize(sum);
    }
    s.SetItemsProcessed(static_cast<int64_t>(s.iterations() * v.size()));
}

// A value with four decimals rounded to grosze.
void BM_RoundCents(benchmark::State& s) {
    auto v = cents_data();
    for (auto& c : v) c = c * 100 + 49;
    for (auto _ : s) {
        int64_t sum = 0;
        for (int64_t c : v) sum += div_round(c, 100);
        benchmark::DoNotOptimize(sum);
    }
    s.SetItemsProcessed(static_cast<int64_t>(s.iterations() * v.size()));
}

void BM_RoundDecimal(benchmark::State& s) {
    std::vector<Decimal> v;
    for (int64_t c : cents_data()) v.push_back(Decimal::from_raw(c * 100 + 49, 4));
    for (auto _ : s) {
        Decimal sum;
        for (const Decimal& d : v) sum += d.round(2);
        benchmark::DoNotOptimize(sum);
    }
    s.SetItemsProcessed(static_cast<int64_t>(s.iterations() * v.size()));
}

void BM_Str(benchmark::State& s) {
    const Decimal amount = Decimal::from_cents(123456789);
    for (auto _ : s) benchmark::DoNotOptimize(tvx::STR(amount, 14, 2));
}

void BM_TransformPicture(benchmark::State& s) {
    const Decimal amount = Decimal::from_cents(-123456789);
    for (auto _ : s) benchmark::DoNotOptimize(tvx::TRANSFORM(amount, "@ZE 999 999 999.99"));
}

void BM_Kwota(benchmark::State& s) {
    const Decimal amount = Decimal::from_cents(123456789);
    for (auto _ : s) benchmark::DoNotOptimize(tvx::KWOTA(amount, 14, 2));
}

}  // namespace

BENCHMARK(BM_AddCents);
BENCHMARK(BM_AddDecimal);
BENCHMARK(BM_MultiplyCents);
BENCHMARK(BM_MultiplyDecimal);
BENCHMARK(BM_MultiplyRoundCents);
BENCHMARK(BM_MultiplyRoundDecimal);
BENCHMARK(BM_RoundCents);
BENCHMARK(BM_RoundDecimal);
BENCHMARK(BM_Str);
BENCHMARK(BM_TransformPicture);
BENCHMARK(BM_Kwota);

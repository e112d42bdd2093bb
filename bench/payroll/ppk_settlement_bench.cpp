// The PPK contribution file and the settlement of payouts over whole tables.
//   build/bench/payroll/ppk_settlement_bench
//   TVX_BENCH_SMOKE=1 ...                      (small tables)
// Targets: the contribution file of 10,000 participants and 2,000 contracts
// (loaded with the month's sums and written as text) at least 20,000
// participants a second; WYPLACON of months 1 to 12 over 12,000 cards with
// 24,000 payouts and advances (rows and text) at least 100,000 rows a second.
#include <benchmark/benchmark.h>

#include <cstdlib>

#include "base/xbase.h"
#include "data/dictionary.h"
#include "dbf/dbf.h"
#include "payroll/payout_settlement.h"
#include "payroll/persons.h"
#include "payroll/ppk.h"

using namespace tvx;
using namespace tvx::payroll;

namespace {

// Only the variable's presence counts, so TVX_BENCH_SMOKE=0 or an empty value also selects the
// small tables.
bool smoke() { return std::getenv("TVX_BENCH_SMOKE") != nullptr; }

// Builds an empty table from the dictionary's structure for `alias`, which must be one the
// dictionary knows, as the entry is used unchecked.
std::unique_ptr<dbf::Table> memory_table(std::string_view alias) {
    data::DBFINICJUJDANE();
    const data::Entry* e = data::DBFZNAJDZTABLICE(alias);
    auto t = dbf::Table::in_memory(e->structure());
    // The indexes are attached while the table is still empty, and order 1 is chosen only once
    // they are there.
    for (const auto& ix : e->indexes) (void)(*t)->attach_index(ix.def());
    (void)(*t)->set_order(1);
    return std::move(*t);
}

// Appends a blank record and then sets the named fields in it; fields missing from `r` stay as
// append_blank left them.
void put(dbf::Table& t, const Record& r) {
    (void)t.append_blank();
    for (const auto& [n, v] : r) (void)t.put(n, v);
}

// For literals that are known to parse: the result is dereferenced without a check.
Decimal money(const char* text) { return *Decimal::parse(text); }

// The input of one benchmark, filled once before its timed loop. Each member builds its own empty
// table, and the benchmarks add the records of umowy, wyplaty and zaliczki themselves.
struct Tables {
    std::unique_ptr<dbf::Table> prac = memory_table("prac"), etaty = memory_table("etaty"),
                                umowy = memory_table("umowy"), wyplaty = memory_table("wyplaty"),
                                zaliczki = memory_table("zaliczki");

    void person(int n) {
        put(*prac, {{"DEL", "+"},
                    {"FIRMA", "  1"},
                    {"REC_NO", n},
                    {"ID", n},
                    {"NAZWISKO", "OSOBA" + std::to_string(n)},
                    {"IMIE1", "JAN"},
                    {"PLEC", "M"},
                    {"PESEL", "80010112345"},
                    {"DATA_UR", *Date::from_ymd(1980, 1, 1)},
                    {"STATUS", "E"},
                    {"AKTYWNY", "T"},
                    {"PPK", "T"}});
    }
    // A card belongs to its person through IDENT, so `n` must be the number given to person(). MC
    // is two characters wide, March being " 3". The PPK sums are filled in even when `ppk` is
    // false.
    void card(int n, int month, bool ppk) {
        put(*etaty, {{"DEL", "+"},
                     {"FIRMA", "  1"},
                     {"IDENT", person_ident(n)},
                     {"MC", STR(Decimal(month), 2)},
                     {"PPK", ppk ? "T" : "N"},
                     {"PPKZK1", money("120")},
                     {"PPKPK1", money("90")},
                     {"DO_WYPLATY", money("3000")},
                     {"PODATEK", money("291")}});
    }
};

void BM_PpkContributionFile(benchmark::State& state) {
    const int people = smoke() ? 200 : 10000, contracts = people / 5;
    Tables t;
    for (int n = 1; n <= people; ++n) {
        t.person(n);
        t.card(n, 3, true);
    }
    // Every fifth person gets one contract: 1, 6, 11 and so on up to 9996 of 10,000. Each of them
    // also has a card for March, so both sources hold sums for the same person.
    for (int i = 0; i < contracts; ++i)
        put(*t.umowy, {{"DEL", "+"},
                       {"FIRMA", "  1"},
                       {"IDENT", person_ident(i * 5 + 1)},
                       {"DATA_WYP", *Date::from_ymd(2024, 3, 20)},
                       {"PPKZK1", money("20")},
                       {"PPKPK1", money("15")}});
    // Fixed dates keep the input the same on every run, whatever the day.
    const Date today = *Date::from_ymd(2024, 4, 5);
    const DateTime clock = *DateTime::from_parts(2024, 4, 5, 14, 7, 9);
    size_t bytes = 0;
    for (auto _ : state) {
        // A new object each time, so that loading, selecting and writing are all measured and
        // nothing carries over from the previous iteration.
        TPPK ppk;
        if (!ppk.WczytajDane(*t.prac, *t.etaty, *t.umowy, "1", PpkKind::Contribution, 3, 2024, today).ok())
            state.SkipWithError("load");
        for (size_t i = 0; i < ppk.aPracownicy.size(); ++i) ppk.wybierz(i, true, PpkKind::Contribution);
        bytes = ppk.XMLGeneruj(PpkKind::Contribution, today, clock).size();
        benchmark::DoNotOptimize(bytes);
    }
    // Items are participants, not contracts: 10,000 of them in 500 ms make 20,000 a second.
    state.SetItemsProcessed(state.iterations() * people);
    state.counters["bytes"] = static_cast<double>(bytes);
}
BENCHMARK(BM_PpkContributionFile)->Unit(benchmark::kMillisecond);

void BM_SettlementOfAYear(benchmark::State& state) {
    const int people = smoke() ? 50 : 1000;
    Tables t;
    for (int n = 1; n <= people; ++n) {
        t.person(n);
        // Twelve cards a person, each with one payout and one advance: 50 people in a smoke run
        // give 600 cards and 1,200 records.
        for (int m = 1; m <= 12; ++m) {
            t.card(n, m, false);
            const Date paid = *Date::from_ymd(2024, m, 10);
            for (auto* table : {t.wyplaty.get(), t.zaliczki.get()})
                put(*table, {{"DEL", "+"},
                             {"FIRMA", "  1"},
                             {"IDENT", person_ident(n)},
                             {"MC", STR(Decimal(m), 2)},
                             {"DATA_WYP", paid},
                             {"KWOTA", money("1000")}});
        }
    }
    SettlementHead h;
    h.symbol = "ALFA";
    h.heading = "Rozliczenie wypłat";
    size_t rows = 0;
    for (auto _ : state) {
        auto r = WYPLACON_rows(*t.prac, *t.etaty, *t.wyplaty, *t.zaliczki, "1", {1, 12});
        if (!r.ok()) state.SkipWithError("rows");
        rows = r->size();
        // The text is built in full, although only its size is kept.
        benchmark::DoNotOptimize(WYPLACON_text(*r, h, {1, 12}).size());
    }
    // The rate counts the rows WYPLACON_rows returned, not the records put in. The last
    // iteration's count stands for all, since the tables don't change between them.
    state.SetItemsProcessed(state.iterations() * static_cast<int64_t>(rows));
}
BENCHMARK(BM_SettlementOfAYear)->Unit(benchmark::kMillisecond);

}  // namespace

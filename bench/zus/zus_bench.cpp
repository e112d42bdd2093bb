// The XML RCA of a large payer: the month's selections, the merge of the
// contracts per person and title, the rows written and the bytes joined.
//   build/bench/zus/zus_bench          (10,000 employees, 2,000 contracts)
//   TVX_BENCH_SMOKE=1 ...              (500 employees, 100 contracts)
// Target: at least 20,000 rows a second (the "rows" counter).
#include <benchmark/benchmark.h>

#include <cstdlib>

#include "zus/documents.h"

using namespace tvx;
using namespace tvx::zus;

namespace {

bool smoke() { return std::getenv("TVX_BENCH_SMOKE") != nullptr; }

// Dereferences the parse result without a check, so pass only literals that are valid decimals.
Decimal amount(const char* text) { return *Decimal::parse(text); }

// Builds one month of a payer: employees with a card, then half as many further persons as there
// are contracts, who have no card and are paid through contracts.
Data payer(int employees, int contracts) {
    Data d;
    d.month = 3;
    d.year = 2024;
    d.company.number = 2;
    d.company.NIP = "526-000-12-46";
    d.company.NR_REGON = "  012345678";
    d.company.NAZWA_SKR = "ALFA";
    d.company.PARAP_FUW = amount("1.67");
    Owner o;
    o.recno = 1;
    o.NAZ_IMIE = "KOWALSKI JAN";
    o.PESEL = "80010112345";
    d.owners.push_back(o);
    // One card is copied to all employees. Its totals agree with its parts: 488.00 + 75.00 +
    // 122.50 = 685.50 and 488.00 + 325.00 + 83.50 = 896.50. Keep them in step when changing an
    // amount.
    Card c;
    c.KOD_TYTU = "011000";
    c.WYMIARL = Decimal(1);
    c.WYMIARM = Decimal(1);
    c.PENSJA = c.BRUT_RAZEM = Decimal(5000);
    c.WAR_PUE = c.WAR_FUE = amount("488.00");
    c.WAR_PUR = amount("75.00");
    c.WAR_PUC = amount("122.50");
    c.WAR_PSUM = amount("685.50");
    c.WAR_PUZ = amount("387.93");
    c.WAR_FUR = amount("325.00");
    c.WAR_FUW = amount("83.50");
    c.WAR_FSUM = amount("896.50");
    for (int i = 1; i <= employees + contracts / 2; ++i) {
        Person p;
        p.recno = static_cast<uint32_t>(i);
        p.REC_NO = i;
        p.NAZWISKO = "NAZWISKO" + std::to_string(i);
        p.IMIE1 = "IMIĘ";
        // Adding i to an eleven-digit base keeps the numbers distinct and eleven digits long.
        p.PESEL = std::to_string(90000000000LL + i);
        p.STATUS = i <= employees ? "E" : "Z";
        p.DATA_PRZY = *Date::from_ymd(2020, 1, 1);
        if (i <= employees) p.card = c;
        d.persons.push_back(p);
    }
    for (int i = 0; i < contracts; ++i) {
        ContractPay k;
        // Two contracts in a row go to one person, matching REC_NO above: with 10,000 employees,
        // contracts 0 and 1 belong to person 10001 and contract 1999 to person 11000.
        k.person = employees + 1 + i / 2;
        // Contracts 0 and 1 differ in code while 2 and 3 share one, so the merge meets both
        // persons with two titles and persons whose contracts fall under a single title.
        k.KOD_TYTU = i % 4 == 0 ? "041000" : "041100";
        k.DATA_WYP = *Date::from_ymd(2024, 3, 1 + i % 28);
        k.PENSJA = Decimal(1000);
        k.WAR_PUE = k.WAR_FUE = amount("97.60");
        k.WAR_PUR = amount("15.00");
        k.WAR_PSUM = amount("112.60");
        k.WAR_PUZ = amount("79.87");
        k.WAR_FUR = amount("65.00");
        k.WAR_FUW = amount("16.70");
        k.WAR_FSUM = amount("179.30");
        d.contracts.push_back(k);
    }
    return d;
}

void BM_RcaXml(benchmark::State& state) {
    const int employees = smoke() ? 500 : 10000, contracts = smoke() ? 100 : 2000;
    const Data d = payer(employees, contracts);
    const Options o{Version::Kedu54, *Date::from_ymd(2024, 4, 10), "24.00"};
    // An untimed run first: it shows a failure before the loop and supplies the bytes in which the
    // rows are counted.
    auto first = ZUSRCA(d, 1, o);
    if (!first.ok()) {
        state.SkipWithError(first.error().message.c_str());
        return;
    }
    // The rows written: the employees and the contracts merged per person and title.
    double rows = 0;
    // Counts the rows in the output, because merged contracts make fewer rows than the input has
    // entries.
    for (size_t at = first->bytes.find("id_bloku"); at != std::string::npos; at = first->bytes.find("id_bloku", at + 1))
        ++rows;
    for (auto _ : state) {
        auto doc = ZUSRCA(d, 1, o);
        if (!doc.ok()) {
            state.SkipWithError(doc.error().message.c_str());
            return;
        }
        benchmark::DoNotOptimize(doc->bytes.data());
    }
    state.counters["rows"] =
        benchmark::Counter(rows * static_cast<double>(state.iterations()), benchmark::Counter::kIsRate);
}
BENCHMARK(BM_RcaXml)->Unit(benchmark::kMillisecond);

}  // namespace

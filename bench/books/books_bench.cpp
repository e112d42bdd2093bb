// The settlements and the turnover of one company over a year:
//   build/bench/books/books_bench        (100,000 settlements rows of about
//                                         40,000 keys; 100,000 ledger and
//                                         200,000 register rows)
//   TVX_BENCH_SMOKE=1 ...                (a fiftieth of that)
// Targets: the status update, the unpaid statement and the cost-correction
// report at least 200,000 settlements rows a second each; the turnover data
// at least 300,000 ledger and register rows a second; the month totals
// statement of the year at least 500,000 ledger rows a second gathered.  Each benchmark shows
// its rate as "rows/s".
#include <benchmark/benchmark.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <optional>
#include <string>

#include "base/xbase.h"
#include "books/month_totals.h"
#include "books/settlements.h"
#include "books/statements.h"
#include "data/table_maintenance.h"
#include "dbf/dbf.h"

using namespace tvx;
namespace fs = std::filesystem;

namespace {

bool smoke() { return std::getenv("TVX_BENCH_SMOKE") != nullptr; }
int settlement_rows() { return smoke() ? 2000 : 100000; }
int ledger_rows() { return smoke() ? 2000 : 100000; }

class Company {
public:
    Company() {
        const char* tmp = std::getenv("TMPDIR");
        m_dir = fs::path(tmp ? tmp : "/tmp") / ("tvx_books_bench." + std::to_string(::getpid()));
        fs::remove_all(m_dir);
        fs::create_directories(m_dir);
        for (std::string_view alias : {"rozr", "kontr", "oper", "rejs", "rejz", "suma_mc"})
            if (!data::DBFUTWORZTABELE(alias, m_dir / (std::string(alias) + ".dbf")).ok()) std::abort();
        // The rows go in through fill()'s own table handles, flushed and unlocked, before the
        // books are made over the same folder.
        fill();
        ledger::Context ctx;
        ctx.IDENT_FIR = "  1";
        ctx.PARAM_ROK = "2024";
        m_books.emplace(m_ws, m_dir, ctx);
    }
    // Runs at exit, as the company is a static. The books go before the workspace they use, and
    // the folder last, when its tables are closed.
    ~Company() {
        m_books.reset();
        m_ws.close_all();
        std::error_code ec;
        fs::remove_all(m_dir, ec);
    }
    ledger::Books& books() { return *m_books; }

private:
    // Writes one row; the caller must already hold the table's append lock. A field the table
    // refuses ends the run, so no benchmark measures over missing data.
    static void append(dbf::Table& t, std::initializer_list<std::pair<const char*, Value>> fields) {
        if (!t.append_blank().ok()) std::abort();
        for (const auto& [name, value] : fields)
            if (!t.put(name, value).ok()) std::abort();
    }
    // Keys of two or three rows: an invoice and one or two payments, sales and purchases by turns.
    void fill() {
        auto rozr = dbf::Table::open(m_dir / "rozr.dbf");
        if (!rozr.ok() || !(*rozr)->lock_append()) std::abort();
        int rows = 0;
        // Stops by rows, not keys. A sale takes two rows and a purchase three, five for each pair
        // of keys, so 100,000 rows come to 40,000 keys.
        for (int key = 0; rows < settlement_rows(); ++key) {
            const bool sale = key % 2 == 0;
            // The 5,000 numbers are reused, but WYR holds the key itself, so key 5000 shares its
            // NIP with key 0 and is still a separate settlement. As 5,000 is even, one NIP has
            // only sales or only purchases.
            const std::string nip = std::to_string(1000000000 + key % 5000);
            const std::string wyr = "2024-F/" + std::to_string(key);
            const Date d = *Date::from_ymd(2024, 1 + key % 12, 1 + key % 28);
            const Decimal amount = Decimal::from_cents(10000 + key % 90000);
            // Tied to the same parity as sale: an even key, a sale, has one payment and an odd key
            // two.
            const int payments = 1 + key % 2;
            append(**rozr, {{"FIRMA", "  1"},
                            {"NIP", nip},
                            {"WYR", wyr},
                            {"NRDOK", wyr},
                            {"RODZDOK", sale ? "FS" : "FZ"},
                            {"MNOZNIK", sale ? -1 : 1},
                            {"KWOTA", amount},
                            {"DATADOK", d},
                            {"DATAKS", d},
                            {"TERMIN", d.add_days(30)},
                            {"DNIPLAT", 30},
                            {"ZRODLO", "K"},
                            {"ROKKS", "2024"}});
            ++rows;
            // A payment carries the opposite MNOZNIK to its invoice, so the two offset each other.
            // At 50.00 each the payments never cover the invoice: key 0 has 100.00 against 50.00,
            // key 1 has 100.01 against 100.00. The row limit is tested here too, so the total
            // comes out exact.
            for (int p = 0; p < payments && rows < settlement_rows(); ++p, ++rows)
                append(**rozr, {{"FIRMA", "  1"},
                                {"NIP", nip},
                                {"WYR", wyr},
                                {"NRDOK", "WB"},
                                {"RODZDOK", sale ? "ZS" : "ZZ"},
                                {"MNOZNIK", sale ? 1 : -1},
                                {"KWOTA", Decimal::from_cents(5000)},
                                {"DATAKS", d.add_days(10 + 40 * p)},
                                {"DATADOK", d.add_days(10)},
                                {"TERMIN", d.add_days(10)},
                                {"ZRODLO", "R"},
                                {"ROKKS", "2024"}});
        }
        if (!(*rozr)->flush().ok()) std::abort();
        (*rozr)->unlock_all();
        auto sums = dbf::Table::open(m_dir / "suma_mc.dbf");
        if (!sums.ok() || !(*sums)->lock_append()) std::abort();
        // STR pads to two characters, so January is " 1", the same form as MC in the ledger and
        // register rows below.
        for (int m = 1; m <= 12; ++m)
            append(**sums, {{"DEL", "+"}, {"FIRMA", "  1"}, {"MC", STR(Decimal(m), 2)}, {"WYR_TOW", Decimal(1000)}});
        if (!(*sums)->flush().ok()) std::abort();
        (*sums)->unlock_all();
        for (const char* table : {"oper.dbf", "rejs.dbf", "rejz.dbf"}) {
            auto t = dbf::Table::open(m_dir / table);
            if (!t.ok() || !(*t)->lock_append()) std::abort();
            // The three tables get the same rows, apart from the column that takes the amount.
            // Every third row has an empty NR_IDENT, and as 3 divides 3,000, a given name either
            // always has its number or never has one: row 3001 repeats row 1 with 1000000001.
            for (int i = 0; i < ledger_rows(); ++i)
                append(**t, {{"DEL", "+"},
                             {"FIRMA", "  1"},
                             {"MC", STR(Decimal(1 + i % 12), 2)},
                             {"DZIEN", STR(Decimal(1 + i % 28), 2)},
                             {"NUMER", "F/" + std::to_string(i)},
                             {"NAZWA", "KONTRAHENT " + std::to_string(i % 3000)},
                             {"NR_IDENT", i % 3 == 0 ? std::string() : std::to_string(1000000000 + i % 3000)},
                             {std::string(table) == "oper.dbf" ? "WYR_TOW" : "WART22", Decimal::from_cents(12345)}});
            if (!(*t)->flush().ok()) std::abort();
            (*t)->unlock_all();
        }
    }

    fs::path m_dir;
    dbf::Workspace m_ws;
    std::optional<ledger::Books> m_books;
};

// The benchmarks share this one company; it is made at the first call, outside the timed loops.
Company& company() {
    // The index page cache is made first so that it outlives the company's
    // open tables at exit.
    static const size_t budget = dbf::index_cache_budget();
    (void)budget;
    static Company c;
    return c;
}

// The argument is the row count of one pass; the library multiplies it by the passes and divides
// by the measured time. 100,000 rows, 10 passes and 2 s show as 500,000.
void rate(benchmark::State& state, int64_t rows) {
    state.counters["rows/s"] =
        benchmark::Counter(static_cast<double>(rows), benchmark::Counter::kIsIterationInvariantRate);
}

void BM_StatusUpdate(benchmark::State& state) {
    ledger::Books& b = company().books();
    // Each pass after the first works on the rows as the pass before left them.
    for (auto _ : state) benchmark::DoNotOptimize(books::update_status(b).ok());
    rate(state, settlement_rows());
}
BENCHMARK(BM_StatusUpdate)->Unit(benchmark::kMillisecond);

void BM_UnpaidStatement(benchmark::State& state) {
    ledger::Books& b = company().books();
    books::UnpaidCriteria c;
    // Neither filter is to narrow the statement, since the rate counts all the settlements rows.
    c.paid = books::PaidFilter::Both;
    c.side = books::SideFilter::Both;
    for (auto _ : state) {
        auto docs = books::unpaid_documents(b, c);
        if (!docs.ok()) std::abort();
        benchmark::DoNotOptimize(books::unpaid_statement(*docs, c, {"ALFA", "Biuro", Date::today()}, 60).size());
    }
    rate(state, settlement_rows());
}
BENCHMARK(BM_UnpaidStatement)->Unit(benchmark::kMillisecond);

void BM_CostCorrections(benchmark::State& state) {
    ledger::Books& b = company().books();
    const Date asked = *Date::from_ymd(2024, 12, 31);
    for (auto _ : state) {
        // The rows are read again in each pass, so the rate covers the reading, the choice of
        // lines and the laying out of the report.
        auto rows = books::company_rows(b);
        if (!rows.ok()) std::abort();
        const auto lines = books::correction_lines(*rows, books::CorrectionKind::Costs, {}, asked);
        benchmark::DoNotOptimize(
            books::correction_report(lines, books::CorrectionKind::Costs, asked, {"ALFA", "Biuro", asked}, 60).size());
    }
    rate(state, settlement_rows());
}
BENCHMARK(BM_CostCorrections)->Unit(benchmark::kMillisecond);

void BM_TurnoverData(benchmark::State& state) {
    ledger::Books& b = company().books();
    books::TurnoverRequest rq;
    rq.kind = books::TurnoverKind::ByName;
    // The whole year is asked for, so that every row written by fill() falls inside it.
    rq.from = *Date::from_ymd(2024, 1, 1);
    rq.to = *Date::from_ymd(2024, 12, 31);
    for (auto _ : state) {
        auto data = books::OBROTY_DANE(b, rq, "ALFA", "");
        if (!data.ok()) std::abort();
        benchmark::DoNotOptimize(data->get("pozycje").list().size());
    }
    // The tables oper, rejs and rejz hold ledger_rows() rows each, 300,000 together in a full run.
    rate(state, 3 * ledger_rows());
}
BENCHMARK(BM_TurnoverData)->Unit(benchmark::kMillisecond);

void BM_MonthTotals(benchmark::State& state) {
    ledger::Books& b = company().books();
    for (auto _ : state) {
        auto months = books::month_totals(b, Month(1), Month(12), true);
        if (!months.ok()) std::abort();
        benchmark::DoNotOptimize(months->size());
    }
    rate(state, ledger_rows());
}
BENCHMARK(BM_MonthTotals)->Unit(benchmark::kMillisecond);

}  // namespace

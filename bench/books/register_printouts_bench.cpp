// The register printouts of one month of 20,000 purchase and 20,000 sales
// rows:
//   build/bench/books/register_printouts_bench
//   TVX_BENCH_SMOKE=1 ...          (a fiftieth of that)
// Targets: the data builders (REJVAT_ZAK_DANE, REJVAT_SP_DANE) at least
// 100,000 rows a second; REJS and REJZPZ made and written to a file at
// least 20,000 rows a second.  Each benchmark shows its rate as "rows/s".
#include <benchmark/benchmark.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <optional>
#include <string>

#include "books/registers.h"
#include "books/text_registers.h"
#include "data/table_maintenance.h"
#include "dbf/dbf.h"

using namespace tvx;
using namespace tvx::books;
namespace fs = std::filesystem;

namespace {

bool smoke() { return std::getenv("TVX_BENCH_SMOKE") != nullptr; }
int rows_each() { return smoke() ? 400 : 20000; }

// Named like tvx::Month and hiding it in this file, which is why the month number is written
// tvx::Month(3) below.
class Month {
public:
    Month() {
        const char* tmp = std::getenv("TMPDIR");
        m_dir = fs::path(tmp ? tmp : "/tmp") / ("tvx_registers_print_bench." + std::to_string(::getpid()));
        fs::remove_all(m_dir);
        fs::create_directories(m_dir);
        for (std::string_view alias :
             {"rozr", "kontr", "oper", "rejs", "rejz", "firma", "suma_mc", "kat_zak", "kat_spr"})
            if (!data::DBFUTWORZTABELE(alias, m_dir / (std::string(alias) + ".dbf")).ok()) std::abort();
        // fill() opens its table exclusively, so both calls must be over before the books are made
        // over the folder.
        fill("rejz.dbf", "ZA", "HURTOWNIA BETA");
        fill("rejs.dbf", "SP", "KLIENT");
        ledger::Context ctx;
        ctx.IDENT_FIR = "  1";
        ctx.PARAM_ROK = "2024";
        m_books.emplace(m_ws, m_dir, ctx);
        // The header goes to the data builders and wide to register_lines(), so the month, year,
        // company, label and structure are set alike in both.
        header.user_label = "Biuro";
        header.month = tvx::Month(3);
        header.year = "2024";
        header.company = "ALFA SP. J., KRAKÓW ul.KRÓTKA 1";
        header.structure = Decimal(80);
        wide.symbol = "**";
        wide.description = "WSZYSTKIE REJESTRY RAZEM";
        wide.company = header.company;
        wide.user_label = header.user_label;
        wide.month = tvx::Month(3);
        wide.year = "2024";
        wide.structure = header.structure;
    }
    // The books go first, then the tables are closed, then the folder is deleted with the printout
    // file in it.
    ~Month() {
        m_books.reset();
        m_ws.close_all();
        std::error_code ec;
        fs::remove_all(m_dir, ec);
    }
    ledger::Books& books() { return *m_books; }
    const fs::path& dir() const { return m_dir; }

    RegisterHeader header;
    WideHeader wide;

private:
    void fill(const char* file, const char* symbol, const char* name) {
        auto t = dbf::Table::open(m_dir / file, {dbf::Share::Exclusive, dbf::Access::ReadWrite});
        if (!t.ok()) std::abort();
        dbf::Table& table = **t;
        for (int i = 1; i <= rows_each(); ++i) {
            if (!table.append_blank().ok()) std::abort();
            // The day is padded to two characters like MC: row 5 gets " 6", row 27 "28", row 28 "
            // 1" again. WART22 runs from 100 to 999 and VAT22 from 23 to 222, each from its own
            // remainder, so the tax follows no rate.
            const Record f{{"DEL", "+"},
                           {"FIRMA", "  1"},
                           {"MC", " 3"},
                           {"DZIEN", Value(std::string(i % 28 + 1 < 10 ? " " : "") + std::to_string(i % 28 + 1))},
                           {"RACH", "F"},
                           {"KOREKTA", "N"},
                           {"SYMB_REJ", symbol},
                           {"NAZWA", name},
                           {"NUMER", Value("F/" + std::to_string(i) + "/03/2024")},
                           {"WART22", Value(Decimal(100 + i % 900))},
                           {"VAT22", Value(Decimal(23 + i % 200))},
                           {"SP22", "P"},
                           {"ZOM22", "O"},
                           {"ZAPLATA", "1"}};
            // A field that this table lacks has a negative index and is skipped, which lets one
            // list serve both tables; a refused value in a field it has ends the run.
            for (const auto& [k, v] : f)
                if (table.field_index(k) >= 0 && !table.put(k, v).ok()) std::abort();
        }
        if (!table.commit().ok() || !table.close().ok()) std::abort();
    }

    fs::path m_dir;
    dbf::Workspace m_ws;
    std::optional<ledger::Books> m_books;
};

Month& month() {
    static Month m;
    return m;
}

// The request must let every row of rejz.dbf through; BM_PurchaseData checks this by the count of
// listed rows.
PurchaseRequest purchases() {
    PurchaseRequest rq;
    rq.printout = 2;
    rq.kind = PurchaseKind::Other;
    return rq;
}

SalesRequest sales() {
    SalesRequest rq;
    rq.printout = 1;
    return rq;
}

size_t listed(const Record& data) { return data.get("pozycje").list().size(); }

// The argument is one pass's count; the library scales it by the number of passes before dividing
// by the time.
void rate(benchmark::State& state, size_t rows) {
    state.counters["rows/s"] =
        benchmark::Counter(static_cast<double>(rows), benchmark::Counter::kIsIterationInvariantRate);
}

void BM_PurchaseData(benchmark::State& state) {
    Month& m = month();
    size_t rows = 0;
    for (auto _ : state) {
        auto d = REJVAT_ZAK_DANE(m.books(), purchases(), m.header);
        if (!d.ok()) std::abort();
        rows = listed(*d);
        benchmark::DoNotOptimize(rows);
    }
    // A request that dropped rows would do less work and look fast, so the count from the last
    // pass is checked once, after the loop. SkipWithError marks the benchmark as failed.
    if (rows != static_cast<size_t>(rows_each())) state.SkipWithError("not every purchase row was listed");
    rate(state, rows);
}
BENCHMARK(BM_PurchaseData)->Unit(benchmark::kMillisecond);

void BM_SalesData(benchmark::State& state) {
    Month& m = month();
    size_t rows = 0;
    for (auto _ : state) {
        auto d = REJVAT_SP_DANE(m.books(), sales(), m.header);
        if (!d.ok()) std::abort();
        rows = listed(*d);
        benchmark::DoNotOptimize(rows);
    }
    if (rows != static_cast<size_t>(rows_each())) state.SkipWithError("not every sales row was listed");
    rate(state, rows);
}
BENCHMARK(BM_SalesData)->Unit(benchmark::kMillisecond);

// The data built and the member's lines written to a file, as the printout
// to a file does.
template <class Build>
void printout_to_file(benchmark::State& state, int menu_item, Build build) {
    Month& m = month();
    const fs::path file = m.dir() / "wydruk.txt";
    size_t rows = 0;
    for (auto _ : state) {
        // The menu item and the builder must belong together: 5 goes with the sales data and 2
        // with the purchases. The data are built anew in each pass, so comparing this rate with
        // that of the data benchmark shows what the lines and the file cost.
        const Record data = build(m);
        rows = listed(data);
        const std::vector<std::string> lines = register_lines(menu_item, data, RegisterOptions{}, m.wide, 60);
        // Binary mode keeps the "\r\n" below as written on every platform. The file is emptied at
        // each pass, and the stream closes at the end of the pass, so the last flush is timed too.
        std::ofstream out(file, std::ios::binary | std::ios::trunc);
        for (const std::string& l : lines) out << l << "\r\n";
    }
    rate(state, rows);
}

void BM_REJS(benchmark::State& state) {
    printout_to_file(state, 5, [](Month& m) {
        auto d = REJVAT_SP_DANE(m.books(), sales(), m.header);
        if (!d.ok()) std::abort();
        return *d;
    });
}
BENCHMARK(BM_REJS)->Unit(benchmark::kMillisecond);

void BM_REJZPZ(benchmark::State& state) {
    printout_to_file(state, 2, [](Month& m) {
        auto d = REJVAT_ZAK_DANE(m.books(), purchases(), m.header);
        if (!d.ok()) std::abort();
        return *d;
    });
}
BENCHMARK(BM_REJZPZ)->Unit(benchmark::kMillisecond);

}  // namespace

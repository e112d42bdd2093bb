// The SAF-T editor on a JPK_VAT (3) of 100,000 rows (about 40 MB;
// TVX_BENCH_SMOKE=1: 1,000): opened and saved unchanged, against xmllint
// checking the same file with the catalog as the yardstick (target: open +
// save within 2 times xmllint; the ratio prints at the end), and one edited
// amount bringing its footer sum up to date (target: under 1 ms).
#include <benchmark/benchmark.h>

#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <map>
#include <string>

#include "base/files.h"
#include "jpk/writers.h"
#include "model/kinds.h"
#include "model/sheet.h"

namespace {

using namespace tvx;
using namespace tvx::jpkeditor;
namespace fs = std::filesystem;

bool smoke() { return std::getenv("TVX_BENCH_SMOKE") != nullptr; }
// With the purchases below this makes 100,000 rows, or 1,000 in a smoke run. The footer benchmark
// also uses it as the number of rows it can edit.
int sales_count() { return smoke() ? 600 : 60000; }
int purchase_count() { return smoke() ? 400 : 40000; }

const fs::path kOfficial = fs::path(TVX_SOURCE_DIR) / "onlinelib" / "xsd";

// Must stay above g_report, whose destructor reads it at exit: globals are destroyed in reverse
// order.
std::map<std::string, double> g_seconds;
double seconds_since(std::chrono::steady_clock::time_point start) {
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
}
struct Report {
    ~Report() {
        auto& s = g_seconds;
        // Both times are needed for the ratio. A benchmark that was filtered out or failed before
        // storing its time leaves the report silent.
        if (!s.count("xmllint") || !s.count("open+save")) return;
        std::printf("\nJPK_VAT (3) of %d rows\n", sales_count() + purchase_count());
        for (const char* k : {"open+save", "xmllint"}) std::printf("  %-10s %7.3f s\n", k, s[k]);
        std::printf("  open+save / xmllint = %.2f (target at most 2)\n", s["open+save"] / s["xmllint"]);
    }
} g_report;

// Made at the first call. The process number in the name keeps two runs at the same time out of
// each other's files.
fs::path folder() {
    static const fs::path f = [] {
        fs::path p = fs::temp_directory_path() / ("jpkeditor_bench_" + std::to_string(::getpid()));
        fs::create_directories(p);
        // The path is built anew in the handler: a lambda given to atexit cannot capture, and f,
        // whose construction ends after this registration, is already destroyed when the handler
        // runs.
        std::atexit(
            [] { fs::remove_all(fs::temp_directory_path() / ("jpkeditor_bench_" + std::to_string(::getpid()))); });
        return p;
    }();
    return f;
}

// The file a run writes for a year of registers.
const fs::path& document_file() {
    // Built once, at the first call from whichever benchmark comes first, so each can also be
    // picked alone. The callers ask for it before their clocks start.
    static const fs::path file = [] {
        Record h{{"NIP", Value("5260001246")},
                 {"PelnaNazwa", Value("Firma Próbna sp. z o.o.")},
                 {"Email", Value("biuro@example.pl")},
                 {"CelZlozenia", Value("0")},
                 {"DataWytworzeniaJPK", Value("2024-12-31T10:00:00")},
                 {"DataOd", Value(*Date::from_ymd(2024, 1, 1))},
                 {"DataDo", Value(*Date::from_ymd(2024, 12, 31))},
                 {"NazwaSystemu", Value("Talvorex")}};
        List sales, purchases;
        for (int i = 0; i < sales_count(); ++i) {
            // Net runs from 100.00 to 189.99. The tax is 23 % in whole cents with the rest cut
            // off: i = 50 gives 10050 * 23 / 100 = 2311, that is 23.11 and not 23.12.
            const Decimal net = Decimal::from_cents(10000 + i % 9000),
                          tax = Decimal::from_cents((10000 + i % 9000) * 23 / 100);
            // Month and day turn independently, so the rows are not in date order: i = 12 is 13
            // January, i = 27 is 28 April. The day stays within 28, which every month has.
            sales.emplace_back(
                Record{{"NrKontrahenta", Value("PL5260001246")},
                       {"NazwaKontrahenta", Value("Kontrahent " + std::to_string(i % 500))},
                       {"AdresKontrahenta", Value("ul. Długa " + std::to_string(i % 90 + 1) + ", 00-001 Warszawa")},
                       {"DowodSprzedazy", Value("FV/" + std::to_string(i + 1) + "/2024")},
                       {"DataWystawienia", Value(*Date::from_ymd(2024, 1 + i % 12, 1 + i % 28))},
                       {"K_19", Value(net)},
                       {"K_20", Value(tax)}});
        }
        for (int i = 0; i < purchase_count(); ++i) {
            // The same rule from 50.00 to 119.99: i = 1 gives 5001 * 23 / 100 = 1150, a tax of
            // 11.50.
            const Decimal net = Decimal::from_cents(5000 + i % 7000),
                          tax = Decimal::from_cents((5000 + i % 7000) * 23 / 100);
            purchases.emplace_back(Record{{"NrDostawcy", Value("5260001246")},
                                          {"NazwaDostawcy", Value("Dostawca " + std::to_string(i % 300))},
                                          {"AdresDostawcy", Value("ul. Krótka 1, 00-002 Warszawa")},
                                          {"DowodZakupu", Value("Z/" + std::to_string(i + 1))},
                                          {"DataZakupu", Value(*Date::from_ymd(2024, 1 + i % 12, 1 + i % 28))},
                                          {"K_45", Value(net)},
                                          {"K_46", Value(tax)}});
        }
        // The lists are moved, as a copy would double tens of thousands of records.
        h.set("sprzedaz", Value(std::move(sales)));
        h.set("zakup", Value(std::move(purchases)));
        // The editor writes the control values the rows give.
        auto first = read_document(*jpk::JPK_VAT3(h));
        // What is stored is the editor's own text of the document, not the writer's.
        // BM_OpenAndSave relies on this when it expects the same bytes back.
        const fs::path f = folder() / "jpk_vat.xml";
        (void)write_file_atomic(f, *document_text(*first));
        return f;
    }();
    return file;
}

void BM_OpenAndSave(benchmark::State& state) {
    // A second file, so that the source stays whole for the comparison and for the other
    // benchmarks.
    const fs::path out = folder() / "zapisany.xml";
    const std::string original = read_file(document_file()).value_or("");
    for (auto _ : state) {
        const auto start = std::chrono::steady_clock::now();
        auto doc = open_document(document_file());
        if (!doc.ok()) return state.SkipWithError(doc.error().message.c_str());
        if (Status s = save_document(*doc, out); !s.ok()) return state.SkipWithError(s.error().message.c_str());
        // Reached only when both opening and saving succeeded.
        g_seconds["open+save"] = seconds_since(start);
    }
    // Compared byte for byte after the loop, outside the measured time: an unchanged document must
    // come back as it was.
    if (read_file(out).value_or("") != original) state.SkipWithError("the saved file differs");
    state.counters["MB"] = static_cast<double>(original.size()) / 1e6;
}

void BM_Xmllint(benchmark::State& state) {
    // Without --stream xmllint builds the whole tree before it checks. The quotes keep the shell
    // from reading the parentheses in the schema's name as syntax.
    const std::string command = "XML_CATALOG_FILES='" + (kOfficial / "catalog.xml").string() +
                                "' xmllint --noout --nonet --schema '" +
                                (kOfficial / "JPK_VAT_3" / "Schemat_JPK_VAT(3)_v1-1.xsd").string() + "' '" +
                                document_file().string() + "' 2>/dev/null";
    for (auto _ : state) {
        const auto start = std::chrono::steady_clock::now();
        // Any non-zero code ends the benchmark, also when xmllint cannot be started.
        const int rc = std::system(command.c_str());
        g_seconds["xmllint"] = seconds_since(start);
        if (rc != 0) return state.SkipWithError("xmllint refused the file");
    }
}

// One typed amount and the footer sum of its column, as the grid shows it.
void BM_EditedAmountFooter(benchmark::State& state) {
    // The document is opened once, outside the loop, and the edits pile up in it; nothing is
    // saved.
    auto doc = open_document(document_file());
    if (!doc.ok()) return state.SkipWithError(doc.error().message.c_str());
    const ListDef& sales = lists_of(*doc->kind)[0];
    const Column& k19 = *column_of(sales, "K_19");
    (void)footer_sum(*doc, sales, k19);
    // The sum was asked for once above, so work done only at a first call stays out of the
    // measured loop.
    int n = 0;
    for (auto _ : state) {
        // Typed with a decimal comma, as text: "100,25" for n = 0 up to "149,25" for n = 49, then
        // from the start.
        const std::string text = std::to_string(100 + n % 50) + ",25";
        // n moves on here, after the text was made from it. The edits go down the rows one by one
        // and return to row 0 after the last sale.
        if (!set_cell(*doc, sales, static_cast<size_t>(n++ % sales_count()), k19, text).ok())
            return state.SkipWithError("refused");
        // Keeps the compiler from dropping a sum that nobody reads.
        benchmark::DoNotOptimize(footer_sum(*doc, sales, k19));
    }
}

BENCHMARK(BM_OpenAndSave)->Unit(benchmark::kMillisecond)->Iterations(1);
BENCHMARK(BM_Xmllint)->Unit(benchmark::kMillisecond)->Iterations(1);
// No fixed number of iterations: the library repeats the short edit until its time is steady
// enough. The target of 1 ms reads as 1,000 in this unit.
BENCHMARK(BM_EditedAmountFooter)->Unit(benchmark::kMicrosecond);

}  // namespace

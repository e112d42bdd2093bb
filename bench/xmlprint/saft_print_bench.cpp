// The SAF-T printouts on large files (TVX_BENCH_SMOKE=1: small ones):
// - a stored JPK_VAT (3) of 100,000 rows (60,000 sales, 40,000 purchases,
//   about 40 MB) and a JPK_V7M of the same rows: the guard, the parse and
//   the mapper beside `xmllint --noout --nonet` on the same file (target: at
//   most 2 times);
// - the listing of 5,000 of those rows laid out and rendered to PDF
//   (target: under 2 s);
// - the JPK_V7 registers form of 20,000 sales and 10,000 purchases from the
//   run's hash: the mapper (target: under 5 % of the layout) and the layout
//   (target: 3,000 rows a second or more), TVX_BENCH_ROUNDS rounds (3 by
//   default), the medians printed with their spread.
// - the peak memory of reading and mapping each stored file, in a process of
//   its own (target: at most 3 times the file's size), its rows packed, and
//   beside it with the rows unpacked into the hash as records.
// The ratios, the rates and the peaks print at the end.
#include <benchmark/benchmark.h>

#include <sys/resource.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <map>
#include <string>
#include <tuple>
#include <vector>

#include "declprint/declprint.h"
#include "declprint/tests/jpk_v7_hash.h"
#include "declprint/tests/report_of.h"
#include "jpk/writers.h"
#include "print/graphic_report.h"
#include "xml/xml.h"
#include "xmlprint/xmlprint.h"
#include "../first_run.h"
#include "../peak_memory.h"

namespace {

using namespace tvx;
namespace fs = std::filesystem;

bool smoke() { return std::getenv("TVX_BENCH_SMOKE") != nullptr; }
int sales_count() { return smoke() ? 600 : 60000; }
int purchase_count() { return smoke() ? 400 : 40000; }

int rounds() {
    if (const char* n = std::getenv("TVX_BENCH_ROUNDS")) return std::max(1, std::atoi(n));
    return smoke() ? 1 : 3;
}

std::map<std::string, double> g_seconds;
std::map<std::string, std::pair<bench::Peak, double>> g_peak;  // the peaks, the file's size
// The registers form round by round: the layout's seconds and the mapper's
// share of them.
std::vector<double> g_registers, g_mapper_share;
struct Summary {
    ~Summary() {
        for (const auto& [file, peak] : g_peak)
            bench::print_peak(("reading and mapping " + file).c_str(), peak.first, peak.second);
        auto& s = g_seconds;
        if (s.count("vat") && s.count("xmllint vat"))
            std::printf(
                "\nJPK_VAT (3) of %d rows: guard, parse and map %.3f s, xmllint --noout %.3f s, ratio %.2f "
                "(target at most 2)\n",
                sales_count() + purchase_count(), s["vat"], s["xmllint vat"], s["vat"] / s["xmllint vat"]);
        if (s.count("v7") && s.count("xmllint v7"))
            std::printf("JPK_V7M of those rows: %.3f s, xmllint --noout %.3f s, ratio %.2f (target at most 2)\n",
                        s["v7"], s["xmllint v7"], s["v7"] / s["xmllint v7"]);
        if (s.count("listing"))
            std::printf("listing of 5,000 rows laid out and rendered: %.3f s (target under 2 s)\n", s["listing"]);
        if (!g_registers.empty()) {
            const bench::Spread layout = bench::spread_of(g_registers), share = bench::spread_of(g_mapper_share);
            const double rows = smoke() ? 300 : 30000;
            std::printf(
                "JPK_V7 registers form, %zu rounds: %.0f rows a second [%.0f-%.0f] (target 3,000 or more), the mapper "
                "%.1f %% of it [%.1f-%.1f] (target under 5 %%)\n",
                g_registers.size(), rows / layout.median, rows / layout.high, rows / layout.low, share.median,
                share.low, share.high);
        }
    }
} g_summary;

double since(std::chrono::steady_clock::time_point start) {
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
}

// A run's hash of `sales` and `purchases` register rows.
Record hash_of(int sales, int purchases) {
    Record h = declprint::testing::v7_hash(true, false, true);
    const Record sale = h.get("sprzedaz").list()[0].record();
    const Record purchase = h.get("zakup").list()[0].record();
    List s, p;
    s.reserve(static_cast<size_t>(sales));
    p.reserve(static_cast<size_t>(purchases));
    for (int i = 0; i < sales; ++i) {
        Record r = sale;
        r.set("DowodSprzedazy", Value("FV/" + std::to_string(i + 1) + "/2024"));
        r.set("K_19", Value(Decimal::from_cents(10000 + i % 977)));
        s.push_back(Value(std::move(r)));
    }
    for (int i = 0; i < purchases; ++i) {
        Record r = purchase;
        r.set("DowodZakupu", Value("FZ/" + std::to_string(i + 1)));
        p.push_back(Value(std::move(r)));
    }
    h.set("sprzedaz", Value(std::move(s)));
    h.set("zakup", Value(std::move(p)));
    h.set("DataOd", Value(*Date::from_ymd(2024, 1, 1)));
    h.set("DataDo", Value(*Date::from_ymd(2024, 12, 31)));
    return h;
}

struct Files {
    fs::path dir, vat, v7;
    Files() {
        dir = fs::temp_directory_path() / ("tvx-saft-print-bench-" + std::to_string(getpid()));
        fs::create_directories(dir);
        const Record h = hash_of(sales_count(), purchase_count());
        vat = dir / "jpk_vat3.xml";
        v7 = dir / "jpk_v7m.xml";
        std::ofstream(vat, std::ios::binary) << *jpk::JPK_VAT3(h);
        std::ofstream(v7, std::ios::binary) << *jpk::JPK_V7M_2(h);
    }
    ~Files() {
        std::error_code ec;
        fs::remove_all(dir, ec);
    }
};
Files& files() {
    static Files f;
    return f;
}

void register_once() {
    static bool done = [] {
        print::GraphicReports* none = nullptr;
        declprint::register_declprint_routines([none] { return none; });
        xmlprint::register_xmlprint_routines([none] { return none; });
        return true;
    }();
    (void)done;
}

// What DRUKUJ_DEKLARXML does before the forms: the guard's size limit, the
// reading and the code's mapper, the rows kept packed.
xmlprint::StoredData stored_packed(const fs::path& file, std::string_view code) {
    auto out = xmlprint::stored_data(file.string(), code);
    return out.ok() ? std::move(*out) : xmlprint::StoredData{};
}
size_t row_count(const xmlprint::StoredData& d) {
    size_t n = 0;
    for (const auto& [key, rows] : d.rows) n += rows.size();
    return n;
}
// The same with every row unpacked into the hash, as the mapper of the
// whole document makes it (and as the reading kept it before its rows were
// packed).
Record stored(const fs::path& file, std::string_view code) { return stored_packed(file, code).whole(); }

void BM_StoredVat(benchmark::State& state) {
    register_once();
    const fs::path f = files().vat;
    for (auto _ : state) {
        const auto start = std::chrono::steady_clock::now();
        xmlprint::StoredData out = stored_packed(f, "JPKVAT-3");
        g_seconds["vat"] = since(start);
        benchmark::DoNotOptimize(out);
        state.counters["rows"] = static_cast<double>(row_count(out));
    }
}

void BM_StoredV7(benchmark::State& state) {
    register_once();
    const fs::path f = files().v7;
    for (auto _ : state) {
        const auto start = std::chrono::steady_clock::now();
        xmlprint::StoredData out = stored_packed(f, "JPKV7M-2");
        g_seconds["v7"] = since(start);
        benchmark::DoNotOptimize(out);
    }
}

void xmllint(benchmark::State& state, const fs::path& file, const char* key) {
    if (std::system("command -v xmllint >/dev/null 2>&1") != 0) {
        state.SkipWithError("xmllint is missing");
        return;
    }
    for (auto _ : state) {
        const auto start = std::chrono::steady_clock::now();
        const int rc = std::system(("xmllint --noout --nonet '" + file.string() + "'").c_str());
        g_seconds[key] = since(start);
        benchmark::DoNotOptimize(rc);
    }
}
void BM_XmllintVat(benchmark::State& state) { xmllint(state, files().vat, "xmllint vat"); }
void BM_XmllintV7(benchmark::State& state) { xmllint(state, files().v7, "xmllint v7"); }

void BM_Listing(benchmark::State& state) {
    register_once();
    const Record h = hash_of(smoke() ? 300 : 3000, smoke() ? 200 : 2000);
    const fs::path file = files().dir / "jpk_vat3_5000.xml";
    std::ofstream(file, std::ios::binary) << *jpk::JPK_VAT3(h);
    const Record out = stored(file, "JPKVAT-3");
    for (auto _ : state) {
        const auto start = std::chrono::steady_clock::now();
        auto r = declprint::testing::report_of(fs::path(TVX_SOURCE_DIR) / "frf/jpkvat_w3.frf", out);
        r->set_double_pass(true);
        if (!r->prepare().ok() || !r->save_pdf(files().dir / "listing.pdf").ok()) state.SkipWithError("layout failed");
        g_seconds["listing"] = since(start);
        state.counters["pages"] = r->page_count();
    }
}

void BM_RegistersForm(benchmark::State& state) {
    register_once();
    const int sales = smoke() ? 200 : 20000, purchases = smoke() ? 100 : 10000;
    const Record h = hash_of(sales, purchases);
    // As DEKLARDRUKUJ prints it: the rows packed by the mapper, unpacked one
    // at a time into the report.
    const declprint::PackedMapper& mapper = *declprint::find_packed_mapper("DANEDEK_JPKV7W2");
    for (auto _ : state) {
        for (int round = 0; round < rounds(); ++round) {
            auto start = std::chrono::steady_clock::now();
            auto out = mapper(h);
            const double mapped = since(start);
            if (!out.ok()) {
                state.SkipWithError("mapper failed");
                return;
            }
            start = std::chrono::steady_clock::now();
            auto r = declprint::testing::report_of(fs::path(TVX_SOURCE_DIR) / "frf/jpkv7j_w2.frf", *out);
            r->set_double_pass(true);
            if (!r->prepare().ok()) {
                state.SkipWithError("layout failed");
                return;
            }
            const double laid = since(start);
            g_registers.push_back(laid);
            g_mapper_share.push_back(100 * mapped / laid);
            state.counters["pages"] = r->page_count();
        }
    }
}

}  // namespace

// Each file read and mapped in a process of its own.
void BM_PeakMemory(benchmark::State& state) {
    register_once();
    for (auto _ : state) {
        for (const auto& [name, file, code] :
             {std::tuple{"JPK_VAT (3)", files().vat, "JPKVAT-3"}, std::tuple{"JPK_V7M", files().v7, "JPKV7M-2"}}) {
            const double size = static_cast<double>(fs::file_size(file));
            const bench::Peak peak = bench::peak_of([&] { return row_count(stored_packed(file, code)) > 0; });
            // Beside it, the rows as records of the hash: what the reading held before.
            const bench::Peak whole =
                bench::peak_of([&] { return !stored(file, code).get("Sprzedaz").list().empty(); });
            if (peak.resident < 0 || whole.resident < 0) return state.SkipWithError("the mapping failed");
            g_peak[name] = {peak, size};
            g_peak[std::string(name) + ", rows as records"] = {whole, size};
        }
    }
}

BENCHMARK(BM_StoredVat)->Unit(benchmark::kMillisecond)->Iterations(1);
BENCHMARK(BM_XmllintVat)->Unit(benchmark::kMillisecond)->Iterations(1);
BENCHMARK(BM_StoredV7)->Unit(benchmark::kMillisecond)->Iterations(1);
BENCHMARK(BM_XmllintV7)->Unit(benchmark::kMillisecond)->Iterations(1);
BENCHMARK(BM_Listing)->Unit(benchmark::kMillisecond)->Iterations(1);
BENCHMARK(BM_RegistersForm)->Unit(benchmark::kMillisecond)->Iterations(1);
BENCHMARK(BM_PeakMemory)->Unit(benchmark::kMillisecond)->Iterations(1);

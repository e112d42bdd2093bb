// A year of one company's registers turned into its JPK_VAT (3) file: the
// collector over months 1-12 with its rows packed, the writer putting the
// file to the disk as it is made, the online library's schema check of the
// file, and xmllint on the same file with the catalog as the yardstick:
// `xmllint --stream --schema`, which checks the file as it reads it, as
// ours does (the check over the whole tree is another kind of work).
// 100,000 rows (60 % sales, 40 % purchases); TVX_BENCH_SMOKE=1: 1,000;
// TVX_BENCH_ROWS=1000000 for a million (about 470 MB).
// Targets: collector + writer + check within 1.0 times `xmllint --stream
// --schema`; the peak memory of writing, of checking and of the whole run
// at most 3 times the file's size.  The ratios print at the end.
#include <benchmark/benchmark.h>

#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "../cpu_time.h"
#include "../median.h"
#include "../peak_memory.h"
#include "base/files.h"
#include "base/xbase.h"
#include "data/dictionary.h"
#include "data/table_maintenance.h"
#include "dbf/dbf.h"
#include "jpk/collector.h"
#include "jpk/writers.h"
#include "onlinelib/schema_check.h"
#include "xsdcheck/xsdcheck.h"

namespace {

using namespace tvx;
namespace fs = std::filesystem;

bool smoke() { return std::getenv("TVX_BENCH_SMOKE") != nullptr; }
int row_count() {
    if (smoke()) return 1000;
    if (const char* n = std::getenv("TVX_BENCH_ROWS")) return std::max(100, std::atoi(n));
    return 100000;
}
int sales_count() { return row_count() * 6 / 10; }
int purchase_count() { return row_count() - sales_count(); }

const fs::path kOfficial = fs::path(TVX_SOURCE_DIR) / "onlinelib" / "xsd";
const fs::path kOwn = fs::path(TVX_SOURCE_DIR) / "onlinelib" / "xsd";

// Seconds of one pass of each step and the peaks, for the report.
std::map<std::string, double> g_seconds;
std::map<std::string, bench::Peak> g_peak;
double g_file_size = 0;
struct Report {
    ~Report() {
        auto& s = g_seconds;
        std::printf("\nJPK_VAT (3) of %d rows, %.1f MB\n", row_count(), g_file_size / 1e6);
        for (const char* k : {"collector", "writer", "check", "whole", "checked after", "xmllint"})
            if (s.count(k)) std::printf("  %-13s %7.3f s\n", k, s[k]);
        if (s.count("xmllint") && s.count("whole")) {
            std::printf(
                "  whole / xmllint --stream = %.2f (target at most 1.0; medians of interleaved runs, rounds "
                "%.2f..%.2f)\n",
                s["whole"] / s["xmllint"], s["ratio low"], s["ratio high"]);
            std::printf(
                "  CPU: whole %.3f s (its writer and its check's thread), xmllint %.3f s: %.2f (rounds %.2f..%.2f)\n",
                s["whole cpu"], s["xmllint cpu"], s["whole cpu"] / s["xmllint cpu"], s["cpu ratio low"],
                s["cpu ratio high"]);
            std::printf("  whole, checked after writing / xmllint --stream = %.2f (the same rounds)\n",
                        s["checked after"] / s["xmllint"]);
        }
        for (const char* k : {"writing", "checking", "the run"})
            if (g_peak.count(k)) bench::print_peak(k, g_peak[k], g_file_size);
    }
} g_report;

// The year's tables, made once: a company, its tax office and the rows.
class Year {
public:
    static Year& get() {
        static Year y;
        return y;
    }
    jpk::CollectorTables tables() { return {t(0), t(1), t(2), t(3), t(4)}; }
    const fs::path& folder() const { return m_dir; }
    std::string error;

    ~Year() {
        m_tables.clear();
        std::error_code ec;
        fs::remove_all(m_dir, ec);
    }

private:
    Year() {
        char tmpl[] = "/tmp/tvx-jpkbench-XXXXXX";
        m_dir = mkdtemp(tmpl);
        for (const char* alias : {"FIRMA", "URZEDY", "SPOLKA", "REJS", "REJZ"}) {
            const data::Entry* e = data::DBFZNAJDZTABLICE(alias);
            const fs::path file = m_dir / std::string(e->file);
            auto t = data::DBFUTWORZTABELE(alias, file).ok()
                         ? dbf::Table::open(file, {dbf::Share::Exclusive, dbf::Access::ReadWrite})
                         : Result<std::unique_ptr<dbf::Table>>(Error(1, "create"));
            if (!t.ok() || !data::SETIND(**t, alias, {}).ok()) {
                error = "cannot make " + std::string(alias);
                return;
            }
            m_tables.push_back(std::move(*t));
        }
        add(*t(1), {{"DEL", "+"}, {"URZAD", "US"}, {"KODURZEDU", "1471"}});
        add(*t(0), {{"DEL", "+"},
                    {"NAZWA", "ALFA Sp. z o.o."},
                    {"SPOLKA", true},
                    {"NIP", "5260001246"},
                    {"SKARB", 1},
                    {"MIEJSC", "Warszawa"},
                    {"KOD_P", "00-001"},
                    {"NR_DOMU", "1"},
                    {"STRUSPROB", Decimal(80)}});
        const int sales = sales_count(), purchases = purchase_count();
        for (int i = 0; i < sales; ++i) row(*t(3), i, sales, false);
        for (int i = 0; i < purchases; ++i) row(*t(4), i, purchases, true);
        for (auto& table : m_tables) (void)table->commit();
    }
    dbf::Table* t(size_t i) { return m_tables[i].get(); }
    static void add(dbf::Table& t, const Record& fields) {
        (void)t.append_blank();
        for (const auto& [name, value] : fields) (void)t.put(name, value);
        (void)t.flush();
    }
    // Row i of n, spread over the months in date order, with varied slots.
    static void row(dbf::Table& t, int i, int n, bool purchase) {
        const int month = 1 + i * 12 / n, day = 1 + i % 28;
        const std::string mc = STR(Decimal(month), 2), dd = STR(Decimal(day), 2);
        Record r{{"DEL", "+"},
                 {"FIRMA", "  1"},
                 {"MC", mc},
                 {"DZIEN", dd},
                 {"NUMER", (purchase ? "FZ/" : "FV/") + std::to_string(i) + "/2024"},
                 {"NAZWA", "Kontrahent numer " + std::to_string(i % 500) + " Spółka z o.o."},
                 {"ADRES", "ul. Długa " + std::to_string(i % 90) + ", 00-950 Warszawa"},
                 {"NR_IDENT", "5260001246"},
                 {"ROKS", "2024"},
                 {"MCS", mc},
                 {"DZIENS", dd},
                 {"DATATRAN", *Date::from_ymd(2024, month, day)},
                 {"RACH", "F"},
                 {"KOLUMNA", purchase ? "10" : " 7"}};
        const Decimal net = Decimal::from_cents(10000 + (i % 977) * 13);
        r.set("WART22", Value(net));
        r.set("VAT22", Value((net * Decimal::from_raw(23, 2)).round(2)));
        if (i % 3 == 0) {
            r.set("WART07", Value(net));
            r.set("VAT07", Value((net * Decimal::from_raw(8, 2)).round(2)));
        }
        if (purchase) {
            for (const char* f : {"SP22", "SP07", "SP02", "SP12", "SP00", "SPZW"})
                r.set(f, Value(i % 10 == 0 ? "S" : "P"));
            for (const char* f : {"ZOM22", "ZOM07", "ZOM02", "ZOM12", "ZOM00"}) r.set(f, Value(i % 7 == 0 ? "M" : "O"));
            if (i % 50 == 0) r.set("SEK_CV7", Value("WT"));
        } else if (i % 5 == 0) {
            r.set("OPCJE", Value("1,12"));
        }
        add(t, r);
    }

    fs::path m_dir;
    std::vector<std::unique_ptr<dbf::Table>> m_tables;
};

jpk::CollectorSettings settings() {
    jpk::CollectorSettings s;
    s.created = "2025-01-20T10:00:00";
    s.today = *Date::from_ymd(2025, 1, 20);
    s.year = 2024;
    return s;
}

Result<jpk::PackedCollection> collect() {
    Year& y = Year::get();
    if (!y.error.empty()) return Error(1, y.error);
    auto c = jpk::collect_packed(y.tables(), 1, 1, 12, false, settings());
    if (c.ok()) c->hash.set("CelZlozenia", Value("0"));
    return c;
}

// The collection written into a staged file of the year's folder; with
// `check`, the file checked while it is written, as the run does it.
Result<StagedFile> write(const jpk::PackedCollection& c, FileFollower* check = nullptr) {
    return jpk::write_document_file("JPKVAT-3", c.hash, c.sources(), Year::get().folder(), check);
}

double seconds_since(std::chrono::steady_clock::time_point start) {
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
}

fs::path document_file() { return Year::get().folder() / "jpk_vat.xml"; }

bool checked(const fs::path& file) {
    auto r = online::verify_document(file, kOwn);
    return r.ok() && *r == 0;
}

void BM_Collector(benchmark::State& state) {
    (void)Year::get();
    for (auto _ : state) {
        const auto start = std::chrono::steady_clock::now();
        auto h = collect();
        if (!h.ok()) return state.SkipWithError(h.error().message.c_str());
        g_seconds["collector"] = seconds_since(start);
        benchmark::DoNotOptimize(h);
    }
}

void BM_Writer(benchmark::State& state) {
    auto c = collect();
    if (!c.ok()) return state.SkipWithError(c.error().message.c_str());
    for (auto _ : state) {
        const auto start = std::chrono::steady_clock::now();
        auto file = write(*c);
        if (!file.ok()) return state.SkipWithError(file.error().message.c_str());
        g_seconds["writer"] = seconds_since(start);
        state.counters["MB"] = static_cast<double>(file->size()) / 1e6;
        g_file_size = static_cast<double>(file->size());
        if (!file->move_to(document_file()).ok()) return state.SkipWithError("cannot keep the file");
    }
}

void BM_Check(benchmark::State& state) {
    for (auto _ : state) {
        const auto start = std::chrono::steady_clock::now();
        auto r = online::verify_document(document_file(), kOwn);
        g_seconds["check"] = seconds_since(start);
        if (!r.ok() || *r != 0) return state.SkipWithError(r.ok() ? "invalid" : r.error().message.c_str());
    }
}

using tvx::bench::median;

// Collector, writer and the check of its file, as a run does them (the
// check reading the file while it is written), and xmllint on the same
// file, interleaved; the medians are compared, so that
// the load of a shared machine falls on both alike.
void BM_WholeAndXmllint(benchmark::State& state) {
    const std::string command = "XML_CATALOG_FILES='" + (kOfficial / "catalog.xml").string() +
                                "' xmllint --stream --noout --nonet --schema '" +
                                (kOfficial / "JPK_VAT_3" / "Schemat_JPK_VAT(3)_v1-1.xsd").string() + "' '" +
                                document_file().string() + "' 2>/dev/null";
    const int rounds = smoke() ? 1 : 5;
    for (auto _ : state) {
        std::vector<double> whole, after, xmllint, ratio, whole_cpu, xmllint_cpu, cpu_ratio;
        for (int i = 0; i < rounds; ++i) {
            auto start = std::chrono::steady_clock::now();
            double cpu = bench::process_cpu_seconds();
            auto c = collect();
            if (!c.ok()) return state.SkipWithError(c.error().message.c_str());
            xsdcheck::CheckBesideWriter check(kOwn);
            auto file = write(*c, &check);
            const auto r = check.result();
            if (!file.ok() || !r.ok() || *r != 0) return state.SkipWithError("invalid");
            whole.push_back(seconds_since(start));
            whole_cpu.push_back(bench::process_cpu_seconds() - cpu);
            // The same with the check made once the file is written, for comparison.
            start = std::chrono::steady_clock::now();
            c = collect();
            if (!c.ok()) return state.SkipWithError(c.error().message.c_str());
            file = write(*c);
            if (!file.ok() || !checked(file->path())) return state.SkipWithError("invalid");
            after.push_back(seconds_since(start));
            // Picked alone by a filter, the benchmark keeps a file of its own for xmllint.
            if (!fs::exists(document_file())) {
                g_file_size = static_cast<double>(file->size());
                if (!file->move_to(document_file()).ok()) return state.SkipWithError("cannot keep the file");
            }
            start = std::chrono::steady_clock::now();
            cpu = bench::children_cpu_seconds();
            if (std::system(command.c_str()) != 0) return state.SkipWithError("xmllint refused the file");
            xmllint.push_back(seconds_since(start));
            xmllint_cpu.push_back(bench::children_cpu_seconds() - cpu);
            ratio.push_back(whole.back() / xmllint.back());
            cpu_ratio.push_back(whole_cpu.back() / xmllint_cpu.back());
        }
        g_seconds["ratio low"] = *std::min_element(ratio.begin(), ratio.end());
        g_seconds["ratio high"] = *std::max_element(ratio.begin(), ratio.end());
        g_seconds["whole cpu"] = median(whole_cpu);
        g_seconds["xmllint cpu"] = median(xmllint_cpu);
        g_seconds["cpu ratio low"] = *std::min_element(cpu_ratio.begin(), cpu_ratio.end());
        g_seconds["cpu ratio high"] = *std::max_element(cpu_ratio.begin(), cpu_ratio.end());
        g_seconds["whole"] = median(whole);
        g_seconds["checked after"] = median(after);
        g_seconds["xmllint"] = median(xmllint);
    }
}

// Each step in a process of its own, from the year's tables on the disk.
void BM_PeakMemory(benchmark::State& state) {
    (void)Year::get();
    for (auto _ : state) {
        g_peak["writing"] = bench::peak_of([] {
            auto c = collect();
            return c.ok() && write(*c).ok();
        });
        g_peak["checking"] = bench::peak_of([] { return checked(document_file()); });
        g_peak["the run"] = bench::peak_of([] {
            auto c = collect();
            if (!c.ok()) return false;
            xsdcheck::CheckBesideWriter check(kOwn);
            auto file = write(*c, &check);
            const auto r = check.result();
            return file.ok() && r.ok() && *r == 0 && file->move_to(Year::get().folder() / "stored.xml").ok();
        });
        for (const auto& [step, peak] : g_peak)
            if (peak.resident < 0) return state.SkipWithError(("the step failed: " + step).c_str());
        state.counters["run MB"] = g_peak["the run"].resident / 1e6;
    }
}

BENCHMARK(BM_Collector)->Unit(benchmark::kMillisecond)->Iterations(3);
BENCHMARK(BM_Writer)->Unit(benchmark::kMillisecond)->Iterations(1);
BENCHMARK(BM_Check)->Unit(benchmark::kMillisecond)->Iterations(1);
BENCHMARK(BM_WholeAndXmllint)->Unit(benchmark::kMillisecond)->Iterations(1);
BENCHMARK(BM_PeakMemory)->Unit(benchmark::kMillisecond)->Iterations(1);

}  // namespace

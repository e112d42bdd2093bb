// A year of one company's tax ledger, 100,000 rows (TVX_BENCH_SMOKE=1:
// 1,000; TVX_BENCH_ROWS=1000000 for a million), as one JPK_PKPIR (2) file
// for January to December: the walk over the ledger with its rows packed,
// the writer putting the file to the disk as it is made and the online
// library's schema check, beside `xmllint --stream --schema` on the same
// file with the catalog, which checks the file as it reads it, as ours does
// (target: within 1.5 times xmllint alone); the peak memory of writing and
// of checking, each in a process of its own (target: at most 3 times the
// file's size).  And the A4 landscape layout of the ledger printout for a
// month of 5,000 rows, laid out and rendered (goal: at most 1 s), each time
// the first printout of a process of its own (TVX_BENCH_ROUNDS processes, 5
// by default), the median printed with its spread.
#include <benchmark/benchmark.h>

#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <map>
#include <optional>
#include <string>

#include "base/files.h"
#include "base/xbase.h"
#include "books/ledger_printout.h"
#include "data/dictionary.h"
#include "data/table_maintenance.h"
#include "dbf/dbf.h"
#include "jpk/books_saft.h"
#include "jpk/writers.h"
#include "ledger/books.h"
#include "../first_run.h"
#include "../peak_memory.h"
#include "onlinelib/schema_check.h"
#include "report/report.h"

namespace {

using namespace tvx;
namespace fs = std::filesystem;

// Only the variable's presence counts, so an empty value or "0" also picks the small run.
bool smoke() { return std::getenv("TVX_BENCH_SMOKE") != nullptr; }
// The smoke setting wins over TVX_BENCH_ROWS. atoi gives 0 for a text that is no number, so the
// floor of 100 catches that as well: "50" and "many" both give 100 rows, "250" gives 250.
int year_rows() {
    if (smoke()) return 1000;
    if (const char* n = std::getenv("TVX_BENCH_ROWS")) return std::max(100, std::atoi(n));
    return 100000;
}
// TVX_BENCH_ROWS does not reach the printout; its month has one of these two sizes.
int month_rows() { return smoke() ? 200 : 5000; }

const fs::path kOfficial = fs::path(TVX_SOURCE_DIR) / "onlinelib" / "xsd";
const fs::path kOwn = fs::path(TVX_SOURCE_DIR) / "onlinelib" / "xsd";

// Unlike in year_rows(), the variable is asked first here: TVX_BENCH_ROUNDS=3 gives three
// processes even in a smoke run, and 0 or a word gives one.
int rounds() {
    if (const char* n = std::getenv("TVX_BENCH_ROUNDS")) return std::max(1, std::atoi(n));
    return smoke() ? 1 : 5;
}

// Results by step name, a later pass overwriting an earlier one. These globals must stay above
// g_report: they are destroyed in reverse order, and its destructor still reads them.
std::map<std::string, double> g_seconds;
std::map<std::string, bench::Peak> g_peak;
bench::FirstRuns g_printout;
// In bytes, set by BM_CollectorAndWriter; the peaks are printed against it.
double g_file_size = 0;
struct Report {
    // Runs at exit, once the benchmarks are done. Each block prints only what was measured, so a
    // filtered run gives a shorter report.
    ~Report() {
        for (const auto& [step, peak] : g_peak) bench::print_peak(step.c_str(), peak, g_file_size);
        auto& s = g_seconds;
        if (s.count("whole") && s.count("xmllint")) {
            std::printf("\nJPK_PKPIR (2) of %d ledger rows\n", year_rows());
            for (const char* k : {"collector", "writer", "check", "whole", "xmllint"})
                if (s.count(k)) std::printf("  %-10s %7.3f s\n", k, s[k]);
            std::printf("  whole / xmllint --stream = %.2f (target at most 1.5)\n", s["whole"] / s["xmllint"]);
        }
        // A negative median stands for a failed printout, as BM_LedgerPrintout tests it too.
        if (g_printout.wall.median >= 0) {
            std::printf("ledger printout of %d rows (rizuzi16b.frf), the first of a process, %d rounds: ", month_rows(),
                        rounds());
            bench::print_first_runs(g_printout);
            std::printf(" (goal at most 1 s)\n");
        }
    }
} g_report;

double seconds_since(std::chrono::steady_clock::time_point start) {
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
}

// The ledger: `rows` rows over the months in date order (all in April for the printout).
class Ledger {
public:
    // Built at the first call and kept until exit. Whichever step asks first pays for making the
    // tables, so callers that time their work should have the ledger made beforehand.
    static Ledger& year() {
        static Ledger l(year_rows(), false);
        return l;
    }
    static Ledger& april() {
        static Ledger l(month_rows(), true);
        return l;
    }
    ledger::Books& books() { return *m_books; }
    ledger::RecordCompany company;
    // Empty when the tables were made and opened. The constructor reports failure only through
    // this text, so it has to be read before books() is used.
    std::string error;
    const fs::path& folder() const { return m_dir; }
    // The tables are closed before their folder goes. The error_code form of remove_all keeps a
    // failed removal from throwing out of the destructor.
    ~Ledger() {
        m_ws.close_all();
        std::error_code ec;
        fs::remove_all(m_dir, ec);
    }

private:
    Ledger(int rows, bool one_month) {
        // mkdtemp writes the folder's real name over the X's, so this must be a writable array.
        // The year and the April ledger thus get folders of their own.
        char tmpl[] = "/tmp/tvx-pkpirbench-XXXXXX";
        m_dir = mkdtemp(tmpl);
        for (const char* alias : {"firma", "suma_mc", "oper"})
            if (!data::DBFUTWORZTABELE(alias, m_dir / (std::string(alias) + ".dbf")).ok()) error = "cannot make tables";
        // Both ledgers share this context. Its company key "  1" is the one the rows carry in
        // FIRMA, and month 4 is where the printout's rows lie; the year's file gets its dates from
        // whole_year() instead.
        ledger::Context ctx;
        ctx.IDENT_FIR = "  1";
        ctx.MIESIAC = Month(4);
        ctx.PARAM_ROK = "2024";
        m_books.emplace(m_ws, m_dir, ctx);
        company.NAZWA = "ALFA Sp. z o.o.";
        company.NAZWA_SKR = "Alfa";
        company.NIP = "5260001246";
        company.KODURZEDU = "1471";
        company.MIEJSC = company.POCZTA = company.GMINA = company.PARAM_POW = "Warszawa";
        company.PARAM_WOJ = "mazowieckie";
        company.KOD_P = "00-001";
        company.NR_DOMU = "1";
        auto firma = m_books->table("FIRMA");
        auto oper = m_books->table("OPER");
        if (!firma.ok() || !oper.ok()) {
            error = "cannot open the tables";
            return;
        }
        (void)(*firma)->lock_append();
        add(**firma, {{"DEL", "+"}, {"NAZWA", company.NAZWA}, {"MIEJSC", company.MIEJSC}, {"NR_DOMU", "1"}});
        (*firma)->unlock_all();
        dbf::Table& t = **oper;
        (void)t.lock_append();
        // One append lock is held over the whole loop, since add() takes none itself; the commit
        // and the unlocking follow after the last row.
        for (int i = 0; i < rows; ++i) {
            // Integer division deals the rows out in equal blocks: of 1,000 rows, row 0 gives
            // month 1, row 500 gives 1 + 6000 / 1000 = 7 and row 999 gives 1 + 11 = 12. The day
            // stops at 28, so it exists in February too.
            const int month = one_month ? 4 : 1 + i * 12 / rows, day = 1 + i % 28;
            Record r{{"DEL", "+"},
                     {"FIRMA", "  1"},
                     {"MC", STR(Decimal(month), 2)},
                     {"DZIEN", STR(Decimal(day), 2)},
                     {"NUMER", "FV/" + std::to_string(i) + "/2024"},
                     {"LP", i % 99999 + 1},
                     {"NAZWA", "Kontrahent numer " + std::to_string(i % 500) + " Spółka z o.o."},
                     {"ADRES", "ul. Długa " + std::to_string(i % 90) + ", 00-950 Warszawa"},
                     {"TRESC", i % 2 ? "Sprzedaż towarów" : "Zakup materiałów"}};
            // From 100.00 up to 226.88 (i = 976: 10000 + 12688 cents), then from the start again.
            const Decimal amount = Decimal::from_cents(10000 + (i % 977) * 13);
            // Odd rows are sales, even ones purchases, in step with TRESC above. Other columns
            // come on top: row 7 has WYR_TOW and WYDATKI, row 101 has WYR_TOW and the K16 pair,
            // row 0 has ZAKUP, WYDATKI and the K16 pair.
            r.set(i % 2 ? "WYR_TOW" : "ZAKUP", Value(amount));
            if (i % 7 == 0) r.set("WYDATKI", Value(amount));
            if (i % 101 == 0) {
                r.set("K16WART", Value(amount));
                r.set("K16OPIS", Value("Badania nad produktem"));
            }
            add(t, r);
        }
        (void)t.commit();
        t.unlock_all();
    }
    // The caller holds the table's append lock.
    static void add(dbf::Table& t, const Record& fields) {
        (void)t.append_blank();
        for (const auto& [name, value] : fields) (void)t.put(name, value);
        (void)t.flush();
    }

    fs::path m_dir;
    dbf::Workspace m_ws;
    // Optional because it can be made only once the folder and the context exist. It is built on
    // m_ws and declared after it, so it is destroyed first.
    std::optional<ledger::Books> m_books;
};

jpk::PkpirPeriod whole_year() {
    jpk::PkpirPeriod q;
    q.DataOd = *Date::from_ymd(2024, 1, 1);
    q.DataDo = *Date::from_ymd(2024, 12, 31);
    return q;
}

// Written by BM_CollectorAndWriter and read by the check, xmllint and the peak of checking. Asking
// for the path also makes the year's ledger.
fs::path document_file() { return Ledger::year().folder() / "jpk_pkpir.xml"; }

// The year's rows walked and packed, and the file written from them into
// a staged file of the ledger's folder.
Result<StagedFile> collect_and_write(bool timed) {
    Ledger& l = Ledger::year();
    if (!l.error.empty()) return Error(1, l.error);
    // Taken after Ledger::year(), so making the tables is not counted as collecting.
    const auto start = std::chrono::steady_clock::now();
    // The header comes back as a record while the rows go here; the writer gets them by address,
    // so they must live until it returns.
    jpk::PackedRows rows;
    Record h = TRY(jpk::JPKPKPIR_DANE(l.books(), l.company, whole_year(), "2025-01-20T10:00:00", &rows));
    if (timed) g_seconds["collector"] = seconds_since(start);
    const auto written = std::chrono::steady_clock::now();
    StagedFile file = TRY(jpk::write_document_file("JPKKPR-2", h, {{"pozycje", &rows}}, l.folder()));
    if (timed) g_seconds["writer"] = seconds_since(written);
    return file;
}

// True only when the check could run and counted no errors.
bool checked(const fs::path& file) {
    auto r = online::verify_document(file, kOwn);
    return r.ok() && *r == 0;
}

void BM_CollectorAndWriter(benchmark::State& state) {
    for (auto _ : state) {
        auto file = collect_and_write(true);
        if (!file.ok()) return state.SkipWithError(file.error().message.c_str());
        state.counters["MB"] = static_cast<double>(file->size()) / 1e6;
        g_file_size = static_cast<double>(file->size());
        // The staged file gets its lasting name here, after the clock has stopped; the later steps
        // depend on it.
        if (!file->move_to(document_file()).ok()) return state.SkipWithError("cannot keep the file");
    }
}

void BM_Check(benchmark::State& state) {
    for (auto _ : state) {
        const auto start = std::chrono::steady_clock::now();
        auto r = online::verify_document(document_file(), kOwn);
        // Stored before the result is looked at, so the time is that of the check alone.
        g_seconds["check"] = seconds_since(start);
        if (!r.ok() || *r != 0) return state.SkipWithError(r.ok() ? "invalid" : r.error().message.c_str());
    }
}

void BM_Whole(benchmark::State& state) {
    for (auto _ : state) {
        const auto start = std::chrono::steady_clock::now();
        auto file = collect_and_write(false);
        if (!file.ok()) return state.SkipWithError(file.error().message.c_str());
        // The staged file is checked under its temporary path and not moved, so document_file()
        // stays the one from the first benchmark.
        const bool valid = checked(file->path());
        g_seconds["whole"] = seconds_since(start);
        if (!valid) return state.SkipWithError("invalid");
    }
}

void BM_Xmllint(benchmark::State& state) {
    // The quotes are needed: the schema's name has parentheses, which the shell would take as its
    // own syntax. With --nonet, imported schemas have to be found through the catalog.
    const std::string command = "XML_CATALOG_FILES='" + (kOfficial / "catalog.xml").string() +
                                "' xmllint --stream --noout --nonet --schema '" +
                                (kOfficial / "JPK_PKPIR_2" / "Schemat_JPK_PKPIR(2)_v1-0.xsd").string() + "' '" +
                                document_file().string() + "' 2>/dev/null";
    for (auto _ : state) {
        const auto start = std::chrono::steady_clock::now();
        // The time includes starting the shell and xmllint. As the messages are thrown away, the
        // exit code alone tells; a missing xmllint gives a non-zero one as well.
        const int rc = std::system(command.c_str());
        g_seconds["xmllint"] = seconds_since(start);
        if (rc != 0) return state.SkipWithError("xmllint refused the file");
    }
}

// The month's rows collected once; the layout and rendering timed.
void BM_LedgerPrintout(benchmark::State& state) {
    Ledger& l = Ledger::april();
    if (!l.error.empty()) return state.SkipWithError(l.error.c_str());
    auto data = books::RIZUZI16LICZ(l.books());
    if (!data.ok()) return state.SkipWithError(data.error().message.c_str());
    if (!*data) return state.SkipWithError("no rows");
    const Record values = books::rizuzi16_graphic_data(**data, "Biuro");
    const fs::path pdf = l.folder() / "ksiega.pdf";
    for (auto _ : state) {
        // Loading the form and filling in the values belong to the measured work; collecting the
        // rows above does not.
        g_printout = bench::first_runs(rounds(), [&] {
            report::Report r;
            if (!r.load_from_file(fs::path(TVX_SOURCE_DIR) / "frf" / "rizuzi16b.frf").ok()) return false;
            for (const auto& [k, v] : values) {
                if (!v.is_list()) {
                    (void)r.add_value(k, v);
                    continue;
                }
                // A list becomes a dataset whose cells are keyed name:row:field with rows from 0,
                // so field F of the second row of list L is "L:1:F".
                r.add_dataset(k);
                int i = 0;
                for (const Value& row : v.list()) {
                    for (const auto& [f, x] : row.record()) (void)r.add_value(k + ":" + std::to_string(i) + ":" + f, x);
                    ++i;
                }
            }
            return r.prepare().ok() && r.save_pdf(pdf).ok();
        });
        if (g_printout.wall.median < 0) return state.SkipWithError("render");
    }
}

// Each step in a process of its own, from the ledger on the disk.
void BM_PeakMemory(benchmark::State& state) {
    (void)Ledger::year();
    for (auto _ : state) {
        // The ledger was made before the loop, so its building does not count in this peak.
        g_peak["writing"] = bench::peak_of([] { return collect_and_write(false).ok(); });
        g_peak["checking"] = bench::peak_of([] { return checked(document_file()); });
        for (const auto& [step, peak] : g_peak)
            if (peak.resident < 0) return state.SkipWithError(("the step failed: " + step).c_str());
    }
}

// The order matters: this one makes the ledger and leaves the file that the check, xmllint and the
// peak of checking read.
BENCHMARK(BM_CollectorAndWriter)->Unit(benchmark::kMillisecond)->Iterations(1);
BENCHMARK(BM_Check)->Unit(benchmark::kMillisecond)->Iterations(1);
BENCHMARK(BM_Whole)->Unit(benchmark::kMillisecond)->Iterations(1);
BENCHMARK(BM_Xmllint)->Unit(benchmark::kMillisecond)->Iterations(1);
BENCHMARK(BM_PeakMemory)->Unit(benchmark::kMillisecond)->Iterations(1);
BENCHMARK(BM_LedgerPrintout)->Unit(benchmark::kMillisecond)->Iterations(1);

}  // namespace

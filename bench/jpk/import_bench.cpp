// The import of a JPK_V7M of 100,000 sales rows (TVX_BENCH_SMOKE=1: 1,000;
// TVX_BENCH_ROWS=1000000 for a million) into an empty month of a fresh data
// folder: reading with the proposals beside xmllint --noout on the same file
// (target: at most 2 times), and the whole import through the sales
// register's posting on shared tables, as the program posts (target: at
// least 10,000 documents a second; not for a million); and a JPK_PKPIR of
// as many ledger rows as a month holds imported into the ledger.  The peak memory of reading and of the whole
// import, each in a process of its own, at most 3 times the file's size; also
// of reading that ledger file with 100 MB of empty elements after its rows.
// The ratios and the rate print at the end.
#include <benchmark/benchmark.h>

#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <map>
#include <string>

#include "base/xbase.h"
#include "data/dictionary.h"
#include "data/table_maintenance.h"
#include "dbf/dbf.h"
#include "jpk/import.h"
#include "../peak_memory.h"
#include "ledger/books.h"
#include "ledger/registers.h"

namespace {

using namespace tvx;
namespace fs = std::filesystem;

int row_count() {
    if (std::getenv("TVX_BENCH_SMOKE")) return 1000;
    if (const char* n = std::getenv("TVX_BENCH_ROWS")) return std::max(100, std::atoi(n));
    return 100000;
}

// A month's ledger holds at most 99,999 rows (the month totals count them
// in five digits).
int ledger_rows() { return std::min(row_count(), 99999); }

const jpk::ImportTarget kTarget{"5260001246", 2024, 1};

std::map<std::string, double> g_seconds;
// The peaks and the size of the file each is of.
std::map<std::string, std::pair<bench::Peak, double>> g_peak;
struct Report {
    ~Report() {
        for (const auto& [step, peak] : g_peak) bench::print_peak(step.c_str(), peak.first, peak.second);
        auto& s = g_seconds;
        if (s.count("read") && s.count("xmllint"))
            std::printf(
                "\nJPK_V7M of %d rows: reading and proposals %.3f s, xmllint --noout %.3f s, ratio %.2f "
                "(target at most 2)\n",
                row_count(), s["read"], s["xmllint"], s["read"] / s["xmllint"]);
        if (s.count("post"))
            std::printf("whole import: %.0f documents a second (target at least 10,000)\n", row_count() / s["post"]);
        if (s.count("ledger"))
            std::printf(
                "JPK_PKPIR of %d rows read and imported into the ledger: %.3f s, %.0f documents a second (target at "
                "least 10,000)\n",
                ledger_rows(), s["ledger"], ledger_rows() / s["ledger"]);
    }
} g_report;

// An amount of whole grosze as the files write it: "123.05".
std::string amount_text(long long cents) {
    return std::to_string(cents / 100) + "." + (cents % 100 < 10 ? "0" : "") + std::to_string(cents % 100);
}

double since(std::chrono::steady_clock::time_point start) {
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
}

// The file, written once and removed at the end.
fs::path write_file(const fs::path& dir) {
    const fs::path p = dir / "jpk_v7m.xml";
    std::ofstream out(p, std::ios::binary);
    out << "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\r\n<JPK xmlns=\"http://crd.gov.pl/wzor/2021/12/27/11148/\">"
           "<Naglowek><KodFormularza kodSystemowy=\"JPK_V7M (2)\" wersjaSchemy=\"1-0E\">JPK_VAT</KodFormularza>"
           "<WariantFormularza>2</WariantFormularza><Rok>2024</Rok><Miesiac>1</Miesiac></Naglowek>"
           "<Podmiot1 rola=\"Podatnik\"><OsobaNiefizyczna><NIP>5260001246</NIP><PelnaNazwa>ALFA</PelnaNazwa>"
           "</OsobaNiefizyczna></Podmiot1><Ewidencja>\r\n";
    for (int i = 0; i < row_count(); ++i) {
        const int day = 1 + i % 28;
        const long long cents = 10000 + (i % 977) * 13;
        const std::string net = amount_text(cents);
        const std::string tax = amount_text((cents * 23 + 50) / 100);
        out << "  <SprzedazWiersz>\r\n    <LpSprzedazy>" << i + 1
            << "</LpSprzedazy>\r\n    <KodKrajuNadaniaTIN>PL</KodKrajuNadaniaTIN>\r\n    <NrKontrahenta>5260001246"
               "</NrKontrahenta>\r\n    <NazwaKontrahenta>Kontrahent numer "
            << i % 500 << " Spółka z o.o.</NazwaKontrahenta>\r\n    <DowodSprzedazy>FV/" << i
            << "/2024</DowodSprzedazy>\r\n    <DataWystawienia>2024-01-" << (day < 10 ? "0" : "") << day
            << "</DataWystawienia>\r\n"
            << (i % 5 == 0 ? "    <GTU_12>1</GTU_12>\r\n" : "") << "    <K_19>" << net << "</K_19>\r\n    <K_20>" << tax
            << "</K_20>\r\n  </SprzedazWiersz>\r\n";
    }
    out << "<SprzedazCtrl><LiczbaWierszySprzedazy>" << row_count()
        << "</LiczbaWierszySprzedazy><PodatekNalezny>0</PodatekNalezny></SprzedazCtrl></Ewidencja></JPK>\r\n";
    return p;
}

// A JPK_PKPIR of January with as many ledger rows as the month holds.
fs::path write_ledger_file(const fs::path& dir) {
    const fs::path p = dir / "jpk_pkpir.xml";
    std::ofstream out(p, std::ios::binary);
    out << "<?xml version=\"1.0\" encoding=\"UTF-8\"?><JPK xmlns=\"http://jpk.mf.gov.pl/wzor/2016/10/26/10262/\" "
           "xmlns:etd=\"http://crd.gov.pl/xml/schematy/dziedzinowe/mf/2016/01/25/eD/DefinicjeTypy/\">\r\n"
           "  <Naglowek>\r\n    <KodFormularza kodSystemowy=\"JPK_PKPIR (2)\" "
           "wersjaSchemy=\"1-0\">JPK_PKPIR</KodFormularza>"
           "\r\n    <WariantFormularza>2</WariantFormularza>\r\n    <DataOd>2024-01-01</DataOd>\r\n"
           "    <DataDo>2024-01-31</DataDo>\r\n  </Naglowek>\r\n  <Podmiot1>\r\n    <IdentyfikatorPodmiotu>\r\n"
           "      <etd:NIP>5260001246</etd:NIP>\r\n      <etd:PelnaNazwa>ALFA</etd:PelnaNazwa>\r\n"
           "    </IdentyfikatorPodmiotu>\r\n  </Podmiot1>\r\n";
    for (int i = 0; i < ledger_rows(); ++i) {
        const int day = 1 + i % 28;
        const long long cents = 10000 + (i % 977) * 13;
        const std::string amount = amount_text(cents);
        out << "  <PKPIRWiersz typ=\"G\">\r\n    <K_1>" << i + 1 << "</K_1>\r\n    <K_2>2024-01-"
            << (day < 10 ? "0" : "") << day << "</K_2>\r\n    <K_3>FV/" << i
            << "/2024</K_3>\r\n    <K_4>Kontrahent numer " << i % 500 << " Spółka z o.o.</K_4>\r\n    <K_5>ul. Długa "
            << i % 90 << ", 00-950 Warszawa</K_5>\r\n    <K_6>Sprzedaż towarów</K_6>\r\n    <K_7>" << amount
            << "</K_7>\r\n    <K_8>0.00</K_8>\r\n    <K_9>" << amount << "</K_9>\r\n    <K_10>0.00</K_10>\r\n"
            << "    <K_11>0.00</K_11>\r\n    <K_12>0.00</K_12>\r\n    <K_13>0.00</K_13>\r\n    <K_14>0.00</K_14>\r\n"
            << "    <K_15>0.00</K_15>\r\n  </PKPIRWiersz>\r\n";
    }
    out << "  <PKPIRCtrl>\r\n    <LiczbaWierszy>" << ledger_rows()
        << "</LiczbaWierszy>\r\n    <SumaPrzychodow>0.00</SumaPrzychodow>\r\n  </PKPIRCtrl>\r\n</JPK>\r\n";
    return p;
}

// The ledger file with 100 MB (smoke: 1 MB) of empty elements after its
// rows, as a hostile file would have them: none of them is kept.
fs::path write_hostile_ledger_file(const fs::path& dir, const fs::path& ledger) {
    const fs::path p = dir / "hostile.xml";
    std::ifstream in(ledger, std::ios::binary);
    std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    const size_t end = text.rfind("</JPK>");
    std::ofstream out(p, std::ios::binary);
    out << text.substr(0, end);
    const std::string block(1024 * 1024, ' ');
    std::string junk;
    junk.reserve(block.size());
    while (junk.size() + 4 <= block.size()) junk += "<a/>";
    for (int i = 0; i < (std::getenv("TVX_BENCH_SMOKE") ? 1 : 100); ++i) out << junk;
    out << text.substr(end);
    return p;
}

struct BenchFile {
    fs::path dir, path, ledger, hostile;
    BenchFile() {
        char tmpl[] = "/tmp/tvx-jpkimpbench-XXXXXX";
        dir = mkdtemp(tmpl);
        path = write_file(dir);
        ledger = write_ledger_file(dir);
        hostile = write_hostile_ledger_file(dir, ledger);
    }
    ~BenchFile() {
        std::error_code ec;
        fs::remove_all(dir, ec);
    }
};

const BenchFile& files() {
    static const BenchFile f;
    return f;
}
const fs::path& file() { return files().path; }

// A fresh data folder, removed with the object.
struct Folder {
    fs::path dir;
    Folder() {
        char tmpl[] = "/tmp/tvx-jpkimpbooks-XXXXXX";
        dir = mkdtemp(tmpl);
    }
    ~Folder() {
        std::error_code ec;
        fs::remove_all(dir, ec);
    }
};

// The sales import of the JPK_V7M, whole, into a fresh folder: the number imported.
int import_sales(jpk::JpkFile& f) {
    const Record options = jpk::default_options(false, false);
    Folder folder;
    ledger::PostingState st;
    st.IDENT_FIR = "  1";
    st.MIESIAC = Month(1);
    st.PARAM_ROK = "2024";
    dbf::set_durable_sync(false);
    dbf::Workspace ws;
    auto books = ledger::RegisterBooks::OPENOPER(ws, folder.dir, "REJS", st);
    if (!books.ok()) return -1;
    auto proposals = jpk::proposals_for(f, false, options, {kTarget, false});
    return jpk::JPKIMP_VATS_IMPORTUJ(**books, f, proposals, options, {}).Zaimportowano;
}

// The JPK_PKPIR read and its rows posted into the ledger of a fresh folder.
int import_ledger() {
    auto f = jpk::JPKIMP_PKPIR_WCZYTAJ(files().ledger, kTarget);
    if (!f.ok()) return -1;
    Folder folder;
    for (const char* alias : {"ROZR", "TRESC", "KONTR", "SUMA_MC", "OPER"}) {
        const data::Entry* e = data::DBFZNAJDZTABLICE(alias);
        if (e == nullptr || !data::DBFUTWORZTABELE(alias, folder.dir / std::string(e->file)).ok()) return -1;
    }
    ledger::Context ctx;
    ctx.IDENT_FIR = "  1";
    ctx.MIESIAC = Month(1);
    ctx.PARAM_ROK = "2024";
    dbf::set_durable_sync(false);
    dbf::Workspace ws;
    auto books = ledger::OPENOPER(ws, folder.dir, "OPER", ctx);
    if (!books.ok()) return -1;
    return jpk::JPKIMP_PKPIR_IMPORTUJ(*books, *f, jpk::default_options(false, false)).Zaimportowano;
}

void BM_ReadAndPropose(benchmark::State& state) {
    (void)file();
    for (auto _ : state) {
        const auto start = std::chrono::steady_clock::now();
        auto f = jpk::JPKIMP_VATS_WCZYTAJ(file(), false, kTarget);
        if (!f.ok()) return state.SkipWithError(f.error().message.c_str());
        auto proposals = jpk::proposals_for(*f, false, jpk::default_options(false, false), {kTarget, false});
        g_seconds["read"] = since(start);
        state.counters["chosen"] = jpk::chosen_count(*f, proposals);
    }
}

void BM_XmllintNoout(benchmark::State& state) {
    const std::string command = "xmllint --noout --nonet '" + file().string() + "' 2>/dev/null";
    for (auto _ : state) {
        const auto start = std::chrono::steady_clock::now();
        if (std::system(command.c_str()) != 0) return state.SkipWithError("xmllint refused the file");
        g_seconds["xmllint"] = since(start);
    }
}

// A million documents posted into one month take the table engine far
// beyond its index cache; that import is left to the engine's benchmarks.
bool posts_whole_file() { return row_count() <= 300000; }

void BM_WholeImport(benchmark::State& state) {
    if (!posts_whole_file()) return state.SkipWithError("a million documents are not posted here");
    auto f = jpk::JPKIMP_VATS_WCZYTAJ(file(), false, kTarget);
    if (!f.ok()) return state.SkipWithError(f.error().message.c_str());
    const Record options = jpk::default_options(false, false);
    for (auto _ : state) {
        state.PauseTiming();
        char tmpl[] = "/tmp/tvx-jpkimpbooks-XXXXXX";
        const fs::path dir = mkdtemp(tmpl);
        ledger::PostingState st;
        st.IDENT_FIR = "  1";
        st.MIESIAC = Month(1);
        st.PARAM_ROK = "2024";
        dbf::set_durable_sync(false);
        {
            dbf::Workspace ws;
            auto books = ledger::RegisterBooks::OPENOPER(ws, dir, "REJS", st);
            if (!books.ok()) return state.SkipWithError(books.error().message.c_str());
            state.ResumeTiming();
            const auto start = std::chrono::steady_clock::now();
            auto proposals = jpk::proposals_for(*f, false, options, {kTarget, false});
            const jpk::ImportReport r = jpk::JPKIMP_VATS_IMPORTUJ(**books, *f, proposals, options, {});
            g_seconds["post"] = since(start);
            state.PauseTiming();
            state.counters["imported"] = r.Zaimportowano;
            if (r.Zaimportowano != row_count()) state.SkipWithError("not every document was imported");
        }
        std::error_code ec;
        fs::remove_all(dir, ec);
        state.ResumeTiming();
    }
}

void BM_LedgerImport(benchmark::State& state) {
    (void)files();
    for (auto _ : state) {
        const auto start = std::chrono::steady_clock::now();
        const int imported = import_ledger();
        g_seconds["ledger"] = since(start);
        if (imported != ledger_rows()) return state.SkipWithError("not every ledger row was imported");
    }
}

// Each step in a process of its own, from the files on the disk.
void BM_PeakMemory(benchmark::State& state) {
    (void)files();
    const double sales_size = static_cast<double>(fs::file_size(file()));
    const double ledger_size = static_cast<double>(fs::file_size(files().ledger));
    for (auto _ : state) {
        g_peak["JPK_V7M read, proposals"] = {
            bench::peak_of([] {
                auto f = jpk::JPKIMP_VATS_WCZYTAJ(file(), false, kTarget);
                return f.ok() &&
                       !jpk::proposals_for(*f, false, jpk::default_options(false, false), {kTarget, false}).empty();
            }),
            sales_size};
        if (posts_whole_file())
            g_peak["JPK_V7M whole import"] = {bench::peak_of([] {
                                                  auto f = jpk::JPKIMP_VATS_WCZYTAJ(file(), false, kTarget);
                                                  return f.ok() && import_sales(*f) == row_count();
                                              }),
                                              sales_size};
        g_peak["JPK_PKPIR whole import"] = {bench::peak_of([] { return import_ledger() == ledger_rows(); }),
                                            ledger_size};
        // Target: at most 3 times the file, as for a good file.
        g_peak["JPK_PKPIR with empty elements after its rows, read"] = {
            bench::peak_of([] {
                auto f = jpk::JPKIMP_PKPIR_WCZYTAJ(files().hostile, kTarget);
                return f.ok() && static_cast<int>(f->Wiersze.size()) == ledger_rows();
            }),
            static_cast<double>(fs::file_size(files().hostile))};
        for (const auto& [step, peak] : g_peak)
            if (peak.first.resident < 0) return state.SkipWithError(("the step failed: " + step).c_str());
    }
}

BENCHMARK(BM_ReadAndPropose)->Unit(benchmark::kMillisecond)->Iterations(1);
BENCHMARK(BM_XmllintNoout)->Unit(benchmark::kMillisecond)->Iterations(1);
BENCHMARK(BM_WholeImport)->Unit(benchmark::kMillisecond)->Iterations(1);
BENCHMARK(BM_LedgerImport)->Unit(benchmark::kMillisecond)->Iterations(1);
BENCHMARK(BM_PeakMemory)->Unit(benchmark::kMillisecond)->Iterations(1);

}  // namespace

// The import of a JPK_V7M of 100,000 sales rows (TVX_BENCH_SMOKE=1: 1,000)
// into an empty month of a fresh data folder: reading with the proposals
// beside xmllint --noout on the same file (target: at most 2 times), and the
// whole import through the sales register's posting on shared tables, as
// the program posts (target: at least 10,000 documents a second).  The
// ratio and the rate print at the end.
#include <benchmark/benchmark.h>

#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <map>
#include <string>

#include "base/xbase.h"
#include "dbf/dbf.h"
#include "jpk/import.h"
#include "ledger/registers.h"

namespace {

using namespace tvx;
namespace fs = std::filesystem;

int row_count() { return std::getenv("TVX_BENCH_SMOKE") ? 1000 : 100000; }

const jpk::ImportTarget kTarget{"5260001246", 2024, 1};

std::map<std::string, double> g_seconds;
struct Report {
    ~Report() {
        auto& s = g_seconds;
        if (s.count("read") && s.count("xmllint"))
            std::printf("\nJPK_V7M of %d rows: reading and proposals %.3f s, xmllint --noout %.3f s, ratio %.2f "
                        "(target at most 2)\n",
                        row_count(), s["read"], s["xmllint"], s["read"] / s["xmllint"]);
        if (s.count("post"))
            std::printf("whole import: %.0f documents a second (target at least 10,000)\n", row_count() / s["post"]);
    }
} g_report;

double since(std::chrono::steady_clock::time_point start) {
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
}

// The file, written once and removed at the end.
fs::path write_file(const fs::path& dir) {
    {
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
            const std::string net = std::to_string(cents / 100) + "." + (cents % 100 < 10 ? "0" : "") +
                                    std::to_string(cents % 100);
            const long long tax_cents = (cents * 23 + 50) / 100;
            const std::string tax = std::to_string(tax_cents / 100) + "." + (tax_cents % 100 < 10 ? "0" : "") +
                                    std::to_string(tax_cents % 100);
            out << "  <SprzedazWiersz>\r\n    <LpSprzedazy>" << i + 1
                << "</LpSprzedazy>\r\n    <KodKrajuNadaniaTIN>PL</KodKrajuNadaniaTIN>\r\n    <NrKontrahenta>5260001246"
                   "</NrKontrahenta>\r\n    <NazwaKontrahenta>Kontrahent numer "
                << i % 500 << " Spółka z o.o.</NazwaKontrahenta>\r\n    <DowodSprzedazy>FV/" << i
                << "/2024</DowodSprzedazy>\r\n    <DataWystawienia>2024-01-" << (day < 10 ? "0" : "") << day
                << "</DataWystawienia>\r\n" << (i % 5 == 0 ? "    <GTU_12>1</GTU_12>\r\n" : "")
                << "    <K_19>" << net << "</K_19>\r\n    <K_20>" << tax << "</K_20>\r\n  </SprzedazWiersz>\r\n";
        }
        out << "<SprzedazCtrl><LiczbaWierszySprzedazy>" << row_count()
            << "</LiczbaWierszySprzedazy><PodatekNalezny>0</PodatekNalezny></SprzedazCtrl></Ewidencja></JPK>\r\n";
        return p;
    }
}

struct BenchFile {
    fs::path dir, path;
    BenchFile() {
        char tmpl[] = "/tmp/tvx-jpkimpbench-XXXXXX";
        dir = mkdtemp(tmpl);
        path = write_file(dir);
    }
    ~BenchFile() {
        std::error_code ec;
        fs::remove_all(dir, ec);
    }
};

const fs::path& file() {
    static const BenchFile f;
    return f.path;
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

void BM_WholeImport(benchmark::State& state) {
    auto f = jpk::JPKIMP_VATS_WCZYTAJ(file(), false, kTarget);
    if (!f.ok()) return state.SkipWithError(f.error().message.c_str());
    const Record options = jpk::default_options(false, false);
    for (auto _ : state) {
        state.PauseTiming();
        char tmpl[] = "/tmp/tvx-jpkimpbooks-XXXXXX";
        const fs::path dir = mkdtemp(tmpl);
        ledger::PostingState st;
        st.IDENT_FIR = "  1";
        st.MIESIAC = " 1";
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

BENCHMARK(BM_ReadAndPropose)->Unit(benchmark::kMillisecond)->Iterations(1);
BENCHMARK(BM_XmllintNoout)->Unit(benchmark::kMillisecond)->Iterations(1);
BENCHMARK(BM_WholeImport)->Unit(benchmark::kMillisecond)->Iterations(1);

}  // namespace

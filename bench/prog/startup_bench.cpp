// Start-up of the main program to its main menu (and out through the quit
// item) on a data folder with all 64 tables and their indexes, on the
// tests' screen.  Target: under 100 ms.
#include <benchmark/benchmark.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>

#include "data/table_maintenance.h"
#include "dbf/dbf.h"
#include "prog/program.h"
#include "prog/test_screen.h"

namespace {

namespace fs = std::filesystem;

struct Folder {
    fs::path dir;
    fs::path previous = fs::current_path();
    Folder() {
        char tmpl[] = "/tmp/tvx-bench-prog-XXXXXX";
        dir = mkdtemp(tmpl);
        if (!tvx::data::DBFUTWORZWSZYSTKO(dir).ok()) std::abort();
        tvx::dbf::Workspace ws;
        tvx::data::Session session{ws, dir, {}};
        if (!tvx::data::DBFUTWORZINDEKSY(session, {}, dir).ok()) std::abort();
        ws.close_all();
        fs::current_path(dir);
        // A print system that is certainly absent, whatever the machine has.
        ::setenv("CUPS_SERVER", (dir / "cups.sock").c_str(), 1);
    }
    ~Folder() {
        ::unsetenv("CUPS_SERVER");
        fs::current_path(previous);
        std::error_code ec;
        fs::remove_all(dir, ec);
    }
};

int run_once() {
    std::ofstream("start").flush();
    tvx::prog::ProgramOptions options;
    // The print library's alert, the splash's key, then the quit item of the
    // main menu.
    auto backend = tvx::prog::scripted_screen("keys ENTER\nkeys ENTER\nkeys 'Z'\n", "/dev/null");
    if (!backend) std::abort();
    options.backend = std::move(*backend);
    options.program_folder = TVX_PROG_DIR;
    return tvx::prog::MAIN(std::move(options));
}

void BM_StartupToMainMenu(benchmark::State& state) {
    Folder folder;
    run_once();  // the first start writes the settings files
    for (auto _ : state) {
        if (run_once() != 0) state.SkipWithError("prog did not end with 0");
    }
}
BENCHMARK(BM_StartupToMainMenu)->Unit(benchmark::kMillisecond);

}  // namespace

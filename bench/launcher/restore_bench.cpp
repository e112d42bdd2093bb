// The switch-over of a restore: a copy of N stored documents put in place
// of N others in the year folder ("XML"), each name found whatever its
// letter case.  The time per file must stay the same as N grows (the folder
// is read once, not once a file); the benchmark reports it as the
// complexity, which should come out as O(N) in CPU time (the wall time is
// mostly the disk's: the switch-over waits for the copy to reach it).
//   restore_bench                    (1,000 to 32,000 files)
//   TVX_BENCH_SMOKE=1 restore_bench  (100 to 400 files)
#include <benchmark/benchmark.h>
#include <stdlib.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>

#include "rizuzi/restore.h"
#include "rizuzi/supervisor.h"

namespace {

namespace fs = std::filesystem;
using namespace tvx::rizuzi;

fs::path scratch() {
    std::string tmpl = (fs::temp_directory_path() / "restore-bench-XXXXXX").string();
    return ::mkdtemp(tmpl.data());
}

void files(const fs::path& dir, int n, const char* name_format, const std::string& text) {
    fs::create_directories(dir);
    char name[32];
    for (int i = 0; i < n; ++i) {
        std::snprintf(name, sizeof name, name_format, i);
        std::ofstream(dir / name) << text;
    }
}

void BM_RestoreManyFiles(benchmark::State& state) {
    const int n = static_cast<int>(state.range(0));
    const fs::path root = scratch();
    const fs::path folder = root / "dane";
    LauncherEnv env;
    env.base = folder;
    for (auto _ : state) {
        state.PauseTiming();
        fs::remove_all(folder);
        // The folder's documents in upper case, the copy's in lower: every
        // name is found by its letter case.
        files(folder / "XML", n, "%06d.XML", "<Stary/>");
        const fs::path staging = folder / ".rizuzi-odtw-bench";
        files(staging / "XML", n, "%06d.xml", "<Nowy/>");
        const PreparedRestore held;
        state.ResumeTiming();
        auto moved = take_restored(staging, folder, env, CopyKind::Data, held);
        if (!moved) state.SkipWithError(moved.error().message.c_str());
        benchmark::DoNotOptimize(moved);
    }
    state.SetComplexityN(n);
    state.SetItemsProcessed(state.iterations() * n);
    fs::remove_all(root);
}

void sizes(benchmark::internal::Benchmark* b) {
    const bool smoke = std::getenv("TVX_BENCH_SMOKE") != nullptr;
    b->RangeMultiplier(2)->Range(smoke ? 100 : 1000, smoke ? 400 : 32000);
}

BENCHMARK(BM_RestoreManyFiles)->Apply(sizes)->Unit(benchmark::kMillisecond)->Complexity(benchmark::oN);

}  // namespace

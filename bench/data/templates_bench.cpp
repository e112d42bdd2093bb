// The report templates laid at every start into a data folder that already
// holds them all, the common case: one reading of each folder, nothing
// copied.  Target: under 2 ms for the program's templates.
#include <benchmark/benchmark.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <string>

#include "data/folder.h"

namespace {

namespace fs = std::filesystem;

void BM_LayTemplatesIntoAFullFolder(benchmark::State& state) {
    const fs::path templates = fs::path(TVX_SOURCE_DIR) / "frf";
    std::string tmpl = (fs::temp_directory_path() / "tvx-bench-frf-XXXXXX").string();
    const fs::path folder = ::mkdtemp(tmpl.data());
    if (!tvx::data::lay_report_templates(templates, folder).ok()) state.SkipWithError("the first laying failed");
    for (auto _ : state) {
        const tvx::Status laid = tvx::data::lay_report_templates(templates, folder);
        benchmark::DoNotOptimize(laid.ok());
    }
    std::error_code ec;
    fs::remove_all(folder, ec);
}
BENCHMARK(BM_LayTemplatesIntoAFullFolder)->Unit(benchmark::kMicrosecond);

}  // namespace

// Start-up of the main program to its main menu (and out through the quit
// item) on a data folder with all 64 tables and their indexes, on the
// tests' screen: inside this process (target: under 100 ms), and as a whole
// process, `prog` started and waited for as `/bin/true` is through the same
// harness, the two in turn (target: the median at most 3 times the median of
// /bin/true; the ratio prints at the end).  TVX_BENCH_PROG names another
// build of the program to measure the same way.
#include <benchmark/benchmark.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <map>
#include <string>
#include <vector>

#include "../median.h"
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

// Median milliseconds per start, keyed "prog" and "true".
std::map<std::string, double> g_ms;
struct Report {
    ~Report() {
        if (g_ms.count("prog") && g_ms.count("true") && g_ms["true"] > 0)
            std::printf("\nprog to its main menu %.2f ms, /bin/true %.2f ms (medians): %.2f times (target at most 3)\n",
                        g_ms["prog"], g_ms["true"], g_ms["prog"] / g_ms["true"]);
    }
} g_report;

// A program started with the tests' screen and waited for.
int run_process(const std::string& program, const std::string& script) {
    const std::string env_script = "TVX_TEST_SCREEN=" + script;
    std::vector<std::string> env_strings;
    for (char** e = environ; *e; ++e) env_strings.emplace_back(*e);
    env_strings.push_back(env_script);
    env_strings.push_back("TVX_TEST_SCREEN_LOG=/dev/null");
    std::vector<char*> env;
    for (auto& e : env_strings) env.push_back(e.data());
    env.push_back(nullptr);
    std::string arg0 = program;
    char* argv[] = {arg0.data(), nullptr};
    pid_t pid = 0;
    if (::posix_spawn(&pid, program.c_str(), nullptr, nullptr, argv, env.data()) != 0) return -1;
    int status = 0;
    ::waitpid(pid, &status, 0);
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

// One start with its marker, in milliseconds; -1 when it did not end with 0.
double timed_start(const std::string& program, const std::string& script) {
    std::ofstream("start").flush();
    const auto t0 = std::chrono::steady_clock::now();
    const int code = run_process(program, script);
    const double ms = std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - t0).count();
    return code == 0 ? ms : -1;
}

using tvx::bench::median;

std::string program_under_test() {
    const char* other = std::getenv("TVX_BENCH_PROG");
    return other != nullptr && *other != '\0' ? other : TVX_PROG_DIR "/prog";
}

// Each iteration starts /bin/true and prog in turn, so that both meet the
// machine in the same state; the medians of all starts are compared.
void BM_ProcessToMainMenuAgainstTrue(benchmark::State& state) {
    Folder folder;
    const std::string script = (folder.dir / "keys.txt").string();
    std::ofstream(script) << "keys ENTER\nkeys ENTER\nkeys 'Z'\n";
    const std::string prog = program_under_test();
    if (timed_start(prog, script) < 0) state.SkipWithError("the program did not end with 0");  // writes the settings
    std::vector<double> prog_ms, true_ms;
    for (auto _ : state) {
        true_ms.push_back(timed_start("/bin/true", script));
        const double ms = timed_start(prog, script);
        if (ms < 0) state.SkipWithError("the program did not end with 0");
        prog_ms.push_back(ms);
    }
    g_ms["prog"] = median(prog_ms);
    g_ms["true"] = median(true_ms);
    state.counters["prog_ms"] = g_ms["prog"];
    state.counters["true_ms"] = g_ms["true"];
    state.counters["ratio"] = g_ms["true"] > 0 ? g_ms["prog"] / g_ms["true"] : 0;
}
BENCHMARK(BM_ProcessToMainMenuAgainstTrue)
    ->Iterations(std::getenv("TVX_BENCH_SMOKE") != nullptr ? 3 : 300)
    ->Unit(benchmark::kMillisecond);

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

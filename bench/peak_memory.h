// The peak memory of one step, measured in a child process of its own: the
// child starts as a copy of the benchmark, gives back the memory the
// benchmark freed, and does the step alone, so its high-water mark above
// the memory it started with is the step's own peak, whatever the benchmark
// did before or keeps beside it.  Two figures: all
// the child had resident (VmHWM, with the pages of the table files it maps),
// and its own memory alone (RssAnon, sampled every millisecond, the kernel
// keeping no high-water mark of it).
#pragma once

#include <malloc.h>
#include <sys/wait.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <functional>
#include <string>
#include <thread>

#include "in_child.h"

namespace tvx::bench {

// A field of /proc/self/status in kB ("VmRSS:", "VmHWM:"), -1 when absent.
inline long status_kb(const char* field) {
    std::ifstream in("/proc/self/status");
    std::string line;
    const size_t n = std::strlen(field);
    while (std::getline(in, line))
        if (line.compare(0, n, field) == 0) return std::atol(line.c_str() + n);
    return -1;
}

// Bytes above the start; both -1 when the step failed or no child could be made.
struct Peak {
    double resident = -1;  // everything resident, mapped files included
    double own = -1;       // the process's own (anonymous) memory
};

// `step` answers whether it succeeded.
inline Peak peak_of(const std::function<bool()>& step) {
    return in_child<Peak>(
        [&] {
            // Memory the benchmark freed but kept would serve the step unseen;
            // given back, the high-water mark starts again from what is left.
            ::malloc_trim(0);
            std::ofstream("/proc/self/clear_refs") << "5";
            const long start = status_kb("VmRSS:"), start_own = status_kb("RssAnon:");
            std::atomic<bool> done{false};
            std::atomic<long> own{start_own};
            std::thread sampler([&] {
                while (!done.load()) {
                    const long now = status_kb("RssAnon:");
                    if (now > own.load()) own.store(now);
                    std::this_thread::sleep_for(std::chrono::milliseconds(1));
                }
            });
            const bool ok = step();
            const long hwm = status_kb("VmHWM:");
            done.store(true);
            sampler.join();
            Peak p;
            if (ok) {
                p.resident = 1024.0 * static_cast<double>(hwm - start);
                p.own = 1024.0 * static_cast<double>(own.load() - start_own);
            }
            return p;
        },
        Peak{});
}

// One line of a benchmark's report: the step's peaks against the file.
inline void print_peak(const char* step, const Peak& p, double file_bytes) {
    if (p.resident < 0 || file_bytes <= 0) {
        std::printf("  peak of %-28s failed\n", step);
        return;
    }
    std::printf(
        "  peak of %-28s %7.1f MB = %.2f x the file of %.1f MB (own memory %.1f MB = %.2f x; target at most 3)\n", step,
        p.resident / 1e6, p.resident / file_bytes, file_bytes / 1e6, p.own / 1e6, p.own / file_bytes);
}

}  // namespace tvx::bench

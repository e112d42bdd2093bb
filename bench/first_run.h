// A step as a user meets it the first time: in a child process of its own,
// a copy of the benchmark that has not done the step yet (no fonts loaded,
// no memory of it kept), timed in wall and CPU seconds; the rounds give the
// spread a machine shared with other work puts on both.
#pragma once

#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <functional>
#include <vector>

#include "cpu_time.h"

namespace tvx::bench {

struct Spread {
    double median = -1, low = 0, high = 0;
};

inline Spread spread_of(std::vector<double> v) {
    if (v.empty()) return {};
    std::sort(v.begin(), v.end());
    const size_t n = v.size();
    return {n % 2 ? v[n / 2] : (v[n / 2 - 1] + v[n / 2]) / 2, v.front(), v.back()};
}

struct FirstRuns {
    Spread wall, cpu;  // seconds; median -1 when a round failed
};

// `step` answers whether it succeeded; it runs `rounds` times, each in a
// fresh child.
inline FirstRuns first_runs(int rounds, const std::function<bool()>& step) {
    std::vector<double> wall, cpu;
    for (int i = 0; i < rounds; ++i) {
        int fds[2];
        if (::pipe(fds) != 0) return {};
        std::fflush(nullptr);
        const pid_t pid = ::fork();
        if (pid < 0) {
            ::close(fds[0]);
            ::close(fds[1]);
            return {};
        }
        if (pid == 0) {
            ::close(fds[0]);
            const double cpu_start = process_cpu_seconds();
            const auto start = std::chrono::steady_clock::now();
            double took[2] = {-1, -1};
            if (step()) {
                took[0] = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
                took[1] = process_cpu_seconds() - cpu_start;
            }
            (void)!::write(fds[1], took, sizeof took);
            std::fflush(nullptr);
            ::_exit(0);
        }
        ::close(fds[1]);
        double took[2] = {-1, -1};
        if (::read(fds[0], took, sizeof took) != static_cast<ssize_t>(sizeof took)) took[0] = -1;
        ::close(fds[0]);
        int status = 0;
        ::waitpid(pid, &status, 0);
        if (took[0] < 0) return {};
        wall.push_back(took[0]);
        cpu.push_back(took[1]);
    }
    return {spread_of(wall), spread_of(cpu)};
}

// "4.321 s [4.000-5.000], CPU 3.210 s [3.000-3.500]"
inline void print_first_runs(const FirstRuns& r) {
    if (r.wall.median < 0) {
        std::printf("failed");
        return;
    }
    std::printf("%.3f s [%.3f-%.3f], CPU %.3f s [%.3f-%.3f]", r.wall.median, r.wall.low, r.wall.high, r.cpu.median,
                r.cpu.low, r.cpu.high);
}

}  // namespace tvx::bench

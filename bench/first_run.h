// A step as a user meets it the first time: in a child process of its own,
// a copy of the benchmark that has not done the step yet (no fonts loaded,
// no memory of it kept), timed in wall and CPU seconds; the rounds give the
// spread a machine shared with other work puts on both.
#pragma once

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <functional>
#include <vector>

#include "cpu_time.h"
#include "in_child.h"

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
    struct Took {
        double wall = -1, cpu = -1;
    };
    std::vector<double> wall, cpu;
    for (int i = 0; i < rounds; ++i) {
        const Took took = in_child<Took>(
            [&] {
                const double cpu_start = process_cpu_seconds();
                const auto start = std::chrono::steady_clock::now();
                if (!step()) return Took{};
                return Took{std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count(),
                            process_cpu_seconds() - cpu_start};
            },
            Took{});
        if (took.wall < 0) return {};
        wall.push_back(took.wall);
        cpu.push_back(took.cpu);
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

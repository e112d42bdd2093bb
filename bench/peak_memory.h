// The peak memory of one step, measured in a child process of its own: the
// child starts as a copy of the benchmark and does the step alone, so its
// high-water mark above the memory it started with is the step's own peak,
// whatever the benchmark did before or keeps beside it.
#pragma once

#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <functional>
#include <string>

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

// The bytes the step took at its peak, -1 when it failed or the child could
// not be made.  `step` answers whether it succeeded.
inline double peak_bytes(const std::function<bool()>& step) {
    int fds[2];
    if (::pipe(fds) != 0) return -1;
    std::fflush(nullptr);
    const pid_t pid = ::fork();
    if (pid < 0) {
        ::close(fds[0]);
        ::close(fds[1]);
        return -1;
    }
    if (pid == 0) {
        ::close(fds[0]);
        const long start = status_kb("VmRSS:");
        const bool ok = step();
        const double peak = ok ? 1024.0 * static_cast<double>(status_kb("VmHWM:") - start) : -1;
        (void)!::write(fds[1], &peak, sizeof peak);
        std::fflush(nullptr);
        ::_exit(0);
    }
    ::close(fds[1]);
    double peak = -1;
    if (::read(fds[0], &peak, sizeof peak) != static_cast<ssize_t>(sizeof peak)) peak = -1;
    ::close(fds[0]);
    int status = 0;
    ::waitpid(pid, &status, 0);
    return peak;
}

}  // namespace tvx::bench

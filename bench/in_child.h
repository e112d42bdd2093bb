// A step run in a child process of its own, a copy of the benchmark, and
// what it found handed back through a pipe.
#pragma once

#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <functional>
#include <type_traits>

namespace tvx::bench {

// `failed` when no child could be made or it handed nothing back.
template <class T>
T in_child(const std::function<T()>& step, T failed) {
    static_assert(std::is_trivially_copyable_v<T>);
    int fds[2];
    if (::pipe(fds) != 0) return failed;
    std::fflush(nullptr);
    const pid_t pid = ::fork();
    if (pid < 0) {
        ::close(fds[0]);
        ::close(fds[1]);
        return failed;
    }
    if (pid == 0) {
        ::close(fds[0]);
        const T found = step();
        (void)!::write(fds[1], &found, sizeof found);
        std::fflush(nullptr);
        ::_exit(0);
    }
    ::close(fds[1]);
    T found = failed;
    if (::read(fds[0], &found, sizeof found) != static_cast<ssize_t>(sizeof found)) found = failed;
    ::close(fds[0]);
    int status = 0;
    ::waitpid(pid, &status, 0);
    return found;
}

}  // namespace tvx::bench

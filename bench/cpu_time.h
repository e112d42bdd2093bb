// CPU time beside wall time: on a machine shared with other work the wall
// time of a run carries the others' load, its CPU time only its own work.
#pragma once

#include <sys/resource.h>
#include <time.h>

namespace tvx::bench {

inline double seconds_of(const timeval& v) {
    return static_cast<double>(v.tv_sec) + static_cast<double>(v.tv_usec) * 1e-6;
}
inline double seconds_of(const rusage& u) { return seconds_of(u.ru_utime) + seconds_of(u.ru_stime); }

// Seconds of CPU, user and system, of the calling thread.
inline double thread_cpu_seconds() {
    timespec t{};
    ::clock_gettime(CLOCK_THREAD_CPUTIME_ID, &t);
    return static_cast<double>(t.tv_sec) + static_cast<double>(t.tv_nsec) * 1e-9;
}

// Of the whole process, every thread of it.
inline double process_cpu_seconds() {
    timespec t{};
    ::clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &t);
    return static_cast<double>(t.tv_sec) + static_cast<double>(t.tv_nsec) * 1e-9;
}

// Of the child processes ended and waited for so far (a peer run by system()).
inline double children_cpu_seconds() {
    rusage u{};
    ::getrusage(RUSAGE_CHILDREN, &u);
    return seconds_of(u);
}

}  // namespace tvx::bench

/*
 * Turns a SIGBUS raised while touching a mapped file into a false return. run_mapped() sets a
 * per-thread jump target around a callback; the process-wide handler, installed on first use,
 * jumps back to it, or passes the signal on when the thread has none. mapped_copy() runs memcpy()
 * this way, and mapped_fault() builds the error its callers return.
 */
#include "dbf/mapped.h"

#include <setjmp.h>
#include <signal.h>

#include <atomic>
#include <cstring>
#include <string>

#include "dbf/dbf.h"

namespace tvx::dbf {
namespace detail {
namespace {

thread_local sigjmp_buf* t_jump = nullptr;
struct sigaction g_previous {};
std::atomic<bool> g_installed{false};

void on_bus(int sig, siginfo_t* info, void* context) {
    if (sigjmp_buf* j = t_jump) {
        t_jump = nullptr;
        siglongjmp(*j, 1);
    }
    // Not a fault of ours: whoever handled it before does, or the default,
    // which ends the process as it always did.
    if (g_previous.sa_flags & SA_SIGINFO) {
        if (g_previous.sa_sigaction) g_previous.sa_sigaction(sig, info, context);
        return;
    }
    if (g_previous.sa_handler != SIG_DFL && g_previous.sa_handler != SIG_IGN) {
        g_previous.sa_handler(sig);
        return;
    }
    // An earlier SIG_IGN ends up here too, not only SIG_DFL.
    signal(SIGBUS, SIG_DFL);
    raise(SIGBUS);
}

void install() {
    if (g_installed.load(std::memory_order_acquire)) return;
    static std::atomic_flag once = ATOMIC_FLAG_INIT;
    if (once.test_and_set()) {
        // Waits for the handler itself, not just the flag: returning sooner could let this thread
        // touch a page unprotected.
        while (!g_installed.load(std::memory_order_acquire)) {}
        return;
    }
    struct sigaction sa {};
    sa.sa_sigaction = on_bus;
    // Not blocked while it runs: the jump out of it leaves the mask as it was.
    sa.sa_flags = SA_SIGINFO | SA_NODEFER;
    sigemptyset(&sa.sa_mask);
    sigaction(SIGBUS, &sa, &g_previous);
    g_installed.store(true, std::memory_order_release);
}

}  // namespace

__attribute__((noinline)) bool run_mapped(void (*fn)(void*), void* ctx) {
    install();
    sigjmp_buf jump;
    // Set before sigsetjmp() and never changed, so it is still valid after the jump; restoring it
    // lets calls nest.
    sigjmp_buf* const outer = t_jump;
    if (sigsetjmp(jump, 0) != 0) {
        t_jump = outer;
        return false;
    }
    t_jump = &jump;
    fn(ctx);
    t_jump = outer;
    return true;
}

}  // namespace detail

// On false, dst may already hold part of the n bytes.
bool mapped_copy(void* dst, const void* src, size_t n) {
    struct Copy {
        void* d;
        const void* s;
        size_t n;
    } c{dst, src, n};
    return detail::run_mapped(
        [](void* p) {
            auto* k = static_cast<Copy*>(p);
            std::memcpy(k->d, k->s, k->n);
        },
        &c);
}

Error mapped_fault(std::string_view file) {
    return Error(kErrIo, "Błąd odczytu pliku " + std::string(file) +
                             ": strony pliku nie ma na dysku (plik skrócony przez inny program lub błąd dysku)");
}

}  // namespace tvx::dbf

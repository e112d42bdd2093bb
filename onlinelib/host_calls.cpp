/*
 * Passes calls from other threads to the host's thread through one queue guarded by a mutex.
 */
#include "onlinelib/host_calls.h"

#include <mutex>
#include <vector>

namespace tvx::online {

namespace {

struct Queue {
    std::mutex mutex;
    std::vector<std::function<void()>> calls;
};

Queue& queue() {
    static Queue q;
    return q;
}

}  // namespace

void post_to_host_thread(std::function<void()> call) {
    Queue& q = queue();
    std::lock_guard lock(q.mutex);
    q.calls.push_back(std::move(call));
}

void run_host_thread_calls() noexcept {
    std::vector<std::function<void()>> batch;
    {
        Queue& q = queue();
        std::lock_guard lock(q.mutex);
        // The lock covers just this swap. A call in the batch may therefore post another one
        // without deadlocking on the mutex.
        batch.swap(q.calls);
    }
    for (auto& call : batch) {
        try {
            if (call) call();
        } catch (...) {
            // Background failures never reach the host or its last-error text.
        }
    }
}

}  // namespace tvx::online

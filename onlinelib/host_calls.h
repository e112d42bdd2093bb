// Background work of the library never touches the host's state itself: it
// hands a call to the host's thread, which runs it in kliProcessMessages.
#pragma once

#include <functional>

namespace tvx::online {

// Safe from any thread.
void post_to_host_thread(std::function<void()> call);

// Runs, in the calling (host) thread, every call posted before it began;
// calls posted meanwhile wait for the next round.  A failing call is dropped.
void run_host_thread_calls() noexcept;

}  // namespace tvx::online

// While a host program runs with the library loaded it holds a shared lock
// on a per-user lock file, so an installer can tell (by failing to take the
// lock exclusively) that a program is still running.
#pragma once

#include <filesystem>

namespace tvx::online {

inline constexpr const char* kInstanceMarkerName = "QXSystemsTalvorexProg";

// $XDG_RUNTIME_DIR/QXSystemsTalvorexProg.lock, or a per-user file in /tmp.
std::filesystem::path instance_marker_path();

// Opens and locks the marker once per loaded library; the descriptor is
// never closed, so the lock lasts as long as the process.
void hold_instance_marker() noexcept;

}  // namespace tvx::online

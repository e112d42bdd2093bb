#pragma once

namespace tvx::online {

// The first top-level window of process `pid` that the window manager lists
// and nobody owns becomes the active window (_NET_ACTIVE_WINDOW).  libX11 is
// loaded only here, and only with a display; without one nothing happens.
void raise_window_of(int pid);

}  // namespace tvx::online

// The graphic window of the screen layer: the 25x80 grid drawn in a Qt
// window, used when the program is started with "//GTWVT".  The program
// holds it as a plain Backend and never learns which one it has.
//
// The window lives in the program's own thread: its events are processed
// inside Backend::poll() and present(), so the program's blocking key wait
// keeps the window alive and no second thread ever touches it.
//
// The font follows the window's size (and full screen), the grid stays 25x80.
// The close button does not close the window: it arrives as the key K_CLOSE,
// which the program binds to end itself in order (or ignores).
#pragma once

#include <memory>
#include <span>
#include <string>

#include "base/result.h"
#include "screen/backend.h"

namespace tvx::screen {

struct WindowOptions {
    // Pixel size of the grid's font; 0 takes the largest that lets the
    // window fill most of the screen.  Resizing the window, and full screen,
    // choose the font anew so the grid fills the window.
    int font_pixel_size = 0;
    std::string title = "Talvorex";
};

// Error codes of the window.
enum class WindowErr : int {
    NoDisplay = 1,    // "Brak ekranu graficznego: tryb okienkowy (//GTWVT) wymaga środowiska graficznego."
    WrongThread = 2,  // "Okno programu musi być otwarte w wątku programu."
};

// Opens the window (shown at the first present).  Makes the program's
// QApplication unless one exists already in this thread.
Result<std::unique_ptr<Backend>> make_qt_backend(const WindowOptions& options = {});

// True when the command line asks for the graphic window ("//GTWVT" in any
// letter case).
bool wants_window(std::span<const std::string> args);

// The backend the command line asks for: the graphic window or the terminal.
Result<std::unique_ptr<Backend>> open_backend(std::span<const std::string> args);

}  // namespace tvx::screen

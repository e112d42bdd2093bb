// The graphic window as a module of its own ("libtvx_window.so"), which the
// main program opens by its absolute path beside the program only when the
// command line asks for the window ("//GTWVT"): a program in a terminal
// loads no Qt.  The one entry point, looked up by name.
#pragma once

#include <cstddef>

namespace tvx::screen {
class Backend;
}

// Opens the window (see make_qt_backend()); the caller owns the backend.
// On failure nullptr, and the message (UTF-8, cut to fit) in `error`.
using OpenWindowFn = tvx::screen::Backend* (*)(int font_pixel_size, const char* title, char* error,
                                               std::size_t error_size);
inline constexpr const char* kOpenWindowSymbol = "tvx_open_window";
inline constexpr const char* kWindowModule = "libtvx_window.so";

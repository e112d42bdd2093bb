/*
 * Gives make_qt_backend() one entry point with C linkage, so its name can be looked up unmangled.
 * The backend leaves as a raw pointer, a failure as text in the caller's buffer.
 */
#include "screenqt/window_module.h"

#include <cstring>
#include <type_traits>

#include "screenqt/qt_backend.h"

extern "C" __attribute__((visibility("default"))) tvx::screen::Backend* tvx_open_window(int font_pixel_size,
                                                                                        const char* title, char* error,
                                                                                        std::size_t error_size) {
    tvx::screen::WindowOptions options;
    options.font_pixel_size = font_pixel_size;
    if (title) options.title = title;
    auto backend = tvx::screen::make_qt_backend(options);
    if (backend) return backend->release();
    if (error && error_size > 0) {
        // strncpy writes no terminator when the message fills the space.
        std::strncpy(error, backend.error().message.c_str(), error_size - 1);
        error[error_size - 1] = '\0';
    }
    return nullptr;
}

// Breaks the build if this signature and the loader's type differ.
static_assert(std::is_same_v<decltype(&tvx_open_window), OpenWindowFn>);

// Kept apart: Xlib's header defines macros (Status, Bool, None) that clash
// with the names of the rest of the library.
#include "onlinelib/window_raise.h"

#include <X11/Xlib.h>
#include <dlfcn.h>

#include <cstdlib>
#include <vector>

namespace tvx::online {

// The first top-level window of `pid` that the window manager lists and
// nobody owns, made the active window (_NET_ACTIVE_WINDOW).  libX11 is
// loaded only here, only with a display.
void raise_window_of(int pid) {
    if (std::getenv("DISPLAY") == nullptr) return;
    // RTLD_LOCAL keeps the library's symbols from resolving names elsewhere in the process.
    // Without the library the function quietly does nothing.
    void* x = dlopen("libX11.so.6", RTLD_NOW | RTLD_LOCAL);
    if (x == nullptr) return;
    // A name that is not found gives null; the pointers are tested together before the first use,
    // except `open`, which is tested on its own.
    const auto sym = [x](const char* name) { return dlsym(x, name); };
    auto open = reinterpret_cast<Display* (*)(const char*)>(sym("XOpenDisplay"));
    auto close = reinterpret_cast<int (*)(Display*)>(sym("XCloseDisplay"));
    auto atom = reinterpret_cast<Atom (*)(Display*, const char*, Bool)>(sym("XInternAtom"));
    auto property =
        reinterpret_cast<int (*)(Display*, Window, Atom, long, long, Bool, Atom, Atom*, int*, unsigned long*,
                                 unsigned long*, unsigned char**)>(sym("XGetWindowProperty"));
    auto transient = reinterpret_cast<int (*)(Display*, Window, Window*)>(sym("XGetTransientForHint"));
    auto send = reinterpret_cast<int (*)(Display*, Window, Bool, long, XEvent*)>(sym("XSendEvent"));
    auto map = reinterpret_cast<int (*)(Display*, Window)>(sym("XMapRaised"));
    auto release = reinterpret_cast<int (*)(void*)>(sym("XFree"));
    auto flush = reinterpret_cast<int (*)(Display*)>(sym("XFlush"));
    Display* d = open != nullptr ? open(nullptr) : nullptr;
    if (d != nullptr && close && atom && property && transient && send && map && release && flush) {
        const Window root = DefaultRootWindow(d);
        // Reads a property of 32-bit items as a list. A missing property or another format gives
        // an empty list, and at most 4096 items are read.
        const auto card_list = [&](Window w, const char* name) {
            std::vector<unsigned long> out;
            Atom type = 0;
            int format = 0;
            unsigned long count = 0, rest = 0;
            unsigned char* data = nullptr;
            if (property(d, w, atom(d, name, False), 0, 4096, False, AnyPropertyType, &type, &format, &count, &rest,
                         &data) == Success &&
                data != nullptr) {
                if (format == 32) {
                    // Xlib hands format 32 items over as an array of long, 8 bytes each on 64-bit
                    // Linux, so reading them as 32-bit integers would give wrong values.
                    const auto* values = reinterpret_cast<const unsigned long*>(data);
                    out.assign(values, values + count);
                }
                release(data);
            }
            return out;
        };
        for (unsigned long w : card_list(root, "_NET_CLIENT_LIST")) {
            const auto owner = card_list(w, "_NET_WM_PID");
            Window for_window = 0;
            // The empty test must come first, as front() on an empty vector is undefined. A
            // nonzero result from `transient` means that the window belongs to another one, such
            // as a dialog, so it is passed over.
            if (owner.empty() || owner.front() != static_cast<unsigned long>(pid) || transient(d, w, &for_window) != 0)
                continue;
            XEvent e{};
            e.xclient.type = ClientMessage;
            e.xclient.window = w;
            e.xclient.message_type = atom(d, "_NET_ACTIVE_WINDOW", False);
            e.xclient.format = 32;
            e.xclient.data.l[0] = 2;  // asked for by the user's own program
            // Maps the window if it was unmapped and raises it, before the window manager is asked
            // to activate it.
            map(d, w);
            // The message goes to the root window with these two masks because that is where a
            // window manager listens for such requests; its window field names the one to
            // activate.
            send(d, root, False, SubstructureRedirectMask | SubstructureNotifyMask, &e);
            flush(d);
            break;
        }
    }
    // The connection is closed also when some other function was not found, and before dlclose,
    // since the code of `close` lies in the library.
    if (d != nullptr && close) close(d);
    dlclose(x);
}

}  // namespace tvx::online

/*
 * Keeps the one error handler and the network-error flag for the whole program. Errors are
 * described in a RunError and passed to the handler, whose answer goes back to the point of
 * failure.
 */
#include "tables/runtime_error.h"

#include "dbf/dbf.h"

namespace tvx::tables {

namespace {

// Built on first use, so a handler can be installed even during static initialisation.
ErrorHandlerFn& handler() {
    static ErrorHandlerFn h;
    return h;
}

bool g_network_error = false;

}  // namespace

ErrorAnswer runtime_error(const RunError& e) {
    if (handler()) return handler()(e);
    return {Resolution::Default, {}};
}

void report_read_error(const Error& error) {
    RunError e;
    const bool engine = error.code >= dbf::kErrIo && error.code <= dbf::kErrFinishedLater;
    e.subsystem = engine ? "DBFCDX" : "TVX";
    e.gen_code = error.code == dbf::kErrCorrupt ? EG_CORRUPTION : error.code == dbf::kErrNotOpen ? EG_NOTABLE : EG_READ;
    e.subcode = error.code;
    e.description = error.message;
    e.operation = "READ";
    e.can_default = true;
    e.where = error.where;
    (void)runtime_error(e);
}

ErrorHandlerFn set_error_handler(ErrorHandlerFn h) {
    // The old handler is moved out before the new one replaces it, so a caller can restore it
    // later.
    ErrorHandlerFn previous = std::move(handler());
    handler() = std::move(h);
    return previous;
}

bool network_error() { return g_network_error; }
void set_network_error(bool on) { g_network_error = on; }

}  // namespace tvx::tables

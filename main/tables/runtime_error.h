// The program-wide run-time error hook.  A routine that meets a run-time
// error (a failed table operation, a bad argument, a missing routine) calls
// runtime_error() at the point of failure and goes on with the answer: try
// again, take the default, or use the substitute value.  The main program
// installs its handler at start-up (the error dialog and report of
// main/shell, KVRERRORSYS); without one (a room's unit test) the default is
// taken, or a retry is refused.
#pragma once

#include <functional>
#include <source_location>
#include <string>

#include "base/result.h"
#include "base/value.h"

namespace tvx::tables {

// General codes of run-time errors, as the run time numbers them.
enum GenCode : int {
    EG_ARG = 1,
    EG_BOUND = 2,
    EG_STROVERFLOW = 3,
    EG_NUMOVERFLOW = 4,
    EG_ZERODIV = 5,
    EG_NUMERR = 6,
    EG_SYNTAX = 7,
    EG_COMPLEXITY = 8,
    EG_MEM = 11,
    EG_NOFUNC = 12,
    EG_NOMETHOD = 13,
    EG_NOVAR = 14,
    EG_NOALIAS = 15,
    EG_CREATE = 20,
    EG_OPEN = 21,
    EG_CLOSE = 22,
    EG_READ = 23,
    EG_WRITE = 24,
    EG_PRINT = 25,
    EG_UNSUPPORTED = 30,
    EG_LIMIT = 31,
    EG_CORRUPTION = 32,
    EG_DATATYPE = 33,
    EG_DATAWIDTH = 34,
    EG_NOTABLE = 35,
    EG_NOORDER = 36,
    EG_SHARED = 37,
    EG_UNLOCKED = 38,
    EG_READONLY = 39,
    EG_APPENDLOCK = 40,
    EG_LOCK = 41,
};

// The operating-system code of a sharing violation.
inline constexpr int kOsSharingViolation = 32;

struct RunError {
    int gen_code = 0;
    int os_code = 0;
    int severity = 2;       // above 1: "Error", else "Warning"
    std::string subsystem;  // "DBFCDX", "BASE", "TVX" ...
    int subcode = 0;
    std::string description;
    std::string filename;
    std::string operation;
    bool can_retry = false;
    bool can_substitute = false;
    bool can_default = false;
    std::source_location where = std::source_location::current();
};

enum class Resolution { Retry, Default, Substitute };

struct ErrorAnswer {
    Resolution kind = Resolution::Default;
    Value substitute;  // with Resolution::Substitute
};

// What a routine calls at the point of failure.
using ErrorHandlerFn = std::function<ErrorAnswer(const RunError&)>;
ErrorAnswer runtime_error(const RunError& e);
// Installs a handler (start-up, tests); returns the previous one.
ErrorHandlerFn set_error_handler(ErrorHandlerFn handler);

// A table that could not be read (or opened) where a screen has no result
// to hand it back in: the handler's dialog and report, and the default
// taken when the user goes on.
void report_read_error(const Error& error);

// The table engine's network-error flag: set when an open or an append lock
// failed for a sharing reason, so the caller shows its waiting notice.
bool network_error();
void set_network_error(bool on);

}  // namespace tvx::tables

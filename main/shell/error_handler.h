// The program-wide run-time error handler.  A routine that meets a run-time
// error (a failed table operation, a bad argument, a missing routine) calls
// runtime_error() at the point of failure and goes on with the answer: try
// again, take the default, or use the substitute value.  Expected network
// and arithmetic conditions are resolved silently; anything else shows the
// error dialog, and "Zakończ" appends the report to "blad.txt" and ends the
// program with exit code 1 (runtime_error does not return then).
//
// The handler also keeps the routine call stack that the report prints
// (RoutineFrame) and the list of what must be freed on every way out of the
// program (on_program_end, end_program).
#pragma once

#include <filesystem>
#include <functional>
#include <source_location>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "base/result.h"
#include "base/value.h"
#include "screen/backend.h"

namespace tvx::shell {

// General codes of run-time errors, as the run time numbers them.
enum GenCode : int {
    EG_ARG = 1, EG_BOUND = 2, EG_STROVERFLOW = 3, EG_NUMOVERFLOW = 4, EG_ZERODIV = 5, EG_NUMERR = 6,
    EG_SYNTAX = 7, EG_COMPLEXITY = 8, EG_MEM = 11, EG_NOFUNC = 12, EG_NOMETHOD = 13, EG_NOVAR = 14,
    EG_NOALIAS = 15, EG_CREATE = 20, EG_OPEN = 21, EG_CLOSE = 22, EG_READ = 23, EG_WRITE = 24,
    EG_PRINT = 25, EG_UNSUPPORTED = 30, EG_LIMIT = 31, EG_CORRUPTION = 32, EG_DATATYPE = 33,
    EG_DATAWIDTH = 34, EG_NOTABLE = 35, EG_NOORDER = 36, EG_SHARED = 37, EG_UNLOCKED = 38,
    EG_READONLY = 39, EG_APPENDLOCK = 40, EG_LOCK = 41,
};

// The operating-system code of a sharing violation.
inline constexpr int kOsSharingViolation = 32;

struct RunError {
    int gen_code = 0;
    int os_code = 0;
    int severity = 2;            // above 1: "Error", else "Warning"
    std::string subsystem;       // "DBFCDX", "BASE", "TVX" ...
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

// The error message: "Error DBFCDX/1001  Open error: oper.dbf".
std::string KVRERRORMESSAGE(const RunError& e);

// KVRDEFERROR: the handler's decision for one error.  Returns the answer the
// failed operation goes on with, or ends the program.
ErrorAnswer KVRDEFERROR(const RunError& e);
// KVRERRORSYS: installs KVRDEFERROR as the handler of every run-time error.
void KVRERRORSYS();

// What a routine calls at the point of failure.  Without an installed
// handler (a room's unit test) the default is taken, or a retry is refused.
using ErrorHandlerFn = std::function<ErrorAnswer(const RunError&)>;
ErrorAnswer runtime_error(const RunError& e);
// Installs a handler (tests); returns the previous one.
ErrorHandlerFn set_error_handler(ErrorHandlerFn handler);

// A table that could not be read (or opened) where a screen has no result
// to hand it back in: the handler's dialog and report, and the default
// taken when the user goes on.
void report_read_error(const Error& error);

// The table engine's network-error flag: set when an open or an append lock
// failed for a sharing reason, so the caller shows its waiting notice.
bool network_error();
void set_network_error(bool on);

// --- the report -------------------------------------------------------------------

// One routine on the call stack; frames nest as the routines call each other.
class RoutineFrame {
public:
    explicit RoutineFrame(std::string name, std::source_location where = std::source_location::current());
    ~RoutineFrame();
    RoutineFrame(const RoutineFrame&) = delete;
    RoutineFrame& operator=(const RoutineFrame&) = delete;
};

struct StackEntry {
    std::string routine;
    int line = 0;
};
// The frames from the innermost outwards.
std::vector<StackEntry> call_stack();

// The report text: version, message, "Called from" lines, the OS error, a
// line of "-", the screen rows and a line of "@".
std::string error_report(const RunError& e, std::string_view version_text,
                         std::span<const screen::Cell> cells, int width);

// SCR2HTML: the screen cells as an HTML page with one span per run of colour.
std::string SCR2HTML(std::span<const screen::Cell> cells, int width, std::string_view title);

// What the handler needs from the program.
struct ErrorHandlerConfig {
    std::string version_text;                 // WERSPROG
    std::string support_address = "pomoc@qxsystems.pl";
    std::filesystem::path folder;             // where "ekran.htm" and "blad.txt" go; empty: current
    // Hands the report to the mail client; false when there is none.
    std::function<bool(const std::string& to, const std::string& subject, const std::string& body)> send_mail;
};
void set_error_config(ErrorHandlerConfig config);
const ErrorHandlerConfig& error_config();

// The mail client of the desktop (xdg-email), started without a shell.
bool send_mail_with_desktop(const std::string& to, const std::string& subject, const std::string& body);

// --- the program's end ---------------------------------------------------------------

// Registers what must be done on every way out of the program (freeing the
// libraries, deleting the report buffer, giving the terminal back).  Run
// once, the latest registered first.  Returns an id for cancel_program_end.
int on_program_end(std::function<void()> step);
void cancel_program_end(int id);
// Runs the registered steps now (idempotent).
void run_program_end();
// Runs the steps and ends the process with the code.
[[noreturn]] void end_program(int code);

}  // namespace tvx::shell

// The program-wide run-time error handler behind the hook of main/tables
// (runtime_error, called at the point of failure).  Expected network and
// arithmetic conditions are resolved silently; anything else shows the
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
#include "tables/runtime_error.h"

namespace tvx::shell {

// The screens name the hook's types as the shell's own (shell::RunError).
using namespace tables;

// The error message: "Error DBFCDX/1001  Open error: oper.dbf".
std::string KVRERRORMESSAGE(const RunError& e);

// KVRDEFERROR: the handler's decision for one error.  Returns the answer the
// failed operation goes on with, or ends the program.
ErrorAnswer KVRDEFERROR(const RunError& e);
// KVRERRORSYS: installs KVRDEFERROR as the handler of every run-time error.
void KVRERRORSYS();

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
std::string error_report(const RunError& e, std::string_view version_text, std::span<const screen::Cell> cells,
                         int width);

// SCR2HTML: the screen cells as an HTML page with one span per run of colour.
std::string SCR2HTML(std::span<const screen::Cell> cells, int width, std::string_view title);

// What the handler needs from the program.
struct ErrorHandlerConfig {
    std::string version_text;  // WERSPROG
    std::string support_address = "pomoc@qxsystems.pl";
    std::filesystem::path folder;  // where "ekran.htm" and "blad.txt" go; empty: current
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

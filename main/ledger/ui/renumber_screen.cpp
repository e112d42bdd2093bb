// The renumbering of the ledger ordinals as the menus and the screens run
// it: its progress lines on row 24 and the notices while a table is held.
#include "base/xbase.h"
#include "data/settings_vars.h"
#include "ledger/errors.h"
#include "ledger/renumber.h"
#include "ledger/ui/ledger_ui.h"
#include "screen/screen.h"
#include "shell/colours.h"
#include "shell/drawing.h"
#include "shell/error_handler.h"
#include "shell/messages.h"
#include "shell/routine_registry.h"
#include "shell/screen_guards.h"
#include "shell/table_access.h"

namespace tvx::ledger::ui {

namespace {

void progress_line(std::string_view text) {
    screen::Screen& s = screen::current();
    shell::ScopedColour old(shell::COLINB());
    s.clear(24, 0, 24, screen::kCols - 1);
    shell::CENTER(24, text);
    old.restore();
    s.flush();
}

void clear_line() {
    shell::ScopedColour old(shell::COLSTD());
    screen::current().clear(24, 0, 24, screen::kCols - 1);
}

}  // namespace

Waits renumbering_waits() {
    Waits w;
    w.open = [](std::string_view table) {
        shell::KOMUN("Proszę czekać na dostęp do zbioru " + std::string(table));
        return screen::current().last_key() != screen::K_ESC;
    };
    // Esc at the notice gives the renumbering up; nothing is changed then.
    w.lock = [](std::string_view notice) {
        shell::KOMUN(notice);
        return screen::current().last_key() != screen::K_ESC;
    };
    w.quiet_tries = kScreenQuietTries;
    return w;
}

Status renumber(const std::filesystem::path& folder, RenumberOptions options) {
    const std::string kslp = ALLTRIM(data::PARAM_KSLP.get());
    options.PARAM_KSLP = kslp.empty() ? "1" : kslp;
    if (!options.waits.lock) options.waits = renumbering_waits();
    if (options.company.empty()) {
        options.progress = [](std::string_view book) {
            progress_line(book == "OPER" ? "Trwa nadawanie liczby porządkowej księgi - proszę czekać..."
                                         : "Trwa nadawanie liczby porządkowej ewidencji - proszę czekać...");
        };
    } else {
        progress_line("Trwa nadawanie liczby porządkowej - proszę czekać...");
    }
    Status done = RIZUZI_PRZENUMERUJ(folder, options);
    clear_line();
    return done;
}

namespace {

// A renumbering that failed goes to the error handler under its routine's
// name; giving up at a busy table is the user's choice, not a failure.
void report_failure(const Status& done, std::string_view operation) {
    if (done || done.error().code == kErrBusy) return;
    shell::RunError e;
    e.gen_code = shell::EG_WRITE;
    e.subsystem = "TVX";
    e.subcode = done.error().code;
    e.description = done.error().message;
    e.operation = std::string(operation);
    e.can_default = true;
    (void)shell::runtime_error(e);
}

}  // namespace

// Without arguments, as the menus call it, a failure goes to the error
// handler.  The settings screens pass the company ("" every company) and,
// for one company, the first ordinal and the monthly mark being saved; they
// get a failure's message back to show, nil when done or given up.
void register_ordinal_routines() {
    shell::register_routine("RIZUZI_PRZENUMERUJ", [](std::span<const Value> a) {
        if (a.empty()) {
            report_failure(renumber(shell::session().folder, {}), "RIZUZI_PRZENUMERUJ");
            return Value();
        }
        RenumberOptions o;
        if (a[0].is_text()) o.company = a[0].text();
        if (a.size() > 1 && a[1].is_number()) o.LICZBA = a[1].number();
        if (a.size() > 2 && a[2].is_text()) o.RODZNRKS = a[2].text();
        const Status done = renumber(shell::session().folder, o);
        if (done || done.error().code == kErrBusy) return Value();
        return Value(done.error().message);
    });
}

}  // namespace tvx::ledger::ui

// The ledger room's routines as the program's menus call them.
#include "ledger/ui/catalogues.h"
#include "ledger/ui/contractors.h"
#include "ledger/ui/ledger_ui.h"
#include "ledger/ui/record_ui.h"
#include "shell/routine_registry.h"
#include "shell/table_access.h"

namespace tvx::ledger::ui {

// Puts the ledger's routines where the menus look names up, mostly through one registering
// function per group. RYCZ is entered as a screen receiving the session; EWID_DR16ROB ignores its
// arguments and takes the shell's session.
void register_ledger_routines() {
    register_contractor_routines();
    register_catalogue_routines();
    register_cash_register_routines();
    register_daily_routines();
    register_screen("RYCZ", RYCZ);
    shell::register_routine("EWID_DR16ROB", [](std::span<const Value>) {
        EWID_DR16ROB(shell::session());
        return Value();
    });
}

}  // namespace tvx::ledger::ui

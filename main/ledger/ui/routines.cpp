// The ledger room's routines as the program's menus call them.
#include "ledger/ui/contractors.h"
#include "ledger/ui/ledger_ui.h"

namespace tvx::ledger::ui {

void register_ledger_routines() { register_contractor_routines(); }

}  // namespace tvx::ledger::ui

// Plugs the e-declaration routines into the program's routine table: the
// company menu's "D - eDeklaracje" (POKAZEDEKLARACJE), the purpose dialogs
// and the store that the computing screens call by name.
#pragma once

namespace tvx::edecl::ui {

void register_edecl_routines();

}  // namespace tvx::edecl::ui

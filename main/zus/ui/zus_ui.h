// The screens of the transfer files for the payer program and the routine
// table's entries for them.
#pragma once

namespace tvx::zus::ui {

// Plugs the room's routines into the program's routine table under the
// names the menus call; every part of the room registers here.
void register_zus_routines();

}  // namespace tvx::zus::ui

// The screens of the transfer files for the payer program and the routine
// table's entries for them.
#pragma once

#include <cstdint>
#include <functional>

namespace tvx::zus::ui {

// Plugs the room's routines into the program's routine table under the
// names the menus call; every part of the room registers here.
void register_zus_routines();

// The owners' contributions printout: WLASCICIEL_WYBIERZ (the owner chooser;
// `action`, when given, runs on Enter with SPOLKA on the owner and the list
// stays; else the owner's SPOLKA record number is the answer, 0 after Esc),
// WLASCICIEL_SKLADKIZUS and WLASCICIEL_SKLADKIZUS_DRUK.
uint32_t WLASCICIEL_WYBIERZ(const std::function<void()>& action);
void WLASCICIEL_SKLADKIZUS();
void WLASCICIEL_SKLADKIZUS_DRUK();
void register_owner_routines();

}  // namespace tvx::zus::ui

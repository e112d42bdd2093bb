// The screens of the owners' income tax, entered from the parameters menus
// and the monthly working menu, and the routine table's entries for them.
#pragma once

#include <string_view>

namespace tvx::incometax::ui {

// The parameters menu: the tax scale and the relief table.
void TAB_DOCH();
void TAB_DOCHUKS();
// The company parameters: the owners of the current company.
void SPOLKA();
// The monthly menu: the advance of one owner; `out` "I" the information
// screen, "Z" the year's statement, anything else the period's statement.
void P_DOCHOD(std::string_view out);

// Plugs the screens into the program's routine table under the names the
// menus call ("TAB_DOCH", "TAB_DOCHUKS", "SPOLKA", "P_DOCHOD").
void register_incometax_routines();

}  // namespace tvx::incometax::ui

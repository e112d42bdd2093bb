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
// The flat-rate tax of an owner: `okres` "M" month, "K" quarter, "N" from January.
void P_RYCZ(std::string_view okres);
// The parameters menu: the flat-rate rates and names.
void TAB_RYCZ();
// The legend of the rates that the record entry and the SAF-T import show.
std::string TAB_RYCZINFO();
// The company parameters: the owners' other income sources.
void INNE();

// Plugs the screens into the program's routine table under the names the
// menus call ("TAB_DOCH", "TAB_DOCHUKS", "SPOLKA", "P_DOCHOD", "P_RYCZ",
// "TAB_RYCZ", "TAB_RYCZINFO", "INNE").
void register_incometax_routines();

}  // namespace tvx::incometax::ui

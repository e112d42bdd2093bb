// The choices the declaration and register screens share: the declaration
// output choice, the paper-kind fields of the declaration screens, the
// register picker KAT_REJ_, and the options of "ewid.mem" the monthly menu
// keeps for the other rooms.
#pragma once

#include <string>
#include <string_view>

#include "base/vars.h"

namespace tvx::dbf {
class Table;
}

namespace tvx::shell {

// The paper kind of a declaration printout ("K", "F", "R"), screen-level.
inline const TextVar PAPIER{"PAPIER"};
// The invoice issuer's name printed on invoices (one of the "ewid.mem" options).
inline const TextVar EWID_WYST{"EWID_WYST"};

// MENUDEKLARACJADRUK: "K - Czyste kartki", with `with_form` also
// "F - Druk na formularzu", and "E - eDeklaracja" in a box at row `top`;
// "K", "F", "X" (the electronic declaration) or "" after Esc.
std::string MENUDEKLARACJADRUK(int top, bool with_form);

// Paper-kind fields of declaration screens (the value is PAPIER): the hint
// shown on row 24 when the field is entered, and the check that accepts its
// letters and completes the word after the letter at (row, col).
bool WKART(int row, int col);
bool VKART(int row, int col);
bool WKARTV(int row, int col);
bool VKARTV(int row, int col);
bool WKART2(int row, int col);
bool VKART2(int row, int col);

// KAT_REJ_: the register picker over the open register catalogue `registers`
// (KAT_SPR or KAT_ZAK) of the current company, starting on its current row;
// leaves the table on the chosen row and returns the key that ended it
// (Enter or a double click accept; Esc, also for an empty catalogue, cancels).
int KAT_REJ_(dbf::Table& registers);

}  // namespace tvx::shell

// Colour schemes of the program's screens: ten base colours, ten schemes
// built from them for a colour, monochrome or user-defined display, the
// selectors that switch between schemes, and the colours settings screen.
#pragma once

#include <string>

#include "base/vars.h"

namespace tvx::shell {

// Display kind: "K" standard colours, "M" monochrome, "U" user colours (kolor.mem).
inline const TextVar KINESKOP{"KINESKOP"};

// The ten base colours (KOLUZYT.mem holds the user's values).
inline const TextVar CCCN{"CCCN"}, CCCW{"CCCW"}, CCCG{"CCCG"}, CCCGR{"CCCGR"}, CCCGRJ{"CCCGRJ"}, CCCR{"CCCR"},
    CCCRB{"CCCRB"}, CCCRBJ{"CCCRBJ"}, CCCBG{"CCCBG"}, CCCB{"CCCB"};

// The ten schemes (five-part colour specs).
inline const TextVar CCOLERR{"CCOLERR"}, CCOLINF{"CCOLINF"}, CCOLINB{"CCOLINB"}, CCOLDLG{"CCOLDLG"}, CCOLSTD{"CCOLSTD"},
    CCOLSTA{"CCOLSTA"}, CCOLSTI{"CCOLSTI"}, CCOLSTB{"CCOLSTB"}, CCOLPRO{"CCOLPRO"}, CCOLINV{"CCOLINV"};

// Each selector sets its scheme as the current colour and returns the
// previous colour spec, so that a caller can put it back with SETCOLOR.
std::string COLERR();
std::string COLINF();
std::string COLINB();
std::string COLDLG();
std::string COLSTD();
std::string COLSTA();
std::string COLSTB();
std::string COLSTI();
std::string COLPRO();
std::string COLINV();
// SETCOLOR of the current screen: applies a spec, returns the previous one.
std::string SETCOLOR(const std::string& spec);

// The standard values of the base colours.
void standard_base_colours();
// Recomputes the ten schemes for KINESKOP; for "U" the base colours are
// first restored from "KOLUZYT.mem" (when it is missing the schemes stay as
// they are).  Returns true.
bool ZMIENKOLOR();
// Start-up: the schemes from "kolor.mem", or the standard (monochrome on a
// screen without colour) ones with "kolor.mem" written.
void colours_start();

// The colours settings screen (menu "Parametry programu", item "M").
void TAB_KOLO();

}  // namespace tvx::shell

// WYDRUKPROSTY: the plain printout of a text, which the text viewer offers
// as "D - drukuj".  The printing itself is the graphic report bridge's, and
// that bridge builds on this framework, so the program installs it at
// start-up; until it does, the printout is not offered.
#pragma once

#include <functional>
#include <string>
#include <string_view>

#include "base/value.h"

namespace tvx::shell {

// Prints a text under its title (the printout's own choices and messages
// are the printer's business).
using SimplePrint = std::function<void(const std::string& text, const std::string& title)>;

// Installs the printer of WYDRUKPROSTY; an empty one takes the offer back.
void set_simple_print(SimplePrint print);
// True when WYDRUKPROSTY can print.
bool simple_print_offered();

// Nothing for an empty or non-text value, nor before the printer is installed.
void WYDRUKPROSTY(const Value& text, std::string_view title);

}  // namespace tvx::shell

// Routines of other subsystems that the menu tree calls by name.  The
// program's main file registers every routine whose room is linked in; a
// leaf whose routine is not registered yet shows a one-line notice that the
// function is not available and returns to its menu.
#pragma once

#include <functional>
#include <span>
#include <string>
#include <string_view>

#include "base/value.h"

namespace tvx::prog {

using Routine = std::function<Value(std::span<const Value> args)>;

void register_routine(std::string_view name, Routine routine);
bool has_routine(std::string_view name);
// Calls the routine; without one the notice is shown and nil returned.
Value call_routine(std::string_view name, std::span<const Value> args = {});
// Calls the routine when it is registered; nil otherwise, without a notice.
Value call_if_present(std::string_view name, std::span<const Value> args = {});

// The notice of a function that is not available yet, on row 24 until a key.
void not_available(std::string_view name);

}  // namespace tvx::prog

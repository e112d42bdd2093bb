// Routines of later rooms that the program's menus call by name: one table
// for the whole program (the main menu tree of main/prog uses it too).  The monthly
// working menu names each of its leaves as the routine it runs ("KSIEG",
// "REJVAT_ZAK_DRUKUJ", "PIT_4R" ...) with the arguments the menu passes; a
// room plugs its screen in once at start-up:
//
//     shell::register_routine("KSIEG", [](std::span<const Value>) { ledger::KSIEG(); return Value(); });
//
// so the menus never change when a room arrives.  A leaf whose routine no
// room has plugged in shows the not-available notice.
#pragma once

#include <functional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "base/value.h"

namespace tvx::shell {

// A routine's arguments are texts and numbers as the menu lists them; its
// result is nil unless the menu reads one (EDEKCZYKOREKTA gives a number).
// The same shape as the main program's routines, so one routine can be
// plugged into both.
using Routine = std::function<Value(std::span<const Value> args)>;

// Plugs a routine in under its name (any case), replacing one of that
// name; an empty routine takes it out again.
void register_routine(std::string_view name, Routine routine);
bool has_routine(std::string_view name);
// Runs the routine; without one, the notice and a nil result.
Value call_routine(std::string_view name, std::span<const Value> args = {});
Value call_routine(std::string_view name, const List& args);
// Runs the routine when one is plugged in; nil otherwise, without a notice.
Value call_if_present(std::string_view name, std::span<const Value> args = {});
// Runs a routine of the screens where the program's routines run (the menus
// call every routine through it): an amount too large for the numbers of
// the program ends the routine with a notice, and any other failure the
// routine left unhandled goes to the program's error handler; neither ends
// the program by itself.  Returns the routine's result, nil after a failure.
Value run_guarded(std::string_view name, const std::function<Value()>& routine);

// The names of the plugged-in routines (upper case, sorted).
std::vector<std::string> registered_routines();

// The notice of a function this version does not offer yet:
// " Funkcja nie jest jeszcze dostępna (NAME) " on row 24 until a key.
void not_available(std::string_view name);

}  // namespace tvx::shell

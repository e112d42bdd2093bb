#include "prog/routines.h"

#include "shell/routine_registry.h"

namespace tvx::prog {

// The program keeps one table of routines: the shell's, which the monthly
// menu reads too, so a room plugs a routine in once for every menu.

void register_routine(std::string_view name, Routine routine) { shell::register_routine(name, std::move(routine)); }

bool has_routine(std::string_view name) { return shell::has_routine(name); }

Value call_routine(std::string_view name, std::span<const Value> args) { return shell::call_routine(name, args); }

Value call_if_present(std::string_view name, std::span<const Value> args) {
    return shell::call_if_present(name, args);
}

void not_available(std::string_view name) { shell::not_available(name); }

}  // namespace tvx::prog

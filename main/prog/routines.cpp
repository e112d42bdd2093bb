#include "prog/routines.h"

#include <map>

#include "base/xbase.h"
#include "shell/error_handler.h"
#include "shell/messages.h"

namespace tvx::prog {

namespace {

std::map<std::string, Routine, std::less<>>& table() {
    static std::map<std::string, Routine, std::less<>> t;
    return t;
}

}  // namespace

void register_routine(std::string_view name, Routine routine) { table()[UPPER(name)] = std::move(routine); }

bool has_routine(std::string_view name) { return table().contains(UPPER(name)); }

Value call_routine(std::string_view name, std::span<const Value> args) {
    auto it = table().find(UPPER(name));
    if (it == table().end()) {
        not_available(name);
        return {};
    }
    shell::RoutineFrame frame(it->first);
    return it->second(args);
}

Value call_if_present(std::string_view name, std::span<const Value> args) {
    if (!has_routine(name)) return {};
    return call_routine(name, args);
}

void not_available(std::string_view name) {
    shell::KOM(0, 0, " Funkcja nie jest jeszcze dostępna (" + std::string(name) + ") ");
}

}  // namespace tvx::prog

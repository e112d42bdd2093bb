#include "shell/routine_registry.h"

#include <map>

#include "base/xbase.h"
#include "shell/error_handler.h"
#include "shell/messages.h"

namespace tvx::shell {
namespace {

std::map<std::string, Routine>& routines() {
    static std::map<std::string, Routine> r;
    return r;
}

}  // namespace

void register_routine(std::string_view name, Routine routine) {
    if (routine) routines()[UPPER(name)] = std::move(routine);
    else routines().erase(UPPER(name));
}

bool has_routine(std::string_view name) { return routines().count(UPPER(name)) != 0; }

Value call_routine(std::string_view name, const List& args) { return call_routine(name, std::span<const Value>(args)); }

Value call_if_present(std::string_view name, std::span<const Value> args) {
    return has_routine(name) ? call_routine(name, args) : Value();
}

Value call_routine(std::string_view name, std::span<const Value> args) {
    auto it = routines().find(UPPER(name));
    if (it == routines().end()) {
        not_available(name);
        return Value();
    }
    // A copy, so a routine that re-registers itself runs to its end.
    Routine r = it->second;
    RoutineFrame frame(it->first);
    return r(args);
}

std::vector<std::string> registered_routines() {
    std::vector<std::string> names;
    for (const auto& [name, r] : routines()) names.push_back(name);
    return names;
}

void not_available(std::string_view name) {
    KOM(0, 0, " Funkcja nie jest jeszcze dostępna (" + std::string(name) + ") ");
}

}  // namespace tvx::shell

#include "shell/routine_registry.h"

#include <algorithm>
#include <exception>
#include <stdexcept>
#include <unordered_map>

#include "base/xbase.h"
#include "shell/error_handler.h"
#include "shell/messages.h"

namespace tvx::shell {
namespace {

// Hashed, with room for every room's routines made once: start-up plugs in
// near two hundred of them before the first screen, and a sorted tree paid
// a node and a dozen name comparisons for each.  Only the list of names is
// wanted in order, and it is sorted when asked for.  Never destroyed: the
// process's end would only give its nodes back one by one.
std::unordered_map<std::string, Routine>& routines() {
    static auto* r = [] {
        auto* table = new std::unordered_map<std::string, Routine>;
        table->reserve(512);
        return table;
    }();
    return *r;
}

// A name's key, in upper case.  Names are nearly always written in upper
// case already, and plain ASCII: those are taken as they are.
std::string key_of(std::string_view name) {
    for (char c : name)
        if ((c >= 'a' && c <= 'z') || static_cast<unsigned char>(c) >= 0x80) return UPPER(name);
    return std::string(name);
}

}  // namespace

void register_routine(std::string_view name, Routine routine) {
    if (routine) routines().insert_or_assign(key_of(name), std::move(routine));
    else routines().erase(key_of(name));
}

bool has_routine(std::string_view name) { return routines().count(key_of(name)) != 0; }

Value call_routine(std::string_view name, const List& args) { return call_routine(name, std::span<const Value>(args)); }

Value call_if_present(std::string_view name, std::span<const Value> args) {
    return has_routine(name) ? call_routine(name, args) : Value();
}

Value call_routine(std::string_view name, std::span<const Value> args) {
    auto it = routines().find(key_of(name));
    if (it == routines().end()) {
        not_available(name);
        return Value();
    }
    // A copy, so a routine that re-registers itself runs to its end.
    Routine r = it->second;
    RoutineFrame frame(it->first);
    return run_guarded(it->first, [&] { return r(args); });
}

Value run_guarded(std::string_view name, const std::function<Value()>& routine) {
    try {
        return routine();
    } catch (const std::overflow_error&) {
        // Whatever the routine was writing is undone by the guards that
        // unwind with it (a posting rolls back), so nothing half-done stays.
        KOMUN(" Przekroczenie zakresu liczby - operacja została przerwana ");
    } catch (const std::exception& failure) {
        RunError e;
        e.gen_code = EG_ARG;
        e.subsystem = "TVX";
        e.subcode = 1;
        e.description = failure.what();
        e.operation = std::string(name);
        e.can_default = true;
        (void)runtime_error(e);
    }
    return Value();
}

std::vector<std::string> registered_routines() {
    std::vector<std::string> names;
    names.reserve(routines().size());
    for (const auto& [name, r] : routines()) names.push_back(name);
    std::sort(names.begin(), names.end());
    return names;
}

void not_available(std::string_view name) {
    KOM(0, 0, " Funkcja nie jest jeszcze dostępna (" + std::string(name) + ") ");
}

}  // namespace tvx::shell

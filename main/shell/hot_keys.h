// The hot keys of every screen: the tape calculator with its four memories
// (Alt+K), storing and recalling the memories in the numeric field being
// edited, the current company's notes (Alt+N) and the VAT checks (Alt+F8,
// Alt+F9, called by name).  Start-up installs them through HOTKEYS.
#pragma once

#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include "base/decimal.h"
#include "base/vars.h"

namespace tvx::shell {

// The calculator's memories; MEMKALK4 is also its running total.
inline const NumVar MEMKALK1{"MEMKALK1"}, MEMKALK2{"MEMKALK2"}, MEMKALK3{"MEMKALK3"}, MEMKALK4{"MEMKALK4"};
// The pending operator ("+", "-", "*", "/", "=" or "C").
inline const TextVar POPOP{"POPOP"};
// The tape lines and their number.
inline const AnyVar TASMA{"TASMA"};
inline const NumVar LPTASMY{"LPTASMY"};

// HOTKEYS(): binds the keys of the table above to the current screen.
void HOTKEYS();
// KALKUL(): the calculator window (Alt+K is off while it is open).
void KALKUL();
// KLL(key): the calculator's key handler, on the active entry field.
void KLL(int key);

// Steps 5 to 8 of a calculator key on a value, without a screen: the tape
// lines it adds (in order) or nothing with `refused` when the result would
// pass 10 whole digits (the total is kept then).
struct CalculatorStep {
    bool refused = false;
    std::vector<std::string> value_lines;  // the value's line (the tape scrolls by one)
    std::vector<std::string> total_lines;  // the total and an empty line (by two)
};
CalculatorStep calculator_key(char key, const Decimal& value);
// The tape's amount picture.
std::string tape_amount(const Decimal& value);

// What prints the tape ("D"): true when the lines went to a printer; without
// one the calculator sounds three bells.
void set_tape_printer(std::function<bool(const std::vector<std::string>&)> printer);

// Plugs "HOTKEYS", "KALKUL" and "NOTES" into the program's routine table.
void register_hot_key_routines();

// NOTES(edit): the current company's notes for editing; with edit false the
// company `company` (the highlighted one of the company list) shown only.
// A company without a notes row gets one (never two).
void NOTES(bool edit, std::string_view company = {});

}  // namespace tvx::shell

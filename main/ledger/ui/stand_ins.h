// Routines the ledger screen calls that belong to other rooms and are not
// there yet: the description picker.  Each follows its own
// rules as far as the ledger screen needs them; when the owning room lands,
// the screen calls that room's routine instead.
#pragma once

#include <optional>
#include <string>
#include <string_view>

#include "base/value.h"
#include "dbf/dbf.h"
#include "ledger/books.h"

namespace tvx::ledger::ui {

// TRESC_: the picker over the company's descriptions; returns "TRESC" (the
// first 30 characters) and "KOLUMNA" of the choice.
std::optional<Record> TRESC_(Books& books);
// True when the company has any description.
bool has_descriptions(Books& books);

}  // namespace tvx::ledger::ui

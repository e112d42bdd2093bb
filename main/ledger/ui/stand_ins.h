// Routines the ledger screen calls that belong to other rooms and are not
// there yet: the contractor lookup and picker and the description picker.  Each follows its own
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

// KONTRAHZNAJDZ: the company's contractor of a NIP from the catalogue
// (NIP order); keys "nazwa", "adres", "export", "ue", "kraj".  Empty NIP or
// none found: nothing.  (The company-register lookup is not asked.)
std::optional<Record> KONTRAHZNAJDZ(Books& books, std::string_view nip);

// KONTR_: the picker over the company's catalogue, positioned by NIP or by
// name and address.  Returns the chosen row's record with "NAZWA", "ADRES",
// "NR_IDENT", "EXPORT", "UE", "KRAJ" after Enter or a double click; the
// last key tells Space (a new contractor typed by hand) from Esc.
std::optional<Record> KONTR_(Books& books, std::string_view nip, std::string_view name, std::string_view address);

// TRESC_: the picker over the company's descriptions; returns "TRESC" (the
// first 30 characters) and "KOLUMNA" of the choice.
std::optional<Record> TRESC_(Books& books);
// True when the company has any description.
bool has_descriptions(Books& books);

}  // namespace tvx::ledger::ui

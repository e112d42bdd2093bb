// The contractor fields of the settlements boxes (private to the room):
// "Kontrahent NIP:" fills the name from the catalogue (VV1_3ROZR), and
// entering "szukaj nazwy..:" opens the catalogue's picker positioned by
// NIP or by the name's first 15 characters, which takes the chosen
// contractor's name and NIP (W1_3ROZR).
#pragma once

#include "base/value.h"
#include "ledger/books.h"
#include "screen/get.h"

namespace tvx::books::ui {

struct ContractorFields {
    Value nip;   // 30 characters
    Value name;  // 70 characters
    ContractorFields(std::string_view nip_, std::string_view name_);
    // Adds both fields at (row, col) and (row + 1, col), shown `nip_shown`
    // and `name_shown` columns wide.
    void add(ledger::Books& books, screen::GetList& gets, int row, int col, int nip_shown, int name_shown);
};

// The name of a NIP in the company's catalogue, "" when it has none.
std::string catalogue_name(ledger::Books& books, std::string_view nip);

}  // namespace tvx::books::ui

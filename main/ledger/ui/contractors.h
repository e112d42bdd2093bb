// The contractor catalogue on the screen: the lookup by NIP the entry
// screens call, the picker of their name fields, the flag fields they all
// have, and the catalogue screen "K - Kontrahenci".  The operations behind
// them are main/ledger's (ledger/contractors.h).
#pragma once

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "base/value.h"
#include "data/dictionary.h"
#include "ledger/books.h"
#include "ledger/contractors.h"

namespace tvx::ledger::ui {

// The program's company-register lookup: the settings OLPARAM_RA and
// OLPARAM_RD, today, the online library (KVRREGONNIP, KVRRESTRESPONSE),
// the bottom line, the notices and the chooser KONTRAHENTWYBIERZREGONNIP.
RegisterLookup program_lookup();
// Replaces the register request of program_lookup() (nullptr: the online
// library again), so tests answer for the register.
using RegisterRequest = std::function<std::optional<RegisterReply>(std::string_view text, int kind)>;
void set_register_request(RegisterRequest request);

// KONTRAHZNAJDZ with the program's lookup on the catalogue of `books`:
// "nazwa", "adres", "export", "ue", "kraj" of the contractor of a NIP;
// nothing for an empty or unknown NIP.  An error is shown and gives nothing.
std::optional<Record> KONTRAHZNAJDZ(Books& books, std::string_view nip);
// KONTRAHAKTUALIZUJ with the program's lookup: the row `recno` refreshed
// from the register when it is due; true when it was rewritten.
bool KONTRAHAKTUALIZUJ(Books& books, uint32_t recno);

// KONTR_: the picker over the company's catalogue, placed on the row of
// the NIP, else on the first 15 characters of name and address.  After
// Enter or a double click the chosen row's "NAZWA", "ADRES", "NR_IDENT",
// "EXPORT", "UE", "KRAJ" and its record number "RECNO", with KONTR on it;
// nothing otherwise, and the last key tells Space (a contractor typed by
// hand) from Esc.  An empty catalogue shows " Brak kontrahentów w katalogu "
// and answers as Esc.
std::optional<Record> KONTR_(Books& books, std::string_view nip, std::string_view name, std::string_view address);

// The name field's picker of the entry screens: KONTR_, and the chosen row
// refreshed from the register (KONTRAHAKTUALIZUJ) before its fields are
// given, as KONTR_ gives them.
std::optional<Record> pick_contractor(Books& books, std::string_view nip, std::string_view name,
                                      std::string_view address);

// KONTRAHENTWYBIERZREGONNIP: the box of several registry entities, one
// line each ("nr" and "data" of the document under them when given); it
// stays until one is chosen.  The chosen entity's index.
size_t KONTRAHENTWYBIERZREGONNIP(const std::vector<Record>& entities, const Record* document = nullptr);

// The flag fields of the document screens: the hint on the bottom line
// (W...) and the check of the letter, "T" or "N", completed to "Tak"/"Nie"
// at (row, col) (V...).  WFEXIM/VFEXIM: a foreign contractor; WFUE/VFUE:
// EU turnover.
bool WFEXIM(int row, int col);
bool VFEXIM(std::string_view value, int row, int col);
bool WFUE(int row, int col);
bool VFUE(std::string_view value, int row, int col);

// KONTR: the catalogue screen of the current company.
void KONTR(data::Session& session);

// Plugs "KONTR" (the company menu's "K - Kontrahenci") into the program's
// routine table.
void register_contractor_routines();

}  // namespace tvx::ledger::ui

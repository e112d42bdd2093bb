// The shared catalogues that companies, owners and employees point to by
// record number: tax offices (URZEDY), registration authorities (ORGANY) and
// registers (REJESTRY).  Their rows are never removed: a deleted row keeps
// DEL "-" and its record number, and is refused while any row of a referring
// table (deleted ones too) holds that number.  No screen: the catalogue
// screens (ui/) and the tests call these on the tables the screen opened
// under their names.
#pragma once

#include <cstdint>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "base/result.h"
#include "base/value.h"

namespace tvx::company {

// Error codes of the catalogue routines (Error::code); the messages are Polish.
enum CatalogueErrorCode : int {
    kErrCatalogueTaken = 211,    // another live row has the same name (and place)
    kErrCatalogueEmpty = 212,    // a field that must be filled is empty
    kErrCatalogueInUse = 213,    // a referring row holds the record number
    kErrCatalogueNotLive = 214,  // the record is not a live row of the catalogue
};

// A table whose field keeps a record number of the catalogue, with the
// refusal its rows give to a deletion.
struct CatalogueUser {
    std::string_view table;
    std::string_view field;
    std::string_view refusal;
};

struct Catalogue {
    std::string_view table;  // the table, also its alias
    std::string_view order;  // its index: DEL and then the name fields
    // The fields that name a row (no other live row may have the same ones)
    // and the fields that must not be empty, in the order they are typed.
    std::vector<std::string_view> name_fields;
    std::vector<std::string_view> required;
    std::string_view taken;  // the refusal of a second row with the same name
    std::vector<CatalogueUser> users;
    // Every field a user types, in the order of the entry.
    std::vector<std::string_view> fields;
};

// URZEDY: place and name; used by FIRMA, SPOLKA and PRAC through SKARB.
const Catalogue& tax_offices();
// ORGANY and REJESTRY: one 60-character name; used by FIRMA.ORGAN, FIRMA.REJESTR.
const Catalogue& authorities();
const Catalogue& registers();

// The typed fields of a catalogue row, by field name.
Record catalogue_row(const Catalogue& c, uint32_t recno);

// True when a live row other than `except` (0 for none) has the name fields
// of `values` (compared without trailing blanks).  The catalogue's table
// must be open under its name; its position is kept.
Result<bool> catalogue_taken(const Catalogue& c, const Record& values, uint32_t except = 0);

// The first referring table, in the catalogue's order, with a row (deleted
// ones too) that holds the record number; nullptr when none does.  The
// referring tables must be open under their names; they are read without
// locks and their positions are kept.
Result<const CatalogueUser*> catalogue_user(const Catalogue& c, uint32_t recno);

// Stores the typed fields (upper case, as the entry gives them) into the row
// `recno`, or into a new row by the record-creation rule when `recno` is 0,
// under the record lock, and commits.  Refused with kErrCatalogueEmpty or
// kErrCatalogueTaken, nothing written.  Returns the row's record number,
// which stays current.
Result<uint32_t> catalogue_store(const Catalogue& c, uint32_t recno, const Record& values);

// DEL "-" on a live row under its record lock, committed; refused with
// kErrCatalogueInUse (the user's refusal as the message) while a referring
// row holds the number.
Status catalogue_delete(const Catalogue& c, uint32_t recno);

}  // namespace tvx::company

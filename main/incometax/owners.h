// The owners of a company (SPOLKA rows, the record number being the owner
// key) and their twelve monthly rows of DANE_MC: adding, changing and
// deleting an owner, and the checks the owners' screen makes.
#pragma once

#include <array>
#include <cstdint>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include "base/result.h"
#include "base/value.h"
#include "incometax/advance.h"

namespace tvx::incometax {

// Appends a blank record to a shared table and locks it, waiting as the
// caller's screen waits; without one a single attempt is made.
using AppendLock = std::function<Status(dbf::Table&)>;

// True when a live owner of the company other than `own_recno` has the name.
Result<bool> owner_name_taken(dbf::Table& spolka, std::string_view company, std::string_view name, uint32_t own_recno);

// The record numbers of the company's live owners in name order.
Result<std::vector<uint32_t>> company_owners(dbf::Table& spolka, std::string_view company);

// The monthly shares (UDZIAL1 .. UDZIAL12) of the company's live owners.
Result<std::vector<std::array<std::string, 12>>> company_shares(dbf::Table& spolka, std::string_view company);

// A new owner of the company: the SPOLKA row with the fields (field name ->
// value; the company key set, shares normalised), then its twelve DANE_MC
// rows, `progress` told of each month before it is written.  Returns the
// owner's record number.
Result<uint32_t> owner_add(dbf::Table& spolka, dbf::Table& dane_mc, std::string_view company, const Record& fields,
                           const std::function<void(int month)>& progress = {}, const AppendLock& append = {},
                           const RecordLock& lock = {});
// The owner's row gets the fields (shares normalised) under its lock.
Status owner_change(dbf::Table& spolka, uint32_t recno, const Record& fields, const RecordLock& lock = {});
// Soft deletion: the owner's DANE_MC rows, then the owner row.
Status owner_delete(dbf::Table& spolka, dbf::Table& dane_mc, uint32_t recno, const RecordLock& lock = {});

// The family name an owner gets when none is typed: the first word of the name.
std::string family_name_default(std::string_view naz_imie);

}  // namespace tvx::incometax

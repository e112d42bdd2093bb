// The tables the monthly menu, the month routines and the settlements rows
// open for a moment in a work area of their own, over the table access.
#pragma once

#include <string>
#include <string_view>

#include "base/result.h"
#include "data/company.h"
#include "dbf/dbf.h"
#include "tables/table_access.h"

namespace tvx::tables {

enum class Mode { Shared, SharedReadOnly };
// Whether Esc at the busy notice gives up the open.
enum class Wait { EscGivesUp, UntilOpen };

// Opens a table of the dictionary (DOSTEPPRO) under `alias` (the table's
// name when empty; a suffix is added while the alias is in use) with the
// named index file, or without one the table's fixed order.  While another
// workstation holds the table its notice waits for a key; with
// Wait::EscGivesUp Esc gives up (an empty handle).  Other failures are
// reported and give an empty handle.
OpenTable open_table(std::string_view table, std::string_view index = {}, std::string_view alias = {},
                     Mode mode = Mode::Shared, Wait wait = Wait::EscGivesUp);

// BLOKADAR on the handle's current record (waits until it is locked).
Status lock_record(const OpenTable& table);

// Reports a failure of the table routines to the program's error handler.
void report_failure(const Error& error);

}  // namespace tvx::tables

// The room's own helpers over the asset tables: reading an asset's rows
// and writing plan rows inside a posting.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "assets/assets.h"

namespace tvx::assets::detail {

// An AMORT row with its record number.
struct StoredRow {
    uint32_t recno = 0;
    PlanRow row;
};
// The asset's live plan rows in year order, read from the open AMORT table.
Result<std::vector<StoredRow>> stored_rows(dbf::Table& amort, std::string_view ident);
// The asset's live value changes in date order from the open KARTSTMO table.
Result<std::vector<ValueChange>> stored_changes(dbf::Table& kartstmo, std::string_view ident);

// Writes the plan fields of `row` into the current AMORT record.
Status put_row(ledger::Posting& p, dbf::Table& amort, const PlanRow& row);
// Appends the rows as new AMORT rows of the asset, showing `line` + the year
// for each.
Status append_rows(ledger::Posting& p, dbf::Table& amort, std::string_view ident, const std::vector<PlanRow>& rows,
                   size_t from, std::string_view line, const Progress& progress);
// Gives every plan row of the asset after `year` the delete mark.
Status remove_rows_after(ledger::Posting& p, dbf::Table& amort, std::string_view ident, int year);

// Writes the fields (name -> value) into a row of the table in one
// transaction: a new row when `recno` is 0 (appended with DEL "+" and the
// company key where the table has one), else that row.  Returns the record.
Result<uint32_t> save_row(ledger::Books& books, std::string_view alias, uint32_t recno, const Record& fields);
// The delete mark on a row, in one transaction.
Status delete_row(ledger::Books& books, std::string_view alias, uint32_t recno);
// The live rows of the company (of everyone in a table without FIRMA) in the
// table's first order, whose key goes on with `then` after DEL and FIRMA.
Result<std::vector<uint32_t>> live_rows(ledger::Books& books, std::string_view alias, std::string_view then = {});

// A table of the books, opened when the workspace lacks it.
Result<dbf::Table*> table(ledger::Books& books, std::string_view alias);

}  // namespace tvx::assets::detail

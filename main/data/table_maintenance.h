// Creation, reindexing and structure upgrade of the tables of a data folder,
// all driven by the dictionary.
#pragma once

#include <cstdint>
#include <filesystem>
#include <string>
#include <string_view>

#include "base/result.h"
#include "data/dictionary.h"

namespace tvx::data {

// ZERO_ on a table: every field of the current record from the n-th (from
// 1) on blank, as a new record has it (the ID and timestamps stay).
Status clear_fields_from(dbf::Table& table, int n);

// The line INDEKS_POSTEP shows on row 24: " Indeksowanie zbioru: 3 z 55 - dowew",
// padded with blanks to 80 columns.
std::string indeks_postep_text(const Entry& entry, int current, int count);

// DBFUTWORZINDEKSY: runs the index builder of every entry that has one, in
// dictionary order, in `folder` (the session's folder when empty).  Calls
// `progress` before each with (entry, running number from 1, number of
// builders).  Finishes an interrupted structure upgrade first.  Stops at the
// first table that fails, with its error.
Status DBFUTWORZINDEKSY(Session& session, const Progress& progress = {}, const std::filesystem::path& folder = {});

// DBFUTWORZTABELE: creates an empty table `file` with the structure of the
// entry `alias` (written beside it and renamed into place).  Fails with
// kErrUnknownTable for an alias the dictionary lacks and with the engine's
// kErrExists when the file is already there, so no table is ever emptied.
Status DBFUTWORZTABELE(std::string_view alias, const std::filesystem::path& file);

// DBFUTWORZWSZYSTKO: creates every table of the dictionary, calling
// `progress` before each with (entry, running number, 64).  With ".dbf"
// (also "" or "dbf") the tables go into `folder` and the ones already there
// are kept.  Any other extension builds the staging tables of a structure
// upgrade: `folder`/<extension without the dot>/<alias>.dbf, replacing what a
// former attempt left there (a table staged as <alias>.TYM beside the data
// would share its memo file <alias>.fpt with the live table).
Status DBFUTWORZWSZYSTKO(const std::filesystem::path& folder, std::string_view extension = ".dbf",
                         const Progress& progress = {});

// DBFIMPORTUJTABLICE: appends every row of `old_file` to `new_file`, fields
// matched by name, delete marks, ID values and memo contents kept, so record
// numbers carry over.  Both are opened exclusively.  Returns the row count.
Result<uint32_t> DBFIMPORTUJTABLICE(const std::filesystem::path& old_file, const std::filesystem::path& new_file);

// DBFIMPORTUJDANETYM: for each staging table of `folder`/<extension>/, fills
// it from the table of the same name in `folder` and swaps it in; a staging
// table without a partner is a table new in this structure and is moved in.
// Each swap is journalled: the old files stay until the new ones are in
// place, a failed copy leaves the old table as it was, and an interrupted
// swap is rolled back (or completed) by recover_interrupted_upgrade.  The
// swapped table's index files are removed, to be rebuilt.
Status DBFIMPORTUJDANETYM(const std::filesystem::path& folder, std::string_view extension = "TYM");

// The structure upgrade of a data folder: every table whose structure
// differs from the dictionary is staged, filled and swapped in as above, and
// every table the folder lacks is created; then days of the month kept in
// another form ("05", "5 ") are rewritten as " 5".  Tables already current
// are otherwise left untouched.  `progress` is called before each table with (entry, n, 64).
Status upgrade_structure(const std::filesystem::path& folder, const Progress& progress = {});

// Finishes or rolls back a swap that a crash interrupted, so every table of
// `folder` is whole again.  To be run before the folder's tables are opened
// (the reindex and the upgrade run it themselves).  Nothing to do is success.
Status recover_interrupted_upgrade(const std::filesystem::path& folder, std::string_view extension = "TYM");

}  // namespace tvx::data

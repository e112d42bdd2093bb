// The word a renumbering leaves in the data folder while it rewrites the
// ordinals of rows after the posted one: a file of this process, locked
// while the process lives, holding one line per scope being renumbered.
// A process killed in the middle leaves the file unlocked with its lines;
// the next opening numbers those scopes again (repair_torn_ordinals).
#pragma once

#include <filesystem>
#include <string>
#include <vector>

#include "base/result.h"

namespace tvx::ledger {

// Adds a scope's line to the folder's word of this process, on the disk
// before the caller rewrites the first row.
Status add_renumbering_note(const std::filesystem::path& folder, const std::string& line);
// A posting ended: its lines go, unless its undo did not put every row
// back (`whole` false), when they stay until the next opening numbers
// their scopes again.
void settle_renumbering_notes(const std::filesystem::path& folder, const std::vector<std::string>& lines, bool whole);

}  // namespace tvx::ledger

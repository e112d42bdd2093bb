// Private to main/data: helpers shared by table creation and the upgrade.
#pragma once

#include <filesystem>
#include <functional>
#include <string>
#include <string_view>

#include "base/result.h"
#include "data/dictionary.h"

namespace tvx::data::detail {

// ".dbf" for "", "dbf" and ".DBF"; otherwise the extension with a leading dot.
std::string normalize_extension(std::string_view extension);
// The staging folder of an upgrade: `folder`/<extension without the dot>.
std::filesystem::path staging_folder(const std::filesystem::path& folder, std::string_view extension);

// Creates an empty table with the entry's structure in a scratch folder
// beside `target` and renames its files into place (memo first, table last),
// so a crash never leaves a half-written table under the real name.
Status create_table_file(const Entry& entry, const std::filesystem::path& target);
// The same for a table a data folder lacks: the VAT-rate tables, the
// pay-tax table and the income-tax tables also get their built-in rows.
Status create_new_folder_table(const Entry& entry, const std::filesystem::path& target);

// Test hook: called at each step of a swap ("copy", "journal", "old NAME",
// "new NAME", "commit"); returning true stops the upgrade right there, as a
// power failure would, without any clean-up.
using Interrupt = std::function<bool(std::string_view point)>;
void set_upgrade_interrupt(Interrupt interrupt);

}  // namespace tvx::data::detail

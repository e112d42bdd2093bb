// Files of the data folder: found whatever their letter case (a folder may
// come from a case-insensitive file system), created as the system spells them.
#pragma once

#include <filesystem>
#include <optional>
#include <string_view>
#include <vector>

#include "base/result.h"

namespace tvx::data {

// The data folder itself: `folder`, or the current directory when empty.
std::filesystem::path folder_or_current(const std::filesystem::path& folder);

// The file `name` in `folder`, matched without regard to letter case
// (the exact spelling first); nothing when there is none.
std::optional<std::filesystem::path> find_file(const std::filesystem::path& folder, std::string_view name);

// The regular files of `folder` whose extension is `extension` (".dbf"),
// without regard to case, sorted by name.
Result<std::vector<std::filesystem::path>> list_files(const std::filesystem::path& folder, std::string_view extension);

// Lays the report templates of `templates` (the program's own "frf", its
// ".frf" files) into the data folder's "frf" (an existing one whatever its
// letter case, else made): each one missing there, or left empty, is copied
// under a temporary name and renamed into place, so that a printout never
// reads half a template; the templates there are kept, as the designer
// left them.  A program without its templates lays nothing.
Status lay_report_templates(const std::filesystem::path& templates, const std::filesystem::path& folder);
// The template `name` (a file name) at its use, as lay_report_templates
// lays each one, and the template it is laid out as a part of ("extends"),
// when there is one; nothing when `templates` has no such template.
Status lay_report_template(const std::filesystem::path& templates, const std::filesystem::path& folder,
                           std::string_view name);

}  // namespace tvx::data

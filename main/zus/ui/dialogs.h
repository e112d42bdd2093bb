// Private to the room's screens: the export settings and dialog, the report
// after writing and the lists of owners and persons.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "zus/zus.h"

namespace tvx::zus::ui {

// PARAM_ZU: writes "param_zu.mem" when it is missing; otherwise checks the
// export folder.  False (after the message) when the folder is missing.
bool PARAM_ZU();
// The export dialog: 1 to write the file, 0 otherwise.
int ZUS_ZGLO();
// The report after writing the file `name`.
void KEDU_RAPO(std::string_view name);

// The version and the folder the settings give.
Version export_version();
std::string export_folder_setting();

// A list titled "Podatnik:" of the lines in a double box from `left` to
// `right` on rows 4 to 10; Enter or a double click gives the chosen line's
// index, -1 after Esc.  F1 shows the keys.  `row` keeps the list's row.
int pick_line(const std::vector<std::string>& lines, int left, int right, int& row);

// The texts the report shows for each part of a file name.
std::vector<std::pair<std::string, std::string>> report_parts(std::string_view name, std::string_view year);

}  // namespace tvx::zus::ui

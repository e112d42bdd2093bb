// The settings files of the data folder and which variables each one holds.
// A file is written with every variable whose name matches its mask;
// restoring it adds its variables to the program-wide ones.
#pragma once

#include <span>
#include <string_view>

namespace tvx::data {

struct SettingsFile {
    std::string_view file;   // as created in the data folder ("param.mem")
    std::string_view mask;   // variable names it holds ("PARAM_*")
    std::string_view group;  // what the group is, for people reading the code
};

// Every settings file, in the order of the registry.
std::span<const SettingsFile> settings_files();

// The registry entry of a file name (letter case ignored), or nullptr.
const SettingsFile* settings_file(std::string_view file);

// The xBase name mask: "*" any run of characters, "?" one character,
// letters compared without regard to case.  "PARAM_*" matches "PARAM_ROK"
// and "PARAM_EDKA"; "SCIEZ_AR" only itself.
bool mask_matches(std::string_view mask, std::string_view name);

// The files of the groups this room keeps.
inline constexpr std::string_view kParamMem = "param.mem";
inline constexpr std::string_view kParamEdekMem = "paramedek.mem";
inline constexpr std::string_view kParksgMem = "parksg.mem";
inline constexpr std::string_view kParamPMem = "param_p.mem";
inline constexpr std::string_view kParamPpkMem = "param_ppk.mem";
inline constexpr std::string_view kParamRMem = "param_r.mem";
inline constexpr std::string_view kParamZuMem = "param_zu.mem";
inline constexpr std::string_view kTabRyczMem = "tab_rycz.mem";
inline constexpr std::string_view kOlparamMem = "olparam.mem";
inline constexpr std::string_view kArchpathMem = "archpath.mem";

}  // namespace tvx::data

// Helpers of the hand-over jobs (the jobs themselves are main-menu items,
// menu_engine.h).
#pragma once

#include <filesystem>
#include <string>
#include <string_view>

namespace tvx::prog {

// The backup copy's name without extension: the version text without its
// "." followed by the time as HHMM, blanks as "0" ("24.0", "1545" -> "2401545").
std::string copy_name(std::string_view version_text, std::string_view hhmm);

// A free name for the copy in the folder: stem + ".z01", or stem + "-2.z01"
// and so on when an earlier copy has the name.
std::filesystem::path free_copy_name(const std::filesystem::path& folder, const std::string& stem);

// FBLAD: the notice of a file error code; returns the code (0 shows nothing).
int FBLAD(int code);

// ARCH_: "kopia.arc" copied to "kopia.kpr" and deleted.
void ARCH_();

}  // namespace tvx::prog

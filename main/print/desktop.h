// Desktop services of graphic printouts (private to the print room).
#pragma once

#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "base/result.h"

namespace tvx::print {

bool has_display();
// A program by name on PATH (or a path), when it can be run.
std::optional<std::filesystem::path> find_program(std::string_view name);
// Starts a program that outlives the call; false when it could not be started.
bool start_detached(const std::filesystem::path& program, std::vector<std::string> args);
// Runs a program and waits for it: its exit code, -1 when it did not run.
int run_and_wait(const std::filesystem::path& program, std::vector<std::string> args);

// The PDF in the desktop's viewer (xdg-open); false without a display or viewer.
bool open_in_viewer(const std::filesystem::path& pdf);
// The file in $VISUAL or $EDITOR (waited for), else through xdg-open.
Status edit_in_editor(const std::filesystem::path& file);

// The per-user data folder (LOCALAPPDATA, XDG_DATA_HOME or ~/.local/share).
std::filesystem::path user_data_folder();
// The per-user folder for preview files.
std::filesystem::path user_temp_folder();

}  // namespace tvx::print

// The three libraries of the main program: the online-services library, the
// report engine (required) and the print library (optional), loaded at
// start-up and freed on every way out of the program.
#pragma once

#include <filesystem>
#include <functional>

#include "online/online_lib.h"

namespace tvx::print {
class GraphicReports;
}

namespace tvx::prog {

// The online library's alerts and lines on the program's screen.
void install_online_ui();

// Step 8: the online library beside the program in `folder` is loaded and
// initialised at its first use (defer_online_library); `stop` ends the
// program when it then answers another interface version.
OnlineStart defer_online_library_step(const std::filesystem::path& folder, std::function<void()> stop);

// HBFR_LOADLIBRARY: the report engine; false when it cannot be had.
bool HBFR_LOADLIBRARY(const std::filesystem::path& data_folder);
void HBFR_FREELIBRARY();
// The report engine's front end while it is loaded, else nullptr.
print::GraphicReports* graphic_reports();

// HBFR_FREELIBRARY, KVRDLLZAKONCZ and the print room's WINPRINTDONE (its
// print_library_start loads the print library); safe to call again.
void free_libraries();

}  // namespace tvx::prog

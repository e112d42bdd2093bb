// The three libraries of the main program: the online-services library, the
// report engine (required) and the print library (optional), loaded at
// start-up and freed on every way out of the program.
#pragma once

#include <filesystem>
#include <functional>
#include <string_view>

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

// An outside library the program (or the online library) loads at its first
// call, which could not be had: its soname, the package that holds it
// ("" when unknown), the function looked for with its version, the
// loader's reason, and whether loading it again may help (false when the
// library is there but lacks the function).
struct MissingLibrary {
    std::string_view soname, package, symbol, version, why;
    bool can_retry = false;
};
// The run-time error dialog at the point of the call names the library and
// the package to install; "Ponów" (when loading again may help) has it
// loaded again and the screen goes on with what was typed, "Zakończ" ends
// the program with the report of the screen.  True to load it again; false
// off the main thread, where no dialog can be shown (the process then ends).
bool library_missing(const MissingLibrary& library);

}  // namespace tvx::prog

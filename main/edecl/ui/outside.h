// Programs of the document store that run beside the main program: the
// outside sending program of external mode and the SAF-T editor.  They are
// started directly (no shell), and the main program does not wait for them.
#pragma once

#include <filesystem>
#include <functional>
#include <string>
#include <vector>

namespace tvx::edecl::ui {

// Starts `program` with `args` in the folder `working_folder`; false when it
// is not an executable file or cannot be started.
bool start_program(const std::filesystem::path& program, const std::vector<std::string>& args,
                   const std::filesystem::path& working_folder);

// Tests see what would be started instead (an empty function: the real start).
using ProgramStarter =
    std::function<bool(const std::filesystem::path&, const std::vector<std::string>&, const std::filesystem::path&)>;
void set_program_starter(ProgramStarter starter);

}  // namespace tvx::edecl::ui

// Starting outside programs: in the background, or in a new terminal window
// (the desktop's terminal emulator) whose program's exit code is still
// learned through a small fixed recorder script.
#pragma once

#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "base/result.h"

namespace tvx::rizuzi {

namespace fs = std::filesystem;

enum class Window { None, Console };

struct ProcessSpec {
    std::string program;  // a path, or a name looked up on PATH
    std::vector<std::string> args;
    fs::path workdir;
    Window window = Window::None;
    // Collect the output: stdout and stderr of a background run, stderr of a
    // console run (its stdout stays on the screen).
    bool capture = false;
    // Written to standard input and closed (background runs); a capturing run
    // without input reads /dev/null, any other inherits the launcher's input.
    std::optional<std::string> input;
    // Called with each piece of a captured background run's output.
    std::function<void(std::string_view)> on_output;
};

struct ProcessResult {
    int exit_code = 0;   // negative: ended by a signal, or no code could be learned
    std::string output;  // the captured output (its last 64 KiB)
};

struct ProcessEnv {
    // The terminal emulator and the option that precedes the command, e.g.
    // {"x-terminal-emulator", "-e"}; empty: console runs go without a window.
    std::vector<std::string> terminal;
    fs::path temp_dir;  // where console runs leave their exit codes
};

// x-terminal-emulator or xterm from PATH, with "-e"; empty when neither is there.
std::vector<std::string> find_terminal();
// The first executable `name` in PATH.
std::optional<fs::path> find_on_path(std::string_view name);

// Runs the program and waits for its end.  An error when it cannot be started.
Result<ProcessResult> run_process(const ProcessSpec& spec, const ProcessEnv& env);

// Starts the program in a session of its own and does not wait for it.
Status start_detached(const ProcessSpec& spec, const ProcessEnv& env);

// The last non-empty lines of a program's output, for a message.
std::string output_tail(std::string_view output, size_t lines = 8);

}  // namespace tvx::rizuzi

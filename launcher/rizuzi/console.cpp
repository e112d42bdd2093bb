/*
 * Turns the console arguments into a year entry and an environment, runs one Supervisor to its end
 * and reduces the outcome to an exit code.
 */
#include "rizuzi/console.h"

#include <iostream>

#include "rizuzi/supervisor.h"

namespace tvx::rizuzi {

bool console_mode_requested(const std::vector<std::string>& args) {
    // Only the first argument counts, in exactly this spelling.
    return !args.empty() && args.front() == kConsoleOption;
}

int console_main(const std::vector<std::string>& args, const fs::path& prog) {
    YearEntry entry;
    entry.tryb = kTrybText;
    fs::path folder = fs::current_path();
    // Starts after the option itself; when several folders are given, the last one wins.
    for (size_t i = 1; i < args.size(); ++i) {
        if (iequals(args[i], "//gtwvt")) entry.tryb = kTrybGraphic;
        else if (iequals(args[i], "//pelnyekran")) entry.ekran = kEkranFull;
        else folder = args[i];
    }
    LauncherEnv env;
    // Made absolute so that it stays valid if the working folder changes.
    env.base = fs::absolute(folder);
    env.prog = prog;
    // No terminal emulator: the program, the archiver and the batch files
    // all run in this terminal.
    env.process.terminal.clear();
    int failures = 0;
    Supervisor supervisor(env, entry, [&](const Error& e) {
        std::cerr << "rizuzi: " << e.message << '\n';
        ++failures;
    });
    const Supervision s = supervisor.run();
    return failures == 0 && !s.failed ? 0 : 1;
}

}  // namespace tvx::rizuzi

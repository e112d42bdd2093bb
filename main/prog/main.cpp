// prog: the main accounting program.  Links the rooms, registers the
// routines of the rooms that are linked in, and runs MAIN.
#include <iostream>

#include "prog/program.h"
#include "prog/test_screen.h"

int main(int argc, char** argv) {
    tvx::prog::ProgramOptions options;
    for (int i = 1; i < argc; ++i) options.args.emplace_back(argv[i]);
    auto test_screen = tvx::prog::test_screen_from_env();
    if (!test_screen) {
        std::cerr << test_screen.error().message << '\n';
        return 1;
    }
    options.backend = std::move(*test_screen);
    return tvx::prog::MAIN(std::move(options));
}

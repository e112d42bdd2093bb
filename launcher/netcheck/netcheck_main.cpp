// netcheck: the network check of a data folder (the argument, else the
// current folder).  Prints what it found beside what is required and ends
// with 0 when everything passes, 1 otherwise.
#include <cstdio>
#include <filesystem>

#include "netcheck/checks.h"

int main(int argc, char** argv) {
    namespace fs = std::filesystem;
    const fs::path folder = argc > 1 ? fs::path(argv[1]) : fs::current_path();
    std::error_code ec;
    if (!fs::is_directory(folder, ec)) {
        std::fprintf(stderr, "Nie ma folderu %s\n", folder.string().c_str());
        return 1;
    }
    tvx::netcheck::LockCalls calls;
    const tvx::netcheck::Report report = tvx::netcheck::check_folder(folder, tvx::netcheck::system_sources(), calls);
    std::fputs(tvx::netcheck::report_text(report).c_str(), stdout);
    return report.ok() ? 0 : 1;
}

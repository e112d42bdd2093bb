#include "edecl/ui/outside.h"

#include <fcntl.h>
#include <sys/wait.h>
#include <unistd.h>

namespace tvx::edecl::ui {

namespace {

ProgramStarter& starter() {
    static ProgramStarter s;
    return s;
}

}  // namespace

void set_program_starter(ProgramStarter s) { starter() = std::move(s); }

bool start_program(const std::filesystem::path& program, const std::vector<std::string>& args,
                   const std::filesystem::path& working_folder) {
    if (starter()) return starter()(program, args, working_folder);
    std::error_code ec;
    if (!std::filesystem::is_regular_file(program, ec) || ::access(program.c_str(), X_OK) != 0) return false;
    std::vector<std::string> argv_text{program.string()};
    argv_text.insert(argv_text.end(), args.begin(), args.end());
    std::vector<char*> argv;
    for (auto& a : argv_text) argv.push_back(a.data());
    argv.push_back(nullptr);
    int ready[2];
    if (::pipe2(ready, O_CLOEXEC) != 0) return false;
    // Started twice removed, in a session of its own, so that it outlives
    // the main program and leaves no process behind for it to reap.
    const pid_t child = ::fork();
    if (child < 0) {
        ::close(ready[0]);
        ::close(ready[1]);
        return false;
    }
    if (child == 0) {
        ::close(ready[0]);
        ::setsid();
        if (::fork() != 0) _exit(0);
        const char failed = 1;
        if (!working_folder.empty() && ::chdir(working_folder.c_str()) != 0) {
            (void)!::write(ready[1], &failed, 1);
            _exit(126);
        }
        ::execv(argv[0], argv.data());
        (void)!::write(ready[1], &failed, 1);
        _exit(127);
    }
    ::close(ready[1]);
    int status = 0;
    ::waitpid(child, &status, 0);
    // The pipe closes on a successful exec without a byte written.
    char failed = 0;
    const bool exec_failed = ::read(ready[0], &failed, 1) == 1;
    ::close(ready[0]);
    return !exec_failed;
}

}  // namespace tvx::edecl::ui

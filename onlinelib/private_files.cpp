/*
 * Small helpers for private files, private temporary folders and starting a program that outlives
 * its caller.
 */
#include "onlinelib/private_files.h"

#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <string>

#include "base/files.h"

namespace tvx::online {

namespace fs = std::filesystem;

Status write_private_file(const fs::path& file, std::string_view bytes) {
    std::error_code ec;
    const fs::path folder = file.parent_path();
    if (!folder.empty() && !fs::exists(folder, ec)) {
        fs::create_directories(folder, ec);
        if (ec) return Error(1, "Nie udało się utworzyć folderu " + folder.string() + ": " + ec.message());
        // Only a folder made just now is narrowed to its owner; one that existed before keeps its
        // rights.
        fs::permissions(folder, fs::perms::owner_all, ec);
    }
    return write_file_atomic(file, bytes, {FileRights::Private});
}

Result<fs::path> private_temporary_folder(std::string_view prefix) {
    std::error_code ec;
    const fs::path base = fs::temp_directory_path(ec);
    if (ec) return Error(1, "Brak folderu tymczasowego: " + ec.message());
    // mkdtemp overwrites the six X in place, so it needs a writable string, which then holds the
    // real name. Removing the folder is left to the caller.
    std::string tmpl = (base / (std::string(prefix) + "XXXXXX")).string();
    // mkdtemp makes the folder with mode 0700.
    if (::mkdtemp(tmpl.data()) == nullptr)
        return Error(1, "Nie udało się utworzyć folderu tymczasowego: " + std::string(std::strerror(errno)));
    return fs::path(tmpl);
}

// True says only that the first fork worked; a failed start of `program` is not reported.
bool start_detached(const char* program, const std::string& argument) {
    const pid_t child = fork();
    if (child < 0) return false;
    if (child == 0) {
        if (fork() == 0) {
            char* argv[] = {const_cast<char*>(program), const_cast<char*>(argument.c_str()), nullptr};
            execvp(program, argv);
        }
        // _exit skips the exit handlers and stdio buffers copied from the parent, which must not
        // run or be flushed twice.
        _exit(0);
    }
    int status = 0;
    waitpid(child, &status, 0);
    return true;
}

}  // namespace tvx::online

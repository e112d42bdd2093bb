#include "onlinelib/private_files.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <random>
#include <string>

namespace tvx::online {

namespace fs = std::filesystem;

Status write_private_file(const fs::path& file, std::string_view bytes) {
    std::error_code ec;
    const fs::path folder = file.parent_path();
    if (!folder.empty() && !fs::exists(folder, ec)) {
        fs::create_directories(folder, ec);
        if (ec) return Error(1, "Nie udało się utworzyć folderu " + folder.string() + ": " + ec.message());
        fs::permissions(folder, fs::perms::owner_all, ec);
    }
    std::random_device rd;
    const fs::path temporary = file.string() + ".tmp" + std::to_string(getpid()) + "_" + std::to_string(rd() % 1000000);
    const int fd = ::open(temporary.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC | O_NOFOLLOW, 0600);
    if (fd < 0) return Error(1, "Nie udało się zapisać pliku " + file.string() + ": " + std::strerror(errno));
    size_t done = 0;
    bool ok = true;
    while (ok && done < bytes.size()) {
        const ssize_t n = ::write(fd, bytes.data() + done, bytes.size() - done);
        if (n < 0 && errno == EINTR) continue;
        ok = n > 0;
        if (ok) done += static_cast<size_t>(n);
    }
    const int saved = errno;
    ok = ok && ::fsync(fd) == 0;
    ::close(fd);
    if (!ok || ::rename(temporary.c_str(), file.c_str()) != 0) {
        const std::string why = std::strerror(ok ? errno : saved);
        fs::remove(temporary, ec);
        return Error(1, "Nie udało się zapisać pliku " + file.string() + ": " + why);
    }
    return {};
}

Result<fs::path> private_temporary_folder(std::string_view prefix) {
    std::error_code ec;
    const fs::path base = fs::temp_directory_path(ec);
    if (ec) return Error(1, "Brak folderu tymczasowego: " + ec.message());
    std::string tmpl = (base / (std::string(prefix) + "XXXXXX")).string();
    // mkdtemp makes the folder with mode 0700.
    if (::mkdtemp(tmpl.data()) == nullptr)
        return Error(1, "Nie udało się utworzyć folderu tymczasowego: " + std::string(std::strerror(errno)));
    return fs::path(tmpl);
}

bool start_detached(const char* program, const std::string& argument) {
    const pid_t child = fork();
    if (child < 0) return false;
    if (child == 0) {
        if (fork() == 0) {
            char* argv[] = {const_cast<char*>(program), const_cast<char*>(argument.c_str()), nullptr};
            execvp(program, argv);
        }
        _exit(0);
    }
    int status = 0;
    waitpid(child, &status, 0);
    return true;
}

}  // namespace tvx::online

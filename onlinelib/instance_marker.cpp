#include "onlinelib/instance_marker.h"

#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

#include <cstdlib>
#include <string>

namespace tvx::online {

std::filesystem::path instance_marker_path() {
    if (const char* dir = std::getenv("XDG_RUNTIME_DIR"); dir != nullptr && dir[0] == '/')
        return std::filesystem::path(dir) / (std::string(kInstanceMarkerName) + ".lock");
    return std::filesystem::path("/tmp") /
           (std::string(kInstanceMarkerName) + "-" + std::to_string(::getuid()) + ".lock");
}

void hold_instance_marker() noexcept {
    static bool held = false;
    if (held) return;
    try {
        // O_NOFOLLOW: in /tmp another user could have planted a link.
        const int fd = ::open(instance_marker_path().c_str(), O_RDWR | O_CREAT | O_CLOEXEC | O_NOFOLLOW, 0600);
        if (fd < 0) return;
        // Shared: several programs (one per year) may run at once.
        if (::flock(fd, LOCK_SH | LOCK_NB) != 0) {
            ::close(fd);
            return;
        }
        held = true;
    } catch (...) {}
}

}  // namespace tvx::online

/*
 * Reads the program's arguments into a CommandLine and answers the start-up questions about host
 * name, network folder and free disk space, each in a function that shares no state with the
 * others.
 */
#include "prog/command_line.h"

#include <sys/statfs.h>
#include <sys/statvfs.h>
#include <unistd.h>

#include "base/xbase.h"

namespace tvx::prog {

// `args` must not include the program's own path: an argument that matches no switch becomes the
// workstation name, in the case it was typed.
CommandLine parse_command_line(std::span<const std::string> args) {
    CommandLine c;
    for (const auto& arg : args) {
        const std::string upper = UPPER(arg);
        if (upper == "TRYBSERWISOWY") c.service_mode = true;
        else if (upper == "//GTWVT") c.window = true;
        else if (upper == "//PELNYEKRAN") c.full_screen = true;
        else if (upper == "//OPENSSL") c.transport = 2;
        else c.workstation = arg;
    }
    return c;
}

std::string network_name() {
    // One byte less than the buffer is offered, so a name cut short still ends in a zero byte.
    char name[256] = {};
    if (gethostname(name, sizeof name - 1) != 0) return "";
    return name;
}

bool is_network_path(const std::filesystem::path& folder) {
    const std::string text = folder.string();
    if (text.rfind("\\\\", 0) == 0 || text.rfind("//", 0) == 0) return true;
    struct statfs fs {};
    if (statfs(text.c_str(), &fs) != 0) return false;
    switch (static_cast<unsigned long>(fs.f_type)) {
        case 0x6969:      // NFS
        case 0x517B:      // SMB
        case 0xFF534D42:  // CIFS
        case 0xFE534D42:  // SMB2
        case 0x65735546:  // FUSE (sshfs and the like)
            return true;
        default: return false;
    }
}

std::optional<uint64_t> free_bytes(const std::filesystem::path& folder) {
    struct statvfs vfs {};
    if (statvfs(folder.c_str(), &vfs) != 0) return std::nullopt;
    return static_cast<uint64_t>(vfs.f_bavail) * vfs.f_frsize;
}

bool enough_disk(std::optional<uint64_t> free, bool network) {
    // Free space that cannot be learned passes, as does any network folder.
    if (network || !free) return true;
    return *free >= kMinFreeBytes;
}

}  // namespace tvx::prog

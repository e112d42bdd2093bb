#include "base/files.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <random>

#include "base/errors.h"

namespace tvx {
namespace fs = std::filesystem;

namespace {

bool iequal(std::string_view a, std::string_view b) {
    if (a.size() != b.size()) return false;
    for (size_t i = 0; i < a.size(); ++i) {
        char x = a[i], y = b[i];
        if (x >= 'A' && x <= 'Z') x = static_cast<char>(x + 32);
        if (y >= 'A' && y <= 'Z') y = static_cast<char>(y + 32);
        if (x != y) return false;
    }
    return true;
}

std::string os_error() { return std::strerror(errno); }

// A shared folder's administrator gives its files a group and group rights;
// the new file that replaces one takes them over instead of the umask's.
// The permission bits only: set-id bits are never carried to a file that
// may now have another owner.  When the group cannot be kept, the group
// gets no more than the umask gave it, so that the rights are never handed
// to another group.
void keep_mode_and_group(int fd, const fs::path& path) {
    struct stat old{}, made{};
    if (::lstat(path.c_str(), &old) != 0 || !S_ISREG(old.st_mode) || ::fstat(fd, &made) != 0) return;
    mode_t mode = old.st_mode & 0777;
    if (made.st_gid != old.st_gid && ::fchown(fd, static_cast<uid_t>(-1), old.st_gid) != 0)
        mode = (mode & ~S_IRWXG) | (mode & made.st_mode & S_IRWXG);
    (void)::fchmod(fd, mode);
}

}  // namespace

fs::path find_nocase(const fs::path& path) {
    std::error_code ec;
    if (fs::exists(path, ec)) return path;
    const fs::path dir = path.has_parent_path() ? path.parent_path() : fs::path(".");
    const std::string name = path.filename().string();
    for (fs::directory_iterator it(dir, ec), end; !ec && it != end; it.increment(ec))
        if (iequal(it->path().filename().string(), name))
            return path.has_parent_path() ? dir / it->path().filename() : it->path().filename();
    return path;
}

Result<std::string> read_file(const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    if (!in) {
        std::error_code ec;
        return base_err::make(fs::exists(path, ec) ? base_err::kFileRead : base_err::kFileMissing, path.string());
    }
    // One read of the whole size where the size is known (SAF-T files run
    // to tens of megabytes); whatever follows it, or all of a stream without
    // a size, is read as it comes.
    std::string data;
    std::error_code ec;
    const auto size = fs::is_regular_file(path, ec) ? fs::file_size(path, ec) : 0;
    if (!ec && size > 0) {
        data.resize(static_cast<size_t>(size));
        in.read(data.data(), static_cast<std::streamsize>(size));
        data.resize(static_cast<size_t>(in.gcount()));
    }
    if (!in.bad() && !in.eof()) data.append(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
    if (in.bad()) return base_err::make(base_err::kFileRead, path.string());
    return data;
}

Status write_file_atomic(const fs::path& path, std::string_view bytes) {
    static std::mt19937_64 rng{std::random_device{}()};
    const fs::path tmp = path.string() + ".tmp" + std::to_string(getpid()) + "_" + std::to_string(rng() % 1000000);
    const int fd = ::open(tmp.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC | O_NOFOLLOW, 0666);
    if (fd < 0) return base_err::make(base_err::kFileWrite, path.string() + ": " + os_error());
    keep_mode_and_group(fd, path);
    size_t done = 0;
    while (done < bytes.size()) {
        const ssize_t n = ::write(fd, bytes.data() + done, bytes.size() - done);
        if (n < 0) {
            if (errno == EINTR) continue;
            const std::string why = os_error();
            ::close(fd);
            ::unlink(tmp.c_str());
            return base_err::make(base_err::kFileWrite, path.string() + ": " + why);
        }
        done += static_cast<size_t>(n);
    }
    if (::fsync(fd) != 0 || ::close(fd) != 0) {
        const std::string why = os_error();
        ::unlink(tmp.c_str());
        return base_err::make(base_err::kFileWrite, path.string() + ": " + why);
    }
    if (::rename(tmp.c_str(), path.c_str()) != 0) {
        const std::string why = os_error();
        ::unlink(tmp.c_str());
        return base_err::make(base_err::kFileWrite, path.string() + ": " + why);
    }
    return {};
}

}  // namespace tvx

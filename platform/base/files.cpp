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

namespace {

fs::path temporary_beside(const fs::path& path) {
    static std::mt19937_64 rng{std::random_device{}()};
    return path.string() + ".tmp" + std::to_string(getpid()) + "_" + std::to_string(rng() % 1000000);
}

Error write_error(const fs::path& path, const std::string& why) {
    return base_err::make(base_err::kFileWrite, path.string() + ": " + why);
}

void set_rights(int fd, const fs::path& path, FileRights rights) {
    if (rights == FileRights::Private) (void)::fchmod(fd, 0600);
    else keep_mode_and_group(fd, path);
}

void sync_folder_of(const fs::path& path) {
    const fs::path folder = path.has_parent_path() ? path.parent_path() : fs::path(".");
    const int fd = ::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd < 0) return;
    (void)::fsync(fd);
    ::close(fd);
}

// The temporary file flushed to the disk, closed and renamed over `path`;
// removed when any of it fails.
Status finish(int fd, const fs::path& tmp, const fs::path& path, WriteOptions options) {
    std::string why;
    if (::fsync(fd) != 0) why = os_error();
    if (::close(fd) != 0 && why.empty()) why = os_error();
    if (!why.empty()) {
        ::unlink(tmp.c_str());
        return write_error(path, why);
    }
    if (::rename(tmp.c_str(), path.c_str()) != 0) {
        why = os_error();
        ::unlink(tmp.c_str());
        return write_error(path, why);
    }
    if (options.folder == FolderSync::Yes) sync_folder_of(path);
    return {};
}

}  // namespace

Status write_file_atomic(const fs::path& path, std::string_view bytes, WriteOptions options) {
    const fs::path tmp = temporary_beside(path);
    const mode_t mode = options.rights == FileRights::Private ? 0600 : 0666;
    const int fd = ::open(tmp.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC | O_NOFOLLOW, mode);
    if (fd < 0) return write_error(path, os_error());
    set_rights(fd, path, options.rights);
    size_t done = 0;
    while (done < bytes.size()) {
        const ssize_t n = ::write(fd, bytes.data() + done, bytes.size() - done);
        if (n < 0) {
            if (errno == EINTR) continue;
            const std::string why = os_error();
            ::close(fd);
            ::unlink(tmp.c_str());
            return write_error(path, why);
        }
        done += static_cast<size_t>(n);
    }
    return finish(fd, tmp, path, options);
}

Status write_file_atomic(const fs::path& path, const std::function<Status(const fs::path& temporary)>& make,
                         WriteOptions options) {
    const fs::path tmp = temporary_beside(path);
    std::error_code ec;
    const Status made = make(tmp);
    if (!made.ok()) {
        fs::remove(tmp, ec);
        return made;
    }
    const int fd = ::open(tmp.c_str(), O_RDONLY | O_CLOEXEC | O_NOFOLLOW);
    if (fd < 0) {
        const std::string why = os_error();
        fs::remove(tmp, ec);
        return write_error(path, why);
    }
    set_rights(fd, path, options.rights);
    return finish(fd, tmp, path, options);
}

}  // namespace tvx

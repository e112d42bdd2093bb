#include "base/files.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstdio>
#include <random>
#include <utility>
#include <vector>

#include "base/errors.h"
#include "base/os_errors.h"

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

// The user's text of the failed call's errno, its system words logged.
std::string os_error(const fs::path& file) { return os_error_logged(file.string(), errno); }

// A shared folder's administrator gives its files a group and group rights;
// the new file that replaces one takes them over instead of the umask's.
// The permission bits only: set-id bits are never carried to a file that
// may now have another owner.  When the group cannot be kept, the group
// gets no more than the umask gave it, so that the rights are never handed
// to another group.
void keep_mode_and_group(int fd, const fs::path& path) {
    struct stat old {
    }, made{};
    if (::lstat(path.c_str(), &old) != 0 || !S_ISREG(old.st_mode) || ::fstat(fd, &made) != 0) return;
    mode_t mode = old.st_mode & 0777;
    if (made.st_gid != old.st_gid && ::fchown(fd, static_cast<uid_t>(-1), old.st_gid) != 0)
        mode = (mode & ~S_IRWXG) | (mode & made.st_mode & S_IRWXG);
    (void)::fchmod(fd, mode);
}

}  // namespace

struct FolderListingScope::Listings {
    // A folder's key and its names, each after a byte with its length (a
    // name has at most 255): a few kilobytes for a data folder, where a
    // string apiece would take four times as much.
    struct Reading {
        std::string key, names;
        std::chrono::steady_clock::time_point made;
    };
    std::vector<Reading> folders;
    std::optional<fs::path> current;  // the working folder, asked once a scope
    // Each folder as it was named and its key: start-up names the same few
    // folders for every lookup, and a key costs a normalised path.
    std::vector<std::pair<std::string, std::string>> keys;
};

namespace {

// The folders read in the innermost FolderListingScope of this thread.
thread_local FolderListingScope::Listings* t_listings = nullptr;

// The entries come straight into a buffer on the stack: opendir's own would
// be another 32 KB of the heap at each reading, and start-up reads the data
// folder a few times.
template <class Visit>
void each_name(const fs::path& dir, Visit&& visit) {
    int fd = -1;
    do fd = ::open(dir.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    while (fd < 0 && errno == EINTR);
    if (fd < 0) return;
    alignas(dirent64) char entries[8192];
    for (bool done = false; !done;) {
        const ssize_t n = ::getdents64(fd, entries, sizeof entries);
        if (n <= 0) break;
        for (ssize_t at = 0; at < n && !done;) {
            const auto* e = reinterpret_cast<const dirent64*>(entries + at);
            at += e->d_reclen;
            done = visit(std::string_view(e->d_name));
        }
    }
    ::close(fd);
}

bool dot_or_dotdot(std::string_view entry) { return entry == "." || entry == ".."; }

// The key of `dir` among a scope's readings: "." and the same folder named
// in full are one folder.
std::string listing_key(const fs::path& dir) {
    auto& keys = t_listings->keys;
    for (const auto& [named, key] : keys)
        if (named == dir.native()) return key;
    std::error_code ec;
    if (!dir.is_absolute() && !t_listings->current) t_listings->current = fs::current_path(ec);
    std::string key = (dir.is_absolute() ? dir : *t_listings->current / dir).lexically_normal().native();
    if (key.size() > 1 && key.back() == '/') key.pop_back();
    keys.emplace_back(dir.native(), key);
    return key;
}

// The reading of `dir` in the innermost scope (made now when needed).
const std::string& listed_names(const fs::path& dir) {
    std::string key = listing_key(dir);
    auto& folders = t_listings->folders;
    auto it = std::find_if(folders.begin(), folders.end(), [&](const auto& f) { return f.key == key; });
    if (it == folders.end()) {
        std::string names;
        names.reserve(4096);
        each_name(dir, [&](std::string_view entry) {
            if (!dot_or_dotdot(entry) && entry.size() <= 255)
                names.append(1, static_cast<char>(entry.size())).append(entry);
            return false;
        });
        it = folders.insert(folders.end(), {std::move(key), std::move(names), std::chrono::steady_clock::now()});
    }
    return it->names;
}

// Each name of a reading until `visit` returns true.
template <class Visit>
void each_listed(const std::string& names, Visit&& visit) {
    for (size_t at = 0; at < names.size();) {
        const size_t length = static_cast<unsigned char>(names[at]);
        if (visit(std::string_view(names).substr(at + 1, length))) return;
        at += 1 + length;
    }
}

// The first name of a reading that matches `name` ignoring case, or "".
// Start-up looks up some twenty names in a folder of a few hundred: a
// name of another length is passed over by its length byte alone.
std::string_view listed_match(const std::string& names, std::string_view name) {
    const size_t size = name.size();
    for (size_t at = 0; at < names.size();) {
        const size_t length = static_cast<unsigned char>(names[at]);
        if (length == size && iequal(std::string_view(names.data() + at + 1, length), name))
            return std::string_view(names.data() + at + 1, length);
        at += 1 + length;
    }
    return {};
}

// The name in `dir` that matches `name` ignoring case, or "".
std::string matching_name(const fs::path& dir, std::string_view name) {
    if (t_listings != nullptr) return std::string(listed_match(listed_names(dir), name));
    std::string found;
    each_name(dir, [&](std::string_view entry) {
        if (!iequal(entry, name)) return false;
        found = entry;
        return true;
    });
    return found;
}

}  // namespace

void each_folder_name(const fs::path& dir, const std::function<bool(std::string_view)>& visit) {
    if (t_listings != nullptr) {
        each_listed(listed_names(dir), visit);
        return;
    }
    each_name(dir, [&](std::string_view entry) { return !dot_or_dotdot(entry) && visit(entry); });
}

std::vector<std::string> folder_names(const fs::path& dir) {
    std::vector<std::string> names;
    each_folder_name(dir, [&](std::string_view entry) {
        names.emplace_back(entry);
        return false;
    });
    return names;
}

void forget_folder_reading(const fs::path& dir) {
    if (t_listings == nullptr) return;
    const std::string key = listing_key(dir);
    std::erase_if(t_listings->folders, [&](const auto& f) { return f.key == key; });
}

void forget_folder_reading_older_than(const fs::path& dir, std::chrono::milliseconds age) {
    if (t_listings == nullptr) return;
    const std::string key = listing_key(dir);
    const auto now = std::chrono::steady_clock::now();
    std::erase_if(t_listings->folders, [&](const auto& f) { return f.key == key && now - f.made > age; });
}

// A scope inside another shares the outer one's readings.
FolderListingScope::FolderListingScope() : m_outer(t_listings) {
    if (m_outer != nullptr) return;
    m_listings = std::make_unique<Listings>();
    t_listings = m_listings.get();
}

FolderListingScope::FolderListingScope(const Readings& earlier, std::chrono::milliseconds age) : FolderListingScope() {
    if (m_outer != nullptr || !earlier) return;
    // The folders only, by their full names: the working folder, and so
    // what a relative name means, may have changed since.
    const auto now = std::chrono::steady_clock::now();
    for (const auto& f : earlier->folders)
        if (now - f.made <= age) m_listings->folders.push_back(f);
}

FolderListingScope::Readings FolderListingScope::readings() const {
    auto copy = std::make_shared<Listings>();
    if (t_listings != nullptr) copy->folders = t_listings->folders;
    return copy;
}

FolderListingScope::~FolderListingScope() { t_listings = m_outer; }

std::optional<fs::path> find_existing_nocase(const fs::path& path) {
    std::error_code ec;
    if (fs::exists(path, ec)) return path;
    const fs::path dir = path.has_parent_path() ? path.parent_path() : fs::path(".");
    const std::string found = matching_name(dir, path.filename().native());
    if (found.empty()) return std::nullopt;
    return path.has_parent_path() ? dir / found : fs::path(found);
}

fs::path find_nocase(const fs::path& path) { return find_existing_nocase(path).value_or(path); }

std::optional<fs::path> find_regular_nocase(const fs::path& path) {
    std::error_code ec;
    const fs::file_status st = fs::status(path, ec);
    if (fs::exists(st)) return fs::is_regular_file(st) ? std::optional(path) : std::nullopt;
    const fs::path dir = path.has_parent_path() ? path.parent_path() : fs::path(".");
    const std::string found = matching_name(dir, path.filename().native());
    if (found.empty() || found == path.filename().native()) return std::nullopt;
    const fs::path other = dir / found;
    if (!fs::is_regular_file(other, ec)) return std::nullopt;
    return path.has_parent_path() ? other : fs::path(found);
}

bool exists_nocase(const fs::path& path) {
    std::error_code ec;
    if (fs::exists(path, ec)) return true;
    // Another spelling comes from a folder's reading, which may be older:
    // it is looked at on the disk too.
    const fs::path dir = path.has_parent_path() ? path.parent_path() : fs::path(".");
    const std::string found = matching_name(dir, path.filename().native());
    if (found.empty() || found == path.filename().native()) return false;
    return fs::exists(dir / found, ec);
}

Result<std::string> read_file(const fs::path& path) {
    // One open, one look at the size and as few reads as the size allows:
    // start-up reads a dozen small files, a SAF-T file runs to tens of
    // megabytes.  Whatever the size did not promise (a file that grew, a
    // stream without a size) is read as it comes.
    int fd = -1;
    do fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
    while (fd < 0 && errno == EINTR);
    if (fd < 0) {
        const bool missing = errno == ENOENT || errno == ENOTDIR;
        return base_err::make(missing ? base_err::kFileMissing : base_err::kFileRead, path.string());
    }
    auto failed = [&] {
        ::close(fd);
        return base_err::make(base_err::kFileRead, path.string());
    };
    auto read_some = [&](char* into, size_t size) {
        ssize_t n;
        do n = ::read(fd, into, size);
        while (n < 0 && errno == EINTR);
        return n;
    };
    std::string data;
    struct stat st {};
    if (::fstat(fd, &st) == 0 && S_ISREG(st.st_mode) && st.st_size > 0) data.resize(static_cast<size_t>(st.st_size));
    size_t have = 0;
    while (have < data.size()) {
        const ssize_t n = read_some(data.data() + have, data.size() - have);
        if (n < 0) return failed();
        if (n == 0) break;
        have += static_cast<size_t>(n);
    }
    data.resize(have);
    char more[16 * 1024];
    for (;;) {
        const ssize_t n = read_some(more, sizeof more);
        if (n < 0) return failed();
        if (n == 0) break;
        data.append(more, static_cast<size_t>(n));
    }
    ::close(fd);
    return data;
}

Result<std::string> read_file_nocase(const fs::path& path) {
    auto bytes = read_file(path);
    if (bytes || bytes.error().code != base_err::kFileMissing) return bytes;
    if (auto other = find_existing_nocase(path); other && *other != path) return read_file(*other);
    return bytes;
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
    if (::fsync(fd) != 0) why = os_error(tmp);
    if (::close(fd) != 0 && why.empty()) why = os_error(tmp);
    if (!why.empty()) {
        ::unlink(tmp.c_str());
        return write_error(path, why);
    }
    if (::rename(tmp.c_str(), path.c_str()) != 0) {
        why = os_error(path);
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
    if (fd < 0) return write_error(path, os_error(tmp));
    set_rights(fd, path, options.rights);
    size_t done = 0;
    while (done < bytes.size()) {
        const ssize_t n = ::write(fd, bytes.data() + done, bytes.size() - done);
        if (n < 0) {
            if (errno == EINTR) continue;
            const std::string why = os_error(tmp);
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
        const std::string why = os_error(tmp);
        fs::remove(tmp, ec);
        return write_error(path, why);
    }
    set_rights(fd, path, options.rights);
    return finish(fd, tmp, path, options);
}

namespace {

Status write_all(int fd, std::string_view bytes, const fs::path& named) {
    size_t done = 0;
    while (done < bytes.size()) {
        const ssize_t n = ::write(fd, bytes.data() + done, bytes.size() - done);
        if (n < 0) {
            if (errno == EINTR) continue;
            return base_err::make(base_err::kFileWrite, named.string() + ": " + os_error(named));
        }
        done += static_cast<size_t>(n);
    }
    return {};
}

fs::path temporary_name(const fs::path& folder) {
    static std::mt19937_64 rng{std::random_device{}()};
    return folder / (".tvx" + std::to_string(getpid()) + "_" + std::to_string(rng() % 100000000) + ".tmp");
}

constexpr size_t kStagedPart = 1 << 20;
// A part at least this large goes to the file as it is when nothing waits
// before it: copied into the buffer it would only wait there.
constexpr size_t kStagedDirect = 64 * 1024;

}  // namespace

Result<StagedFile> StagedFile::create(const fs::path& folder) {
    StagedFile f;
    for (int attempt = 0; attempt < 8 && f.m_fd < 0; ++attempt) {
        f.m_path = temporary_name(folder);
        f.m_fd = ::open(f.m_path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC | O_NOFOLLOW, 0666);
        if (f.m_fd < 0 && errno != EEXIST) break;
    }
    if (f.m_fd < 0) {
        const std::string why = os_error(folder);
        f.m_path.clear();
        return base_err::make(base_err::kFileWrite, folder.string() + ": " + why);
    }
    f.m_buffer.reserve(kStagedPart);
    return f;
}

StagedFile::StagedFile(StagedFile&& other) noexcept
    : m_path(std::move(other.m_path)), m_fd(other.m_fd), m_buffer(std::move(other.m_buffer)), m_size(other.m_size),
      m_failed(std::move(other.m_failed)) {
    other.m_path.clear();
    other.m_fd = -1;
}

StagedFile& StagedFile::operator=(StagedFile&& other) noexcept {
    if (this == &other) return *this;
    if (m_fd >= 0) ::close(m_fd);
    if (!m_path.empty()) ::unlink(m_path.c_str());
    m_path = std::move(other.m_path);
    m_fd = other.m_fd;
    m_buffer = std::move(other.m_buffer);
    m_size = other.m_size;
    m_failed = std::move(other.m_failed);
    other.m_path.clear();
    other.m_fd = -1;
    return *this;
}

StagedFile::~StagedFile() {
    if (m_fd >= 0) ::close(m_fd);
    if (!m_path.empty()) ::unlink(m_path.c_str());
}

Status StagedFile::flush() {
    if (m_failed.ok() && !m_buffer.empty()) {
        if (m_fd < 0) m_failed = base_err::make(base_err::kFileWrite, m_path.string());
        else m_failed = write_all(m_fd, m_buffer, m_path);
    }
    m_buffer.clear();
    return m_failed;
}

Status StagedFile::write(std::string_view bytes) {
    if (!m_failed.ok()) return m_failed;
    m_size += bytes.size();
    if (m_buffer.size() + bytes.size() > kStagedPart) TRYV(flush());
    if (bytes.size() >= kStagedPart || (m_buffer.empty() && bytes.size() >= kStagedDirect)) {
        m_failed = write_all(m_fd, bytes, m_path);
        return m_failed;
    }
    m_buffer.append(bytes);
    return {};
}

Status StagedFile::finish() { return flush(); }

Status StagedFile::move_to(const fs::path& target) {
    TRYV(finish());
    if (m_path.empty() || m_fd < 0) return base_err::make(base_err::kFileWrite, target.string());
    // On the disk before it takes the target's name, never earlier: a file
    // that is checked and then dropped costs no flush.
    keep_mode_and_group(m_fd, target);
    const int fd = m_fd;
    m_fd = -1;
    if (::fsync(fd) != 0 || ::close(fd) != 0) {
        m_failed = base_err::make(base_err::kFileWrite, m_path.string() + ": " + os_error(m_path));
        return m_failed;
    }
    if (::rename(m_path.c_str(), target.c_str()) == 0) {
        m_path.clear();
        return {};
    }
    if (errno != EXDEV) return base_err::make(base_err::kFileWrite, target.string() + ": " + os_error(target));
    // Another file system: a copy beside the target, renamed into place.
    const int in = ::open(m_path.c_str(), O_RDONLY | O_CLOEXEC);
    if (in < 0) return base_err::make(base_err::kFileRead, m_path.string() + ": " + os_error(m_path));
    const fs::path tmp = temporary_name(target.has_parent_path() ? target.parent_path() : fs::path("."));
    const int out = ::open(tmp.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC | O_NOFOLLOW, 0666);
    if (out < 0) {
        const std::string why = os_error(tmp);
        ::close(in);
        return base_err::make(base_err::kFileWrite, target.string() + ": " + why);
    }
    keep_mode_and_group(out, target);
    std::string chunk(kStagedPart, '\0');
    Status copied;
    for (;;) {
        const ssize_t n = ::read(in, chunk.data(), chunk.size());
        if (n < 0 && errno == EINTR) continue;
        if (n < 0) {
            copied = base_err::make(base_err::kFileRead, m_path.string() + ": " + os_error(m_path));
            break;
        }
        if (n == 0) break;
        copied = write_all(out, std::string_view(chunk.data(), static_cast<size_t>(n)), target);
        if (!copied.ok()) break;
    }
    ::close(in);
    if (copied.ok() && (::fsync(out) != 0))
        copied = base_err::make(base_err::kFileWrite, target.string() + ": " + os_error(tmp));
    if (::close(out) != 0 && copied.ok())
        copied = base_err::make(base_err::kFileWrite, target.string() + ": " + os_error(tmp));
    if (copied.ok() && ::rename(tmp.c_str(), target.c_str()) != 0)
        copied = base_err::make(base_err::kFileWrite, target.string() + ": " + os_error(target));
    if (!copied.ok()) {
        ::unlink(tmp.c_str());
        return copied;
    }
    ::unlink(m_path.c_str());
    m_path.clear();
    return {};
}

}  // namespace tvx

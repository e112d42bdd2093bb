/*
 * Locks the chosen tables of a folder, all or none. The folder is listed first, then the files are
 * opened and locked one by one in sorted order, each descriptor going into the result object.
 * Closing the descriptors is what drops the locks, so an early return on error undoes the earlier
 * ones through the destructor.
 */
#include "dbf/folder_hold.h"

#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>

#include "base/os_errors.h"
#include "dbf/dbf.h"
#include "dbf/engine.h"

namespace tvx::dbf {

namespace fs = std::filesystem;

HeldTables& HeldTables::operator=(HeldTables&& other) noexcept {
    if (this != &other) {
        release();
        m_files = std::move(other.m_files);
        // A moved-from vector's contents are unspecified; descriptors left there would be closed
        // twice, perhaps hitting another file that reused the number.
        other.m_files.clear();
    }
    return *this;
}

void HeldTables::release() {
    for (int fd : m_files) ::close(fd);
    m_files.clear();
}

namespace {

// "A.DBF" gives ".dbf" and matches; a file called just ".dbf" has no extension and does not.
bool is_table(const fs::path& p) {
    std::string ext = p.extension().string();
    std::transform(ext.begin(), ext.end(), ext.begin(), [](unsigned char c) { return std::tolower(c); });
    return ext == ".dbf";
}

std::string busy_text(const std::string& name, Hold how) {
    return how == Hold::Exclusive ? "Zbiór " + name + " jest otwarty na innym stanowisku"
                                  : "Zbiór " + name + " jest zablokowany przez innego użytkownika";
}

// One open-file-description lock, refused at once when someone holds it.
bool lock(int fd, short kind, uint64_t start, uint64_t length) {
    // Zeroed because open-file-description locks require l_pid to be 0.
    struct flock fl {};
    fl.l_type = kind;
    fl.l_whence = SEEK_SET;
    fl.l_start = static_cast<off_t>(start);
    fl.l_len = static_cast<off_t>(length);
    return ::fcntl(fd, F_OFD_SETLK, &fl) == 0;
}

// The table's open lock as an open handle takes it (shared, or exclusive),
// and for a copy its table lock too: the lock every posting's record and
// append locks give way to.
bool take(int fd, bool writable, Hold how) {
    // fcntl refuses a write lock on a descriptor not open for writing, so a read-only one takes a
    // read lock.
    if (how == Hold::Exclusive) return writable ? lock(fd, F_WRLCK, kOpenLock, 1) : lock(fd, F_RDLCK, kOpenLock, 1);
    if (!lock(fd, F_RDLCK, kOpenLock, 1)) return false;
    // If this lock fails, the open lock above stays; a retry takes it again without conflict,
    // through the same descriptor.
    return !writable || lock(fd, F_WRLCK, kLockBase, kLockPool + 1);
}

}  // namespace

Result<HeldTables> hold_tables(const fs::path& folder, const HoldOptions& options) {
    std::vector<fs::path> files;
    std::error_code ec;
    for (fs::directory_iterator it(folder, ec), end; !ec && it != end; it.increment(ec)) {
        // A separate code, so one entry's failed type check neither ends the walk nor passes for a
        // folder error.
        std::error_code kind;
        if (!it->is_regular_file(kind) || !is_table(it->path())) continue;
        if (options.skip && options.skip(it->path().filename().string())) continue;
        files.push_back(it->path());
    }
    if (ec) return Error(kErrIo, folder.string() + ": " + ec.message());
    // One order for every holder, so two of them never wait on each other.
    std::sort(files.begin(), files.end());
    HeldTables held;
    for (const fs::path& file : files) {
        const std::string name = file.filename().string();
        bool writable = true;
        int fd = ::open(file.c_str(), O_RDWR | O_CLOEXEC);
        if (fd < 0 && errno == EACCES) {
            writable = false;
            fd = ::open(file.c_str(), O_RDONLY | O_CLOEXEC);
        }
        if (fd < 0) return Error(kErrIo, "Nie można otworzyć zbioru " + name + ": " + os_error_text(errno));
        // Stored before locking, so the error returns below close it too.
        held.m_files.push_back(fd);
        while (!take(fd, writable, options.how)) {
            if (errno != EAGAIN && errno != EACCES)
                return Error(kErrIo, "Nie można zablokować zbioru " + name + ": " + os_error_text(errno));
            // The loop has no delay of its own: pacing the retries is up to wait.
            if (!options.wait || !options.wait(name)) return Error(kErrBusy, busy_text(name, options.how));
        }
    }
    return held;
}

}  // namespace tvx::dbf

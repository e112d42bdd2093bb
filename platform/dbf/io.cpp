#include "dbf/io.h"
#include "dbf/journal.h"

#include <fcntl.h>
#include <pthread.h>
#include <signal.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <sys/statfs.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <condition_variable>
#include <cstring>
#include <deque>
#include <new>
#include <map>
#include <mutex>
#include <system_error>
#include <thread>
#include <vector>

#include "base/files.h"
#include "dbf/errors.h"
#include "dbf/mapped.h"

namespace tvx::dbf {
namespace fs = std::filesystem;

namespace {

bool iequal(std::string_view a, std::string_view b) {
    if (a.size() != b.size()) return false;
    for (size_t i = 0; i < a.size(); ++i) {
        unsigned char x = static_cast<unsigned char>(a[i]), y = static_cast<unsigned char>(b[i]);
        if (x >= 'a' && x <= 'z') x -= 32;
        if (y >= 'a' && y <= 'z') y -= 32;
        if (x != y) return false;
    }
    return true;
}

// ---- the real files ----

// File systems whose page cache is not the only copy of a file's pages:
// other machines write the same file behind it.
bool network_file_system(int fd) {
    struct statfs sf {};
    if (::fstatfs(fd, &sf) != 0) return true;
    switch (static_cast<unsigned long>(sf.f_type)) {
        case 0x6969:      // NFS
        case 0x517B:      // SMB
        case 0xFF534D42:  // CIFS
        case 0xFE534D42:  // SMB2
        case 0x65735546:  // FUSE (sshfs and the like)
        case 0x00C36400:  // Ceph
        case 0x01021997:  // 9P
        case 0x5346414F:  // AFS
        case 0x73757245:  // Coda
        case 0x01161970:  // GFS2
        case 0x7461636F:  // OCFS2
        case 0x0BD00BD0:  // Lustre
            return true;
        default: return false;
    }
}

FileStamp stamp_of(const struct stat& st) {
    return FileStamp{static_cast<int64_t>(st.st_mtim.tv_sec) * 1000000000 + st.st_mtim.tv_nsec,
                     static_cast<uint64_t>(st.st_size), static_cast<uint64_t>(st.st_dev),
                     static_cast<uint64_t>(st.st_ino)};
}

// A big file read ahead, in the order of its bytes, by a thread of its
// own: the first seeks into a big year then find its pages in memory,
// where each would otherwise wait for a random read of the disk (or, with
// the file in the page cache, its first fault).  The thread keeps no
// bytes, and trusts nothing itself: what a seek reads is still read where
// it always was, and checked there unless the one who asked for the
// reading had the thread's look check it (File::read_ahead_looking()).  A
// file is read so once, and again only when its size has moved by a
// quarter since (a file made anew may take the number of one removed, and
// rows and pages added since the reading are few); a file with a look is
// read for each look.
class ReadAhead {
public:
    // Never destroyed: its threads may still run while the process ends.
    static ReadAhead& the() {
        static ReadAhead* r = new ReadAhead;
        return *r;
    }
    // Takes `fd`, the reader's to close.  A file with a look is read for
    // it each time (what the look finds belongs to the one who asked).
    void add(int fd, File::Look look = {}) {
        struct stat st {};
        if (::fstat(fd, &st) != 0 || (!look && !wanted(st))) {
            ::close(fd);
            return;
        }
        std::lock_guard lock(m_mutex);
        m_jobs.push_back({fd, static_cast<uint64_t>(st.st_size), std::move(look)});
        if (m_idle > 0) {
            m_wake.notify_one();
            return;
        }
        if (m_threads == kThreads) return;
        try {
            std::thread([this] { work(); }).detach();
            ++m_threads;
        } catch (const std::system_error&) {
            // No thread to be had: the seeks read the file as they go.
            if (m_threads == 0) {
                for (const Job& j : m_jobs) ::close(j.fd);
                m_jobs.clear();
            }
        }
    }

private:
    static constexpr int kThreads = 2;
    static constexpr size_t kRemembered = 256;
    struct Job {
        int fd;
        uint64_t size;
        File::Look look;
    };
    struct Seen {
        dev_t dev;
        ino_t ino;
        uint64_t size;  // when last read
    };
    ReadAhead() {
        // A child made by fork() has none of the threads, and may find the
        // lock taken by one of them: it starts with nothing queued.
        ::pthread_atfork([] { the().m_mutex.lock(); }, [] { the().m_mutex.unlock(); },
                         [] {
                             ReadAhead& r = the();
                             // The waiters it counts are the parent's threads.
                             new (&r.m_wake) std::condition_variable;
                             for (const Job& j : r.m_jobs) ::close(j.fd);
                             r.m_jobs.clear();
                             r.m_threads = r.m_idle = 0;
                             r.m_mutex.unlock();
                         });
    }
    bool wanted(const struct stat& st) {
        const uint64_t size = static_cast<uint64_t>(st.st_size);
        std::lock_guard lock(m_mutex);
        for (Seen& s : m_seen)
            if (s.dev == st.st_dev && s.ino == st.st_ino) {
                if ((size > s.size ? size - s.size : s.size - size) < s.size / 4) return false;
                s.size = size;
                return true;
            }
        if (m_seen.size() == kRemembered) m_seen.erase(m_seen.begin());
        m_seen.push_back({st.st_dev, st.st_ino, size});
        return true;
    }
    void work() {
        for (;;) {
            Job job{};
            {
                std::unique_lock lock(m_mutex);
                ++m_idle;
                m_wake.wait(lock, [this] { return !m_jobs.empty(); });
                --m_idle;
                job = m_jobs.front();
                m_jobs.pop_front();
            }
            if (job.look) {
                look_through(job);
            } else {
                read_through(job);
            }
            ::close(job.fd);
        }
    }
    // A stretch at a time, in the order of the file.  A stretch the page
    // cache holds whole is passed over: a year written or read earlier on
    // this machine usually is there, and reading it all again would only
    // take the processor and the memory from the first seeks.  Another is
    // brought in by a touch through a mapping of its own that the system
    // fills in 2 MB pieces: the table's mapping then takes each piece with
    // one entry, where pages read in by a read are mapped a small page at a
    // time, each costing a process its first touch (about a microsecond on a
    // virtual machine, in every process that maps the file).  What the touch
    // left out is read, into one buffer the thread keeps; a file cut short
    // meanwhile ends it.
    static void read_through(const Job& job) {
        constexpr size_t kStretch = 2u << 20;
        thread_local std::vector<char> buffer;
        for (uint64_t off = 0; off < job.size; off += kStretch) {
            const size_t n = static_cast<size_t>(std::min<uint64_t>(kStretch, job.size - off));
            switch (bring_in(job.fd, off, n)) {
                case Stretch::Held: continue;
                case Stretch::Gone: return;
                case Stretch::Missing: break;
            }
            buffer.resize(kStretch);
            ssize_t got;
            do got = ::pread(job.fd, buffer.data(), n, static_cast<off_t>(off));
            while (got < 0 && errno == EINTR);
            if (got <= 0) return;
        }
    }
    // Every stretch handed to the job's look through a mapping of its own,
    // asked for in 2 MB pieces as bring_in() does: the look's reading brings
    // in what the page cache lacks.
    static void look_through(const Job& job) {
        constexpr size_t kStretch = 2u << 20;
        for (uint64_t off = 0; off < job.size; off += kStretch) {
            const size_t n = static_cast<size_t>(std::min<uint64_t>(kStretch, job.size - off));
            void* p = ::mmap(nullptr, n, PROT_READ, MAP_SHARED, job.fd, static_cast<off_t>(off));
            if (p == MAP_FAILED) return;
            (void)::madvise(p, n, MADV_HUGEPAGE);
            bool more = false;
            const bool whole = mapped_access([&] { more = job.look(static_cast<const char*>(p), off, n); });
            ::munmap(p, n);
            if (!whole || !more) return;
        }
    }
    enum class Stretch { Held, Missing, Gone };
    // Whether the page cache holds the stretch at `off` whole, after a touch
    // where it did not; Gone where the file no longer reaches it.
    static Stretch bring_in(int fd, uint64_t off, size_t n) {
        void* p = ::mmap(nullptr, n, PROT_READ, MAP_SHARED, fd, static_cast<off_t>(off));
        if (p == MAP_FAILED) return Stretch::Missing;
        const char* at = static_cast<const char*>(p);
        static const size_t page = static_cast<size_t>(std::max(::sysconf(_SC_PAGESIZE), 1L));
        thread_local std::vector<unsigned char> pages;
        pages.resize((n + page - 1) / page);
        auto held = [&] {
            return ::mincore(p, n, pages.data()) == 0 &&
                   std::all_of(pages.begin(), pages.end(), [](unsigned char v) { return (v & 1) != 0; });
        };
        Stretch r = Stretch::Held;
        if (!held()) {
            (void)::madvise(p, n, MADV_HUGEPAGE);
            if (!mapped_access([&] { (void)*static_cast<const volatile char*>(at); })) r = Stretch::Gone;
            else if (!held()) r = Stretch::Missing;
        }
        ::munmap(p, n);
        return r;
    }
    std::mutex m_mutex;
    std::condition_variable m_wake;
    std::deque<Job> m_jobs;
    std::vector<Seen> m_seen;
    int m_threads = 0;
    int m_idle = 0;
};

// A page of the mapping not in the page cache yet is read in a 2 MB piece
// (where the file system keeps such pieces), which the mapping then takes
// with one entry: the first touch of each small page of a big year costs
// more than its read (see ReadAhead).  A mapping shorter than a piece has
// none to take.
void in_large_pieces(void* map, size_t size) {
    if (size >= (2u << 20)) (void)::madvise(map, size, MADV_HUGEPAGE);
}

class PosixFile final : public File {
public:
    PosixFile(int fd, std::string name, bool coherent, bool writable)
        : m_fd(fd), m_name(std::move(name)), m_coherent(coherent), m_writable(writable) {}
    bool coherent() const override { return m_coherent; }
    ~PosixFile() override {
        if (m_map) ::munmap(m_map, m_map_size);
        if (m_wmap) ::munmap(m_wmap, m_wmap_size);
        ::close(m_fd);
    }
    char* map_writable(uint64_t size) override {
        if (m_wmap) ::munmap(m_wmap, m_wmap_size);
        m_wmap = nullptr;
        m_wmap_size = 0;
        // On a network file system another workstation's writes would not
        // show through the mapping, nor ours through its reads.
        if (size == 0 || !m_writable || !m_coherent) return nullptr;
        void* p = ::mmap(nullptr, size, PROT_READ | PROT_WRITE, MAP_SHARED, m_fd, 0);
        if (p == MAP_FAILED) return nullptr;
        in_large_pieces(p, size);
        m_wmap = p;
        m_wmap_size = size;
        return static_cast<char*>(p);
    }
    const char* map(uint64_t size) override {
        if (m_map) ::munmap(m_map, m_map_size);
        m_map = nullptr;
        m_map_size = 0;
        if (size == 0) return nullptr;
        void* p = ::mmap(nullptr, size, PROT_READ, MAP_SHARED, m_fd, 0);
        if (p == MAP_FAILED) return nullptr;
        in_large_pieces(p, size);
        m_map = p;
        m_map_size = size;
        return static_cast<const char*>(p);
    }

    Result<size_t> read(void* buf, size_t n, uint64_t off) override {
        size_t done = 0;
        while (done < n) {
            const ssize_t r = ::pread(m_fd, static_cast<char*>(buf) + done, n - done, static_cast<off_t>(off + done));
            if (r < 0) {
                if (errno == EINTR) continue;
                return io_error(m_name, errno);
            }
            if (r == 0) break;
            done += static_cast<size_t>(r);
        }
        return done;
    }
    Status write(const void* buf, size_t n, uint64_t off) override {
        size_t done = 0;
        while (done < n) {
            const ssize_t r =
                ::pwrite(m_fd, static_cast<const char*>(buf) + done, n - done, static_cast<off_t>(off + done));
            if (r < 0) {
                if (errno == EINTR) continue;
                return io_error(m_name, errno);
            }
            done += static_cast<size_t>(r);
        }
        return {};
    }
    Status truncate(uint64_t size) override {
        if (::ftruncate(m_fd, static_cast<off_t>(size)) != 0) return io_error(m_name, errno);
        return {};
    }
    Result<FileStamp> stat() override {
        struct stat st {};
        if (::fstat(m_fd, &st) != 0) return io_error(m_name, errno);
        return stamp_of(st);
    }
    Status sync() override {
        if (::fdatasync(m_fd) != 0) return io_error(m_name, errno);
        return {};
    }
    Status sync_all() override {
        if (::fsync(m_fd) != 0) return io_error(m_name, errno);
        return {};
    }
    bool syncs_apart() const override { return true; }
    Result<bool> lock(uint64_t off, uint64_t len, LockKind kind, LockWait wait) override {
        struct flock fl {};
        fl.l_type = kind == LockKind::Read ? F_RDLCK : F_WRLCK;
        fl.l_whence = SEEK_SET;
        fl.l_start = static_cast<off_t>(off);
        fl.l_len = static_cast<off_t>(len);
        for (;;) {
            if (::fcntl(m_fd, wait == LockWait::Yes ? F_OFD_SETLKW : F_OFD_SETLK, &fl) == 0) return true;
            if (errno == EINTR) continue;
            if (errno == EAGAIN || errno == EACCES) return false;
            return io_error(m_name, errno);
        }
    }
    void unlock(uint64_t off, uint64_t len) override {
        struct flock fl {};
        fl.l_type = F_UNLCK;
        fl.l_whence = SEEK_SET;
        fl.l_start = static_cast<off_t>(off);
        fl.l_len = static_cast<off_t>(len);
        (void)::fcntl(m_fd, F_OFD_SETLK, &fl);
    }
    const std::string& name() const override { return m_name; }
    void read_ahead() override {
        static const uint64_t most = quarter_of_memory();
        if (const int fd = to_read_ahead(most); fd >= 0) ReadAhead::the().add(fd);
    }
    void read_ahead_looking(Look look) override {
        static const uint64_t most = quarter_of_memory();
        if (const int fd = to_read_ahead(most); fd >= 0) ReadAhead::the().add(fd, std::move(look));
    }

private:
    // A description of the file for the reading ahead, or -1 where it is
    // not read ahead.  Small files cost few reads; on a network file system
    // the reading would fetch a whole file over the wire.  At most `most`
    // bytes (a quarter of the machine's memory, as the index cache).
    int to_read_ahead(uint64_t most) const {
        struct stat st {};
        if (!m_coherent || ::fstat(m_fd, &st) != 0) return -1;
        const uint64_t size = static_cast<uint64_t>(st.st_size);
        if (size < kReadAheadLeast || size > most) return -1;
        // A file description of its own, not a duplicate: the table's locks
        // belong to its description and would outlive its closing while the
        // reading goes on.
        return ::open(("/proc/self/fd/" + std::to_string(m_fd)).c_str(), O_RDONLY | O_CLOEXEC);
    }
    int m_fd;
    std::string m_name;
    bool m_coherent;
    bool m_writable;
    void* m_map = nullptr;
    size_t m_map_size = 0;
    void* m_wmap = nullptr;
    size_t m_wmap_size = 0;
};

class PosixFileSystem final : public FileSystem {
public:
    Result<std::unique_ptr<File>> open(const fs::path& path, OpenMode mode) override {
        int flags = O_CLOEXEC;
        switch (mode) {
            case OpenMode::ReadOnly: flags |= O_RDONLY; break;
            case OpenMode::ReadWrite: flags |= O_RDWR; break;
            case OpenMode::CreateNew: flags |= O_RDWR | O_CREAT | O_EXCL; break;
            case OpenMode::CreateOrTruncate: flags |= O_RDWR | O_CREAT | O_TRUNC; break;
        }
        const int fd = ::open(path.c_str(), flags, 0666);
        if (fd < 0) {
            if (errno == EEXIST) return exists(path.string());
            return io_error(path.string(), errno);
        }
        struct stat st {};
        if (::fstat(fd, &st) == 0 && !S_ISREG(st.st_mode)) {
            ::close(fd);
            return corrupt(path.string(), "to nie jest zwykły plik");
        }
        return std::unique_ptr<File>(
            std::make_unique<PosixFile>(fd, path.string(), !network_file_system(fd), mode != OpenMode::ReadOnly));
    }
    std::optional<fs::path> find(const fs::path& path) override {
        std::error_code ec;
        if (fs::is_regular_file(path, ec)) return path;
        const fs::path dir = path.has_parent_path() ? path.parent_path() : fs::path(".");
        const std::string want = path.filename().string();
        for (fs::directory_iterator it(dir, ec), end; !ec && it != end; it.increment(ec)) {
            if (iequal(it->path().filename().string(), want) && it->is_regular_file(ec))
                return path.has_parent_path() ? dir / it->path().filename() : it->path().filename();
        }
        return std::nullopt;
    }
    Status remove(const fs::path& path) override {
        if (::unlink(path.c_str()) != 0 && errno != ENOENT) return io_error(path.string(), errno);
        return {};
    }
    Status rename(const fs::path& from, const fs::path& to) override {
        if (::rename(from.c_str(), to.c_str()) != 0) return io_error(from.string(), errno);
        return {};
    }
    std::optional<FileStamp> stat(const fs::path& path) override {
        struct stat st {};
        if (::stat(path.c_str(), &st) != 0) return std::nullopt;
        return stamp_of(st);
    }
    Status sync_folder(const fs::path& dir) override {
        const fs::path d = dir.empty() ? fs::path(".") : dir;
        const int fd = ::open(d.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
        if (fd < 0) return io_error(d.string(), errno);
        const int rc = ::fsync(fd);
        const int err = errno;
        ::close(fd);
        if (rc != 0) return io_error(d.string(), err);
        return {};
    }
};

// ---- files in memory ----

struct MemoryData {
    std::vector<char> bytes;
    int64_t version = 0;
    uint64_t serial = next_serial();
    static uint64_t next_serial() {
        static uint64_t n = 0;
        return ++n;
    }
};

class MemoryFile final : public File {
public:
    MemoryFile(std::shared_ptr<MemoryData> d, std::string name) : m_d(std::move(d)), m_name(std::move(name)) {}
    Result<size_t> read(void* buf, size_t n, uint64_t off) override {
        if (off >= m_d->bytes.size()) return size_t{0};
        const size_t k = std::min<uint64_t>(n, m_d->bytes.size() - off);
        std::memcpy(buf, m_d->bytes.data() + off, k);
        return k;
    }
    Status write(const void* buf, size_t n, uint64_t off) override {
        if (off + n > m_d->bytes.size()) m_d->bytes.resize(off + n);
        std::memcpy(m_d->bytes.data() + off, buf, n);
        ++m_d->version;
        return {};
    }
    Status truncate(uint64_t size) override {
        m_d->bytes.resize(size);
        ++m_d->version;
        return {};
    }
    Result<FileStamp> stat() override { return FileStamp{m_d->version, m_d->bytes.size(), 0, m_d->serial}; }
    Status sync() override { return {}; }
    Result<bool> lock(uint64_t, uint64_t, LockKind, LockWait) override { return true; }
    void unlock(uint64_t, uint64_t) override {}
    const std::string& name() const override { return m_name; }

private:
    std::shared_ptr<MemoryData> m_d;
    std::string m_name;
};

class MemoryFileSystem final : public FileSystem {
public:
    Result<std::unique_ptr<File>> open(const fs::path& path, OpenMode mode) override {
        const std::string key = path.lexically_normal().string();
        auto it = m_files.find(key);
        if (it == m_files.end()) {
            if (mode == OpenMode::ReadOnly || mode == OpenMode::ReadWrite) return io_error(key, ENOENT);
            it = m_files.emplace(key, std::make_shared<MemoryData>()).first;
        } else if (mode == OpenMode::CreateNew) {
            return exists(key);
        } else if (mode == OpenMode::CreateOrTruncate) {
            it->second->bytes.clear();
        }
        return std::unique_ptr<File>(std::make_unique<MemoryFile>(it->second, key));
    }
    std::optional<fs::path> find(const fs::path& path) override {
        if (m_files.count(path.lexically_normal().string())) return path;
        return std::nullopt;
    }
    Status remove(const fs::path& path) override {
        m_files.erase(path.lexically_normal().string());
        return {};
    }
    Status rename(const fs::path& from, const fs::path& to) override {
        auto it = m_files.find(from.lexically_normal().string());
        if (it == m_files.end()) return io_error(from.string(), ENOENT);
        auto d = it->second;
        m_files.erase(it);
        m_files[to.lexically_normal().string()] = std::move(d);
        return {};
    }
    std::optional<FileStamp> stat(const fs::path& path) override {
        auto it = m_files.find(path.lexically_normal().string());
        if (it == m_files.end()) return std::nullopt;
        return FileStamp{it->second->version, it->second->bytes.size(), 0, it->second->serial};
    }

    // Nothing of it outlives the process.
    std::string boot_id() override { return {}; }

private:
    std::map<std::string, std::shared_ptr<MemoryData>> m_files;
};

// ---- files that fail on request ----

class FaultyFile final : public File {
public:
    FaultyFile(std::unique_ptr<File> inner, FaultyFileSystem& owner) : m_inner(std::move(inner)), m_owner(owner) {}
    Result<size_t> read(void* buf, size_t n, uint64_t off) override {
        if (auto f = m_owner.next(FaultyFileSystem::Op::Read); f && *f != FaultyFileSystem::Fault::PowerCut)
            return io_error(name(), EIO);
        return m_inner->read(buf, n, off);
    }
    Status write(const void* buf, size_t n, uint64_t off) override {
        if (m_owner.power_cut()) return {};
        if (auto f = m_owner.next(FaultyFileSystem::Op::Write)) {
            if (*f == FaultyFileSystem::Fault::PowerCut) {
                m_owner.cut_power();
                return io_error(name(), EIO);
            }
            if (*f == FaultyFileSystem::Fault::ShortWrite && n > 1) (void)m_inner->write(buf, n / 2, off);
            return io_error(name(), *f == FaultyFileSystem::Fault::NoSpace ? ENOSPC : EIO);
        }
        return m_inner->write(buf, n, off);
    }
    Status truncate(uint64_t size) override {
        if (m_owner.power_cut()) return {};
        if (auto f = m_owner.next(FaultyFileSystem::Op::Truncate)) {
            if (*f == FaultyFileSystem::Fault::PowerCut) m_owner.cut_power();
            return io_error(name(), EIO);
        }
        return m_inner->truncate(size);
    }
    Result<FileStamp> stat() override { return m_inner->stat(); }
    Status sync() override {
        return synced_by([&] { return m_inner->sync(); });
    }
    Status sync_all() override {
        return synced_by([&] { return m_inner->sync_all(); });
    }
    template <class F>
    Status synced_by(F flush) {
        if (m_owner.power_cut()) return {};
        if (auto f = m_owner.next(FaultyFileSystem::Op::Sync)) {
            if (*f != FaultyFileSystem::Fault::PowerCut) return io_error(name(), EIO);
            // On the disk, and then the power goes.
            TRYV(flush());
            m_owner.synced(name(), *m_inner);
            m_owner.cut_power();
            return io_error(name(), EIO);
        }
        TRYV(flush());
        m_owner.synced(name(), *m_inner);
        return {};
    }
    Result<bool> lock(uint64_t off, uint64_t len, LockKind kind, LockWait wait) override {
        if (auto f = m_owner.next(FaultyFileSystem::Op::Lock); f && *f != FaultyFileSystem::Fault::PowerCut) {
            if (*f == FaultyFileSystem::Fault::LockRefused && wait == LockWait::No) return false;
            return io_error(name(), EIO);
        }
        return m_inner->lock(off, len, kind, wait);
    }
    void unlock(uint64_t off, uint64_t len) override { m_inner->unlock(off, len); }
    const std::string& name() const override { return m_inner->name(); }
    // Unless the file system maps its files, every write goes through the
    // calls above, so the faults and the power cut see them all; the page
    // cache is still the local one.
    bool coherent() const override { return m_inner->coherent(); }
    ~FaultyFile() override {
        m_owner.mapped(this, 0, nullptr, 0, nullptr);
        m_owner.mapped(this, 1, nullptr, 0, nullptr);
    }
    const char* map(uint64_t size) override {
        char* at = m_owner.maps_files() ? const_cast<char*>(m_inner->map(size)) : nullptr;
        m_owner.mapped(this, 0, at, size, m_inner.get());
        return at;
    }
    char* map_writable(uint64_t size) override {
        char* at = m_owner.maps_files() ? m_inner->map_writable(size) : nullptr;
        m_owner.mapped(this, 1, at, size, m_inner.get());
        return at;
    }

private:
    std::unique_ptr<File> m_inner;
    FaultyFileSystem& m_owner;
};

FileSystem* g_fs = nullptr;

}  // namespace

std::string FileSystem::boot_id() {
    // The kernel's text form, a UUID: its 32 hex digits as 16 bytes.
    static const std::string id = [] {
        std::string text = read_file("/proc/sys/kernel/random/boot_id").value_or(std::string());
        text.resize(std::min(text.size(), text.find('\n')));
        std::string bytes;
        int half = -1;
        for (const char c : text) {
            int v;
            if (c >= '0' && c <= '9') v = c - '0';
            else if (c >= 'a' && c <= 'f') v = c - 'a' + 10;
            else if (c >= 'A' && c <= 'F') v = c - 'A' + 10;
            else continue;
            if (half < 0) {
                half = v;
            } else {
                bytes.push_back(static_cast<char>(half * 16 + v));
                half = -1;
            }
        }
        return bytes.size() == 16 ? bytes : std::string();
    }();
    return id;
}

Status sync_side_by_side(const std::vector<SyncJob>& jobs) {
    auto one = [](const SyncJob& j) { return j.whole ? j.file->sync_all() : j.file->sync(); };
    const bool apart = jobs.size() > 1 &&
                       std::all_of(jobs.begin(), jobs.end(), [](const SyncJob& j) { return j.file->syncs_apart(); });
    if (!apart) {
        for (const SyncJob& j : jobs) TRYV(one(j));
        return {};
    }
    // Threads of their own each time: a process that forks (a workstation
    // started by a test, an outside program) must not inherit a pool whose
    // threads it does not have.
    std::vector<Status> results(jobs.size());
    std::vector<std::thread> threads;
    threads.reserve(jobs.size() - 1);
    for (size_t i = 1; i < jobs.size(); ++i) threads.emplace_back([&, i] { results[i] = one(jobs[i]); });
    results[0] = one(jobs[0]);
    for (auto& th : threads) th.join();
    for (auto& r : results) TRYV(std::move(r));
    return {};
}

uint64_t quarter_of_memory() {
    const long pages = ::sysconf(_SC_PHYS_PAGES), page = ::sysconf(_SC_PAGESIZE);
    return pages > 0 && page > 0 ? static_cast<uint64_t>(pages) / 4 * static_cast<uint64_t>(page) : 0;
}

FileSystem& posix_file_system() {
    static PosixFileSystem fs;
    return fs;
}
FileSystem& file_system() { return g_fs ? *g_fs : posix_file_system(); }
void set_file_system(FileSystem* fs) {
    // Journals hold files of the file system they were made through.
    if (fs != g_fs) close_journals_made_with(file_system());
    g_fs = fs;
}
std::unique_ptr<FileSystem> make_memory_file_system() { return std::make_unique<MemoryFileSystem>(); }

void FaultyFileSystem::fail_at(Op op, int nth, Fault fault) {
    m_op = op;
    m_nth = nth > 0 ? calls(op) + nth : 0;
    m_fault = fault;
    m_sticky = false;
    m_fired = false;
}
void FaultyFileSystem::fail_from(Op op, int nth, Fault fault) {
    fail_at(op, nth, fault);
    m_sticky = true;
}
void FaultyFileSystem::reset() {
    m_nth = 0;
    m_fired = false;
    m_sticky = false;
}
std::optional<FaultyFileSystem::Fault> FaultyFileSystem::next(Op op) {
    const int n = ++m_calls[static_cast<int>(op)];
    if (m_nth == 0 || op != m_op) return std::nullopt;
    if (n == m_nth || (m_sticky && n > m_nth)) {
        m_fired = true;
        if (m_fault == Fault::Kill) ::kill(::getpid(), SIGKILL);
        return m_fault;
    }
    return std::nullopt;
}
Result<std::unique_ptr<File>> FaultyFileSystem::open(const fs::path& path, OpenMode mode) {
    if (auto f = next(Op::Open)) {
        if (*f == Fault::PowerCut) cut_power();
        return io_error(path.string(), EIO);
    }
    auto f = TRY(m_inner.open(path, mode));
    opened(f->name(), *f, mode);
    return std::unique_ptr<File>(std::make_unique<FaultyFile>(std::move(f), *this));
}

namespace {
std::string whole(File& f) {
    std::string bytes;
    char buf[65536];
    for (uint64_t off = 0;;) {
        auto n = f.read(buf, sizeof buf, off);
        if (!n.ok() || *n == 0) break;
        bytes.append(buf, *n);
        off += *n;
    }
    return bytes;
}
}  // namespace

void FaultyFileSystem::keep_synced_copies() {
    m_keep = true;
    m_synced.clear();
}

void FaultyFileSystem::opened(const std::string& name, File& inner, OpenMode mode) {
    if (!m_keep || m_synced.count(name)) return;
    // A file that was there before counts as on the disk; a new one holds
    // nothing until it is synced.
    const bool fresh = mode == OpenMode::CreateNew || mode == OpenMode::CreateOrTruncate;
    m_synced[name] = fresh ? std::string() : whole(inner);
}

void FaultyFileSystem::synced(const std::string& name, File& inner) {
    if (m_keep) m_synced[name] = whole(inner);
}

Status FaultyFileSystem::rename(const fs::path& from, const fs::path& to) {
    if (m_dead) return {};
    TRYV(m_inner.rename(from, to));
    // A rename is taken as on the disk at once, carrying what its file held.
    if (auto it = m_synced.find(from.string()); m_keep && it != m_synced.end()) {
        m_synced[to.string()] = std::move(it->second);
        m_synced.erase(it);
    }
    return {};
}

std::string FaultyFileSystem::boot_id() {
    std::string id = m_inner.boot_id();
    if (!id.empty() && m_restarts) id[15] = static_cast<char>(id[15] ^ m_restarts);
    return id;
}

void FaultyFileSystem::mapped(const void* file, int which, char* at, uint64_t size, File* inner) {
    if (at) m_mappings[{file, which}] = Mapping{at, size, inner};
    else m_mappings.erase({file, which});
}

// Each mapping is put back in its place as private memory holding what the
// file held there: the process that goes on after its end reads what it
// read, and its writes reach nothing.
void FaultyFileSystem::unmap_files() {
    for (const auto& [key, m] : m_mappings) {
        const auto st = m.inner->stat();
        const uint64_t held = st.ok() ? std::min<uint64_t>(st->size, m.size) : 0;
        std::string copy(held, '\0');
        if (!mapped_copy(copy.data(), m.at, held)) copy.assign(held, '\0');
        void* p = ::mmap(m.at, m.size, PROT_READ | PROT_WRITE, MAP_FIXED | MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
        if (p != MAP_FAILED) std::memcpy(m.at, copy.data(), held);
    }
    m_mappings.clear();
}

void FaultyFileSystem::kill_process() {
    if (!m_dead) unmap_files();
    m_dead = true;
}

void FaultyFileSystem::restart() {
    m_dead = false;
    ++m_restarts;
}

void FaultyFileSystem::cut_power() {
    if (m_dead) return;
    unmap_files();
    m_dead = true;
    uint64_t state = m_seed * 0x9E3779B97F4A7C15ull + 1;
    const auto coin = [&state] {
        state ^= state << 13;
        state ^= state >> 7;
        state ^= state << 17;
        return (state & 1) != 0;
    };
    constexpr size_t kPage = 4096;
    for (const auto& [name, synced] : m_synced) {
        std::string bytes = synced;
        if (m_writeback == Writeback::AnyOrder) {
            // Each page written since the sync may have reached the disk or
            // not, and so may the file's new length (a page past the old
            // end that did not reads as zeros).
            std::string now;
            if (auto f = m_inner.open(name, OpenMode::ReadOnly); f.ok()) now = whole(**f);
            if (now != synced) {
                bytes.resize(coin() ? now.size() : synced.size(), '\0');
                for (size_t at = 0; at < bytes.size(); at += kPage) {
                    const size_t n = std::min(kPage, bytes.size() - at);
                    const bool changed = at >= synced.size() || at >= now.size() ||
                                         std::string_view(synced).substr(at, n) != std::string_view(now).substr(at, n);
                    if (changed && at < now.size() && coin())
                        bytes.replace(at, n, std::string_view(now).substr(at, std::min(n, now.size() - at)));
                }
            }
        }
        auto f = m_inner.open(name, OpenMode::CreateOrTruncate);
        if (f.ok() && !bytes.empty()) (void)(*f)->write(bytes.data(), bytes.size(), 0);
    }
}

}  // namespace tvx::dbf

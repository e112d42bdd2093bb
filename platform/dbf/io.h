// The one small interface through which the table engine does its file I/O,
// so that tests can swap in a file system that fails the Nth call (short
// write, full disk, refused lock) and in-memory tables can live without files.
#pragma once

#include <cstdint>
#include <filesystem>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "base/result.h"

namespace tvx::dbf {

// What a table's index files compare against to notice a change behind them.
struct FileStamp {
    int64_t mtime_ns = 0;
    uint64_t size = 0;
    // Which file this is (device and inode): a file renamed over the name
    // another handle has open is a different one.
    uint64_t device = 0;
    uint64_t inode = 0;
    bool same_file(const FileStamp& o) const { return device == o.device && inode == o.inode; }
};

enum class LockKind { Read, Write };
enum class LockWait { No, Yes };

class File {
public:
    virtual ~File() = default;
    // Reads up to n bytes at off; fewer only at the end of the file.
    virtual Result<size_t> read(void* buf, size_t n, uint64_t off) = 0;
    // Writes all n bytes at off, or fails.
    virtual Status write(const void* buf, size_t n, uint64_t off) = 0;
    virtual Status truncate(uint64_t size) = 0;
    virtual Result<FileStamp> stat() = 0;
    // Waits until what was written is on the disk: the data (fdatasync), or
    // the data with the file's size and times (fsync).
    virtual Status sync() = 0;
    virtual Status sync_all() { return sync(); }
    // True when sync() may run on another thread beside other files' syncs,
    // so the disk's cache flushes of several files overlap.
    virtual bool syncs_apart() const { return false; }
    // Byte-range lock owned by this open file; false when another holds it.
    virtual Result<bool> lock(uint64_t off, uint64_t len, LockKind kind, LockWait wait) = 0;
    virtual void unlock(uint64_t off, uint64_t len) = 0;
    virtual const std::string& name() const = 0;
    // A read-only view of the first `size` bytes, shared with the page cache
    // so writes show through; nullptr where the file cannot be mapped.  The
    // view may reach past the file's end, but only bytes inside the file may
    // be touched.  Valid until the next map() or the file's end.
    virtual const char* map(uint64_t /*size*/) { return nullptr; }
    // A writable view of the first `size` bytes, shared with the page cache
    // like map() (and apart from it), so that pages rewritten over and over
    // cost a copy instead of a system call; nullptr where the file cannot be
    // mapped so (read-only, or not a local file).  Only bytes the file
    // already holds may be written through it: they need no new blocks, so
    // a full disk cannot strike there, and writing never moves the file's
    // time.  Valid until the next map_writable() or the file's end.
    virtual char* map_writable(uint64_t /*size*/) { return nullptr; }
    // True when every process that opens the file reads one page cache (a
    // local file system), so a mapping shows other processes' writes as soon
    // as they are made.  False on network file systems, where only a lock
    // makes another workstation's writes visible.
    virtual bool coherent() const { return false; }
    // Asks for the file's pages to be brought in ahead, off this thread (a
    // big file on a local disk only, of kReadAheadLeast bytes or more): the
    // first reads through a mapping then find them there.  Nothing else
    // changes.
    static constexpr uint64_t kReadAheadLeast = 4u << 20;
    virtual void read_ahead() {}
    // As read_ahead(), for a file nobody else writes while this handle has
    // it, and every stretch the reading goes over (in memory already or not)
    // is handed to `look` on the reading's thread, through a mapping of the
    // thread's own: its bytes, where they start in the file and how many.
    // A look that gives false, or a stretch the file no longer holds, ends
    // the reading; nothing happens where the file is not read ahead.
    using Look = std::function<bool(const char* bytes, uint64_t off, size_t n)>;
    virtual void read_ahead_looking(Look /*look*/) {}
};

enum class OpenMode { ReadOnly, ReadWrite, CreateNew, CreateOrTruncate };

class FileSystem {
public:
    virtual ~FileSystem() = default;
    virtual Result<std::unique_ptr<File>> open(const std::filesystem::path& path, OpenMode mode) = 0;
    // The existing file of that name whatever its letter case, or nothing.
    virtual std::optional<std::filesystem::path> find(const std::filesystem::path& path) = 0;
    virtual Status remove(const std::filesystem::path& path) = 0;
    virtual Status rename(const std::filesystem::path& from, const std::filesystem::path& to) = 0;
    // The stamp of the file a name stands for now, or nothing when there is none.
    virtual std::optional<FileStamp> stat(const std::filesystem::path& path) = 0;
    // Waits until the names in a folder (new files, renames) are on the disk.
    virtual Status sync_folder(const std::filesystem::path& /*dir*/) { return {}; }
    // Names this run of the machine (from its start to its stop, a power
    // cut included), 16 bytes; empty where unknown.  What a process wrote
    // outlives the process in the page cache, but not the machine's stop.
    virtual std::string boot_id();
};

// Waits until what was written to each file is on the disk (sync(), or
// sync_all() for `whole`), the files side by side where all of them allow
// it: the disk's cache flushes asked for together are done together.
struct SyncJob {
    File* file = nullptr;
    bool whole = false;
};
Status sync_side_by_side(const std::vector<SyncJob>& jobs);

// The real file system (POSIX calls, OFD locks).
FileSystem& posix_file_system();
// The file system disk tables use; tests may install another (nullptr: the real one).
FileSystem& file_system();
void set_file_system(FileSystem* fs);
// A private file system in memory (in-memory tables and their indexes).
std::unique_ptr<FileSystem> make_memory_file_system();

// A quarter of the machine's memory, in bytes (0 where the system does not
// say): the most the engine keeps of its files in memory.
uint64_t quarter_of_memory();

// Wraps a file system and fails one chosen call, counting calls of one kind.
class FaultyFileSystem : public FileSystem {
public:
    enum class Op { Open, Read, Write, Truncate, Lock, Sync };
    enum class Fault {
        Error,        // the call fails with EIO
        ShortWrite,   // half the bytes reach the file, then the call fails
        NoSpace,      // nothing is written, ENOSPC
        LockRefused,  // the lock is held by someone else
        // The power goes at this call: a sync is made and the power goes
        // right after it; any other call is lost with the power.
        PowerCut,
        // The process is killed at this call (SIGKILL): what it wrote
        // before stays in the page cache.
        Kill,
    };
    // What a power cut leaves of a file written since its last sync.
    enum class Writeback {
        None,      // nothing: the file as it was synced
        AnyOrder,  // any of its changed pages, and its new length or the old one
    };

    explicit FaultyFileSystem(FileSystem& inner) : m_inner(inner) {}
    // Fails the nth (from 1) call of `op` from now on; 0 switches faults off.
    void fail_at(Op op, int nth, Fault fault);
    // Fail every call of `op` from the nth on (a full disk stays full).
    void fail_from(Op op, int nth, Fault fault);
    int calls(Op op) const { return m_calls[static_cast<int>(op)]; }
    bool fired() const { return m_fired; }
    void reset();

    // A power cut: from keep_synced_copies() on, what each file held at its
    // last sync (or when first opened) is kept aside; cut_power() puts every
    // file back to that, as the disk would hold it, and drops whatever is
    // written through this file system afterwards (the machine is off).
    void keep_synced_copies();
    void cut_power();
    // How the disk took the pages written since the last sync before the
    // power went (chosen by `seed`, so that a failure can be repeated).
    void set_writeback(Writeback mode, uint64_t seed = 0) {
        m_writeback = mode;
        m_seed = seed;
    }
    bool power_cut() const { return m_dead; }
    // The process is killed now: what it wrote stays as it is (in the page
    // cache), and nothing it would write after this reaches a file.
    // start_process() lets the next process of the same run of the machine write.
    void kill_process();
    // The files may be mapped, as the real ones are (off unless asked for):
    // what is written through a mapping reaches the file at once, as a
    // write would, so a power cut keeps it only as its writeback mode keeps
    // the pages written since the last sync.  Once the power is cut or the
    // process killed, the mappings it holds are its own copies, and nothing
    // written through them reaches a file.
    void map_files(bool on) { m_map = on; }
    bool maps_files() const { return m_map && !m_dead; }
    void start_process() { m_dead = false; }
    // The machine starts again after a power cut: files may be written
    // again, and boot_id() names a new run.
    void restart();
    // For the wrapped files.
    void opened(const std::string& name, File& inner, OpenMode mode);
    void synced(const std::string& name, File& inner);
    // The mappings the wrapped files hand out (`file` a key of each file's
    // own), forgotten with nullptr.
    void mapped(const void* file, int which, char* at, uint64_t size, File* inner);

    Result<std::unique_ptr<File>> open(const std::filesystem::path& path, OpenMode mode) override;
    std::optional<std::filesystem::path> find(const std::filesystem::path& path) override { return m_inner.find(path); }
    Status remove(const std::filesystem::path& path) override { return m_dead ? Status{} : m_inner.remove(path); }
    Status rename(const std::filesystem::path& from, const std::filesystem::path& to) override;
    std::optional<FileStamp> stat(const std::filesystem::path& path) override { return m_inner.stat(path); }
    Status sync_folder(const std::filesystem::path& dir) override { return m_inner.sync_folder(dir); }
    std::string boot_id() override;

    // Called by the wrapped files: the fault to apply to this call, if any.
    std::optional<Fault> next(Op op);

private:
    FileSystem& m_inner;
    int m_calls[6] = {};
    Op m_op = Op::Open;
    int m_nth = 0;
    bool m_sticky = false;
    bool m_fired = false;
    Fault m_fault = Fault::Error;
    bool m_keep = false;
    bool m_dead = false;
    int m_restarts = 0;
    Writeback m_writeback = Writeback::None;
    uint64_t m_seed = 0;
    std::map<std::string, std::string> m_synced;  // file name -> its bytes at the last sync
    bool m_map = false;
    struct Mapping {
        char* at;
        uint64_t size;
        File* inner;
    };
    std::map<std::pair<const void*, int>, Mapping> m_mappings;
    // The process is gone: its mappings become copies of their own.
    void unmap_files();
};

}  // namespace tvx::dbf

// The journal of a posting and the repair of what a dead workstation left
// (see journal.h).
#include "dbf/journal.h"

#include <pthread.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cstdlib>
#include <cstring>
#include <mutex>
#include <optional>
#include <random>
#include <tuple>

#include "base/files.h"
#include "dbf/engine.h"
#include "dbf/errors.h"
#include "dbf/mapped.h"

namespace tvx::dbf {
namespace fs = std::filesystem;

namespace {

constexpr char kMagic[8] = {'T', 'V', 'X', 'D', 'Z', 'N', 'K', 0x1A};
constexpr uint32_t kVersion = 1;
constexpr size_t kJournalHeader = 512;
constexpr size_t kRecordHead = 28;
constexpr size_t kRecordTail = 8;
// The file grows in stretches of zeros written with the record that first
// reaches past its end.  A sync of a record that only overwrites blocks
// already written waits for its data alone; one that makes the file longer
// waits for its new length and blocks to be written too (on ext4 about a
// third longer).  Zeros end the reading of the records like any torn one.
constexpr uint64_t kJournalStretch = 64u << 10;
// The part of a file-held image read at a time.
constexpr size_t kSourcePart = 1u << 20;

uint32_t g_checkpoint_transactions = 200;
uint64_t g_checkpoint_bytes = 4u << 20;
RecoveryReporter g_recovery_reporter;

// This process's id, asked of the kernel once and again after a fork.
std::atomic<int> g_pid{0};
int own_pid() {
    int pid = g_pid.load(std::memory_order_relaxed);
    if (pid == 0) {
        static std::once_flag once;
        std::call_once(once, [] { ::pthread_atfork(nullptr, nullptr, [] { g_pid.store(0); }); });
        pid = ::getpid();
        g_pid.store(pid, std::memory_order_relaxed);
    }
    return pid;
}

uint64_t random64() {
    // Seeded anew in a forked process, which would draw its parent's numbers.
    static std::mt19937_64 engine;
    static int seeded_for = 0;
    if (seeded_for != own_pid()) {
        seeded_for = own_pid();
        engine.seed(std::random_device{}() ^ (static_cast<uint64_t>(seeded_for) << 32));
    }
    uint64_t v = 0;
    while (v == 0) v = engine();
    return v;
}

std::string hex16(uint64_t v) {
    static const char* digits = "0123456789abcdef";
    std::string s(16, '0');
    for (int i = 15; i >= 0; --i, v >>= 4) s[static_cast<size_t>(i)] = digits[v & 15];
    return s;
}

fs::path folder_key(const fs::path& folder) {
    std::error_code ec;
    fs::path f = fs::absolute(folder.empty() ? fs::path(".") : folder, ec);
    return (ec ? folder : f).lexically_normal();
}

fs::path memo_of(const fs::path& table) {
    fs::path p = table;
    p.replace_extension(".fpt");
    return p;
}

void append_u16(std::string& s, uint16_t v) {
    char b[2];
    put_u16(b, v);
    s.append(b, 2);
}
void append_u32(std::string& s, uint32_t v) {
    char b[4];
    put_u32(b, v);
    s.append(b, 4);
}
void append_u64(std::string& s, uint64_t v) {
    char b[8];
    put_u64(b, v);
    s.append(b, 8);
}

Result<std::string> whole_file(File& f) {
    const FileStamp st = TRY(f.stat());
    std::string bytes(static_cast<size_t>(st.size), '\0');
    const size_t n = TRY(f.read(bytes.data(), bytes.size(), 0));
    bytes.resize(n);
    return bytes;
}

}  // namespace

namespace {
uint64_t g_headers_epoch = 0;
}  // namespace
uint64_t headers_epoch() { return g_headers_epoch; }

void set_recovery_reporter(RecoveryReporter reporter) { g_recovery_reporter = std::move(reporter); }
void report_recovery(const std::string& line, bool tell_user) {
    if (g_recovery_reporter) g_recovery_reporter(line, tell_user);
}
void set_checkpoint_limits(uint32_t transactions, uint64_t bytes) {
    g_checkpoint_transactions = transactions;
    g_checkpoint_bytes = bytes;
}

// ---------------- this process's journals ----------------

struct Journals {
    std::mutex mutex;
    std::vector<std::unique_ptr<Journal>> list;
    // Every posting asks for its folder's journal: the last absolute folder
    // asked for is kept with its key.
    std::string last_folder;
    fs::path last_key;

    // A reference into this object, valid under the mutex until the next
    // call: a posting asks at every table, and a copy of a path costs more
    // than the look.
    const fs::path& key_of(const fs::path& folder) {
        if (!last_key.empty() && folder.native() == last_folder) return last_key;
        fs::path key = folder_key(folder);
        if (!folder.is_absolute()) {
            other_key = std::move(key);
            return other_key;
        }
        last_folder = folder.native();
        last_key = std::move(key);
        return last_key;
    }
    fs::path other_key;

    // A process that ends in order leaves no journal behind: what its
    // journals hold goes to the disk and they go.  (One that is killed
    // leaves them for the next opening.)  Also the journals made through a
    // file system that is about to be put aside (`made_with`).
    void close(const FileSystem* made_with) {
        std::lock_guard lock(mutex);
        for (auto& j : list) {
            if (!j || (made_with && j->m_fs != made_with)) continue;
            if (!j->m_file || j->m_pid != own_pid()) {
                if (j->m_pid != own_pid()) (void)j->m_file.release();  // a forked copy: the parent's lock stays
                j.reset();
                continue;
            }
            if (!j->m_pending.empty() && !j->checkpoint().ok()) {
                j.reset();  // left for the next opening's repair
                continue;
            }
            (void)j->m_file->truncate(0);
            j->m_file.reset();
            (void)j->m_fs->remove(j->m_path);
            (void)j->m_fs->sync_folder(j->m_folder);
            j.reset();
        }
        std::erase(list, nullptr);
    }
};

namespace {
// Never destroyed: a table closed by a static object's destructor may still
// ask for its journal after the ending process closed them all.
Journals& journals() {
    static Journals* j = [] {
        auto* made = new Journals;
        std::atexit([] { journals().close(nullptr); });
        return made;
    }();
    return *j;
}
}  // namespace

void close_journals_made_with(const FileSystem& fs) { journals().close(&fs); }

Journal::~Journal() = default;

std::string Journal::key(const std::string& table) {
    std::string k = table;
    for (char& c : k)
        if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 32);
    return k;
}

Result<std::unique_ptr<Journal>> Journal::make(FileSystem& fs, const fs::path& folder) {
    std::unique_ptr<Journal> j(new Journal());
    j->m_fs = &fs;
    j->m_folder = folder;
    j->m_pid = own_pid();
    for (int attempt = 0;; ++attempt) {
        const fs::path path = folder / (std::string(kJournalPrefix) + hex16(random64()));
        auto file = fs.open(path, OpenMode::CreateNew);
        if (!file.ok()) {
            if (file.error().code == kErrExists && attempt < 16) continue;
            return std::move(file).error();
        }
        // Locked before anything is written, and still under its name once
        // locked: a repair that took the new, empty file in between for a
        // dead one's has removed it, and another name is tried.
        if (!TRY((*file)->lock(0, 1, LockKind::Write, LockWait::No)) || attempt > 64) {
            if (attempt < 16) continue;
            return busy(path.string());
        }
        const auto now = fs.stat(path);
        const FileStamp mine = TRY((*file)->stat());
        if (!now || !now->same_file(mine)) {
            if (attempt < 16) continue;
            return busy(path.string());
        }
        j->m_path = path;
        j->m_file = std::move(*file);
        break;
    }
    j->m_salt = random64();
    j->m_end = kJournalHeader;
    j->m_written = kJournalHeader;
    TRYV(j->write_header());
    // Its name on the disk, so that a power cut cannot take it away from
    // under the transactions it will hold.
    TRYV(fs.sync_folder(folder));
    return j;
}

Status Journal::write_header() {
    std::string h(kJournalHeader, '\0');
    std::memcpy(h.data(), kMagic, 8);
    put_u32(&h[8], kVersion);
    put_u64(&h[16], m_salt);
    put_u32(&h[24], static_cast<uint32_t>(m_pid));
    const std::string boot = m_fs->boot_id();
    std::memcpy(&h[28], boot.data(), std::min<size_t>(boot.size(), 16));
    char host[64] = {};
    (void)::gethostname(host, sizeof host - 1);
    std::memcpy(&h[44], host, std::strlen(host));
    put_u32(&h[508], crc32(h.data(), 508));
    return m_file->write(h.data(), h.size(), 0);
}

Result<Journal*> Journal::of(const fs::path& folder) {
    Journals& js = journals();
    std::lock_guard lock(js.mutex);
    const fs::path& key = js.key_of(folder);
    const int pid = own_pid();
    for (auto& j : js.list) {
        if (j->m_folder.native() != key.native()) continue;
        if (j->m_pid == pid) return j.get();
        // A forked process shares its parent's lock: the inherited file is
        // left open as it is, and the child makes a journal of its own.
        (void)j->m_file.release();
        j->m_pid = 0;
    }
    std::erase_if(js.list, [&](const auto& j) { return j->m_folder.native() == key.native(); });
    auto made = TRY(make(file_system(), key));
    js.list.push_back(std::move(made));
    return js.list.back().get();
}

Journal* Journal::find(const fs::path& folder) {
    Journals& js = journals();
    std::lock_guard lock(js.mutex);
    const fs::path& key = js.key_of(folder);
    for (auto& j : js.list)
        if (j->m_folder.native() == key.native() && j->m_pid == own_pid()) return j.get();
    return nullptr;
}

bool Journal::pending(const std::string& table) const { return m_pending.count(key(table)) != 0; }
void Journal::forget(const std::string& table) { m_pending.erase(key(table)); }

bool Journal::checkpoint_due() const {
    return m_since_checkpoint >= g_checkpoint_transactions || m_end >= g_checkpoint_bytes;
}

Status Journal::write(const std::vector<JournalPart>& parts, bool durable) {
    size_t total = kRecordHead + kRecordTail;
    for (const auto& p : parts) {
        total += 2 + p.table.size() + 24 + 9;
        for (const auto& im : p.images) total += 13 + im.size();
    }
    if (m_header_due) {
        TRYV(write_header());
        if (durable) TRYV(m_file->sync());
        m_header_due = false;
    }
    // Without durable sync the tables hold every transaction before the next
    // one begins, so each is written over the one before.
    const uint64_t at = durable ? m_end : kJournalHeader;
    if (Status st = write_record(parts, durable, at, total); !st.ok()) {
        withdraw(at, durable);
        return st;
    }
    ++m_seq;
    m_end = at + total;
    ++m_since_checkpoint;
    if (durable)
        for (const auto& p : parts) m_pending[key(p.table)] = {p.table, p.counter};
    return {};
}

void Journal::withdraw(uint64_t at, bool durable) {
    // The record may be whole in the file all the same: its last bytes in,
    // the zeros after them refused (a full disk), or the wait for the disk
    // failed with the bytes in the page cache.
    Status st = m_file->truncate(at);
    if (st.ok()) {
        m_written = std::min<uint64_t>(m_written, at);
    } else {
        const char spoilt[4] = {};
        st = m_file->write(spoilt, sizeof spoilt, at);
    }
    if (st.ok() && durable) st = m_file->sync_all();
    if (!st.ok())
        report_recovery("Nie udało się unieważnić nieudanego zapisu w dzienniku " + m_path.string() + ": " +
                        st.error().message);
}

Status Journal::write_record(const std::vector<JournalPart>& parts, bool durable, uint64_t at, uint64_t total) {
    const uint64_t end = at + total;
    // The record goes out in order: what is gathered here, and each long
    // image straight from its own bytes or its file (a long run's rows are
    // not copied into the record).  The checksum follows the bytes as they go.
    std::string r(kRecordHead, '\0');
    std::memcpy(r.data(), "TVXT", 4);
    put_u64(&r[4], m_salt);
    put_u64(&r[12], m_seq + 1);
    put_u32(&r[20], static_cast<uint32_t>(total));
    put_u16(&r[24], static_cast<uint16_t>(parts.size()));
    r.reserve(std::min<size_t>(total, 2 * kJournalGathered));
    uint64_t next = at;
    uint32_t crc = 0;
    auto send = [&](std::string_view bytes) -> Status {
        crc = crc32(bytes.data(), bytes.size(), crc);
        TRYV(m_file->write(bytes.data(), bytes.size(), next));
        next += bytes.size();
        return {};
    };
    auto send_from = [&](File& source, uint64_t from, uint64_t length) -> Status {
        std::string part(static_cast<size_t>(std::min<uint64_t>(length, kSourcePart)), '\0');
        for (uint64_t done = 0; done < length;) {
            const size_t n = static_cast<size_t>(std::min<uint64_t>(length - done, part.size()));
            if (TRY(source.read(part.data(), n, from + done)) < n)
                return corrupt(source.name(), "ucięte wiersze zapisywanej zmiany");
            TRYV(send(std::string_view(part.data(), n)));
            done += n;
        }
        return {};
    };
    for (const auto& p : parts) {
        append_u16(r, static_cast<uint16_t>(p.table.size()));
        r += p.table;
        append_u64(r, p.device);
        append_u64(r, p.inode);
        append_u32(r, p.made);
        append_u16(r, p.header_length);
        append_u16(r, p.record_length);
        append_u32(r, p.counter);
        r.push_back(static_cast<char>(p.barrier ? 1 : 0));
        append_u32(r, static_cast<uint32_t>(p.images.size()));
        for (const auto& im : p.images) {
            r.push_back(static_cast<char>(im.file));
            append_u64(r, im.offset);
            append_u32(r, static_cast<uint32_t>(im.size()));
            if (!im.source && im.bytes.size() < kJournalGathered) {
                r += im.bytes;
                continue;
            }
            TRYV(send(r));
            r.clear();
            TRYV(im.source ? send_from(*im.source, im.offset, im.length) : send(im.bytes));
        }
    }
    crc = crc32(r.data(), r.size(), crc);
    append_u32(r, crc);
    r.append("TEND", 4);
    // Past the blocks the file has: a stretch of zeros with it (see kJournalStretch).
    if (end > m_written)
        r.resize(r.size() + ((end + kJournalStretch - 1) / kJournalStretch * kJournalStretch - end), '\0');
    // Without durable sync a record gathered whole goes over the one before
    // inside the blocks the file holds: it is copied into the file's
    // writable mapping where there is one, which saves a system call a
    // posting.  A copy a kill cuts short fails its checksum, as a write cut
    // short does, and nothing of the posting has reached a table yet.
    if (!durable && next == at && next + r.size() <= m_written)
        if (char* into = writable(next + r.size()); into && mapped_copy(into + next, r.data(), r.size())) {
            // The record before the tables' rows, as a write would be.
            __atomic_thread_fence(__ATOMIC_RELEASE);
            return {};
        }
    TRYV(m_file->write(r.data(), r.size(), next));
    m_written = std::max(m_written, next + r.size());
    if (durable) TRYV(m_file->sync());
    return {};
}

char* Journal::writable(uint64_t end) {
    if (m_map && end <= m_map_size) return m_map;
    if (m_map_refused) return nullptr;
    // Past the blocks the file holds, so that it is mapped again seldom;
    // only bytes inside them are touched.
    const uint64_t size = (end / kJournalStretch + 2) * kJournalStretch;
    m_map = m_file->map_writable(size);
    m_map_size = m_map ? size : 0;
    m_map_refused = m_map == nullptr;
    return m_map;
}

Status Journal::checkpoint() {
    std::vector<std::unique_ptr<File>> files;
    std::vector<SyncJob> jobs;
    for (const auto& [k, entry] : m_pending) {
        for (const fs::path& p : {m_folder / entry.first, memo_of(m_folder / entry.first)}) {
            const auto found = m_fs->find(p);
            if (!found) continue;
            auto f = m_fs->open(*found, OpenMode::ReadOnly);
            if (!f.ok()) continue;  // gone: nothing of it to keep
            files.push_back(std::move(*f));
            jobs.push_back({files.back().get(), false});
        }
    }
    TRYV(sync_side_by_side(jobs));
    files.clear();
    m_salt = random64();
    m_seq = 0;
    m_end = kJournalHeader;
    m_since_checkpoint = 0;
    m_header_due = true;
    TRYV(write_header());
    TRYV(m_file->sync());
    m_header_due = false;
    // The tables this process wrote last need no sync of their own before
    // the next writer's change any more.
    for (const auto& [k, entry] : m_pending) {
        const auto found = m_fs->find(m_folder / entry.first);
        if (!found) continue;
        auto f = m_fs->open(*found, OpenMode::ReadWrite);
        if (!f.ok()) continue;
        File& t = **f;
        if (!t.lock(kGuardLock, 1, LockKind::Write, LockWait::Yes).value_or(false)) continue;
        char h[32];
        if (t.read(h, 32, 0).value_or(0) == 32 && get_u32(h + 16) == entry.second && (h[kHeaderFlags] & kJournaled)) {
            const char flags = static_cast<char>(h[kHeaderFlags] & ~kJournaled);
            ++g_headers_epoch;
            (void)t.write(&flags, 1, kHeaderFlags);
        }
        t.unlock(kGuardLock, 1);
    }
    m_pending.clear();
    return {};
}

void Journal::let_go(Journal* journal) {
    Journals& js = journals();
    std::lock_guard lock(js.mutex);
    // Closed as a killed process leaves it: the lock goes, the file stays.
    std::erase_if(js.list, [&](const auto& j) { return j.get() == journal; });
}

void drop_journals() {
    Journals& js = journals();
    std::lock_guard lock(js.mutex);
    js.list.clear();
}

// ---------------- the repair ----------------

namespace {

struct Part {
    uint64_t device = 0, inode = 0;
    uint32_t made = 0;
    uint16_t header_length = 0, record_length = 0;
    uint32_t counter = 0;
    bool barrier = false;
    size_t journal = 0;
    uint64_t order = 0;  // the transaction's place in its journal
    std::vector<JournalImage> images;
};

struct TableParts {
    std::string name;  // as the journal wrote it
    std::vector<Part> parts;
};

// The committed transactions of a journal, in order: records of its salt
// with their sequence numbers following each other and whole checksums.
std::vector<std::vector<JournalPart>> read_transactions(std::string_view bytes) {
    std::vector<std::vector<JournalPart>> out;
    if (bytes.size() < kJournalHeader || std::memcmp(bytes.data(), kMagic, 8) != 0 ||
        get_u32(bytes.data() + 508) != crc32(bytes.data(), 508))
        return out;
    const uint64_t salt = get_u64(bytes.data() + 16);
    uint64_t expected = 0;
    for (size_t at = kJournalHeader; at + kRecordHead + kRecordTail <= bytes.size();) {
        const char* r = bytes.data() + at;
        if (std::memcmp(r, "TVXT", 4) != 0 || get_u64(r + 4) != salt) break;
        const uint64_t seq = get_u64(r + 12);
        if (expected != 0 && seq != expected) break;
        const uint32_t len = get_u32(r + 20);
        if (len < kRecordHead + kRecordTail || at + len > bytes.size()) break;
        if (std::memcmp(r + len - 4, "TEND", 4) != 0 || get_u32(r + len - 8) != crc32(r, len - 8)) break;
        std::vector<JournalPart> parts;
        const size_t end = len - kRecordTail;
        size_t p = kRecordHead;
        bool whole = true;
        auto need = [&](size_t n) { return p + n <= end; };
        for (uint16_t t = 0, n = get_u16(r + 24); t < n && whole; ++t) {
            JournalPart part;
            if (!need(2)) {
                whole = false;
                break;
            }
            const uint16_t nl = get_u16(r + p);
            p += 2;
            if (!need(nl + 33u)) {
                whole = false;
                break;
            }
            part.table.assign(r + p, nl);
            p += nl;
            part.device = get_u64(r + p);
            part.inode = get_u64(r + p + 8);
            part.made = get_u32(r + p + 16);
            part.header_length = get_u16(r + p + 20);
            part.record_length = get_u16(r + p + 22);
            p += 24;
            part.counter = get_u32(r + p);
            part.barrier = (r[p + 4] & 1) != 0;
            const uint32_t images = get_u32(r + p + 5);
            p += 9;
            for (uint32_t i = 0; i < images; ++i) {
                if (!need(13)) {
                    whole = false;
                    break;
                }
                JournalImage im;
                im.file = static_cast<uint8_t>(r[p]);
                im.offset = get_u64(r + p + 1);
                const uint32_t bl = get_u32(r + p + 9);
                p += 13;
                if (!need(bl)) {
                    whole = false;
                    break;
                }
                im.bytes.assign(r + p, bl);
                p += bl;
                part.images.push_back(std::move(im));
            }
            parts.push_back(std::move(part));
        }
        if (!whole) break;
        out.push_back(std::move(parts));
        expected = seq + 1;
        at += len;
    }
    return out;
}

struct DeadJournal {
    fs::path path;
    std::unique_ptr<File> file;
};

std::string upper(std::string s) {
    for (char& c : s)
        if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 32);
    return s;
}

// A table file as a journal part names it: the file itself (device and
// inode) and what its header says of when and how it was made.  A part of
// another identity was written for another file of the table's name (the
// table made anew or put back from a copy since).
using FileIdentity = std::tuple<uint64_t, uint64_t, uint32_t, uint16_t, uint16_t>;
FileIdentity identity_of(const FileStamp& st, const char* header) {
    return {st.device, st.inode, get_u32(header + 24), get_u16(header + 8), get_u16(header + 10)};
}
template <class P>
FileIdentity identity_of(const P& part) {
    return {part.device, part.inode, part.made, part.header_length, part.record_length};
}

// One table put right: the parts the rule picks written again, the run a
// dead writer left open closed, the change counter moved on so that every
// handle's index files count as stale and are rebuilt.
Status repair_table(FileSystem& fs, const fs::path& folder, TableParts& tp, std::vector<std::string>& done) {
    const auto path = fs.find(folder / tp.name);
    if (!path) return {};  // the table is gone: nothing to put back
    auto file = TRY(fs.open(*path, OpenMode::ReadWrite));
    if (!TRY(file->lock(kGuardLock, 1, LockKind::Write, LockWait::Yes))) return busy(path->string());
    struct Unlock {
        File& f;
        ~Unlock() { f.unlock(kGuardLock, 1); }
    } unlock{*file};
    char h[32];
    if (TRY(file->read(h, 32, 0)) < 32) return corrupt(path->string(), "za krótki nagłówek");
    // Parts written for another file of this name are not this file's.
    const FileIdentity id = identity_of(TRY(file->stat()), h);
    std::erase_if(tp.parts, [&](const Part& p) { return identity_of(p) != id; });
    const uint32_t counter = get_u32(h + 16);
    const uint8_t flags = static_cast<uint8_t>(h[kHeaderFlags]);
    const uint32_t settled = counter - ((flags & kRunOpen) ? 1 : 0);
    std::sort(tp.parts.begin(), tp.parts.end(), [](const Part& a, const Part& b) {
        return a.counter != b.counter ? a.counter < b.counter : a.order < b.order;
    });
    std::vector<const Part*> replay;
    if (!tp.parts.empty() && tp.parts.back().counter >= settled) {
        size_t from = 0;
        for (size_t i = 0; i < tp.parts.size(); ++i)
            if (tp.parts[i].barrier) from = i;
        for (size_t i = from; i < tp.parts.size(); ++i) replay.push_back(&tp.parts[i]);
    }
    if (replay.empty() && !(flags & (kRunOpen | kJournaled))) return {};
    ++g_headers_epoch;
    std::unique_ptr<File> memo;
    uint32_t top = counter;
    for (const Part* part : replay) {
        top = std::max(top, part->counter);
        for (const JournalImage& im : part->images) {
            File* target = file.get();
            if (im.file == kImageMemo) {
                if (!memo) {
                    const auto mp = fs.find(memo_of(*path));
                    if (!mp) return corrupt(memo_of(*path).string(), "brak pliku notatek");
                    memo = TRY(fs.open(*mp, OpenMode::ReadWrite));
                }
                target = memo.get();
            }
            TRYV(target->write(im.bytes.data(), im.bytes.size(), im.offset));
        }
    }
    // The run closed and the counter moved past everything journalled.
    char now[32];
    if (TRY(file->read(now, 32, 0)) < 32) return corrupt(path->string(), "za krótki nagłówek");
    put_u32(now + 16, std::max(top, get_u32(now + 16)) + 1);
    now[kHeaderFlags] = static_cast<char>(static_cast<uint8_t>(now[kHeaderFlags]) & ~(kRunOpen | kJournaled));
    TRYV(file->write(now + kHeaderFlags, 32 - kHeaderFlags, kHeaderFlags));
    std::vector<SyncJob> jobs{{file.get(), true}};
    if (memo) jobs.push_back({memo.get(), false});
    TRYV(sync_side_by_side(jobs));
    if (!replay.empty()) {
        done.push_back(path->filename().string());
    } else {
        report_recovery("Naprawa po awarii: odrzucono niedokończone zmiany zbioru " + path->filename().string() +
                        " (indeksy zbioru zostaną odbudowane)");
    }
    return {};
}

}  // namespace

namespace {
// A transaction one of whose tables is not the file it was written for any
// more (made anew, put back from a copy, or gone) is dropped whole: the
// books never get a posting in part.  The tables it touched keep what their
// files hold, and a run a dead writer left open there is closed as for any
// posting not committed.  (Of one journal only the last transaction can be
// missing from its tables: a process whose write into a table fails lets
// its journal go, see Journal::let_go(), so the ones before it are in the
// files already and a later one never builds on a dropped one that is not.)
void drop_parts_of_tables_made_anew(FileSystem& fs, const fs::path& folder,
                                    std::vector<std::vector<std::vector<JournalPart>>>& transactions) {
    std::map<std::string, std::optional<FileIdentity>> known;
    const auto identity = [&](const std::string& table) {
        const std::string key = upper(table);
        if (auto it = known.find(key); it != known.end()) return it->second;
        std::optional<FileIdentity> id;
        if (const auto path = fs.find(folder / table)) {
            if (auto file = fs.open(*path, OpenMode::ReadOnly); file.ok()) {
                char h[32];
                const auto st = (*file)->stat();
                if (st.ok() && (*file)->read(h, 32, 0).value_or(0) == 32) id = identity_of(*st, h);
            }
        }
        known[key] = id;
        return id;
    };
    for (auto& journal : transactions) {
        std::erase_if(journal, [&](const std::vector<JournalPart>& tx) {
            const bool drop = std::any_of(tx.begin(), tx.end(), [&](const JournalPart& p) {
                const auto id = identity(p.table);
                return !id || *id != identity_of(p);
            });
            if (drop) {
                std::string names;
                for (const JournalPart& p : tx) names += (names.empty() ? "" : ", ") + p.table;
                report_recovery("Naprawa po awarii: pominięto zapis przerwanej zmiany zbiorów " + names +
                                ", bo któryś z nich został utworzony na nowo");
            }
            return drop;
        });
    }
}

// The journals of the folder whose processes are gone, each locked for the
// caller (a running workstation's is never taken).
std::vector<DeadJournal> dead_journals(FileSystem& fs, const fs::path& folder) {
    const Journal* own = Journal::find(folder);
    std::vector<DeadJournal> dead;
    // The folder as it is now: a start-up's reading made more than a moment
    // ago is made again, for a journal may have been left since.  A reading
    // of a moment ago stands: a journal left after it is one of a
    // workstation that stopped after it, which is repaired as one that stops
    // just after a reading made here would be, at the next look at its
    // tables or the next start.  The reading then serves the start-up's own
    // lookups too.
    forget_folder_reading_older_than(folder, kReadingOfAMoment);
    std::vector<std::string> names;
    each_folder_name(folder, [&](std::string_view name) {
        if (name.starts_with(kJournalPrefix)) names.emplace_back(name);
        return false;
    });
    for (const std::string& name : names) {
        const fs::path path = folder / name;
        if (own && own->path() == path) continue;
        auto file = fs.open(path, OpenMode::ReadWrite);
        if (!file.ok()) continue;  // gone meanwhile
        const auto locked = (*file)->lock(0, 1, LockKind::Write, LockWait::No);
        if (!locked.ok() || !*locked) continue;  // its workstation is at work: never touched
        const auto now = fs.stat(path);
        const auto mine = (*file)->stat();
        if (!now || !mine.ok() || !now->same_file(*mine)) continue;  // another repair took it
        dead.push_back({path, std::move(*file)});
    }
    return dead;
}

// Emptied before they go: a repair that opened one meanwhile finds nothing
// to do.
Status remove_journals(FileSystem& fs, const fs::path& folder, std::vector<DeadJournal>& dead) {
    for (DeadJournal& d : dead) {
        (void)d.file->truncate(0);
        (void)fs.remove(d.path);
        d.file.reset();
    }
    return fs.sync_folder(folder);
}
}  // namespace

Status discard_dead_journals(const fs::path& folder_in) {
    FileSystem& fs = file_system();
    const fs::path folder = folder_key(folder_in);
    auto dead = dead_journals(fs, folder);
    if (dead.empty()) return {};
    return remove_journals(fs, folder, dead);
}

Status recover_journals(FileSystem& fs, const fs::path& folder_in) {
    const fs::path folder = folder_key(folder_in);
    std::vector<DeadJournal> dead = dead_journals(fs, folder);
    std::vector<std::vector<std::vector<JournalPart>>> transactions;
    for (DeadJournal& d : dead) {
        auto bytes = whole_file(*d.file);
        if (!bytes.ok()) return std::move(bytes).error();
        transactions.push_back(read_transactions(*bytes));
    }
    if (dead.empty()) return {};
    drop_parts_of_tables_made_anew(fs, folder, transactions);
    std::map<std::string, TableParts> tables;
    for (size_t j = 0; j < transactions.size(); ++j) {
        uint64_t order = 0;
        for (auto& tx : transactions[j]) {
            ++order;
            for (auto& part : tx) {
                TableParts& tp = tables[upper(part.table)];
                if (tp.name.empty()) tp.name = part.table;
                tp.parts.push_back(Part{part.device, part.inode, part.made, part.header_length, part.record_length,
                                        part.counter, part.barrier, j, order, std::move(part.images)});
            }
        }
    }
    std::vector<std::string> done;
    for (auto& [k, tp] : tables) TRYV(repair_table(fs, folder, tp, done));
    if (!done.empty()) {
        std::string list;
        for (const auto& n : done) list += (list.empty() ? "" : ", ") + n;
        report_recovery(
            "Naprawa po awarii: dokończono zapis przerwany na stanowisku, które przestało działać (zbiory: " + list +
            "); indeksy tych zbiorów zostaną odbudowane");
    }
    return remove_journals(fs, folder, dead);
}

}  // namespace tvx::dbf

// The index file: a B+tree of fixed-length composites (key + record number).
// Deletions leave pages underfull (never merged); a reindex packs them again.
#include <sys/mman.h>
#include <unistd.h>
#include <zlib.h>

#include <algorithm>
#include <array>
#include <atomic>
#include <bit>
#include <cctype>
#include <chrono>
#include <cstdlib>
#include <new>
#include <unordered_map>

#include "dbf/checks.h"
#include "dbf/engine.h"
#include "dbf/mapped.h"
#include "dbf/errors.h"

namespace tvx::dbf {
namespace {

constexpr char kSignature[8] = {'T', 'V', 'X', 'N', 'D', 'X', 0x1A, 0x01};
constexpr uint8_t kLeaf = 1;
constexpr uint8_t kInner = 2;
constexpr size_t kHeaderBytes = 512;
constexpr uint16_t kFlagClean = 1;
constexpr uint16_t kFlagMarked = 2;
constexpr size_t kBootAt = 336;
constexpr size_t kBootBytes = 16;
constexpr size_t kMarkTimeAt = 352;
// The bytes of every open index file of the process, which the page cache
// is sized by unless told its size.
uint64_t g_index_bytes = 0;

uint8_t kind_of(const char* d) { return static_cast<uint8_t>(d[0]); }
int count_of(const char* d) { return get_u16(&d[2]); }
void set_count(char* d, int n) { put_u16(&d[2], static_cast<uint16_t>(n)); }
uint32_t next_of(const char* d) { return get_u32(&d[4]); }
uint32_t prev_of(const char* d) { return get_u32(&d[8]); }
// The same for pages being built in a buffer of their own.
void set_count(std::vector<char>& d, int n) { set_count(d.data(), n); }

// Compares entry `a` with `key` from byte `from` on, the bytes before it
// being known equal: below zero, zero or above as memcmp does, with `same`
// set to the number of equal leading bytes.  Eight bytes a step: a key is a
// few dozen bytes, and the call of memcmp would cost more than the comparing.
int compare_from(const char* a, std::string_view key, size_t from, size_t& same) {
    const char* k = key.data();
    const size_t n = key.size();
    size_t i = from;
    for (; i + 8 <= n; i += 8) {
        uint64_t x, y;
        std::memcpy(&x, a + i, 8);
        std::memcpy(&y, k + i, 8);
        if (x != y) {
            x = __builtin_bswap64(x);
            y = __builtin_bswap64(y);
            same = i + static_cast<size_t>(std::countl_zero(x ^ y) >> 3);
            return x < y ? -1 : 1;
        }
    }
    for (; i < n; ++i)
        if (a[i] != k[i]) {
            same = i;
            return static_cast<unsigned char>(a[i]) < static_cast<unsigned char>(k[i]) ? -1 : 1;
        }
    same = n;
    return 0;
}

// The first of the leaf entries [lo, hi) of `base` (entries of `e` bytes)
// not below `key`, `hi` when none; `below` and `above` are the leading bytes
// the key is known to share with the entries just outside that range.
int leaf_slot(const char* base, size_t e, std::string_view key, int lo, int hi, size_t below, size_t above) {
    while (lo < hi) {
        const int mid = (lo + hi) / 2;
        // Both entries the next step may look at, asked of the memory now.
        __builtin_prefetch(base + ((lo + mid) / 2) * e);
        __builtin_prefetch(base + ((mid + 1 + hi) / 2) * e);
        size_t same;
        if (compare_from(base + mid * e, key, std::min(below, above), same) < 0) {
            lo = mid + 1;
            below = same;
        } else {
            hi = mid;
            above = same;
        }
    }
    return lo;
}

// The first `head` (at most eight) bytes of an entry as a number, in the
// order of the bytes.
uint64_t head_word(const char* d, size_t head) {
    uint64_t w = 0;
    std::memcpy(&w, d, head);
    return __builtin_bswap64(w);
}

// The child of an inner page (entries of `e` bytes and a child number) to
// descend into for `key`: the last whose smallest composite is below the
// key (not above it, for an insert).
int inner_child(const char* p, size_t e, std::string_view key, bool for_insert) {
    const size_t ie = e + 4;
    int lo = 1, hi = count_of(p);  // search in [1, n)
    const char* base = &p[kNodeHeader];
    // The entries between the two bounds share with the key as many
    // leading bytes as both bounds do: those are not compared again.
    size_t below = 0, above = 0;
    while (lo < hi) {
        const int mid = (lo + hi) / 2;
        // Both entries the next step may look at, asked of the memory
        // now: a page is seldom in the processor's cache.
        __builtin_prefetch(base + ((lo + mid) / 2) * ie);
        __builtin_prefetch(base + ((mid + 1 + hi) / 2) * ie);
        size_t same;
        const int c = compare_from(base + mid * ie, key, std::min(below, above), same);
        if (c < 0 || (for_insert && c == 0)) {
            lo = mid + 1;
            below = same;
        } else {
            hi = mid;
            above = same;
        }
    }
    return lo - 1;
}

// The same over an inner page's search arrays (see IndexFile::inner_index()):
// the first eight bytes of its entries compared as numbers, and an entry's
// bytes only where those are equal.
int inner_child(const CachedPage& pg, size_t e, std::string_view key, bool for_insert) {
    const uint64_t* words = pg.words.get();
    const char* base = &pg.data[kNodeHeader];
    const size_t ie = e + 4;
    const size_t head = std::min({e, size_t{8}, key.size()});
    const uint64_t mask = head == 8 ? ~uint64_t{0} : ~(~uint64_t{0} >> (8 * head));
    const uint64_t kw = head_word(key.data(), head);
    int lo = 1, hi = pg.words_n;  // search in [1, n)
    while (lo < hi) {
        const int mid = (lo + hi) / 2;
        const uint64_t w = words[mid] & mask;
        size_t same;
        const int c = w != kw             ? (w < kw ? -1 : 1)
                      : key.size() > head ? compare_from(base + mid * ie, key, head, same)
                                          : 0;
        if (c < 0 || (for_insert && c == 0)) {
            lo = mid + 1;
        } else {
            hi = mid;
        }
    }
    return lo - 1;
}

// CRC-32 of the page without its own CRC field.
uint32_t page_crc(const char* d) { return crc32(d + 16, kPageSize - 16, crc32(d, 12)); }

// Whether a page's bytes in the file (read in place, not copied) make a
// node that may be read: its kind, its count and its checksum.
bool sound_node(const char* d, size_t entry_size) {
    const uint8_t kind = kind_of(d);
    if (kind != kLeaf && kind != kInner) return false;
    const int cap = static_cast<int>((kPageSize - kNodeHeader) / (kind == kLeaf ? entry_size : entry_size + 4));
    const int n = count_of(d);
    return n <= cap && (kind == kLeaf || n > 0) && get_u32(&d[12]) == page_crc(d);
}

}  // namespace

Error IndexFile::damaged(std::string_view what) const {
    m_broken = true;
    return corrupt(m_file ? m_file->name() : m_tag, what);
}

int IndexFile::compare(const char* a, std::string_view b) const { return std::memcmp(a, b.data(), b.size()); }

// ---------------- header ----------------

Result<bool> IndexFile::read_header() {
    char h[kHeaderBytes];
    const size_t n = TRY(m_file->read(h, kHeaderBytes, 0));
    if (n < kHeaderBytes || std::memcmp(h, kSignature, 8) != 0) return false;
    if (get_u32(h + 508) != crc32(h, 508)) return false;
    if (get_u32(h + 8) != kPageSize || get_u16(h + 12) != m_key_length) return false;
    // The header keeps the first 16 bytes of the tag; a longer name matches on those.
    std::string tag(h + 16, strnlen(h + 16, 16));
    const std::string_view want = std::string_view(m_tag).substr(0, 16);
    if (tag.size() != want.size()) return false;
    for (size_t i = 0; i < tag.size(); ++i)
        if (std::toupper(static_cast<unsigned char>(tag[i])) != std::toupper(static_cast<unsigned char>(want[i])))
            return false;
    const size_t elen = std::min<size_t>(get_u16(h + 72), 256);
    if (!m_expression.empty() && std::string_view(h + 74, elen) != m_expression) return false;
    m_root = get_u32(h + 32);
    m_pages = get_u32(h + 36);
    m_entries = get_u32(h + 40);
    m_height = get_u32(h + 44);
    m_stamp.mtime_ns = static_cast<int64_t>(get_u64(h + 48));
    m_stamp.size = get_u64(h + 56);
    m_stamp.count = get_u32(h + 64);
    m_stamp.change_counter = get_u32(h + 68);
    m_clean = (get_u16(h + 14) & kFlagClean) != 0;
    // A clean tree holds the rows its stamp counts, and no other.
    m_recno_bound = m_clean ? m_stamp.count + 1 : 0;
    m_file_marked = (get_u16(h + 14) & kFlagMarked) != 0;
    m_file_boot.assign(h + kBootAt, kBootBytes);
    m_file_mark_time = static_cast<int64_t>(get_u64(h + kMarkTimeAt));
    m_mark_known = true;
    const FileStamp st = TRY(m_file->stat());
    m_size = st.size;
    m_header_in_file = true;
    if (m_pages < 2 || m_root == 0 || m_root >= m_pages || static_cast<uint64_t>(m_pages) * kPageSize > st.size ||
        m_height < 1 || m_height > 64)
        return false;
    count_bytes();
    return true;
}

Status IndexFile::write_header() {
    // The mark first, as it may change what the header says.
    TRYV(before_write());
    // Only the header's bytes: the rest of page 0 stays zero (or a hole).
    std::array<char, kHeaderBytes> h{};
    std::memcpy(h.data(), kSignature, 8);
    put_u32(&h[8], kPageSize);
    put_u16(&h[12], static_cast<uint16_t>(m_key_length));
    put_u16(&h[14], static_cast<uint16_t>((m_clean ? kFlagClean : 0) | (m_file_marked ? kFlagMarked : 0)));
    if (m_file_marked) {
        std::memcpy(&h[kBootAt], m_file_boot.data(), std::min(m_file_boot.size(), kBootBytes));
        put_u64(&h[kMarkTimeAt], static_cast<uint64_t>(m_file_mark_time));
    }
    std::memcpy(&h[16], m_tag.data(), std::min<size_t>(m_tag.size(), 16));
    put_u32(&h[32], m_root);
    put_u32(&h[36], m_pages);
    put_u32(&h[40], m_entries);
    put_u32(&h[44], m_height);
    put_u64(&h[48], static_cast<uint64_t>(m_stamp.mtime_ns));
    put_u64(&h[56], m_stamp.size);
    put_u32(&h[64], m_stamp.count);
    put_u32(&h[68], m_stamp.change_counter);
    const size_t elen = std::min<size_t>(m_expression.size(), 256);
    put_u16(&h[72], static_cast<uint16_t>(elen));
    std::memcpy(&h[74], m_expression.data(), elen);
    put_u32(&h[508], crc32(h.data(), 508));
    TRYV(put_bytes(h.data(), h.size(), 0, m_header_in_file));
    m_header_in_file = true;
    m_header_dirty = false;
    return {};
}

void IndexFile::use_marks(std::string boot, bool write) {
    m_boot = boot.size() == kBootBytes ? std::move(boot) : std::string();
    m_writes_marks = write && !m_boot.empty();
}

Status IndexFile::peek_mark() {
    char h[kHeaderBytes];
    const char* p = h;
    if (const char* m = m_header_in_file ? mapped_page(0, kHeaderBytes) : nullptr) {
        if (!mapped_copy(h, m, kHeaderBytes)) return mapped_fault(m_file->name());
    } else if (TRY(m_file->read(h, kHeaderBytes, 0)) < kHeaderBytes) {
        return damaged("ucięty nagłówek indeksu");
    }
    m_file_marked = (get_u16(p + 14) & kFlagMarked) != 0;
    m_file_boot.assign(p + kBootAt, kBootBytes);
    m_file_mark_time = static_cast<int64_t>(get_u64(p + kMarkTimeAt));
    m_mark_known = true;
    return {};
}

Result<bool> IndexFile::begin_mark() {
    if (m_marking) return false;
    if (!m_mark_known) TRYV(peek_mark());
    if (!m_writes_marks || !durable_sync() || (m_file_marked && m_file_boot == m_boot)) return false;
    m_file_marked = true;
    m_file_boot = m_boot;
    m_file_mark_time =
        std::chrono::duration_cast<std::chrono::seconds>(std::chrono::system_clock::now().time_since_epoch()).count();
    m_marking = true;
    Status st = write_header();
    if (!st.ok()) mark_failed();
    return st.ok() ? Result<bool>(true) : Result<bool>(std::move(st).error());
}

void IndexFile::mark_failed() {
    // Not known to be on the disk: looked at (and made) again next time.
    m_marking = false;
    m_mark_known = false;
}

void IndexFile::mark_on_disk() {
    m_marking = false;
    m_unsynced = false;
}

// The first write after a flush marks the file, and waits until the mark
// is on the disk: from then on a power cut leaves it marked, whatever part
// of the later writes reached the disk.  (The table marks all its index
// files at once before it writes them; this is for the writes it did not
// foresee.)
Status IndexFile::before_write() {
    if (!TRY(begin_mark())) return {};
    if (Status st = m_file->sync(); !st.ok()) {
        mark_failed();
        return st;
    }
    mark_on_disk();
    return {};
}

bool IndexFile::old_mark(std::chrono::seconds age) const {
    if (!m_file_marked) return false;
    const int64_t now =
        std::chrono::duration_cast<std::chrono::seconds>(std::chrono::system_clock::now().time_since_epoch()).count();
    return now - m_file_mark_time > age.count() || now < m_file_mark_time;
}

Status IndexFile::end_mark() {
    if (!m_mark_known) TRYV(peek_mark());
    if (!m_file_marked) return {};
    m_file_marked = false;
    m_marking = true;
    Status st = write_header();
    m_marking = false;
    // The header without the mark needs no flush of its own.
    m_unsynced = false;
    return st;
}

// A shared table rewrites a leaf and every header of its index files for
// each changed row; through the mapping that is a copy into the page cache,
// which every process reads, instead of two system calls per index.  The
// copy is in the page cache as soon as it is made, as a write's would be,
// and a process killed in the middle leaves what a killed write leaves.
// Only bytes already written to the file go through the mapping: they need
// no new blocks, so a full disk shows as a failed write, never in a copy.
Status IndexFile::put_bytes(const char* data, size_t n, uint64_t off, bool in_file) {
    TRYV(before_write());
    m_unsynced = true;
    if (in_file) {
        if (char* w = mapped_page(off, n)) {
            if (!mapped_copy(w, data, n)) return mapped_fault(m_file->name());
            // The header goes out after the pages it describes, as with writes.
            __atomic_thread_fence(__ATOMIC_RELEASE);
            return {};
        }
    }
    TRYV(m_file->write(data, n, off));
    if (off + n > m_size) {
        m_size = off + n;
        count_bytes();
    }
    return {};
}

// The writable mapping, reaching past what the file holds so that a growing
// file is not mapped again for every new page; nullptr where the file
// cannot be mapped so.
char* IndexFile::writable(uint64_t end) {
    if (m_wmap && end <= m_wmap_size) return m_wmap;
    if (m_wmap_refused) return nullptr;
    constexpr uint64_t kStep = 8u << 20;
    const uint64_t size = ((end + std::max(kStep, end / 4)) / kStep + 1) * kStep;
    m_wmap = m_file->map_writable(size);
    m_wmap_size = m_wmap ? size : 0;
    m_wmap_refused = m_wmap == nullptr;
    m_touched.clear();
    m_touched_count = 0;
    return m_wmap;
}

// Pages touched through the mapping stay in the process's memory beside
// the cache: the mapping serves the pages it already holds and new ones
// while they are few (a shared table's headers and busy leaves, rewritten
// at every commit), and the rest go through reads and writes, so that an
// index larger than the cache costs no more memory than its budget.  A
// file only we write (the table open exclusively) writes its pages when
// they leave the cache or at a sync: nothing gained by the mapping there.
// Only bytes the file holds are touched so.
char* IndexFile::mapped_page(uint64_t off, size_t n) {
    constexpr size_t kMappedPages = 512;
    if (m_private || off + n > m_size) return nullptr;
    char* w = writable(off + n);
    if (!w) return nullptr;
    const size_t no = static_cast<size_t>(off / kPageSize);
    if (no >= m_touched.size() || !m_touched[no]) {
        if (m_touched_count >= kMappedPages) return nullptr;
        if (no >= m_touched.size()) m_touched.resize(std::max(no + 1, m_touched.size() * 3 / 2));
        m_touched[no] = true;
        ++m_touched_count;
        // A page first read here (its old bytes, for the checksum) and then
        // written costs two faults, each dear on a virtual machine: it is
        // mapped writable at once, with one call.  Only bytes the file holds,
        // so no block is asked for; a refusal leaves the faults to come.
        const uintptr_t os_page = static_cast<uintptr_t>(::sysconf(_SC_PAGESIZE));
        const uintptr_t from = reinterpret_cast<uintptr_t>(w + off) & ~(os_page - 1);
        const uintptr_t to = reinterpret_cast<uintptr_t>(w + off + n);
        (void)::madvise(reinterpret_cast<void*>(from), to - from, MADV_POPULATE_WRITE);
    }
    return w + off;
}

Result<std::unique_ptr<IndexFile>> IndexFile::open(std::unique_ptr<File> file, std::string_view tag, size_t key_length,
                                                   std::string_view expression) {
    std::unique_ptr<IndexFile> ix(new IndexFile());
    ix->m_file = std::move(file);
    ix->m_tag = std::string(tag);
    ix->m_key_length = key_length;
    ix->m_expression = std::string(expression);
    if (!TRY(ix->read_header())) return ix->damaged("indeks innego formatu lub uszkodzony");
    return ix;
}

void IndexFile::set_private(bool on) {
    if (on && !m_private) look_ahead();
    m_private = on;
}

// ---------------- pages checked ahead ----------------

// A page met for the first time costs a seek the sum of its 8 KB, more than
// the search of a page it has met before; in a big year most pages are met
// for the first time by the first seeks.  So the reading ahead of a file
// only this handle writes checks its pages on the reading's thread, as
// map_in() checks them, while the seeks go on: a page found sound there is
// taken as the seek's own check.  That holds because nobody else writes the
// file while this handle has it (the table's open lock), and what this
// handle writes meanwhile is sound pages (a page caught in the middle of a
// write fails its check there, and the seek checks it itself).  Only pages
// of the tree as it was at the start are taken, and none once the cache is
// dropped (a rebuild makes another tree).
struct IndexFile::AheadChecks {
    AheadChecks(uint32_t n, size_t entry) : pages(n), entry_size(entry), sound((n + 63) / 64) {}
    const uint32_t pages;
    const size_t entry_size;
    std::vector<std::atomic<uint64_t>> sound;  // a bit a page
    std::atomic<uint32_t> found{0};            // the bits set
    std::atomic<bool> wanted{true};            // false: the file gave them up
    std::atomic<bool> done{false};
};

void IndexFile::look_ahead() {
    auto checks = std::make_shared<AheadChecks>(m_pages, entry_size());
    m_ahead_checks = checks;
    // Done when the reading lets go of its look (or never took it).
    struct Finish {
        explicit Finish(std::shared_ptr<AheadChecks> c) : checks(std::move(c)) {}
        Finish(const Finish&) = delete;
        Finish& operator=(const Finish&) = delete;
        ~Finish() { checks->done.store(true, std::memory_order_release); }
        const std::shared_ptr<AheadChecks> checks;
    };
    auto finish = std::make_shared<Finish>(std::move(checks));
    m_file->read_ahead_looking([finish](const char* bytes, uint64_t off, size_t n) {
        AheadChecks& c = *finish->checks;
        for (uint64_t at = (off + kPageSize - 1) / kPageSize * kPageSize; at + kPageSize <= off + n; at += kPageSize) {
            if (!c.wanted.load(std::memory_order_relaxed)) return false;
            const uint64_t no = at / kPageSize;
            if (no >= c.pages) return false;
            if (no != 0 && sound_node(bytes + (at - off), c.entry_size)) {
                c.sound[no / 64].fetch_or(uint64_t{1} << (no % 64), std::memory_order_relaxed);
                c.found.fetch_add(1, std::memory_order_relaxed);
            }
        }
        return true;
    });
}

bool IndexFile::checked_ahead(uint32_t no) const {
    const AheadChecks* c = m_ahead_checks.get();
    return c && no < c->pages && ((c->sound[no / 64].load(std::memory_order_relaxed) >> (no % 64)) & 1) != 0;
}

void IndexFile::forget_ahead() {
    if (m_ahead_checks) m_ahead_checks->wanted.store(false, std::memory_order_relaxed);
    m_ahead_checks.reset();
}

std::optional<uint32_t> IndexFile::looked_ahead() const {
    if (!m_ahead_checks) return 0;
    if (!m_ahead_checks->done.load(std::memory_order_acquire)) return std::nullopt;
    return m_ahead_checks->found.load(std::memory_order_relaxed);
}

Status IndexFile::reload() {
    drop_cache();
    if (!TRY(read_header())) return damaged("indeks uszkodzony");
    return {};
}

// ---------------- the page cache ----------------

// Pages of every open index in one budget, replaced by the clock: a touch
// only sets a page's mark, and the hand, sweeping the pages round, takes the
// first one it finds unmarked (clearing the marks it passes).  Pages are
// given up only at the start of an index operation, so the pages one
// operation holds stay put until it ends (the cache may go over its budget
// meanwhile by the few pages an operation touches).
// The pages' memory, in 2 MB blocks the system may back with huge pages:
// index pages are looked up all over, and on small pages each lookup would
// also miss the processor's address cache.  A block all of whose pages are
// free goes back to the system (but one kept for the next pages).
class PageMemory {
public:
    ~PageMemory() {
        for (auto& [base, b] : m_blocks) ::munmap(reinterpret_cast<void*>(base), kBlock);
    }
    char* take() {
        if (m_open.empty()) grow();
        Block& b = m_blocks[m_open.back()];
        char* p = b.free.back();
        b.free.pop_back();
        if (b.free.empty()) m_open.pop_back();
        return p;
    }
    void give(char* p) {
        const uintptr_t base = reinterpret_cast<uintptr_t>(p) & ~(kBlock - 1);
        Block& b = m_blocks[base];
        if (b.free.empty()) m_open.push_back(base);
        b.free.push_back(p);
        if (b.free.size() == kPerBlock && m_blocks.size() > 1) {
            std::erase(m_open, base);
            ::munmap(reinterpret_cast<void*>(base), kBlock);
            m_blocks.erase(base);
        }
    }

private:
    static constexpr size_t kBlock = 2u << 20;
    static constexpr size_t kPerBlock = kBlock / kPageSize;
    struct Block {
        std::vector<char*> free;
    };
    // Straight from the system, on a 2 MB boundary, so that a free block
    // really goes back: the allocator keeps blocks it handed out once its
    // threshold for mapping has risen past their size (after the first
    // block it unmapped), and a closed table's cache then stayed with the
    // process.
    void grow() {
        const size_t span = 2 * kBlock;
        void* raw = ::mmap(nullptr, span, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
        if (raw == MAP_FAILED) throw std::bad_alloc();
        const uintptr_t from = reinterpret_cast<uintptr_t>(raw);
        const uintptr_t at = (from + kBlock - 1) & ~(kBlock - 1);
        if (at > from) ::munmap(raw, at - from);
        if (from + span > at + kBlock) ::munmap(reinterpret_cast<void*>(at + kBlock), from + span - (at + kBlock));
        char* const mem = reinterpret_cast<char*>(at);
        ::madvise(mem, kBlock, MADV_HUGEPAGE);
        Block& b = m_blocks[at];
        for (size_t i = kPerBlock; i-- > 0;) b.free.push_back(mem + i * kPageSize);
        m_open.push_back(at);
    }
    std::unordered_map<uintptr_t, Block> m_blocks;
    std::vector<uintptr_t> m_open;  // blocks with free pages
};

class PageCache {
public:
    // Never destroyed: tables closed from static destructors (a program's
    // or a benchmark's shared workspace) still give their pages back here.
    static PageCache& the() {
        static PageCache* cache = new PageCache;
        return *cache;
    }
    // Unless set, as large as the open index files (and an eighth more for
    // their growth), at least 64 MB and at most a quarter of the machine's
    // memory: a year's indexes stay in memory where the machine allows.
    size_t budget() const {
        if (m_fixed) return m_budget;
        const size_t files = static_cast<size_t>(g_index_bytes / kPageSize);
        return std::max(m_budget, std::min(files + files / 8, m_machine));
    }
    void set_budget(size_t pages) {
        m_budget = std::max<size_t>(pages, kMinPages);
        m_fixed = true;
    }

    ~PageCache() {
        for (auto& p : m_pages)
            if (p->data) m_memory.give(p->data);
    }
    CachedPage& take(IndexFile* owner, uint32_t no) {
        CachedPage* p;
        if (!m_free.empty()) {
            p = m_free.back();
            m_free.pop_back();
        } else {
            m_pages.push_back(std::make_unique<CachedPage>());
            p = m_pages.back().get();
        }
        if (!p->data) p->data = m_memory.take();
        p->owner = owner;
        p->no = no;
        p->dirty = p->on_disk = false;
        p->lo = kPageSize;
        p->hi = 0;
        p->aside_n = 0;
        p->words_n = 0;
        p->used = true;
        ++m_used;
        return *p;
    }
    void give_back(CachedPage& p) {
        p.owner = nullptr;
        p.dirty = false;
        // Its memory goes back to its block, so that the pages of a closed
        // index free whole blocks for the system.  (A free page kept here
        // instead would hold its block, and a few of them spread over the
        // blocks held on to a closed table's whole cache.)
        m_memory.give(p.data);
        p.data = nullptr;
        p.aside.reset();
        p.aside_bytes = 0;
        p.aside_n = 0;
        p.words.reset();
        p.children.reset();
        p.words_n = 0;
        m_free.push_back(&p);
        --m_used;
    }
    bool over_budget() const { return m_used > budget(); }
    // Back within the budget; a changed page is written first.
    Status trim() {
        const size_t n = m_pages.size();
        const size_t limit = budget();
        for (size_t sweeps = 0; m_used > limit && sweeps < 2 * n + 1; ++sweeps) {
            CachedPage& p = *m_pages[m_hand];
            m_hand = (m_hand + 1) % n;
            if (!p.owner) continue;
            if (p.used) {
                p.used = false;
                continue;
            }
            IndexFile& owner = *p.owner;
            if (p.dirty) TRYV(owner.write_page(p.no, p));
            owner.m_slots[p.no] = {};
            give_back(p);
        }
        return {};
    }

private:
    static constexpr size_t kMinPages = 16;
    PageCache()
        : m_budget(std::max(index_cache_budget_from(std::getenv("TVX_INDEX_CACHE_MB")) / kPageSize, kMinPages)) {
        const char* asked = std::getenv("TVX_INDEX_CACHE_MB");
        m_fixed = asked && *asked;
        m_machine = static_cast<size_t>(quarter_of_memory() / kPageSize);
    }
    bool m_fixed = false;
    size_t m_machine = 0;  // a quarter of the machine's memory, in pages
    PageMemory m_memory;   // destroyed after the pages (declared first)
    size_t m_budget;
    std::vector<std::unique_ptr<CachedPage>> m_pages;  // the clock's round
    std::vector<CachedPage*> m_free;
    size_t m_used = 0;
    size_t m_hand = 0;
};

size_t index_cache_budget_from(const char* megabytes) {
    constexpr size_t kMb = size_t{1} << 20;
    if (!megabytes || !std::isdigit(static_cast<unsigned char>(*megabytes))) return 64 * kMb;
    char* end = nullptr;
    const unsigned long long mb = std::strtoull(megabytes, &end, 10);
    return *end == '\0' && mb > 0 && mb <= kMb ? static_cast<size_t>(mb) * kMb : 64 * kMb;
}

void set_index_cache_budget(size_t bytes) { PageCache::the().set_budget(bytes / kPageSize); }
size_t index_cache_budget() { return PageCache::the().budget() * kPageSize; }

void IndexFile::count_bytes() {
    const uint64_t now = std::max<uint64_t>(m_size, static_cast<uint64_t>(m_pages) * kPageSize);
    g_index_bytes += now - m_counted;
    m_counted = now;
}

IndexFile::~IndexFile() {
    forget_ahead();
    g_index_bytes -= m_counted;
    for (const Slot& s : m_slots)
        if (s.page) PageCache::the().give_back(*s.page);
}

void IndexFile::drop_cache() {
    ++m_version;
    m_hint = 0;
    m_recno_bound = 0;
    m_checked.clear();
    forget_ahead();
    for (Slot& s : m_slots)
        if (s.page) {
            PageCache::the().give_back(*s.page);
            s = {};
        }
    m_dirty.clear();
}

// ---------------- pages ----------------

inline IndexFile::Page* IndexFile::cached(uint32_t no) {
    Page* p = held(no);
    if (p && p->aside_n > 0) settle(no, *p);
    return p;
}

// Page numbers are dense, so a cached page is found by its number in a vector.
IndexFile::Page& IndexFile::remember(uint32_t no) {
    Page& p = PageCache::the().take(this, no);
    if (no >= m_slots.size()) m_slots.resize(std::max<size_t>(no + 1, m_slots.size() * 3 / 2));
    m_slots[no] = {&p, p.data};
    return p;
}

void IndexFile::mark_dirty(uint32_t no, Page& p) {
    p.words_n = 0;
    if (p.dirty) return;
    p.dirty = true;
    m_dirty.push_back(no);
}

void IndexFile::changed(uint32_t no, Page& p, size_t lo, size_t hi) {
    mark_dirty(no, p);
    if (lo < hi) {
        p.lo = std::min<uint32_t>(p.lo, static_cast<uint32_t>(std::max(lo, kNodeHeader)));
        p.hi = std::max<uint32_t>(p.hi, static_cast<uint32_t>(hi));
    }
}

namespace {

// A raw CRC register run on over n zero bytes: multiplied by x^(8n) mod P.
// The product is linear in the register, so for each power of two up to a
// page, a table per register byte gives it in four lookups (tables made
// once, from zlib's own multiplication).
uint32_t shift_zeros(uint32_t c, size_t n) {
    struct Tables {
        uint32_t t[14][4][256];
        Tables() {
            for (int k = 0; k < 14; ++k) {
                const uLong op = crc32_combine_gen(static_cast<z_off_t>(size_t{1} << k));
                for (int b = 0; b < 4; ++b)
                    for (uint32_t j = 0; j < 256; ++j)
                        t[k][b][j] = static_cast<uint32_t>(crc32_combine_op(j << (8 * b), 0, op));
            }
        }
    };
    static const Tables tables;
    for (int k = 0; n != 0; ++k, n >>= 1) {
        if (!(n & 1)) continue;
        const auto& t = tables.t[k];
        c = t[0][c & 0xFF] ^ t[1][(c >> 8) & 0xFF] ^ t[2][(c >> 16) & 0xFF] ^ t[3][c >> 24];
    }
    return c;
}

// The checksum a page's bytes contribute to its CRC where they differ from
// `old`, placed as if followed by `after` more bytes: CRC-32 is linear, so
// crc(new) = crc(old) ^ this, summed over the changed runs.
uint32_t crc_delta(const char* old, const char* now, size_t n, size_t after) {
    if (std::memcmp(old, now, n) == 0) return 0;
    alignas(64) unsigned char x[kPageSize];
    size_t i = 0;
    for (; i + 8 <= n; i += 8) {
        uint64_t a, b;
        std::memcpy(&a, old + i, 8);
        std::memcpy(&b, now + i, 8);
        a ^= b;
        std::memcpy(x + i, &a, 8);
    }
    for (; i < n; ++i) x[i] = static_cast<unsigned char>(old[i] ^ now[i]);
    const uint32_t raw = ~crc32(x, n, 0xFFFFFFFFu);
    return shift_zeros(raw, after);
}

// The same for a page's head (bytes 0-11, the kind, count and links), which
// changes at nearly every write of the page: the 8176 covered bytes after
// it are always the same distance, taken in one step.
uint32_t head_delta(const char* old, const char* now) {
    struct Shift {
        uint32_t t[4][256];
        Shift() {
            const uLong op = crc32_combine_gen(static_cast<z_off_t>(kPageSize - kNodeHeader));
            for (int b = 0; b < 4; ++b)
                for (uint32_t j = 0; j < 256; ++j)
                    t[b][j] = static_cast<uint32_t>(crc32_combine_op(j << (8 * b), 0, op));
        }
    };
    static const Shift shift;
    unsigned char x[12];
    unsigned char any = 0;
    for (int i = 0; i < 12; ++i) {
        x[i] = static_cast<unsigned char>(old[i] ^ now[i]);
        any |= x[i];
    }
    if (!any) return 0;
    const uint32_t c = ~crc32(x, 12, 0xFFFFFFFFu);
    return shift.t[0][c & 0xFF] ^ shift.t[1][(c >> 8) & 0xFF] ^ shift.t[2][(c >> 16) & 0xFF] ^ shift.t[3][c >> 24];
}

}  // namespace

// New pages of a file only this handle writes, next to each other in the
// file, written together: in whole 2 MB stretches of the file where they
// cover them, each stretch in one write, which the system then keeps as one
// piece (a later handle maps it with one entry instead of 512).
class IndexFile::NewPages {
public:
    explicit NewPages(IndexFile& f) : m_f(f) {}
    Status add(uint32_t no, Page& p) {
        constexpr uint32_t kPerStretch = static_cast<uint32_t>((2u << 20) / kPageSize);
        if (!m_pages.empty() && (no != m_first + m_pages.size() || no % kPerStretch == 0)) TRYV(flush());
        if (m_pages.empty()) m_first = no;
        if (p.aside_n > 0) m_f.settle(no, p);
        put_u32(&p.data[12], page_crc(p.data));
        m_buf.insert(m_buf.end(), p.data, p.data + kPageSize);
        m_pages.push_back(&p);
        return {};
    }
    Status flush() {
        if (m_pages.empty()) return {};
        TRYV(m_f.put_bytes(m_buf.data(), m_buf.size(), static_cast<uint64_t>(m_first) * kPageSize, false));
        for (size_t i = 0; i < m_pages.size(); ++i) {
            Page& p = *m_pages[i];
            p.on_disk = true;
            p.dirty = false;
            p.lo = kPageSize;
            p.hi = 0;
            m_f.checked(m_first + static_cast<uint32_t>(i));
        }
        m_pages.clear();
        m_buf.clear();
        return {};
    }

private:
    IndexFile& m_f;
    uint32_t m_first = 0;
    std::vector<Page*> m_pages;
    std::vector<char> m_buf;
};

// A page that is in a local file already and changed in a part only is
// written as that part: its checksum is brought up to date from the old
// one over the changed bytes, and only those (and the page's head) are
// copied into the file's mapping.
Status IndexFile::write_page(uint32_t no, Page& p) {
    if (p.aside_n > 0) settle(no, p);
    const uint64_t off = static_cast<uint64_t>(no) * kPageSize;
    // The checksum covers bytes 0-11 and 16-8191, as one run of 8188.
    constexpr size_t kCovered = kPageSize - 4;
    char* w = p.on_disk && (p.hi <= p.lo || p.hi - p.lo < kPageSize / 2) ? mapped_page(off, kPageSize) : nullptr;
    if (w) {
        TRYV(before_write());
        char* old = w;
        m_unsynced = true;
        // A page the disk cannot give back is the file's error, not the
        // end of the process.
        // The page's other bytes are as the file holds them, so a change
        // over more than a few lines (an entry put into the middle of a leaf
        // moves the rest) is summed anew from the cache, which costs less
        // than the difference would and reads nothing of the file.
        constexpr uint32_t kDeltaBytes = 512;
        const bool anew = p.hi > p.lo && p.hi - p.lo > kDeltaBytes;
        const bool whole = mapped_access([&] {
            uint32_t crc;
            if (anew) {
                crc = page_crc(p.data);
            } else {
                crc = get_u32(old + 12);
                crc ^= head_delta(old, p.data);
                if (p.hi > p.lo) crc ^= crc_delta(old + p.lo, p.data + p.lo, p.hi - p.lo, kCovered - (p.hi - 4));
            }
            put_u32(&p.data[12], crc);
            if (p.hi > p.lo) std::memcpy(old + p.lo, p.data + p.lo, p.hi - p.lo);
            std::memcpy(old, p.data, kNodeHeader);
        });
        if (!whole) {
            m_broken = true;
            return mapped_fault(m_file->name());
        }
        __atomic_thread_fence(__ATOMIC_RELEASE);
    } else {
        put_u32(&p.data[12], page_crc(p.data));
        TRYV(put_bytes(p.data, kPageSize, off, p.on_disk));
    }
    p.on_disk = true;
    p.dirty = false;
    p.lo = kPageSize;
    p.hi = 0;
    checked(no);
    return {};
}

Status IndexFile::evict() {
    PageCache& cache = PageCache::the();
    return cache.over_budget() ? cache.trim() : Status{};
}

Result<IndexFile::Page*> IndexFile::page(uint32_t no) {
    if (Page* hit = cached(no)) {
        hit->used = true;
        return hit;
    }
    if (no == 0 || no >= m_pages) return damaged("odwołanie do strony " + std::to_string(no));
    if (m_cache_only) return Error(kErrMiss, m_file->name());
    const uint64_t off = static_cast<uint64_t>(no) * kPageSize;
    Page& p = remember(no);
    Status st = [&]() -> Status {
        // Read, not copied out of the mapping: pages touched through it would
        // stay in the process's memory beside their copy in the cache.
        if (TRY(m_file->read(p.data, kPageSize, off)) < kPageSize)
            return damaged("ucięta strona " + std::to_string(no));
        const bool known = m_private && no < m_checked.size() && m_checked[no];
        if (!known && get_u32(&p.data[12]) != page_crc(p.data))
            return damaged("suma kontrolna strony " + std::to_string(no));
        const uint8_t kind = kind_of(p.data);
        const int cap = static_cast<int>((kPageSize - kNodeHeader) / (kind == kLeaf ? entry_size() : entry_size() + 4));
        if ((kind != kLeaf && kind != kInner) || count_of(p.data) > cap || (kind == kInner && count_of(p.data) == 0))
            return damaged("zła strona " + std::to_string(no));
        return {};
    }();
    if (!st.ok()) {
        m_slots[no] = {};
        PageCache::the().give_back(p);
        return std::move(st).error();
    }
    p.on_disk = true;
    checked(no);
    return &p;
}

// A file only this handle writes (the table open exclusively) is read in
// place through its mapping, page by page as the tree needs them, each
// checked once: no copy into the cache, whose budget the pages then do not
// take, and a file the system keeps in large pieces costs no fault a page
// (see sync()).  The cache holds the pages that change.  Pages checked
// before are looked at here; the look reads a few lines, not a page.
const char* IndexFile::mapped(uint32_t no) {
    if (!m_private) return nullptr;
    if (no >= m_checked.size() || !m_checked[no]) {
        if (!checked_ahead(no)) return nullptr;
        checked(no);
    }
    const uint64_t off = static_cast<uint64_t>(no) * kPageSize;
    if (off + kPageSize > m_size) return nullptr;
    const char* w = writable(m_size);
    return w ? w + off : nullptr;
}

// The same for a page not looked at yet: checked as page() checks what it
// reads; nothing (so page() reads it and names the damage) where it is not
// sound.
const char* IndexFile::map_in(uint32_t no) {
    if (!m_private || no == 0 || no >= m_pages) return nullptr;
    const uint64_t off = static_cast<uint64_t>(no) * kPageSize;
    if (off + kPageSize > m_size) return nullptr;
    // The whole file at once: the seeks go all over it, and a mapping made
    // anew as they reach past its end would lose the pieces mapped so far.
    const char* w = writable(m_size);
    if (!w) return nullptr;
    const char* d = w + off;
    bool sound = false;
    if (!mapped_access([&] { sound = sound_node(d, entry_size()); })) return nullptr;
    if (!sound) return nullptr;
    checked(no);
    return d;
}

const char* IndexFile::at_hand(uint32_t no) {
    const Page* pg = cached(no);
    return pg ? pg->data : mapped(no);
}

const char* IndexFile::held_at_hand(uint32_t no) {
    if (no < m_slots.size() && m_slots[no].data) return m_slots[no].data;
    return mapped(no);
}

Result<const char*> IndexFile::held_view(uint32_t no) {
    if (Page* hit = held(no)) {
        hit->used = true;
        return hit->data;
    }
    return view(no);
}

IndexFile::Page* IndexFile::inner_index(uint32_t no) {
    Page* pg = held(no);
    if (!pg) return nullptr;
    if (pg->words_n > 0) return pg;
    const char* p = pg->data;
    const int n = count_of(p);
    if (kind_of(p) != kInner || n == 0) return nullptr;
    const size_t e = entry_size(), ie = e + 4;
    if (!pg->words) {
        const size_t cap = (kPageSize - kNodeHeader) / ie;
        pg->words = std::make_unique<uint64_t[]>(cap);
        pg->children = std::make_unique<uint32_t[]>(cap);
    }
    const size_t head = std::min<size_t>(e, 8);
    for (int i = 0; i < n; ++i) {
        pg->words[i] = head_word(p + kNodeHeader + i * ie, head);
        pg->children[i] = get_u32(p + kNodeHeader + i * ie + e);
    }
    pg->words_n = n;
    return pg;
}

Result<IndexFile::Page*> IndexFile::held_page(uint32_t no) {
    if (Page* hit = held(no)) {
        hit->used = true;
        return hit;
    }
    return page(no);
}

Result<const char*> IndexFile::view(uint32_t no) {
    if (Page* hit = cached(no)) {
        hit->used = true;
        return hit->data;
    }
    if (const char* m = mapped(no)) return m;
    if (!m_cache_only)
        if (const char* m = map_in(no)) return m;
    return TRY(page(no))->data;
}

void IndexFile::checked(uint32_t no) {
    if (!m_private) return;
    if (no >= m_checked.size()) m_checked.resize(std::max<size_t>(no + 1, m_checked.size() * 3 / 2));
    m_checked[no] = true;
}

Result<IndexFile::Page*> IndexFile::new_page(uint8_t kind) {
    const uint32_t no = m_pages++;
    count_bytes();
    Page& p = remember(no);
    std::memset(p.data, 0, kPageSize);
    p.data[0] = static_cast<char>(kind);
    m_header_dirty = true;
    mark_dirty(no, p);
    return &p;
}

// ---------------- search ----------------

Result<TreePos> IndexFile::descend(std::string_view key, bool for_insert, std::vector<std::pair<uint32_t, int>>* path) {
    uint32_t no = m_root;
    const size_t ie = entry_size() + 4;
    for (uint32_t depth = 0;; ++depth) {
        if (depth > m_height + 1) return damaged("pętla w drzewie");
        if (Page* inner = inner_index(no)) {
            inner->used = true;
            const int child = inner_child(*inner, entry_size(), key, for_insert);
            if (path) path->push_back({no, child});
            no = inner->children[child];
            continue;
        }
        const char* p = TRY(path ? held_view(no) : view(no));
        if (kind_of(p) == kLeaf) break;
        const int child = inner_child(p, entry_size(), key, for_insert);
        if (path) path->push_back({no, child});
        no = get_u32(&p[kNodeHeader + child * ie + entry_size()]);
    }
    const char* leaf = TRY(path ? held_view(no) : view(no));
    return TreePos{no, leaf_slot(&leaf[kNodeHeader], entry_size(), key, 0, count_of(leaf), 0, 0)};
}

Result<TreePos> IndexFile::lower_bound(std::string_view prefix) {
    TRYV(evict());
    if (prefix.size() > entry_size()) prefix = prefix.substr(0, entry_size());
    TreePos pos = TRY(descend(prefix, false, nullptr));
    const char* leaf = TRY(view(pos.page));
    if (pos.slot < count_of(leaf)) return pos;
    return next(TreePos{pos.page, count_of(leaf) - 1});
}

Result<TreePos> IndexFile::first() {
    TRYV(evict());
    uint32_t no = m_root;
    for (uint32_t depth = 0;; ++depth) {
        if (depth > m_height + 1) return damaged("pętla w drzewie");
        const char* p = TRY(view(no));
        if (kind_of(p) == kLeaf) {
            if (count_of(p) > 0) return TreePos{no, 0};
            return next(TreePos{no, -1});
        }
        no = get_u32(&p[kNodeHeader + entry_size()]);
    }
}

Result<TreePos> IndexFile::last() {
    TRYV(evict());
    uint32_t no = m_root;
    const size_t ie = entry_size() + 4;
    for (uint32_t depth = 0;; ++depth) {
        if (depth > m_height + 1) return damaged("pętla w drzewie");
        const char* p = TRY(view(no));
        const int n = count_of(p);
        if (kind_of(p) == kLeaf) {
            if (n > 0) return TreePos{no, n - 1};
            return prev(TreePos{no, 0});
        }
        no = get_u32(&p[kNodeHeader + (n - 1) * ie + entry_size()]);
    }
}

Result<TreePos> IndexFile::next(TreePos p) {
    TRYV(evict());
    const char* pg = TRY(view(p.page));
    if (p.slot + 1 < count_of(pg)) return TreePos{p.page, p.slot + 1};
    uint32_t no = next_of(pg);
    for (uint32_t guard = 0; no != 0; ++guard) {
        if (guard > m_pages) return damaged("pętla w liście stron");
        const char* q = TRY(view(no));
        if (kind_of(q) != kLeaf) return damaged("zła lista stron");
        if (count_of(q) > 0) return TreePos{no, 0};
        no = next_of(q);
    }
    return TreePos{};
}

Result<TreePos> IndexFile::prev(TreePos p) {
    TRYV(evict());
    if (p.slot > 0) {
        const char* pg = TRY(view(p.page));
        if (p.slot - 1 < count_of(pg)) return TreePos{p.page, p.slot - 1};
    }
    const char* pg = TRY(view(p.page));
    uint32_t no = prev_of(pg);
    for (uint32_t guard = 0; no != 0; ++guard) {
        if (guard > m_pages) return damaged("pętla w liście stron");
        const char* q = TRY(view(no));
        if (kind_of(q) != kLeaf) return damaged("zła lista stron");
        if (count_of(q) > 0) return TreePos{no, count_of(q) - 1};
        no = prev_of(q);
    }
    return TreePos{};
}

Result<std::string_view> IndexFile::at(TreePos p) {
    const char* pg = TRY(view(p.page));
    if (p.slot < 0 || p.slot >= count_of(pg)) return damaged("zła pozycja");
    return std::string_view(&pg[kNodeHeader + p.slot * entry_size()], entry_size());
}

int IndexFile::recnos_near(TreePos p, int dir, int from, int to, uint32_t* out) {
    const char* d = at_hand(p.page);
    if (!d || p.slot < 0) return 0;
    const int n = count_of(d);
    const size_t e = entry_size();
    const char* base = &d[kNodeHeader + m_key_length];
    int got = 0;
    for (int k = from; k <= to; ++k) {
        const int slot = p.slot + dir * k;
        if (slot < 0 || slot >= n) break;
        out[got++] = get_be32(base + static_cast<size_t>(slot) * e);
    }
    return got;
}

bool IndexFile::step_in_leaf(TreePos& p, int dir, uint32_t& recno) {
    Page* pg = cached(p.page);
    const char* d = pg ? pg->data : mapped(p.page);
    if (!d || kind_of(d) != kLeaf) return false;
    const int n = count_of(d), slot = p.slot + dir;
    if (p.slot < 0 || slot < 0 || slot >= n) return false;
    if (pg) pg->used = true;
    recno = get_be32(&d[kNodeHeader + static_cast<size_t>(slot) * entry_size() + m_key_length]);
    p.slot = slot;
    return true;
}

Result<TreePos> IndexFile::find(std::string_view composite) {
    TreePos p = TRY(lower_bound(composite));
    if (!p.valid()) return p;
    if (TRY(at(p)) != composite) return TreePos{};
    return p;
}

// ---------------- changes ----------------

TreePos IndexFile::hinted(std::string_view key) {
    Page* leaf = held(m_hint);
    if (!leaf || kind_of(leaf->data) != kLeaf) return {};
    const char* d = leaf->data;
    const int n = count_of(d), k = leaf->aside_n;
    const size_t e = entry_size();
    if (n == 0 || n + k >= static_cast<int>((kPageSize - kNodeHeader) / e)) return {};
    const char* base = &d[kNodeHeader];
    // Whether an entry aside is on the key's side `dir` (the leaf's too).
    auto aside_beyond = [&](int dir) {
        size_t ignored;
        for (int j = 0; j < k; ++j)
            if (compare_from(leaf->aside.get() + j * e, key, 0, ignored) * dir > 0) return true;
        return false;
    };
    size_t same = 0;
    // Below the first entry only in the first leaf, past the last only in
    // the last: elsewhere a separator above may send the key next door.
    const int first = compare_from(base, key, 0, same);
    if (first > 0 && prev_of(d) != 0 && !aside_beyond(-1)) return {};
    const size_t below = first > 0 ? 0 : same;
    same = 0;
    const int last = compare_from(base + (n - 1) * e, key, 0, same);
    if (last < 0 && next_of(d) != 0 && !aside_beyond(1)) return {};
    if (first >= 0) return TreePos{m_hint, 0};
    if (last < 0) return TreePos{m_hint, n};
    return TreePos{m_hint, leaf_slot(base, e, key, 1, n - 1, below, same)};
}

uint32_t IndexFile::prefetch_leaf(std::string_view key) {
    const size_t ie = entry_size() + 4;
    uint32_t no = m_root;
    m_ahead_leaf = 0;
    m_ahead_path.clear();
    for (uint32_t depth = 0; depth <= m_height; ++depth) {
        if (depth + 1 < m_height)
            if (const Page* inner = inner_index(no)) {
                const int child = inner_child(*inner, entry_size(), key, true);
                m_ahead_path.push_back({no, child});
                no = inner->children[child];
                continue;
            }
        const char* p = held_at_hand(no);
        if (!p) return 0;
        if (depth + 1 == m_height) {
            __builtin_prefetch(p);
            // And the leaf's place in the cache, which the insert looks at.
            if (no < m_slots.size() && m_slots[no].page) __builtin_prefetch(m_slots[no].page);
            m_ahead_key.assign(key);
            m_ahead_version = m_version;
            m_ahead_leaf = no;
            return no;
        }
        if (kind_of(p) != kInner) return 0;
        const int child = inner_child(p, entry_size(), key, true);
        m_ahead_path.push_back({no, child});
        no = get_u32(&p[kNodeHeader + child * ie + entry_size()]);
    }
    return 0;
}

// prefetch_leaf()'s way down to the composite's leaf, while nothing has
// changed the tree since: the path into `path` and the leaf (0: none).
uint32_t IndexFile::ahead_leaf(std::string_view c, std::vector<std::pair<uint32_t, int>>& path) {
    const uint32_t leaf = m_ahead_leaf;
    m_ahead_leaf = 0;
    if (leaf == 0 || m_ahead_version != m_version || c != m_ahead_key) return 0;
    const char* p = held_at_hand(leaf);
    if (!p || kind_of(p) != kLeaf) return 0;
    path = m_ahead_path;
    return leaf;
}

void IndexFile::prefetch_search(uint32_t leaf) {
    const Page* pg = held(leaf);
    const char* p = pg ? pg->data : mapped(leaf);
    if (!p || kind_of(p) != kLeaf) return;
    const int n = count_of(p);
    const char* base = &p[kNodeHeader];
    const size_t e = entry_size();
    // An entry no other can equal that goes aside needs only the place at
    // the end of the list there.
    const int cap = static_cast<int>((kPageSize - kNodeHeader) / e);
    const int k = pg ? pg->aside_n : 0;
    if (pg && m_recno_bound != 0 && k < aside_cap() && n + k < cap) {
        if (pg->aside) __builtin_prefetch(pg->aside.get() + k * e, 1);
        return;
    }
    for (int j = 1; j < 8; ++j) __builtin_prefetch(base + static_cast<size_t>(n * j / 8) * e);
    // And the rest of the entries for a write: an insert into the page
    // moves those after its place, half the leaf on the average.
    for (size_t off = 0; off < static_cast<size_t>(n) * e; off += 64) __builtin_prefetch(base + off, 1);
}

int IndexFile::aside_cap() const {
    constexpr size_t kAsideBytes = 1024;
    return static_cast<int>(std::min<size_t>(CachedPage::kAsideMax, kAsideBytes / entry_size()));
}

void IndexFile::settle(uint32_t no, Page& p) {
    const size_t e = entry_size();
    const int n = count_of(p.data), k = p.aside_n;
    TVX_DBF_CHECK(
        10, kind_of(p.data) == kLeaf && p.dirty && k > 0 && n + k <= static_cast<int>((kPageSize - kNodeHeader) / e));
    char* aside = p.aside.get();
    // Entries are compared by their first eight bytes, as numbers, and
    // the rest only where those are equal.
    const size_t head = std::min<size_t>(e, 8);
    auto below = [&](const char* a, uint64_t aw, const char* b, uint64_t bw) {
        size_t same;
        return aw != bw ? aw < bw : head < e && compare_from(a, std::string_view(b, e), head, same) < 0;
    };
    // Their order: a few entries, sorted by their indexes one by one.
    uint8_t order[CachedPage::kAsideMax];
    uint64_t aside_words[CachedPage::kAsideMax];
    for (int j = 0; j < k; ++j) {
        const char* a = aside + j * e;
        const uint64_t w = aside_words[j] = head_word(a, head);
        int i = j;
        for (; i > 0 && below(a, w, aside + order[i - 1] * e, aside_words[order[i - 1]]); --i) order[i] = order[i - 1];
        order[i] = static_cast<uint8_t>(j);
    }
    char* base = &p.data[kNodeHeader];
    // From the last entry aside down: each run of the page's entries moves
    // once, by the number of entries aside that go before it.  The page's
    // words are read where the halving looks, not for all of its entries:
    // a shared table settles a leaf at every commit, mostly with one entry
    // aside.
    int hi = n;
    for (int j = k - 1; j >= 0; --j) {
        const char* a = aside + order[j] * e;
        const uint64_t w = aside_words[order[j]];
        int lo = 0, s = hi;
        while (lo < s) {
            const int mid = (lo + s) / 2;
            const char* m = base + mid * e;
            if (below(m, head_word(m, head), a, w)) {
                lo = mid + 1;
            } else {
                s = mid;
            }
        }
        std::memmove(base + (s + j + 1) * e, base + s * e, (hi - s) * e);
        std::memcpy(base + (s + j) * e, a, e);
        hi = s;
    }
    set_count(p.data, n + k);
    p.aside_n = 0;
    changed(no, p, kNodeHeader + hi * e, kNodeHeader + (n + k) * e);
}

Status IndexFile::insert(std::string_view c) {
    TRYV(evict());
    const size_t e = entry_size();
    std::vector<std::pair<uint32_t, int>>& path = m_path;
    path.clear();
    // An entry with a record number past all the tree holds cannot be
    // there already: no search of its leaf then.
    const uint32_t recno = get_be32(c.data() + m_key_length);
    const bool fresh = m_recno_bound != 0 && recno >= m_recno_bound;
    // The leaf prefetch_leaf() found first: where it is there, it is the
    // leaf, while the last insert's leaf is only a guess.
    TreePos pos;
    if (const uint32_t leaf = ahead_leaf(c, path)) pos = TreePos{leaf, -1};
    if (pos.page == 0 && m_hint != 0 && c.size() == e) pos = hinted(c);
    if (pos.page == 0) pos = TRY(descend(c, true, &path));
    Page* leaf = TRY(held_page(pos.page));
    int n = count_of(leaf->data);
    int k = leaf->aside_n;
    if (!fresh) {
        if (pos.slot < 0) pos.slot = leaf_slot(&leaf->data[kNodeHeader], e, c, 0, n, 0, 0);
        if (pos.slot < n && compare(&leaf->data[kNodeHeader + pos.slot * e], c) == 0) return {};
        for (int j = 0; j < k; ++j)
            if (compare(leaf->aside.get() + j * e, c) == 0) return {};
    }
    const int cap = static_cast<int>((kPageSize - kNodeHeader) / e);
    m_hint = pos.page;
    ++m_version;
    ++m_entries;
    m_header_dirty = true;
    if (m_recno_bound != 0) m_recno_bound = std::max(m_recno_bound, recno + 1);
    const int aside_max = aside_cap();
    if (aside_max > 0 && n + k < cap) {
        if (k == aside_max) {
            settle(pos.page, *leaf);
            k = 0;
        }
        const size_t bytes = static_cast<size_t>(aside_max) * e;
        if (leaf->aside_bytes < bytes) {
            leaf->aside = std::make_unique<char[]>(bytes);
            leaf->aside_bytes = bytes;
        }
        std::memcpy(leaf->aside.get() + k * e, c.data(), e);
        leaf->aside_n = k + 1;
        mark_dirty(pos.page, *leaf);
        return {};
    }
    if (k > 0) settle(pos.page, *leaf);
    n = count_of(leaf->data);
    pos.slot = leaf_slot(&leaf->data[kNodeHeader], e, c, 0, n, 0, 0);
    if (n < cap) {
        char* base = &leaf->data[kNodeHeader];
        std::memmove(base + (pos.slot + 1) * e, base + pos.slot * e, (n - pos.slot) * e);
        std::memcpy(base + pos.slot * e, c.data(), e);
        set_count(leaf->data, n + 1);
        changed(pos.page, *leaf, kNodeHeader + pos.slot * e, kNodeHeader + (n + 1) * e);
        return {};
    }
    changed(pos.page, *leaf, kNodeHeader, kPageSize);
    // Split.  At the end of the last leaf (ascending loads) the new leaf takes
    // only the new entry, so sequential appends fill pages completely.
    const uint32_t left_no = pos.page;
    Page* right = TRY(new_page(kLeaf));
    const uint32_t right_no = m_pages - 1;
    leaf = TRY(page(left_no));
    const int mid = (pos.slot == n && next_of(leaf->data) == 0) ? n : n / 2;
    std::vector<char> all(static_cast<size_t>(n + 1) * e);
    std::memcpy(all.data(), &leaf->data[kNodeHeader], pos.slot * e);
    std::memcpy(all.data() + pos.slot * e, c.data(), e);
    std::memcpy(all.data() + (pos.slot + 1) * e, &leaf->data[kNodeHeader + pos.slot * e], (n - pos.slot) * e);
    const int left_n = std::max(1, std::min(mid, n));
    if (pos.slot >= left_n) m_hint = right_no;
    std::memcpy(&leaf->data[kNodeHeader], all.data(), left_n * e);
    set_count(leaf->data, left_n);
    std::memcpy(&right->data[kNodeHeader], all.data() + left_n * e, (n + 1 - left_n) * e);
    set_count(right->data, n + 1 - left_n);
    const uint32_t old_next = next_of(leaf->data);
    put_u32(&right->data[4], old_next);
    put_u32(&right->data[8], left_no);
    put_u32(&leaf->data[4], right_no);
    if (old_next) {
        Page* after = TRY(page(old_next));
        put_u32(&after->data[8], right_no);
        changed(old_next, *after, 0, 0);
    }
    const std::string sep(&right->data[kNodeHeader], e);
    return insert_into_parent(path, sep, right_no);
}

Status IndexFile::insert_into_parent(std::vector<std::pair<uint32_t, int>>& path, std::string_view sep,
                                     uint32_t right_no) {
    const size_t e = entry_size();
    const size_t ie = e + 4;
    if (path.empty()) {
        const uint32_t old_root = m_root;
        Page* root = TRY(new_page(kInner));
        put_u32(&root->data[kNodeHeader + e], old_root);
        std::memcpy(&root->data[kNodeHeader + ie], sep.data(), e);
        put_u32(&root->data[kNodeHeader + ie + e], right_no);
        set_count(root->data, 2);
        m_root = m_pages - 1;
        ++m_height;
        m_header_dirty = true;
        return {};
    }
    const auto [parent_no, child] = path.back();
    path.pop_back();
    Page* parent = TRY(page(parent_no));
    const int n = count_of(parent->data);
    const int at = child + 1;
    const int cap = static_cast<int>((kPageSize - kNodeHeader) / ie);
    std::vector<char> entry(ie);
    std::memcpy(entry.data(), sep.data(), e);
    put_u32(&entry[e], right_no);
    if (n < cap) {
        char* base = &parent->data[kNodeHeader];
        std::memmove(base + (at + 1) * ie, base + at * ie, (n - at) * ie);
        std::memcpy(base + at * ie, entry.data(), ie);
        set_count(parent->data, n + 1);
        changed(parent_no, *parent, kNodeHeader + at * ie, kNodeHeader + (n + 1) * ie);
        return {};
    }
    changed(parent_no, *parent, kNodeHeader, kPageSize);
    Page* right = TRY(new_page(kInner));
    const uint32_t new_no = m_pages - 1;
    parent = TRY(page(parent_no));
    std::vector<char> all(static_cast<size_t>(n + 1) * ie);
    std::memcpy(all.data(), &parent->data[kNodeHeader], at * ie);
    std::memcpy(all.data() + at * ie, entry.data(), ie);
    std::memcpy(all.data() + (at + 1) * ie, &parent->data[kNodeHeader + at * ie], (n - at) * ie);
    const int left_n = at == n ? n : (n + 1) / 2;
    std::memcpy(&parent->data[kNodeHeader], all.data(), left_n * ie);
    set_count(parent->data, left_n);
    std::memcpy(&right->data[kNodeHeader], all.data() + left_n * ie, (n + 1 - left_n) * ie);
    set_count(right->data, n + 1 - left_n);
    const std::string up(&right->data[kNodeHeader], e);
    return insert_into_parent(path, up, new_no);
}

Status IndexFile::erase(std::string_view c) {
    TRYV(evict());
    const size_t e = entry_size();
    TreePos pos = TRY(descend(c, true, nullptr));
    Page* leaf = TRY(page(pos.page));
    const int n = count_of(leaf->data);
    // The insert rule puts an entry equal to a separator right of it; look
    // one slot on either side of the search result.
    int slot = -1;
    for (int s : {pos.slot, pos.slot - 1})
        if (s >= 0 && s < n && compare(&leaf->data[kNodeHeader + s * e], c) == 0) slot = s;
    if (slot < 0) {
        TreePos p = TRY(find(c));
        if (!p.valid()) return {};
        pos = p;
        leaf = TRY(page(pos.page));
        slot = pos.slot;
    }
    char* base = &leaf->data[kNodeHeader];
    const int cnt = count_of(leaf->data);
    std::memmove(base + slot * e, base + (slot + 1) * e, (cnt - slot - 1) * e);
    set_count(leaf->data, cnt - 1);
    changed(pos.page, *leaf, kNodeHeader + slot * e, kNodeHeader + cnt * e);
    ++m_version;
    --m_entries;
    m_header_dirty = true;
    return {};
}

Status IndexFile::begin_change() {
    if (!m_clean) return {};
    m_clean = false;
    return write_header();
}

Status IndexFile::sync(const TableStamp& stamp) {
    // Only the pages changed since the last sync: a walk over the whole
    // cache would cost more the larger the table grows.  In the order of the
    // file, so that new pages next to each other go out together.
    std::sort(m_dirty.begin(), m_dirty.end());
    m_dirty.erase(std::unique(m_dirty.begin(), m_dirty.end()), m_dirty.end());
    NewPages fresh(*this);
    for (const uint32_t no : m_dirty) {
        Page* p = cached(no);
        if (!p || !p->dirty) continue;
        if (!p->on_disk && m_private) {
            TRYV(fresh.add(no, *p));
            continue;
        }
        TRYV(write_page(no, *p));
    }
    TRYV(fresh.flush());
    m_dirty.clear();
    m_stamp = stamp;
    m_clean = true;
    return write_header();
}

Status IndexFile::verify() {
    TreePos p = TRY(first());
    std::string prev;
    uint32_t seen = 0;
    while (p.valid()) {
        std::string cur(TRY(at(p)));
        if (!prev.empty() && prev >= cur) return damaged("zła kolejność kluczy");
        prev = std::move(cur);
        ++seen;
        if (seen > m_entries) break;
        p = TRY(next(p));
    }
    if (seen != m_entries) return damaged("zła liczba kluczy");
    return {};
}

// ---------------- bulk build ----------------

namespace {

// Writes the pages of a new file by its 2 MB stretches, each in one write
// from the stretch's start, as NewPages does: the system keeps a stretch so
// written as one piece, which every later process maps with one entry (a
// stretch written in smaller writes stays in smaller pieces, each page
// costing every process its first touch).  Page 0, whose header is written
// last, goes out as zeros with the first stretch.
class PageWriter {
public:
    explicit PageWriter(File& f) : m_f(f) {}
    Status put(uint32_t no, std::vector<char>& page) {
        constexpr uint32_t kPerStretch = static_cast<uint32_t>((2u << 20) / kPageSize);
        put_u32(&page[12], page_crc(page.data()));
        if (!m_buf.empty() && (no != m_first + m_buf.size() / kPageSize || no % kPerStretch == 0)) TRYV(flush());
        if (m_buf.empty()) {
            m_buf.reserve(size_t{kPerStretch} * kPageSize);
            m_first = no;
            if (no == 1) {
                m_first = 0;
                m_buf.assign(kPageSize, '\0');
            }
        }
        m_buf.insert(m_buf.end(), page.begin(), page.end());
        return {};
    }
    Status flush() {
        if (m_buf.empty()) return {};
        TRYV(m_f.write(m_buf.data(), m_buf.size(), static_cast<uint64_t>(m_first) * kPageSize));
        m_buf.clear();
        return {};
    }

private:
    File& m_f;
    std::vector<char> m_buf;
    uint32_t m_first = 0;
};

}  // namespace

Result<std::unique_ptr<IndexFile>> IndexFile::build(std::unique_ptr<File> file, std::string_view tag, size_t key_length,
                                                    std::string_view expression, Source& sorted,
                                                    const TableStamp& stamp) {
    std::unique_ptr<IndexFile> ix(new IndexFile());
    ix->m_file = std::move(file);
    ix->m_tag = std::string(tag);
    ix->m_key_length = key_length;
    ix->m_expression = std::string(expression);
    TRYV(ix->rebuild_from(sorted, stamp));
    return ix;
}

bool IndexFile::needs_sync() const { return m_unsynced; }

Status IndexFile::durable() {
    if (!m_unsynced) return {};
    TRYV(m_file->sync());
    m_unsynced = false;
    return {};
}

Status IndexFile::rebuild_from(Source& sorted, const TableStamp& stamp) {
    drop_cache();
    m_unsynced = true;
    // A new file, visible only once renamed into place: nothing to mark.
    m_file_marked = false;
    m_mark_known = true;
    // Until the new header is written the file reads as foreign.
    m_broken = true;
    IndexFile* ix = this;
    File& f = *ix->m_file;
    TRYV(f.truncate(0));
    m_size = 0;
    m_header_in_file = false;
    const size_t e = ix->entry_size();
    const int leaf_cap = static_cast<int>((kPageSize - kNodeHeader) / e);
    const size_t ie = e + 4;
    const int inner_cap = static_cast<int>((kPageSize - kNodeHeader) / ie);
    PageWriter out(f);

    // Leaves, in order; the previous leaf is written once its successor is known.
    std::vector<std::pair<std::string, uint32_t>> level;
    std::vector<char> cur(kPageSize, '\0'), done;
    uint32_t cur_no = 1, entries = 0, bound = 1;
    int n = 0;
    cur[0] = kLeaf;
    std::string c;
    c.reserve(e);
    for (;;) {
        const bool more = TRY(sorted.next(c));
        if (!more) break;
        if (c.size() != e) return corrupt(f.name(), "zła długość klucza przy budowie");
        if (n == leaf_cap) {
            set_count(cur, n);
            put_u32(&cur[4], cur_no + 1);
            TRYV(out.put(cur_no, cur));
            std::vector<char> next_page(kPageSize, '\0');
            next_page[0] = kLeaf;
            put_u32(&next_page[8], cur_no);
            cur.swap(next_page);
            ++cur_no;
            n = 0;
        }
        if (n == 0) level.emplace_back(c, cur_no);
        std::memcpy(&cur[kNodeHeader + n * e], c.data(), e);
        bound = std::max(bound, get_be32(c.data() + m_key_length) + 1);
        ++n;
        ++entries;
    }
    set_count(cur, n);
    put_u32(&cur[4], 0);
    TRYV(out.put(cur_no, cur));
    if (level.empty()) level.emplace_back(std::string(e, '\0'), cur_no);
    uint32_t next_no = cur_no + 1;
    uint32_t height = 1;
    while (level.size() > 1) {
        std::vector<std::pair<std::string, uint32_t>> up;
        for (size_t i = 0; i < level.size(); i += inner_cap) {
            const size_t k = std::min<size_t>(inner_cap, level.size() - i);
            // Avoid a last node with a single child when it can borrow.
            std::vector<char> pg(kPageSize, '\0');
            pg[0] = kInner;
            for (size_t j = 0; j < k; ++j) {
                std::memcpy(&pg[kNodeHeader + j * ie], level[i + j].first.data(), e);
                put_u32(&pg[kNodeHeader + j * ie + e], level[i + j].second);
            }
            set_count(pg, static_cast<int>(k));
            up.emplace_back(level[i].first, next_no);
            TRYV(out.put(next_no, pg));
            ++next_no;
        }
        level.swap(up);
        ++height;
    }
    TRYV(out.flush());
    m_size = static_cast<uint64_t>(next_no) * kPageSize;
    ix->m_root = level[0].second;
    ix->m_pages = next_no;
    count_bytes();
    ix->m_entries = entries;
    m_recno_bound = bound;
    ix->m_height = height;
    ix->m_stamp = stamp;
    ix->m_clean = true;
    TRYV(ix->write_header());
    m_broken = false;
    return {};
}

}  // namespace tvx::dbf

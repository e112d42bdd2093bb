// Private to the table engine.  The formats, as read and written here:
//
// Table file (.dbf), little-endian:
//   header, 32 bytes
//     0     version: 0x03 plain, 0xF5 FoxPro with memo, 0x30 Visual FoxPro,
//           0x31 Visual FoxPro with autoincrement (we write 0x30/0x31 when a
//           table has "+", "@" or I fields, else 0x03/0xF5)
//     1-3   date of the last change: year-1900, month, day
//     4-7   record count (u32): the rows that are visible
//     8-9   header length (u16), 10-11 record length (u16, delete flag included)
//     12-15 reserved
//     16-19 change counter (u32, the "reserved for multi-user" bytes): every
//           write through this engine bumps it so other handles drop caches;
//           on a shared table it is written before the change rewrites a row
//           or an index page, so a reader that sees it unchanged before and
//           after a look read nothing half-written
//     20-23 index generation (u32): bumped under the guard's write lock
//           whenever a rebuilt index file is renamed into place, so a handle
//           that sees it unchanged knows its open index files are current
//     12    reserved in dBASE; this engine's transaction bits (journal.h)
//     24-27 reserved in dBASE; a number this engine draws when it makes the
//           table (journal.h), 28 flags (0x02 memo file in Visual FoxPro tables),
//     29    code page mark (0x64 = CP852), 30-31 reserved
//   field descriptors, 32 bytes each, then 0x0D; Visual FoxPro tables then
//   hold a 263-byte backlink area (zeros).  The header length must put the
//   0x0D right after the last descriptor, followed by nothing, by that
//   backlink (other writers add it, as zeros, to FoxPro tables too) or by
//   one zero byte (some dBASE writers); the record length must be 1 + the
//   widths; anything else is a damaged header, as is a first or last row
//   whose delete flag is neither ' ' nor '*'.
//     0-10  name, upper case, NUL-padded
//     11    type: C N D L M + @ I
//     12-15 offset of the field in the record (u32)
//     16    width; for C the decimals byte is the high byte of the width
//           (C(512): 0x00, 0x02)
//     17    decimals
//     18    flags (0x0C autoincrement)
//     19-22 next autoincrement value (u32), 23 step (u8), 24-31 reserved
//   records at header length + (recno-1) * record length
//     0     ' ' live, '*' delete mark
//     C     CP852 text, blank-padded; N right-aligned ASCII number;
//           D "YYYYMMDD" or blanks; L 'T'/'F' (' ' blank); M block number as
//           10 ASCII digits (blank: none) or, in Visual FoxPro tables, u32 (0: none);
//           "+" u32; I i32; "@" i32 Julian day then i32 milliseconds of the day
//   0x1A after the last record.
//   A new row is written before the header count that makes it visible.
//
// Memo file (.fpt), big-endian:
//   header, 512 bytes: 0-3 next free block (u32), 6-7 block size (u16, 64)
//   block n at n * block size: 0-3 type (1 text, 0 binary; a row pointing
//   at anything else points into another memo), 4-7 length, then the text;
//   a memo takes whole blocks.  Changed memos get new blocks (the old ones
//   stay whole until the row points elsewhere); PACK keeps the memo file
//   as it is (the rows it keeps still point into it).
//
// Index file (<tag>.cdx), our own B+tree, little-endian, pages of kPageSize:
//   page 0, header (only its first 512 bytes are written; the rest is zero)
//     0-7   signature "TVXNDX\x1A\x01"
//     8-11  page size, 12-13 key length (1..600), 14-15 flags (1 = clean:
//           the tree matches the stamp; an exclusive table clears it before
//           its first change, a shared one relies on the stamp's counter;
//           2 = marked: changes since the file was last flushed may not be
//           on the disk, see below)
//     16-31 tag name, NUL-padded
//     32-35 root page, 36-39 page count, 40-43 entry count, 44-47 tree height
//     48-55 table mtime (ns), 56-63 table size, 64-67 table record count,
//     68-71 table change counter: the stamp of the table the tree matches
//     72-73 expression length, 74-329 key expression text
//     336-351 with the mark: the run of the machine that set it (boot_id()),
//     352-359 when (seconds since 1970)
//     508-511 CRC-32 of bytes 0-507
//   The mark lets a durable commit on a local disk wait for the table file
//   alone: an index file is flushed with the table only now and then (at
//   close, or when its mark is old), and before its first write after that
//   flush its header goes to the disk marked.  A process that dies leaves
//   its writes in the page cache, which the machine's next processes read,
//   so a mark of this run of the machine means nothing to them; a file
//   marked by an earlier run may have lost pages in the stop, and is
//   rebuilt.  A handle that does not mark (a network file system, durable
//   sync off) keeps the mark it finds, so it never hides another's.
//   node page
//     0     kind (1 leaf, 2 inner), 1 reserved, 2-3 entry count
//     4-7   next leaf, 8-11 previous leaf (leaves), 12-15 CRC-32 of the page
//           with these four bytes zero
//     16-   entries: leaf  = key (key length bytes) + record number (u32
//           big-endian, so equal keys sort by record number as bytes);
//           inner = that composite, the smallest of the child, + child (u32)
//   A page rewritten in place that changed in part only is written as that
//   part, its CRC brought up to date from the old one (CRC-32 is linear).
//   A (re)built index is written as "<tag>.cdx.tmp" and renamed over the old
//   file under the guard's write lock, which also bumps the table's index
//   generation; a handle holding the old file notices the new generation,
//   finds the new inode and reopens it before it changes anything (see the
//   guard).  An index file in use is never cut short: on a local file
//   system its pages and header, once in the file, are rewritten through a
//   shared writable mapping (see IndexFile::put_bytes()); a new page is
//   written, so a full disk is an error there.  A shared table's header is
//   rewritten the same way, and so are the rows a posting changed once the
//   journal holds them (a process killed in the middle of the copy leaves
//   the run's bit in the header, and the repair writes the rows whole from
//   the journal); any other row is written (a kill in the middle of a copy
//   would leave half a row, which nothing could tell).
//
// Locks, on the table file, Linux open-file-description locks (each handle
// owns its own; a crashed process loses them):
//   0x3FFFFFFD        guard: write lock while a handle changes the table,
//                     its memo or index files (a posting's held run keeps
//                     it from its first change to its end, and writes the
//                     count, the index pages and their stamps once then);
//                     read lock while one reads from the disk (on a local
//                     file system a move that needs only cached index pages
//                     and mapped rows skips it and checks the change counter
//                     instead).  A process never waits for a guard while it
//                     holds another: it ends its held runs first.
//   0x3FFFFFFE        open: read lock for a shared open, write lock exclusive
//   0x40000000        append lock (the FoxPro header lock)
//   0x40000000 + n    lock of record n
//   0x40000000 .. +0x07FFFFFF  table lock (FLOCK), excludes all of the above
#pragma once

#include <chrono>
#include <cstdint>
#include <cstring>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "base/result.h"
#include "base/value.h"
#include "dbf/dbf.h"
#include "dbf/io.h"

namespace tvx::dbf {

inline constexpr uint64_t kGuardLock = 0x3FFFFFFD;
inline constexpr uint64_t kOpenLock = 0x3FFFFFFE;
inline constexpr uint64_t kLockBase = 0x40000000;
inline constexpr uint64_t kLockPool = 0x07FFFFFF;
inline constexpr int kMaxFields = 255;
inline constexpr int kMaxRecordLength = 65500;
inline constexpr int kMaxKeyLength = 600;
inline constexpr uint8_t kCodePage852 = 0x64;
// Internal: a move that may only use what is cached needs the disk.
inline constexpr int kErrMiss = 100;

inline uint16_t get_u16(const void* p) {
    const auto* b = static_cast<const unsigned char*>(p);
    return static_cast<uint16_t>(b[0] | (b[1] << 8));
}
inline uint32_t get_u32(const void* p) {
    const auto* b = static_cast<const unsigned char*>(p);
    return b[0] | (b[1] << 8) | (b[2] << 16) | (static_cast<uint32_t>(b[3]) << 24);
}
inline uint64_t get_u64(const void* p) {
    return get_u32(p) | (static_cast<uint64_t>(get_u32(static_cast<const char*>(p) + 4)) << 32);
}
inline void put_u16(void* p, uint16_t v) {
    auto* b = static_cast<unsigned char*>(p);
    b[0] = v & 0xFF;
    b[1] = v >> 8;
}
inline void put_u32(void* p, uint32_t v) {
    auto* b = static_cast<unsigned char*>(p);
    for (int i = 0; i < 4; ++i) b[i] = (v >> (8 * i)) & 0xFF;
}
inline void put_u64(void* p, uint64_t v) {
    put_u32(p, static_cast<uint32_t>(v));
    put_u32(static_cast<char*>(p) + 4, static_cast<uint32_t>(v >> 32));
}
inline uint32_t get_be32(const void* p) {
    const auto* b = static_cast<const unsigned char*>(p);
    return (static_cast<uint32_t>(b[0]) << 24) | (b[1] << 16) | (b[2] << 8) | b[3];
}
inline void put_be32(void* p, uint32_t v) {
    auto* b = static_cast<unsigned char*>(p);
    for (int i = 0; i < 4; ++i) b[i] = (v >> (24 - 8 * i)) & 0xFF;
}

uint32_t crc32(const void* data, size_t n, uint32_t seed = 0);

// How old a mark on an index file may grow before a durable commit or a
// close flushes the file and takes the mark off (tests shorten it).
std::chrono::seconds mark_age();
void set_mark_age(std::chrono::seconds age);

// ---------------- table header and fields ----------------

struct FieldLayout {
    FieldDef def;
    int offset = 0;      // in the record, after the delete flag
    int descriptor = 0;  // file offset of the descriptor
    uint8_t flags = 0;
    bool binary_memo = false;  // M stored as u32
};

struct TableHeader {
    uint8_t version = 0x03;
    uint32_t count = 0;
    uint16_t header_length = 0;
    uint16_t record_length = 0;
    uint32_t change_counter = 0;
    uint8_t codepage = kCodePage852;
    std::vector<FieldLayout> fields;
    int autoinc_field = -1;  // first "+" field
    bool has_memo() const;
};

// Checks a structure and lays it out as this engine writes it.
Result<TableHeader> layout_structure(const Structure& structure, std::string_view file);
// The header bytes of a new, empty table (without the 0x1A).
std::string build_header(const TableHeader& h);
// Parses header bytes; `file_size` checks that the visible rows are there.
Result<TableHeader> parse_header(std::string_view bytes, uint64_t file_size, std::string_view file);
// Bytes 1-7 and 16-19: date, count and change counter, for in-place updates.
void stamp_header(char* first32, uint32_t count, uint32_t change_counter);

// A blank record: spaces, zeros for binary fields.
std::string blank_record(const TableHeader& h);
// A field's value from its bytes (memo fields give their block number).
// Bytes that do not make a value of the field's type (a numeric field that
// holds no number) give nil and set `damaged`.
Value decode_field(const FieldLayout& f, std::string_view bytes, bool* damaged = nullptr);
// A numeric field's value where its bytes hold a plain number (or blanks);
// nothing where they need decode_field()'s general reading.
std::optional<Decimal> decode_number(const FieldLayout& f, std::string_view bytes);
// Writes a value into a field's bytes (not memo fields).
Status encode_field(const FieldLayout& f, const Value& v, char* out);
// Memo block number of a memo field's bytes; 0 for none, -1 when unreadable.
int64_t memo_block(const FieldLayout& f, std::string_view bytes);
void set_memo_block(const FieldLayout& f, uint32_t block, char* out);

// ---------------- memo file ----------------

inline constexpr uint32_t kMemoBlockSize = 64;
Status create_memo(File& f);
// Reads the memo at `block`; damage is an error naming the file.
Result<std::string> read_memo(File& f, uint32_t block);
// Appends a memo and returns its block (the caller holds the guard).
Result<uint32_t> write_memo(File& f, std::string_view cp852);

// ---------------- index file ----------------

inline constexpr uint32_t kPageSize = 8192;
inline constexpr size_t kNodeHeader = 16;

struct TableStamp {
    int64_t mtime_ns = 0;
    uint64_t size = 0;
    uint32_t count = 0;
    uint32_t change_counter = 0;
    friend bool operator==(const TableStamp&, const TableStamp&) = default;
};

// Position of a cursor in the tree: the leaf and slot.
struct TreePos {
    uint32_t page = 0;
    int slot = -1;
    bool valid() const { return page != 0 && slot >= 0; }
};

// The index pages in memory: one cache for the whole process, shared by
// every open index file, within a budget (see set_index_cache_budget()).
struct CachedPage;
class PageCache;
// The budget in bytes that a value of TVX_INDEX_CACHE_MB (whole megabytes,
// or nullptr when it is not set) asks for: 64 MB where it asks for none
// (the least the cache takes when it sizes itself by the open files).
size_t index_cache_budget_from(const char* megabytes);

class IndexFile {
public:
    ~IndexFile();
    IndexFile(const IndexFile&) = delete;
    IndexFile& operator=(const IndexFile&) = delete;
    // Opens an existing index file and checks its header; an unusable
    // header gives kErrCorrupt (the caller rebuilds).
    static Result<std::unique_ptr<IndexFile>> open(std::unique_ptr<File> file, std::string_view tag, size_t key_length,
                                                   std::string_view expression);
    // Builds a new tree from sorted composites, replacing the file's content.
    struct Source {
        virtual ~Source() = default;
        // Next composite (key + big-endian record number), or false at the end.
        virtual Result<bool> next(std::string& composite) = 0;
    };
    static Result<std::unique_ptr<IndexFile>> build(std::unique_ptr<File> file, std::string_view tag, size_t key_length,
                                                    std::string_view expression, Source& sorted,
                                                    const TableStamp& stamp);

    // Replaces the tree with one built from sorted composites; on failure the
    // file stays marked broken.
    Status rebuild_from(Source& sorted, const TableStamp& stamp);

    size_t key_length() const { return m_key_length; }
    size_t entry_size() const { return m_key_length + 4; }
    const std::string& tag() const { return m_tag; }
    const TableStamp& stamp() const { return m_stamp; }
    bool clean() const { return m_clean; }
    uint32_t entries() const { return m_entries; }
    File& file() { return *m_file; }

    // Re-reads the header and forgets cached pages (another handle changed it).
    Status reload();
    void drop_cache();

    // First entry whose first `prefix.size()` bytes are >= prefix.
    Result<TreePos> lower_bound(std::string_view prefix);
    Result<TreePos> first();
    Result<TreePos> last();
    Result<TreePos> next(TreePos p);  // invalid at the end
    Result<TreePos> prev(TreePos p);
    // The composite at a position.
    Result<std::string_view> at(TreePos p);
    Result<TreePos> find(std::string_view composite);  // exact, or invalid
    // The record numbers of the entries `from` to `to` steps on from p
    // (back for dir < 0) in p's leaf, as far as the leaf has them, if that
    // leaf is at hand; how many were put into `out`.
    int recnos_near(TreePos p, int dir, int from, int to, uint32_t* out);
    // One entry on from `p` (back for dir < 0) inside p's leaf, where that
    // leaf is at hand (cached, or checked in the mapping): the step a walk
    // takes most of the time, with no read and no change to the cache.
    // Moves `p` and gives the entry's record number; false where the step
    // needs the general walk.
    bool step_in_leaf(TreePos& p, int dir, uint32_t& recno);

    // The leaf a composite goes to, where every page on the way is at hand
    // (no read, no change to the cache), with its first line asked of the
    // memory; 0 when a page is not at hand.  Then prefetch_search() asks for
    // the lines the leaf's search looks at first.  A row changed in several
    // indexes so waits for their leaves at once, not one after another.
    // The way down is kept: an insert of the same composite that comes
    // before any other change of the tree takes it instead of descending
    // again.
    uint32_t prefetch_leaf(std::string_view composite);
    void prefetch_search(uint32_t leaf);
    Status insert(std::string_view composite);
    Status erase(std::string_view composite);

    // Marks the file "changing" on disk before the first change after a sync.
    Status begin_change();
    // Writes dirty pages and a clean header carrying the stamp.
    Status sync(const TableStamp& stamp);
    // Waits until what was written to the file is on the disk (nothing when
    // nothing was written since the last time).
    Status durable();
    bool needs_sync() const;
    void mark_unsynced() { m_unsynced = true; }
    // Someone waited for the file since its last write.
    void flushed() { m_unsynced = false; }

    // The mark (see the format above).  `boot` names this run of the
    // machine, empty where marks mean nothing (a network file system);
    // with `write` (and durable sync on) the file is marked before its first
    // write after a flush.
    void use_marks(std::string boot, bool write);
    // Writes since the last flush are covered by our mark on the disk.
    bool marked() const { return m_writes_marks && m_file_marked && m_file_boot == m_boot; }
    // Marked by an earlier run of the machine: pages may have been lost.
    bool foreign_mark() const { return !m_boot.empty() && m_file_marked && m_file_boot != m_boot; }
    // Another handle may have flushed the file and taken the mark off: the
    // header is looked at again before the next write.
    void forget_mark() {
        if (!m_private) m_mark_known = false;
    }
    // Right after a flush of the file: the mark comes off (not waited for:
    // a mark that stays only costs a rebuild after a power cut).
    Status end_mark();
    // Marked longer ago than `age` (by whichever handle).
    bool old_mark(std::chrono::seconds age) const;
    // The mark of several files at once: begin_mark() writes the marked
    // header where the file needs one (true), the caller waits for the file
    // and then says mark_on_disk(), or mark_failed().
    Result<bool> begin_mark();
    void mark_on_disk();
    void mark_failed();
    // Grows with every change of the tree or of its cache: positions taken
    // under an older version must be looked up again.
    uint64_t version() const { return m_version; }
    // A damaged page or header was met: the file needs a rebuild.
    bool broken() const { return m_broken; }

    // Checks every page of the tree (for tests and fuzzing).
    Status verify();
    // While on, a page that is not cached is the error kErrMiss instead of a read.
    void set_cache_only(bool on) { m_cache_only = on; }
    // No other handle writes the file while this one has it (the table is
    // open exclusively): a page checked once, or written by us, is not
    // checked again each time it comes back into the cache.
    // Such a file is read through its mapping: its pages are asked for
    // ahead then, and checked on the reading's thread as a first read
    // would check them (see File::read_ahead_looking()).
    void set_private(bool on);
    // Once the reading's thread is done with the pages: how many it found
    // sound (0 where there was no reading, or its findings were dropped);
    // nothing before.
    std::optional<uint32_t> looked_ahead() const;

private:
    friend class PageCache;
    using Page = CachedPage;
    class NewPages;
    IndexFile() = default;
    Result<Page*> page(uint32_t no);
    // A page's bytes for reading: the cached page, or with m_private a page
    // checked before straight from the file's mapping (valid until the next
    // call that may map the file again), else page(no).
    Result<const char*> view(uint32_t no);
    const char* mapped(uint32_t no);
    const char* map_in(uint32_t no);
    // A page that is there without a read: cached, or checked in the mapping.
    const char* at_hand(uint32_t no);
    // With m_private: the file's pages checked on the reading ahead's thread
    // (see set_private()), shared with that thread, which may outlive us.
    struct AheadChecks;
    std::shared_ptr<AheadChecks> m_ahead_checks;
    void look_ahead();
    bool checked_ahead(uint32_t no) const;
    void forget_ahead();
    Result<Page*> new_page(uint8_t kind);
    // A cached page as every reader sees it: a leaf's entries put aside
    // by inserts are in its bytes first.
    Page* cached(uint32_t no);
    // The cached page as it is, entries put aside left there: for insert()
    // alone, which knows them.
    Page* held(uint32_t no) const { return no < m_slots.size() ? m_slots[no].page : nullptr; }
    // An insert into a cached leaf with room goes aside, into a short list
    // beside the page, instead of moving half the page's entries each
    // time; the list goes into the page in one pass (in order, as the
    // inserts one by one would have left it, byte for byte) when it is
    // full, and before anything else looks at the page, changes it or
    // writes it.  Only a cached, dirty leaf has entries aside (invariant 10).
    void settle(uint32_t no, Page& p);
    // How many entries a leaf of this file may put aside (0: none, the
    // entries being too long).
    int aside_cap() const;
    // A leaf with an insert's entries aside left as it is where cached,
    // else read as page() reads it.
    Result<Page*> held_page(uint32_t no);
    Result<const char*> held_view(uint32_t no);
    const char* held_at_hand(uint32_t no);
    // Inner page `no` with its search arrays (see CachedPage::words), made
    // from its bytes where it changed since, while it is cached; nothing
    // for a leaf or a page read in place.  A way down through it then
    // reads none of the page's bytes but where two entries' first eight
    // bytes are equal.
    Page* inner_index(uint32_t no);
    Page& remember(uint32_t no);
    void mark_dirty(uint32_t no, Page& p);
    // The page changed in bytes [lo, hi) (and perhaps its head, bytes 0-15).
    void changed(uint32_t no, Page& p, size_t lo, size_t hi);
    Status write_page(uint32_t no, Page& p);
    // With m_private: page `no` in the file is as we read or wrote it.
    void checked(uint32_t no);
    // Writes bytes at `off`: through the writable mapping where they are
    // known to be in the file already (`in_file`), else with a write.
    Status put_bytes(const char* data, size_t n, uint64_t off, bool in_file);
    char* writable(uint64_t end);
    char* mapped_page(uint64_t off, size_t n);
    Status evict();
    Status write_header();
    Result<bool> read_header();
    // Before any write to the file: the mark on the disk first (see use_marks()).
    Status before_write();
    Status peek_mark();
    int compare(const char* a, std::string_view b) const;
    Status insert_into_parent(std::vector<std::pair<uint32_t, int>>& path, std::string_view sep, uint32_t right);
    // With `path` (an insert's descent) the leaf's entries put aside stay
    // aside, and the slot is among the page's own entries.
    Result<TreePos> descend(std::string_view key, bool for_insert, std::vector<std::pair<uint32_t, int>>* path);
    // The leaf the last insert went into, kept so that keys arriving in
    // order (an import, a date or number that grows) skip the descent: a
    // key between that leaf's first and last entries (or past its last in
    // the last leaf, before its first in the first) belongs there.
    // 0: none.  Forgotten whenever the tree is read anew.
    uint32_t m_hint = 0;
    // The leaf of the hint and the key's slot there, when the key belongs
    // there and the leaf has room; else invalid.
    TreePos hinted(std::string_view key);
    uint32_t ahead_leaf(std::string_view composite, std::vector<std::pair<uint32_t, int>>& path);
    // Every entry's record number is below this (0: not known, as after a
    // read of the tree anew): an insert of a row past them needs no look
    // for the same entry in its leaf.
    uint32_t m_recno_bound = 0;
    std::vector<std::pair<uint32_t, int>> m_path;  // insert()'s descent, kept to allocate once
    // prefetch_leaf()'s way down: the composite, the tree's version then,
    // the inner pages with the child taken in each, and the leaf (0: none).
    std::string m_ahead_key;
    uint64_t m_ahead_version = 0;
    std::vector<std::pair<uint32_t, int>> m_ahead_path;
    uint32_t m_ahead_leaf = 0;
    Error damaged(std::string_view what) const;

    std::unique_ptr<File> m_file;
    std::string m_tag;
    std::string m_expression;
    size_t m_key_length = 0;
    uint32_t m_root = 0;
    uint32_t m_pages = 1;
    uint32_t m_entries = 0;
    uint32_t m_height = 1;
    TableStamp m_stamp;
    bool m_clean = true;
    uint64_t m_version = 0;
    mutable bool m_broken = false;
    bool m_header_dirty = false;
    bool m_cache_only = false;
    bool m_unsynced = false;  // written since the last durable()
    bool m_private = false;
    std::vector<bool> m_checked;  // with m_private: pages whose bytes in the file are known sound
    // Page number -> its page in the cache and the page's bytes (kept here
    // too, so that a way down reads them without a look at the page's
    // entry), or nothing.
    struct Slot {
        Page* page = nullptr;
        char* data = nullptr;
    };
    std::vector<Slot> m_slots;
    std::vector<uint32_t> m_dirty;  // pages changed since the last sync (some may be written already)
    // Bytes the file is known to hold (from its size when the header was
    // read, and our own writes): only these are written through the mapping.
    uint64_t m_size = 0;
    // What this file adds to the bytes the page cache is sized by (the
    // larger of its size and its pages).
    uint64_t m_counted = 0;
    void count_bytes();
    bool m_header_in_file = false;
    char* m_wmap = nullptr;
    uint64_t m_wmap_size = 0;
    bool m_wmap_refused = false;
    std::vector<bool> m_touched;  // pages touched through the writable mapping (see mapped_page())
    size_t m_touched_count = 0;
    // The mark: this run of the machine, whether we mark, and the mark the
    // file's header carries (as last read or written; m_mark_known false
    // when it must be looked at again).
    std::string m_boot;
    bool m_writes_marks = false;
    bool m_file_marked = false;
    std::string m_file_boot;
    int64_t m_file_mark_time = 0;  // seconds since 1970
    bool m_mark_known = false;
    bool m_marking = false;
};

// A page in the process-wide cache.
struct CachedPage {
    char* data = nullptr;  // kPageSize bytes
    IndexFile* owner = nullptr;
    uint32_t no = 0;
    bool dirty = false;
    bool on_disk = false;  // its bytes are in the file (so written over in place)
    bool used = false;     // touched since the clock hand last passed
    // The bytes from 16 on changed since the page was last written: [lo, hi).
    uint32_t lo = kPageSize, hi = 0;
    // A leaf's entries put aside by inserts, in the order they came (see
    // IndexFile::settle()).
    static constexpr int kAsideMax = 32;
    std::unique_ptr<char[]> aside;
    size_t aside_bytes = 0;
    int aside_n = 0;
    // An inner page's entries by their first eight bytes, as numbers in
    // the bytes' order, and their children, for its `words_n` entries (0:
    // to be made, as whenever the page changes; see IndexFile::inner_index()).
    std::unique_ptr<uint64_t[]> words;
    std::unique_ptr<uint32_t[]> children;
    int words_n = 0;
};

// ---------------- external sort ----------------

// Sorts fixed-size composites in bounded memory: runs go to temporary files
// beside the index and are merged.
class Sorter {
public:
    // `expected`: how many composites will come at most, as far as the
    // caller knows (the table's rows); the memory taken is no more than
    // they need.
    Sorter(FileSystem& fs, std::filesystem::path run_base, size_t entry_size, size_t memory_bytes,
           size_t expected = SIZE_MAX);
    ~Sorter();
    Status add(std::string_view composite);
    // Sorts what is in memory (no file is touched, so the sorters of one
    // table's indexes may do it on threads of their own at once); the next
    // spill or sorted() then has nothing left to sort.
    void sort_in_memory();
    // The memory is full: the next add() writes a sorted run.
    bool full() const;
    bool empty() const;
    // Writes what is in memory as a run (sorting it first when needed).
    Status spill();
    // Finishes the input; then the Source yields the composites in order.
    Result<IndexFile::Source*> sorted();
    size_t runs() const { return m_runs.size(); }

private:
    struct Impl;
    std::unique_ptr<Impl> m_impl;
    std::vector<std::filesystem::path> m_runs;
    bool m_sorted = false;
};

// Memory a single sort may use; tests lower it to force runs.
size_t sort_memory();
void set_sort_memory(size_t bytes);

}  // namespace tvx::dbf

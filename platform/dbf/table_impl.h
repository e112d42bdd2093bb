// Private to the table engine (never installed): `DiskTable`, the one
// implementation of `Table`, whose parts live in files of their own (see
// README.md): table.cpp the opening, the guard, durable commits and the bulk
// operations; rows.cpp the row store; run.cpp the posting run; indexes.cpp
// the index set; cursor.cpp the navigation and the locks.
#pragma once

#include <algorithm>
#include <bit>
#include <cerrno>
#include <chrono>
#include <list>
#include <map>
#include <optional>
#include <set>
#include <unordered_map>

#include "base/codec.h"
#include "dbf/checks.h"
#include "dbf/engine.h"
#include "dbf/errors.h"
#include "dbf/journal.h"
#include "dbf/mapped.h"

namespace tvx::dbf {
namespace fs = std::filesystem;

// The engine's settings (see dbf.h).
inline bool g_hide_deleted = true;
inline bool g_durable = true;
inline bool g_journaling = true;
inline DamageReporter g_damage_reporter;

// Chunks of rows a handle keeps (about 32 MB).
inline constexpr size_t kRowCacheChunks = 8192;
// How far an index walk reads rows ahead.
inline constexpr int kReadAhead = 16;
// How long index files stay marked (see the mark in engine.h) before a
// durable commit or a close flushes them with the table and takes the
// marks off: after a power cut only what changed since is rebuilt.
inline std::chrono::seconds g_mark_age{30};

inline std::string upper_ascii(std::string_view s) {
    std::string r(s);
    for (char& c : r)
        if (c >= 'a' && c <= 'z') c -= 32;
    return r;
}

inline fs::path with_extension(const fs::path& p, std::string_view lower_ext) {
    // The companion files follow the letter case of the table's extension.
    const std::string ext = p.extension().string();
    const bool upper = !ext.empty() && ext.size() > 1 && ext[1] >= 'A' && ext[1] <= 'Z';
    fs::path r = p;
    r.replace_extension(upper ? upper_ascii(lower_ext) : std::string(lower_ext));
    return r;
}

inline std::string be32(uint32_t v) {
    std::string s(4, '\0');
    put_be32(s.data(), v);
    return s;
}

class DiskTable;

// Shared tables of this process holding their guard past a change (see
// hold_changes()).
inline std::vector<DiskTable*> g_held;
inline void report_damaged_index(const fs::path& index, const std::string& table, const Error& why) {
    report_recovery("Indeks " + index.filename().string() + " zbioru " + table +
                        " był uszkodzony i został odbudowany (" + why.message + ")",
                    true);
}
// Before anything that may wait (for a lock, a key), so that no other
// process waits for the guards this one holds.
void pause_all();

namespace detail {

// The guard lock, taken for the span of one read or one change.
class Guard {
public:
    Guard() = default;
    Guard(const Guard&) = delete;
    Guard& operator=(const Guard&) = delete;
    Guard(Guard&& o) noexcept : m_owner(o.m_owner) { o.m_owner = nullptr; }
    ~Guard();
    DiskTable* m_owner = nullptr;
};

}  // namespace detail
using detail::Guard;

class DiskTable final : public Table {
public:
    DiskTable(FileSystem& fs, std::unique_ptr<FileSystem> own, fs::path path)
        : m_fs(fs), m_own_fs(std::move(own)), m_path(std::move(path)), m_name(m_path.filename().string()),
          m_folder(m_path.parent_path()) {}
    ~DiskTable() override { (void)close(); }

    Status init(std::unique_ptr<File> file, OpenOptions options, bool memory);

    const fs::path& path() const override { return m_path; }
    const Structure& structure() const override { return m_structure; }
    int field_index(std::string_view name) const override {
        // A walk over rows asks for the same few names at every row, mostly
        // from the same literals: the field a name found last is kept by
        // where the name lies, and given again while the name there is
        // still that field's.
        NameMemo& memo = m_name_memo[(reinterpret_cast<uintptr_t>(name.data()) >> 2) % kNameMemo];
        if (memo.data == name.data() && memo.field >= 0 &&
            same_name(m_h.fields[static_cast<size_t>(memo.field)].def.name, name))
            return memo.field;
        // Names come upper case nearly always: looked up as given first.
        int i = find_name(name);
        if (i < 0) return find_name(upper_ascii(name));
        memo = NameMemo{name.data(), i};
        return i;
    }
    bool exclusive() const override { return m_exclusive; }
    bool read_only() const override { return m_read_only; }

    uint32_t reccount() const override;
    uint32_t recno() const override { return m_eof ? m_count + 1 : m_recno; }
    bool bof() const override { return m_bof; }
    bool eof() const override { return m_eof; }
    bool found() const override { return m_found; }
    Status go_to(uint32_t recno) override {
        return repairing([&] { return moving([&] { return go_to_impl(recno); }); });
    }
    Status go_top() override {
        return repairing([&] { return moving([&] { return go_top_impl(); }); });
    }
    Status go_bottom() override {
        return repairing([&] { return moving([&] { return go_bottom_impl(); }); });
    }
    Status skip(long n) override {
        if ((n == 1 || n == -1) && step(static_cast<int>(n))) return {};
        return repairing([&] { return moving([&] { return skip_impl(n); }); });
    }
    Status seek(std::string_view key, bool soft) override { return seek_raw(from_utf8(key), soft); }
    Status seek_raw(std::string_view key, bool soft) override {
        const std::string k(key);
        if (m_order == 0) return not_open("indeks zbioru " + m_name);
        return repairing([&] { return moving([&] { return seek_impl(k, soft); }); });
    }

    Value get(int field) const override;
    using Table::number;
    using Table::text;
    Decimal number(int field) const override {
        if (field >= 0 && static_cast<size_t>(field) < m_h.fields.size())
            if (auto d = decode_number(m_h.fields[field], raw(field))) return *d;
        return get(field).number();
    }
    std::string text(int field) const override {
        if (field >= 0 && static_cast<size_t>(field) < m_h.fields.size() &&
            m_h.fields[field].def.type == FieldType::Char) {
            std::string_view b = raw(field);
            while (!b.empty() && b.back() == ' ') b.remove_suffix(1);
            return to_utf8(b);
        }
        std::string s = get(field).text();
        while (!s.empty() && s.back() == ' ') s.pop_back();
        return s;
    }
    std::string_view raw(int field) const override {
        if (field < 0 || static_cast<size_t>(field) >= m_h.fields.size()) return {};
        const auto& f = m_h.fields[field];
        const char* rec = m_keysrc ? m_keysrc : m_rec.data();
        return std::string_view(rec + f.offset, f.def.width);
    }
    Status put(int field, const Value& value) override;
    Status put_raw(int field, std::string_view bytes) override;
    bool deleted() const override { return (m_keysrc ? m_keysrc[0] : m_rec[0]) == '*'; }
    Status delete_record() override { return mark('*'); }
    Status recall() override { return mark(' '); }
    Status append_blank() override;
    Status flush() override;
    Status commit() override;
    Status sync() override;
    // What a durable commit waits for, in two rounds: the memo file before
    // the table (a row points at its memo only once that is whole); then
    // the table, beside every index file whose writes no mark covers.
    void durable_jobs(std::vector<SyncJob>& first, std::vector<SyncJob>& second) const;
    // After those rounds: the names in the folder, and old marks taken off.
    Status synced();
    // Flushes the index files with the table and takes their marks off.
    Status settle_marks();
    void hold_changes() override {
        if (!m_read_only && m_open) m_holding = true;
    }
    // The transaction run (see hold_changes()).
    bool in_run() const { return running(); }
    // Before anything in the process may wait: the guard goes, and with it
    // every trace of the run that other handles could see (its index
    // changes taken back, the header as the run found it); the run's rows
    // stay in memory and its appended rows in the file past the count.
    Status pause();
    // The run's next step takes the guard and its index changes back.
    Status resume();
    // What the run changed, for the journal: its rows, its appended rows,
    // its memo blocks, the header as the end of the run leaves it.
    Result<JournalPart> journal_part();
    // After the journal holds the run (journalled()): its rows go into the
    // file, the header and the index stamps out, the guard and the locks
    // kept for it are let go.
    void journalled() { m_run = Run::Journalled; }
    Status end_run();
    // The run is dropped: the indexes get back what they held, the header
    // count and the rows stay as the file has them.
    void abandon();
    // A write of end_run() failed after the journal took the run: what the
    // handle keeps of the table is not what the file holds, and is read
    // anew once the folder's repair has written the journal into the file
    // (settle_torn(), before anything else the handle does).
    void mark_torn() {
        m_torn = true;
        m_heal = true;
    }
    Status settle_torn();
    // Names the folder's journal of this process, where runs are committed
    // (taken apart from the path once: a posting asks for it at each table).
    const fs::path& folder() const { return m_folder; }
    bool memory() const { return m_memory; }

    Status pack() override;
    Status zap() override;
    Result<uint32_t> append_from(Table& source) override;

    Status attach_index(const IndexDef& def) override { return attach(def, false); }
    Status create_index(const IndexDef& def) override { return attach(def, true); }
    Status reindex() override;
    void clear_indexes() override;
    int index_count() const override { return static_cast<int>(m_tags.size()); }
    std::string index_tag(int n) const override {
        return n >= 1 && n <= index_count() ? m_tags[n - 1].def.tag : std::string();
    }
    Status set_order(int n) override;
    Status set_order(std::string_view tag) override;
    int order() const override { return m_order; }
    std::string current_key() const override;

    bool lock_record(uint32_t recno) override;
    bool lock_table() override;
    bool lock_append() override;
    void unlock(uint32_t recno) override;
    void unlock_all() override;
    bool is_locked(uint32_t recno) const override;

    Status close() override;

    // guard
    Result<Guard> guard(LockKind kind) const;
    void release_guard() const;

    // for append_from
    Status copy_row_from(DiskTable& src, const std::vector<std::pair<int, int>>& map);

private:
    struct Tag {
        IndexDef def;
        fs::path path;
        size_t key_length = 0;
        // Mutable, as a reader may follow a file another handle renamed into place.
        mutable std::unique_ptr<IndexFile> file;
        mutable FileStamp identity;  // which file `file` is
        mutable bool lost = false;   // the name no longer holds a file of ours: rebuild before use
    };
    // Why the table is looked at again: a change must also follow index
    // files that other handles rebuilt.
    enum class For { Reading, Changing };
    // A rebuild that finds a usable file another handle made may keep it.
    enum class Rebuild { Always, IfNeeded };
    struct Chunk {
        std::vector<char> data;
        uint32_t n = 0;
        std::list<uint32_t>::iterator lru;
    };

    bool locks_matter() const { return !m_exclusive && !m_memory; }
    uint64_t record_offset(uint32_t n) const {
        return m_h.header_length + static_cast<uint64_t>(n - 1) * m_h.record_length;
    }
    bool visible(const std::string& rec) const { return !(g_hide_deleted && rec[0] == '*'); }

    Status refresh(For purpose = For::Reading) const;
    Status check_stale_tags() const;
    Status follow_tags() const;
    // follow_tags() when the header's index generation moved since the last look.
    Status follow_tags_of(const char* header) const;
    Status bump_generation();
    Result<std::unique_ptr<IndexFile>> open_tag(const Tag& t) const;
    Status adopt(const Tag& t, std::unique_ptr<IndexFile> file) const;
    bool fresh(const Tag& t, const TableStamp& now) const {
        return !t.lost && t.file && !t.file->broken() && t.file->clean() && !t.file->foreign_mark() &&
               t.file->stamp() == now;
    }
    Status build_tag(Tag& t, IndexFile::Source& sorted, const TableStamp& stamp);
    const char* view(uint64_t end) const;
    Status read_record(uint32_t n, std::string& out) const;
    Status write_record(uint32_t n, const std::string& rec);
    // Rows appended and not yet in the file: an exclusive table's, or a
    // run's past the count others see.  They go out together, a batch at a
    // time, and always before the header count that shows them (or a stamp
    // that names the file's size, or a wait for the disk).
    bool writes_behind() const { return !m_memory && (running() || !locks_matter()); }
    const char* behind_row(uint32_t n) const {
        if (m_behind.empty() || n < m_behind_first) return nullptr;
        const size_t at = static_cast<size_t>(n - m_behind_first) * m_h.record_length;
        return at < m_behind.size() ? m_behind.data() + at : nullptr;
    }
    Status write_behind();
    // A long batch goes out in whole 2 MB stretches of the file, each in one
    // write: the system then keeps the file's pages in 2 MB pieces, which a
    // mapping reads with one address entry each instead of 512 (a table read
    // in index order or by seeks touches pages all over).  The rows up to
    // the last such boundary go out; the rest wait for the next stretch.
    Status write_behind_stretch();
    void drop_behind() {
        m_behind.clear();
        m_behind_done = 0;
        if (m_behind.capacity() > 2 * kBehindBytes) m_behind.shrink_to_fit();
    }
    static constexpr uint64_t kStretch = 2u << 20;
    static constexpr size_t kBehindBytes = 2 * kStretch;
    std::string m_behind;
    uint32_t m_behind_first = 0;
    // Bytes at the front of the batch (of its first row) already in the file.
    size_t m_behind_done = 0;
    // The row this handle appended last, as it wrote it: the next posting
    // reads it again at once (the last number, the bottom of the book, the
    // place an import's look for a number goes back to), and through the
    // mapping that first look at a page the system has just filled costs a
    // fault.  Changed with the row (note_written()) and forgotten wherever
    // the cached rows are (a change by another handle seen, a reload, a
    // pack or zap), so it never holds what the file no longer does.
    const char* last_appended(uint32_t n) const {
        return m_last_n == n && n <= m_count && m_last_epoch == headers_epoch() ? m_last.data() : nullptr;
    }
    void forget_last_appended() const { m_last_n = 0; }
    // Every row kept in memory from the file (the chunks and the row appended
    // last), dropped at once wherever the file may have moved under them.
    void drop_cached_rows() const {
        m_chunks.clear();
        m_chunk_lru.clear();
        forget_last_appended();
    }
    std::string m_last;
    mutable uint32_t m_last_n = 0;
    uint64_t m_last_epoch = 0;
    Status load(uint32_t n);
    void set_eof();
    // The header's count, change counter and date, with bits of byte 12
    // set or cleared; during a run the count and the autoincrement value
    // stay as the run found them.  `journalled`: the journal holds what is
    // written (a run's end), so a write the system cuts short is made whole
    // from there.
    Status write_header_now(uint8_t set = 0, uint8_t clear = 0, bool journalled = false);
    // The same, for a table whose header this handle keeps (see m_top).
    Status write_kept_header(uint32_t count, uint8_t set, uint8_t clear, bool autoinc, bool journalled);
    char* header_view() const;
    char* writable_view(uint64_t end) const;
    Result<TableStamp> table_stamp() const;
    Status sync_tags();
    Status mark(char flag);
    Error damage(int field) const;
    bool read_damaged(int field) const {
        return std::find(m_damaged.begin(), m_damaged.end(), field) != m_damaged.end();
    }
    void damaged_read(int field, const std::string& what) const;
    Status check_writable(bool need_record_lock) const;
    Status need_exclusive(std::string_view what) const;

    std::string key_of(const Tag& t, const char* rec) const;
    bool in_tag(const Tag& t, const char* rec) const;
    std::string composite(const Tag& t, const char* rec, uint32_t recno) const {
        std::string c;
        composite_into(t, rec, recno, c);
        return c;
    }
    // The same into `out`, whose memory is used again: a rebuild or an
    // append makes one for every index of every row.
    void composite_into(const Tag& t, const char* rec, uint32_t recno, std::string& out) const;
    Status attach(const IndexDef& def, bool rebuild);
    Status rebuild(std::vector<size_t> which, Rebuild mode);
    Result<size_t> key_length_of(const IndexDef& def) const;
    // The index entries of a row moved from its old bytes to its new ones
    // (either may be absent: a row that comes or goes).
    Status update_tags(uint32_t recno, const std::string* old_rec, const std::string* new_rec);
    Status append_row(std::string rec, std::map<int, std::string> memos, bool assign_autoinc,
                      uint32_t expected_recno = 0);
    Status flush_append();
    // Memos first, each into new blocks: the row points at them only once
    // they are whole; a run keeps where they went for its journal part.
    Status write_memos(const std::map<int, std::string>& memos, std::string& rec);

    // The navigation bodies run under the read guard, or from the caches alone.
    Status go_to_impl(uint32_t recno);
    Status go_top_impl();
    Status go_bottom_impl();
    Status skip_impl(long n);
    Status seek_impl(std::string_view key, bool soft);
    // A move on a shared table.  When the header shows no change since this
    // handle last looked, the index pages it holds are still the committed
    // ones, so the move first runs without the guard, from those pages and
    // from rows read through the mapping.  A writer bumps the change counter
    // before it rewrites a row or an index page, so when the header still
    // shows no change after the move, nothing it read was being rewritten.
    // Should the move need a page from the disk, or the header have changed,
    // it starts again from where it was, under the guard.
    struct Cursor {
        uint32_t recno;
        bool bof, eof, found;
        std::string rec;
        TreePos pos;
        uint32_t pos_recno;
        uint64_t pos_version;
    };
    bool unchanged() const;
    // The same, of a header read through the mapping: inside a mapped access.
    bool header_unchanged(const char* map) const;
    Status reread_autoinc();
    void set_cache_only(bool on) const;
    template <class F>
    Status moving(F body) {
        if (m_run == Run::Paused) TRYV(resume());
        TRYV(flush());
        if (m_peek && unchanged()) {
            // Kept in a member, so the copies of the rows reuse its buffers.
            Cursor& saved = m_saved;
            saved.recno = m_recno;
            saved.bof = m_bof;
            saved.eof = m_eof;
            saved.found = m_found;
            // Nothing is waiting to be written (flush() above), so the
            // record is as the disk has it: one copy keeps both.
            saved.rec.assign(m_rec);
            saved.pos = m_pos;
            saved.pos_recno = m_pos_recno;
            saved.pos_version = m_pos_version;
            set_cache_only(true);
            Status st = body();
            set_cache_only(false);
            // (A mapping lost on the way, m_peek off, leaves nothing to check against.)
            if ((st.ok() || st.error().code != kErrMiss) && m_peek && unchanged()) return st;
            m_recno = saved.recno;
            m_bof = saved.bof;
            m_eof = saved.eof;
            m_found = saved.found;
            m_rec.swap(saved.rec);
            m_orig_kept = false;
            m_pos = saved.pos;
            m_pos_recno = saved.pos_recno;
            m_pos_version = saved.pos_version;
        }
        auto g = TRY(guard(LockKind::Read));
        TRYV(refresh());
        return body();
    }
    // Runs a navigation; an index file found damaged on the way is rebuilt
    // and the navigation tried once more.
    Status heal();
    // Index files found damaged (a page or header that does not check):
    // said once, as they are rebuilt.
    void report_damaged_tags(const std::vector<size_t>& which, const Error& why) const {
        for (const size_t i : which) report_damaged_index(m_tags[i].path, m_name, why);
    }
    template <class F>
    Status repairing(F f) {
        if (m_run == Run::Paused) TRYV(resume());
        TRYV(heal());
        Status st = f();
        if (st.ok() || st.error().code != kErrCorrupt || m_read_only) return st;
        std::vector<size_t> broken;
        for (size_t i = 0; i < m_tags.size(); ++i)
            if (m_tags[i].file->broken()) broken.push_back(i);
        if (broken.empty()) return st;
        report_damaged_tags(broken, st.error());
        {
            auto g = TRY(guard(LockKind::Write));
            TRYV(rebuild(broken, Rebuild::IfNeeded));
        }
        return f();
    }

    // One row on in the controlling order without the general walk, where
    // nothing calls for it: no change waiting, the position known, the next
    // entry in the same leaf at hand and its row readable in the mapping
    // (an exclusive table, or a shared one whose header shows no change
    // before and after the row is copied), the row not hidden by the
    // deleted filter.  False, with nothing changed, where the walk must go.
    bool step(int dir);
    // Rows in index order lie anywhere in the file: the next few from `pos`
    // are asked of the memory before the walk comes to them, a group at a
    // time, so that the processor looks their pages up together and not one
    // after another (a list's first screen after a seek gets its whole
    // group at once).
    void read_ahead(Tag& t, TreePos pos, int dir);
    TreePos m_ahead;  // the last entry read_ahead() asked for, in the direction
    int m_ahead_dir = 0;
    // index navigation
    Result<TreePos> position_in(Tag& t, bool& exact);
    Status settle(Tag& t, TreePos pos, int dir, bool ahead = true);

    FileSystem& m_fs;
    std::unique_ptr<FileSystem> m_own_fs;
    fs::path m_path;
    std::string m_name;
    fs::path m_folder;
    std::unique_ptr<File> m_file;
    std::unique_ptr<File> m_memo;
    TableHeader m_h;
    Structure m_structure;
    // Postings and key builders name fields by the hundred per document, so
    // names are found in one small open-addressed array (it stays in the
    // cache, where a node-based map's nodes do not): each slot holds 16 bits
    // of the name's hash and the field's position + 1, 0 when empty.
    static uint64_t name_hash(std::string_view s) {
        uint64_t h = 0xcbf29ce484222325ull;  // FNV-1a
        for (const char c : s) h = (h ^ static_cast<unsigned char>(c)) * 0x100000001b3ull;
        return h;
    }
    int find_name(std::string_view name) const {
        if (m_name_slots.empty()) return -1;
        const uint64_t h = name_hash(name);
        const uint32_t tag = static_cast<uint32_t>(h >> 48);
        const size_t mask = m_name_slots.size() - 1;
        for (size_t i = h & mask;; i = (i + 1) & mask) {
            const uint32_t slot = m_name_slots[i];
            if (slot == 0) return -1;
            const int at = static_cast<int>(slot & 0xFFFF) - 1;
            if ((slot >> 16) == tag && m_h.fields[static_cast<size_t>(at)].def.name == name) return at;
        }
    }
    void index_names() {
        std::fill(std::begin(m_name_memo), std::end(m_name_memo), NameMemo{});
        size_t size = 16;
        while (size < 2 * m_h.fields.size()) size *= 2;
        m_name_slots.assign(size, 0);
        for (size_t f = 0; f < m_h.fields.size(); ++f) {
            const std::string& name = m_h.fields[f].def.name;
            if (find_name(name) >= 0) continue;  // the first of two equal names wins
            const uint64_t h = name_hash(name);
            size_t i = h & (size - 1);
            while (m_name_slots[i] != 0) i = (i + 1) & (size - 1);
            m_name_slots[i] = (static_cast<uint32_t>(h >> 48) << 16) | static_cast<uint32_t>(f + 1);
        }
    }
    std::vector<uint32_t> m_name_slots;
    // Byte by byte: a field's name is a few bytes, shorter than a call to memcmp().
    static bool same_name(const std::string& field, std::string_view name) {
        if (field.size() != name.size()) return false;
        for (size_t i = 0; i < name.size(); ++i)
            if (field[i] != name[i]) return false;
        return true;
    }
    struct NameMemo {
        const char* data = nullptr;
        int field = -1;
    };
    static constexpr size_t kNameMemo = 8;
    mutable NameMemo m_name_memo[kNameMemo];
    bool m_exclusive = false;
    bool m_read_only = false;
    bool m_memory = false;
    bool m_open = false;

    mutable uint32_t m_count = 0;
    mutable uint32_t m_counter = 0;
    mutable uint32_t m_generation = 0;  // header bytes 20-23 when the tags were last followed
    mutable uint32_t m_autoinc_next = 1;
    mutable bool m_header_dirty = false;
    mutable int m_guard_depth = 0;
    mutable LockKind m_guard_kind = LockKind::Read;

    uint32_t m_recno = 0;
    bool m_bof = false, m_eof = true, m_found = false;
    // The record buffer, and what it held before the first change (only
    // kept from that change on: until then it is the record itself, and a
    // row read costs one copy).
    std::string m_rec, m_orig, m_blank;
    bool m_orig_kept = false;
    const std::string& orig_row() const { return m_orig_kept ? m_orig : m_rec; }
    void keep_orig() {
        if (m_orig_kept) return;
        m_orig.assign(m_rec);
        m_orig_kept = true;
    }
    std::string m_put_bytes;  // put()'s encoding, kept so a posting's many puts allocate nothing
    // A field's new bytes into the record (checked by the caller); equal
    // bytes change nothing.
    void store(const FieldLayout& f, std::string_view bytes);
    Cursor m_saved{};        // where moving() started
    std::string m_step_rec;  // step()'s copy of the next row, swapped with m_rec
    // update_tags()'s entries and leaves of each index (members, so allocated once).
    std::vector<std::optional<std::string>> m_before, m_after;
    std::vector<uint32_t> m_leaves;
    bool m_dirty = false;
    // The current record is a new row not yet in the file (see append_blank()).
    bool m_appending = false;
    std::map<int, std::string> m_memo_pending;
    // Fields of the current record that were read damaged, and the damage
    // already reported (record, field), so a screen that repaints a row
    // tells of it once.
    mutable std::vector<int> m_damaged;
    mutable std::set<std::pair<uint32_t, int>> m_reported;
    mutable const char* m_keysrc = nullptr;

    mutable const char* m_map = nullptr;
    mutable uint64_t m_map_size = 0;
    mutable std::unordered_map<uint32_t, Chunk> m_chunks;
    mutable std::list<uint32_t> m_chunk_lru;
    uint32_t m_chunk_recs = 1;

    // Shared table on a local file system: the header and rows are read
    // through the mapping, and moves may run from the caches (see moving()).
    mutable bool m_peek = false;
    // The file's identity as journal parts name it (device, inode, the
    // number its creation wrote at byte 24), taken once for each file.
    struct Identity {
        bool known = false;
        uint64_t device = 0, inode = 0;
        uint32_t made = 0;
    } m_identity;
    mutable uint32_t m_autoinc_on_disk = 0;
    mutable char* m_head = nullptr;  // see writable_view()
    mutable uint64_t m_head_size = 0;
    mutable bool m_head_refused = false;
    // The header's bytes as the file holds them, as this handle last read or
    // wrote them, where nobody else writes them while the table is open
    // (open exclusively): read once and kept, so that a posting reads none
    // of it and writes it once.  The folder's repair and the journal's
    // checkpoint write headers through handles of their own and move
    // headers_epoch(); a write that failed leaves the bytes unknown.
    bool keeps_header() const { return !locks_matter(); }
    // A table open exclusively keeps bit 0 of byte 12 set between its runs
    // (see journal.h): the start of a run then writes nothing.
    bool keeps_run_bit() const { return keeps_header() && !m_memory; }
    Status know_header() const;
    Status put_header(const char* bytes, size_t n, uint64_t off);
    mutable std::string m_top;
    mutable uint64_t m_top_epoch = 0;
    mutable bool m_top_known = false;
    std::string m_top_write;  // write_kept_header()'s bytes, allocated once

    std::vector<Tag> m_tags;
    int m_order = 0;
    TreePos m_pos;
    mutable uint64_t m_pos_version = ~0ull;
    uint32_t m_pos_recno = 0;

    std::set<uint32_t> m_rec_locks;
    bool m_table_lock = false;
    bool m_append_lock = false;
    bool m_tags_dirty = false;
    bool m_heal = false;
    bool m_torn = false;  // see mark_torn()
    // The header's count, counter and autoincrement value as the file has
    // them, every cache of rows and index pages dropped.
    Status reload_header();
    // What this handle wrote since its last sync(): the table file, the memo
    // file, names in the folder (a file renamed into place).
    enum Unsynced : unsigned { kTableFile = 1, kMemoFile = 2, kFolder = 4 };
    unsigned m_unsynced = 0;
    // This run of the machine, where index files are marked (a local file
    // system).
    std::string m_boot;
    bool marks_apply() const { return !m_boot.empty() && g_durable && !m_read_only && !m_memory; }
    Status mark_tags();
    // Some index file carries an old mark: time to flush it with the table.
    bool marks_due() const {
        if (!marks_apply()) return false;
        return std::any_of(m_tags.begin(), m_tags.end(),
                           [](const Tag& t) { return t.file && t.file->old_mark(g_mark_age); });
    }
    // hold_changes() was asked for: the next change opens a held run; and
    // whether one is open now (the guard kept, the header's count and the
    // index stamps not yet written).
    bool m_holding = false;
    mutable bool m_held = false;
    // The transaction run: from its first change (begin_run()) to end_run()
    // or abandon().  Rows the header counted when it began (up to
    // m_base_count) are changed in m_overlay only, so that the file holds
    // the committed rows until the journal holds the new ones; rows appended
    // go into the file past the header's count, where nobody reads them.
    // Its state: none open; open (on a shared table with the guard
    // kept, see m_held); paused (the guard let go, see pause()); or held
    // whole by the journal (see end_run()).
    enum class Run : uint8_t { None, Open, Paused, Journalled };
    Run m_run = Run::None;
    bool running() const { return m_run != Run::None; }
    // The guard kept past each change of the run, and the table in the
    // process's held list; and both let go.
    void keep_guard();
    void let_go_guard();
    // The one place a run that ends or is dropped lets go of what it held:
    // its memory, the guard, the unlocks asked for meanwhile.
    void release_run();
    bool m_barrier = false;
    uint32_t m_base_count = 0;
    uint32_t m_base_autoinc = 0;
    std::unordered_map<uint32_t, std::string> m_overlay;
    // The rows a short run appended as it wrote them (from m_base_count + 1
    // on), for its journal part; m_tail_kept false (a long run, or rows not
    // written in order): the journal reads them from the file.
    std::string m_tail;
    bool m_tail_kept = false;
    void keep_tail(uint32_t n, const std::string& rec);
    void drop_tail() { m_tail.clear(); }
    std::vector<std::pair<uint64_t, uint64_t>> m_memo_writes;  // offset, length
    // Unlocks asked for during the run wait for its end: a row it changed
    // must not be taken by another workstation before the change is there.
    std::vector<uint32_t> m_unlock_later;
    bool m_unlock_all_later = false;
    Status begin_run();
    // The start of a run, or its restart after a pause, in the header: the
    // counter moved on and bit 0 set, and the file made whole on the disk
    // first where another workstation's journalled change may not be.
    Status start_run_header();
    // The rows the header counts now, for it and the index stamps: during a
    // run, those it counted at its start.
    uint32_t header_count() const { return running() ? m_base_count : m_count; }
    Status read_from_file(uint32_t n, std::string& out) const;
    // The chunk that holds a row written past write_record() learns of it.
    void note_written(uint32_t n, const char* rec);
    // Bits of byte 12 to clear at the next header write.
    uint8_t m_flags_clear = 0;
    Status change_indexes_of_run(bool back);
    Status sync_before_change();
    void unlock_now(uint32_t n);
    void unlock_all_now();
    uint8_t disk_flags() const;
    // Header bytes as the file holds them: through the mapping where there
    // is one, else read.
    Status header_bytes(char* out, size_t n, uint64_t off = 0) const;
    // A run a dead writer left open (bit 0 seen under the guard): the
    // folder's dead journals repaired, and the bit taken off.
    Status repair_torn();
    Status repair_count(uint64_t file_size);
    // The header as this handle last left it with every index stamped: while
    // it shows just that, no other handle of ours has changed the table.
    mutable bool m_stamped = false;
    mutable uint32_t m_stamped_count = 0, m_stamped_counter = 0, m_stamped_generation = 0;
    void note_stamped() const {
        m_stamped = true;
        m_stamped_count = m_count;
        m_stamped_counter = m_counter;
        m_stamped_generation = m_generation;
    }
    bool as_stamped(const char* header) const {
        return m_stamped && get_u32(header + 4) == m_stamped_count && get_u32(header + 16) == m_stamped_counter &&
               get_u32(header + 20) == m_stamped_generation;
    }
};

}  // namespace tvx::dbf

// The table: a .dbf file with its memo file and attached index files.
#include <algorithm>
#include <bit>
#include <cerrno>
#include <chrono>
#include <list>
#include <map>
#include <optional>
#include <random>
#include <set>
#include <thread>
#include <unordered_map>

#include "base/codec.h"
#include "dbf/checks.h"
#include "dbf/engine.h"
#include "dbf/errors.h"
#include "dbf/journal.h"
#include "dbf/mapped.h"

namespace tvx::dbf {
namespace fs = std::filesystem;

namespace {

bool g_hide_deleted = true;
bool g_durable = true;
bool g_journaling = true;
DamageReporter g_damage_reporter;

// Chunks of rows a handle keeps (about 32 MB).
constexpr size_t kRowCacheChunks = 8192;
// How far an index walk reads rows ahead.
constexpr int kReadAhead = 16;
// How long index files stay marked (see the mark in engine.h) before a
// durable commit or a close flushes them with the table and takes the
// marks off: after a power cut only what changed since is rebuilt.
std::chrono::seconds g_mark_age{30};

std::string upper_ascii(std::string_view s) {
    std::string r(s);
    for (char& c : r)
        if (c >= 'a' && c <= 'z') c -= 32;
    return r;
}

fs::path with_extension(const fs::path& p, std::string_view lower_ext) {
    // The companion files follow the letter case of the table's extension.
    const std::string ext = p.extension().string();
    const bool upper = !ext.empty() && ext.size() > 1 && ext[1] >= 'A' && ext[1] <= 'Z';
    fs::path r = p;
    r.replace_extension(upper ? upper_ascii(lower_ext) : std::string(lower_ext));
    return r;
}

std::string be32(uint32_t v) {
    std::string s(4, '\0');
    put_be32(s.data(), v);
    return s;
}

}  // namespace

void set_damage_reporter(DamageReporter reporter) { g_damage_reporter = std::move(reporter); }
void set_durable_sync(bool on) { g_durable = on; }
std::chrono::seconds mark_age() { return g_mark_age; }
void set_mark_age(std::chrono::seconds age) { g_mark_age = age; }
bool durable_sync() { return g_durable; }
void set_journaling(bool on) { g_journaling = on; }
bool journaling() { return g_journaling; }
void set_deleted_filter(bool hide_deleted) { g_hide_deleted = hide_deleted; }
bool deleted_filter() { return g_hide_deleted; }

class DiskTable;

namespace {
// Shared tables of this process holding their guard past a change (see
// hold_changes()).
std::vector<DiskTable*> g_held;
void report_damaged_index(const fs::path& index, const std::string& table, const Error& why) {
    report_recovery("Indeks " + index.filename().string() + " zbioru " + table +
                        " był uszkodzony i został odbudowany (" + why.message + ")",
                    true);
}
void pause_all();
}  // namespace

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
        : m_fs(fs), m_own_fs(std::move(own)), m_path(std::move(path)), m_name(m_path.filename().string()) {}
    ~DiskTable() override { (void)close(); }

    Status init(std::unique_ptr<File> file, OpenOptions options, bool memory);

    const fs::path& path() const override { return m_path; }
    const Structure& structure() const override { return m_structure; }
    int field_index(std::string_view name) const override {
        // Names come upper case nearly always: looked up as given first.
        const int i = find_name(name);
        return i >= 0 ? i : find_name(upper_ascii(name));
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
    bool in_run() const { return m_run; }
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
    void journalled() { m_journalled = true; }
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
    // Names the folder's journal of this process, where runs are committed.
    fs::path folder() const { return m_path.parent_path(); }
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
    bool writes_behind() const { return !m_memory && (m_run || !locks_matter()); }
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
    Status load(uint32_t n);
    void set_eof();
    // The header's count, change counter and date, with bits of byte 12
    // set or cleared; during a run the count and the autoincrement value
    // stay as the run found them.
    Status write_header_now(uint8_t set = 0, uint8_t clear = 0);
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
    std::string composite(const Tag& t, const char* rec, uint32_t recno) const { return key_of(t, rec) + be32(recno); }
    Status attach(const IndexDef& def, bool rebuild);
    Status rebuild(std::vector<size_t> which, Rebuild mode);
    Result<size_t> key_length_of(const IndexDef& def) const;
    // The index entries of a row moved from its old bytes to its new ones
    // (either may be absent: a row that comes or goes).
    Status update_tags(uint32_t recno, const std::string* old_rec, const std::string* new_rec);
    Status append_row(std::string rec, std::map<int, std::string> memos, bool assign_autoinc,
                      uint32_t expected_recno = 0);
    Status flush_append();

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
        if (m_paused) TRYV(resume());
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
        if (m_paused) TRYV(resume());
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
    bool m_run = false;
    bool m_journalled = false;  // the journal holds the run (see end_run())
    bool m_paused = false;      // the guard let go meanwhile (see pause())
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
    uint32_t header_count() const { return m_run ? m_base_count : m_count; }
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

detail::Guard::~Guard() {
    if (m_owner) m_owner->release_guard();
}

// ---------------- opening ----------------

Status DiskTable::init(std::unique_ptr<File> file, OpenOptions options, bool memory) {
    m_file = std::move(file);
    m_identity = {};
    m_memory = memory;
    m_read_only = options.access == Access::ReadOnly;
    m_exclusive = memory || options.share == Share::Exclusive;
    if (!memory) {
        const LockKind k = (m_exclusive && !m_read_only) ? LockKind::Write : LockKind::Read;
        if (!TRY(m_file->lock(kOpenLock, 1, k, LockWait::No))) return busy(m_name);
    }
    // A run its writer left open, or a count past the file's end: the
    // folder's repair first (a dead workstation's journal may hold the
    // change whole), then what is left is put right here.
    for (int round = 0;; ++round) {
        std::string hdr;
        FileStamp st;
        {
            auto g = TRY(guard(LockKind::Read));
            char first[32];
            st = TRY(m_file->stat());
            const size_t n = TRY(m_file->read(first, 32, 0));
            if (n < 32) return corrupt(m_name, "za krótki nagłówek");
            const uint16_t hl = get_u16(first + 8);
            hdr.assign(std::max<size_t>(hl, 32), '\0');
            const size_t m = TRY(m_file->read(hdr.data(), hdr.size(), 0));
            hdr.resize(m);
        }
        // Read under the guard, which a writer keeps for all of its run.
        const bool torn = (static_cast<uint8_t>(hdr[kHeaderFlags]) & kRunOpen) != 0;
        if (torn && !memory && !m_read_only && round == 0) {
            TRYV(repair_torn());
            continue;
        }
        m_h = TRY(parse_header(hdr, UINT64_MAX, m_name));
        const uint64_t needed = m_h.header_length + static_cast<uint64_t>(m_h.count) * m_h.record_length;
        if (needed > st.size) {
            if (round == 0 && !memory) {
                pause_all();
                TRYV(recover_journals(m_fs, folder()));
                continue;
            }
            TRYV(repair_count(st.size));
        }
        if (m_h.autoinc_field >= 0) m_autoinc_next = get_u32(&hdr[m_h.fields[m_h.autoinc_field].descriptor + 19]);
        m_generation = get_u32(&hdr[20]);
        break;
    }
    {
        auto g = TRY(guard(LockKind::Read));
        // Rows that start anywhere but where the header says show in their
        // delete flags: a shifted table is refused, never read askew.
        for (const uint32_t n : {1u, m_h.count}) {
            if (n == 0 || m_h.count == 0) continue;
            char flag = 0;
            const uint64_t at = m_h.header_length + static_cast<uint64_t>(n - 1) * m_h.record_length;
            if (TRY(m_file->read(&flag, 1, at)) != 1 || (flag != ' ' && flag != '*'))
                return corrupt(m_name, "zły znacznik usunięcia rekordu " + std::to_string(n));
        }
    }
    m_count = m_h.count;
    m_counter = m_h.change_counter;
    m_autoinc_on_disk = m_autoinc_next;
    if (!memory && m_file->coherent()) m_boot = m_fs.boot_id();
    if (locks_matter() && m_file->coherent()) m_peek = view(m_h.header_length) != nullptr;
    // Rows are read through the mapping then: the first reads into a big
    // table find its pages there.
    if (m_exclusive || m_peek) m_file->read_ahead();
    for (const auto& f : m_h.fields) m_structure.push_back(f.def);
    index_names();
    m_blank = blank_record(m_h);
    m_rec = m_blank;
    m_orig_kept = false;
    // Page-sized chunks: ordered scans jump around the file, so a miss should
    // cost one page, not a long read.
    m_chunk_recs = std::max<uint32_t>(1, 4096 / m_h.record_length);
    if (m_h.has_memo()) {
        const fs::path memo_path = with_extension(m_path, ".fpt");
        auto found = m_fs.find(memo_path);
        if (!found) return corrupt(memo_path.string(), "brak pliku notatek");
        m_memo = TRY(m_fs.open(*found, m_read_only ? OpenMode::ReadOnly : OpenMode::ReadWrite));
        char h[8];
        if (TRY(m_memo->read(h, 8, 0)) < 8 ||
            ((static_cast<unsigned char>(h[6]) << 8) | static_cast<unsigned char>(h[7])) == 0)
            return corrupt(m_memo->name(), "zły nagłówek pliku notatek");
    }
    m_open = true;
    set_eof();
    m_bof = true;
    if (m_count > 0) TRYV(go_top());
    return {};
}

// The header counts rows the file does not hold (a power cut took the end
// of the file): the count the file's length gives, said once and written
// back, so that the year opens.
Status DiskTable::repair_count(uint64_t file_size) {
    const uint32_t rows =
        file_size > m_h.header_length ? static_cast<uint32_t>((file_size - m_h.header_length) / m_h.record_length) : 0;
    report_recovery("Plik " + m_name + " był uszkodzony: liczba rekordów poprawiona z " + std::to_string(m_h.count) +
                        " na " + std::to_string(rows),
                    true);
    m_h.count = rows;
    if (m_read_only) return {};
    if (!TRY(m_file->lock(kGuardLock, 1, LockKind::Write, LockWait::Yes))) return busy(m_name);
    Status st = [&]() -> Status {
        char h[32];
        if (TRY(m_file->read(h, 32, 0)) < 32) return corrupt(m_name, "za krótki nagłówek");
        const FileStamp now = TRY(m_file->stat());
        if (m_h.header_length + static_cast<uint64_t>(get_u32(h + 4)) * m_h.record_length <= now.size) {
            m_h.count = get_u32(h + 4);  // put right meanwhile
            return {};
        }
        put_u32(h + 4, rows);
        // Every index file counts as stale from the new counter on.
        put_u32(h + 16, get_u32(h + 16) + 1);
        m_h.change_counter = get_u32(h + 16);
        TRYV(m_file->write(h + 4, 16, 4));
        return m_file->sync();
    }();
    m_file->unlock(kGuardLock, 1);
    return st;
}

Status Table::create(const fs::path& file, const Structure& structure) {
    TableHeader h = TRY(layout_structure(structure, file.string()));
    FileSystem& fs = file_system();
    if (fs.find(file)) return exists(file.string());
    const fs::path memo_path = with_extension(file, ".fpt");
    // Written under a temporary name, so a half-made table never sits in the folder.
    fs::path tmp = file;
    tmp += ".tmp";
    {
        auto f = TRY(fs.open(tmp, OpenMode::CreateOrTruncate));
        std::string bytes = build_header(h);
        // The table's mark of its making (see journal.h).
        static std::mt19937 draw{std::random_device{}()};
        uint32_t made = 0;
        while (made == 0) made = static_cast<uint32_t>(draw());
        put_u32(&bytes[24], made);
        bytes.push_back(0x1A);
        TRYV(f->write(bytes.data(), bytes.size(), 0));
    }
    if (h.has_memo()) {
        if (auto old = fs.find(memo_path)) TRYV(fs.remove(*old));
        auto m = TRY(fs.open(memo_path, OpenMode::CreateOrTruncate));
        TRYV(create_memo(*m));
    }
    return fs.rename(tmp, file);
}

Result<std::unique_ptr<Table>> Table::open(const fs::path& file, OpenOptions options) {
    FileSystem& fs = file_system();
    auto found = fs.find(file);
    if (!found) return Error(kErrIo, "Brak zbioru " + file.string());
    auto f = TRY(fs.open(*found, options.access == Access::ReadOnly ? OpenMode::ReadOnly : OpenMode::ReadWrite));
    auto t = std::make_unique<DiskTable>(fs, nullptr, *found);
    if (Status st = t->init(std::move(f), options, false); !st.ok()) {
        if (st.error().code == kErrBusy) pause_all();  // the caller may wait now
        return std::move(st).error();
    }
    return std::unique_ptr<Table>(std::move(t));
}

Result<std::unique_ptr<Table>> Table::in_memory(const Structure& structure) {
    auto mfs = make_memory_file_system();
    FileSystem& fs = *mfs;
    const fs::path p = "memory.dbf";
    TableHeader h = TRY(layout_structure(structure, "memory"));
    {
        auto f = TRY(fs.open(p, OpenMode::CreateOrTruncate));
        std::string bytes = build_header(h);
        bytes.push_back(0x1A);
        TRYV(f->write(bytes.data(), bytes.size(), 0));
    }
    if (h.has_memo()) {
        auto m = TRY(fs.open("memory.fpt", OpenMode::CreateOrTruncate));
        TRYV(create_memo(*m));
    }
    auto f = TRY(fs.open(p, OpenMode::ReadWrite));
    auto t = std::make_unique<DiskTable>(fs, std::move(mfs), p);
    TRYV(t->init(std::move(f), OpenOptions{Share::Exclusive, Access::ReadWrite}, true));
    return std::unique_ptr<Table>(std::move(t));
}

Status DiskTable::close() {
    if (!m_open) return {};
    // A posting the journal holds and the file not yet: written now, or
    // left whole to the repair (nothing here may count it as done).
    Status st = settle_torn();
    if (st.ok() && (m_run || m_holding)) {
        // A table closed in the middle of a transaction keeps its part of
        // it (the held change in the record buffer too), committed alone
        // through the journal, or dropped whole when that fails.
        const std::vector<Table*> me{this};
        st = commit_together(me);
    }
    if (m_run) abandon();
    if (st.ok()) st = flush();
    if (st.ok()) st = commit();
    if (st.ok()) st = write_behind();
    m_holding = false;
    unlock_all();
    // What this workstation's journal holds of the table goes to the disk
    // with the table now: a folder none of whose tables is open anywhere has
    // no running journal that holds any of them.
    if (Journal* j = (!m_memory && g_durable && !m_read_only) ? Journal::find(folder()) : nullptr;
        j && j->pending(m_name)) {
        std::vector<SyncJob> jobs{{m_file.get(), false}};
        if (m_memo) jobs.push_back({m_memo.get(), false});
        if (Status s = sync_side_by_side(jobs); s.ok()) {
            j->forget(m_name);
        } else if (st.ok()) {
            st = std::move(s);
        }
    }
    // Old marks come off, so that a power cut does not rebuild what has
    // long been on the disk.  (Young ones stay: the next handle of this run
    // of the machine writes on under them.)
    if (marks_due())
        if (Status m = settle_marks(); st.ok()) st = std::move(m);
    m_tags.clear();
    m_memo.reset();
    m_map = nullptr;
    m_map_size = 0;
    m_head = nullptr;
    m_head_size = 0;
    m_file.reset();
    m_open = false;
    TVX_DBF_CHECK(7, !m_run && !m_held && std::find(g_held.begin(), g_held.end(), this) == g_held.end());
    return st;
}

// ---------------- guard and refresh ----------------

Result<Guard> DiskTable::guard(LockKind kind) const {
    Guard g;
    if (!locks_matter() || !m_file) return g;
    if (m_guard_depth > 0 || m_held) {
        if (kind == LockKind::Write && m_guard_kind == LockKind::Read)
            return Error(kErrIo, "wewnętrzny błąd blokady zbioru " + m_name);
        ++m_guard_depth;
        g.m_owner = const_cast<DiskTable*>(this);
        return g;
    }
    const LockKind k = m_read_only ? LockKind::Read : kind;
    // Never wait while holding another table's guard: two processes could
    // wait for each other.  (The guard held may be this process's own, by
    // another handle of the same table.)
    bool got = false;
    if (!g_held.empty()) {
        got = TRY(m_file->lock(kGuardLock, 1, k, LockWait::No));
        if (!got) pause_all();
    }
    TVX_DBF_CHECK(8, got || g_held.empty());
    if (!got && !TRY(m_file->lock(kGuardLock, 1, k, LockWait::Yes))) return busy(m_name);
    m_guard_depth = 1;
    m_guard_kind = kind;
    // Another handle may have flushed the index files and taken their marks off.
    if (kind == LockKind::Write)
        for (const auto& t : m_tags)
            if (t.file) t.file->forget_mark();
    g.m_owner = const_cast<DiskTable*>(this);
    return g;
}

void DiskTable::release_guard() const {
    if (--m_guard_depth == 0 && !m_held) m_file->unlock(kGuardLock, 1);
}

Status DiskTable::refresh(For purpose) const {
    // Nobody else has changed anything since the guard was taken.
    if (!locks_matter() || m_held) return {};
    // Nobody else changes rows under the table lock, but an index may still
    // have been rebuilt.
    if (m_table_lock && purpose == For::Reading) return {};
    char buf[32];
    const char* h = buf;
    TRYV(header_bytes(buf, 32));
    // Under the guard a run's bit can only be a dead writer's.
    if ((static_cast<uint8_t>(h[kHeaderFlags]) & kRunOpen) && m_guard_depth == 1) {
        const LockKind kind = m_guard_kind;
        m_file->unlock(kGuardLock, 1);
        Status repaired = const_cast<DiskTable*>(this)->repair_torn();
        (void)m_file->lock(kGuardLock, 1, m_read_only ? LockKind::Read : kind, LockWait::Yes);
        TRYV(std::move(repaired));
        TRYV(header_bytes(buf, 32));
    }
    if (m_table_lock) {
        if (as_stamped(h)) return {};
        TRYV(follow_tags_of(h));
        return check_stale_tags();
    }
    uint32_t count = get_u32(h + 4);
    const uint32_t counter = get_u32(h + 16);
    if (count != m_count) {
        const FileStamp st = TRY(m_file->stat());
        if (m_h.header_length + static_cast<uint64_t>(count) * m_h.record_length > st.size) {
            // A handle that may not write it back reads the rows the file
            // holds (its opening said so).
            if (!m_read_only) return corrupt(m_name, "plik krótszy niż liczba rekordów");
            count =
                static_cast<uint32_t>((st.size - std::min<uint64_t>(st.size, m_h.header_length)) / m_h.record_length);
        }
    }
    if (counter != m_counter || count < m_count) {
        m_chunks.clear();
        m_chunk_lru.clear();
        for (const auto& t : m_tags)
            if (t.file) TRYV(t.file->reload());
        m_counter = counter;
        m_count = count;
        TRYV(follow_tags_of(h));
        TRYV(check_stale_tags());
    } else if (purpose == For::Changing && !as_stamped(h)) {
        // A header just as this handle left it says its own stamps are the
        // table's: no look at the file's time is needed.
        TRYV(follow_tags_of(h));
        TRYV(check_stale_tags());
    }
    m_count = count;
    return {};
}

Result<std::unique_ptr<IndexFile>> DiskTable::open_tag(const Tag& t) const {
    auto f = TRY(m_fs.open(t.path, m_read_only ? OpenMode::ReadOnly : OpenMode::ReadWrite));
    return IndexFile::open(std::move(f), t.def.tag, t.key_length, t.def.expression);
}

Status DiskTable::adopt(const Tag& t, std::unique_ptr<IndexFile> file) const {
    t.identity = TRY(file->file().stat());
    file->set_private(m_exclusive);
    file->use_marks(m_boot, !m_read_only);
    t.file = std::move(file);
    t.lost = false;
    // Positions in the old tree mean nothing in the new one.
    m_pos_version = ~0ull;
    return {};
}

// Another handle may have rebuilt an index into a new file and renamed it
// over the old name; changes go to the new file from then on, so follow it.
// The old file stays a whole tree of the same rows, so a reader may go on
// with it until the table changes.
Status DiskTable::follow_tags() const {
    if (!locks_matter()) return {};
    for (const auto& t : m_tags) {
        const auto now = m_fs.stat(t.path);
        if (!now) {
            t.lost = true;
            continue;
        }
        if (now->same_file(t.identity)) continue;
        auto f = open_tag(t);
        if (!f.ok()) {
            if (f.error().code != kErrCorrupt) return std::move(f).error();
            t.lost = true;
            continue;
        }
        TRYV(adopt(t, std::move(*f)));
    }
    return {};
}

// A rebuild renames its new file into place and bumps the generation under
// one write guard, so a generation seen unchanged under the guard means the
// files this handle holds are still the ones under the tags' names.
Status DiskTable::follow_tags_of(const char* header) const {
    const uint32_t generation = get_u32(header + 20);
    if (generation == m_generation) return {};
    TRYV(follow_tags());
    m_generation = generation;
    return {};
}

Status DiskTable::bump_generation() {
    if (m_memory) return {};
    char b[4];
    TRYV(header_bytes(b, 4, 20));
    const uint32_t generation = get_u32(b) + 1;
    put_u32(b, generation);
    m_unsynced |= kTableFile;
    TRYV(m_file->write(b, 4, 20));
    m_generation = generation;
    return {};
}

Result<TableStamp> DiskTable::table_stamp() const {
    TRYV(const_cast<DiskTable*>(this)->write_behind());
    const FileStamp st = TRY(m_file->stat());
    return TableStamp{st.mtime_ns, st.size, header_count(), m_counter};
}

// An index another handle left behind (it changed the table without this
// tag attached, or died in the middle) is rebuilt before it is used.
Status DiskTable::check_stale_tags() const {
    if (m_tags.empty()) return {};
    const TableStamp now = TRY(table_stamp());
    std::vector<size_t> stale;
    for (size_t i = 0; i < m_tags.size(); ++i)
        if (!fresh(m_tags[i], now)) stale.push_back(i);
    if (stale.empty()) return {};
    if (m_read_only) return corrupt(m_tags[stale[0]].path.string(), "indeks nieaktualny, a zbiór otwarty do odczytu");
    if (m_guard_kind == LockKind::Write) return const_cast<DiskTable*>(this)->rebuild(stale, Rebuild::Always);
    if (m_guard_depth != 1) return Error(kErrBusy, "indeks zbioru " + m_name + " wymaga odbudowy");
    // A reader trades its read lock for the write lock (others may get in
    // between, so everything is looked at again), rebuilds, and goes back.
    m_file->unlock(kGuardLock, 1);
    auto relock = [this] { (void)m_file->lock(kGuardLock, 1, LockKind::Read, LockWait::Yes); };
    auto w = m_file->lock(kGuardLock, 1, LockKind::Write, LockWait::Yes);
    if (!w.ok() || !*w) {
        relock();
        return w.ok() ? busy(m_name) : std::move(w).error();
    }
    m_guard_kind = LockKind::Write;
    for (const auto& t : m_tags)
        if (t.file) t.file->forget_mark();
    Status st = [&]() -> Status {
        char h[32];
        if (TRY(m_file->read(h, 32, 0)) < 32) return corrupt(m_name, "za krótki nagłówek");
        m_count = get_u32(h + 4);
        m_counter = get_u32(h + 16);
        for (const auto& t : m_tags) TRYV(t.file->reload());
        TRYV(follow_tags());
        m_generation = get_u32(h + 20);
        const TableStamp again = TRY(table_stamp());
        std::vector<size_t> still;
        for (size_t i = 0; i < m_tags.size(); ++i)
            if (!fresh(m_tags[i], again)) still.push_back(i);
        return const_cast<DiskTable*>(this)->rebuild(still, Rebuild::Always);
    }();
    (void)m_file->lock(kGuardLock, 1, LockKind::Read, LockWait::Yes);
    m_guard_kind = LockKind::Read;
    return st;
}

// ---------------- records ----------------

// Another workstation's append may have moved the autoincrement value kept in
// its field descriptor: read it again (through the mapping when there is one).
Status DiskTable::reread_autoinc() {
    const auto& f = m_h.fields[m_h.autoinc_field];
    char nb[4];
    TRYV(header_bytes(nb, 4, static_cast<uint64_t>(f.descriptor) + 19));
    m_autoinc_next = m_autoinc_on_disk = get_u32(nb);
    return {};
}

bool DiskTable::unchanged() const {
    bool same = false;
    const char* map = m_map;
    // A header page the file no longer holds reads as a change: the move
    // goes the way that reports it.
    if (!mapped_access([&] { same = header_unchanged(map); })) return false;
    return same;
}

bool DiskTable::header_unchanged(const char* map) const {
    // Another process may be writing these bytes: read each word once, and
    // after whatever was read before.
    __atomic_thread_fence(__ATOMIC_ACQUIRE);
    uint32_t count = __atomic_load_n(reinterpret_cast<const uint32_t*>(map + 4), __ATOMIC_ACQUIRE);
    uint32_t counter = __atomic_load_n(reinterpret_cast<const uint32_t*>(map + 16), __ATOMIC_ACQUIRE);
    if constexpr (std::endian::native == std::endian::big) {
        count = __builtin_bswap32(count);
        counter = __builtin_bswap32(counter);
    }
    return count == m_count && counter == m_counter;
}

void DiskTable::set_cache_only(bool on) const {
    for (const auto& t : m_tags) t.file->set_cache_only(on);
}

// The mapping of the table, reaching past the file's end by a quarter (at
// least 16 MB) so that a table growing row by row is not mapped again each
// time; nullptr where the file cannot be mapped.  Only rows the header
// counts (and so the file holds) are touched through it.
const char* DiskTable::view(uint64_t end) const {
    if (end > m_map_size || !m_map) {
        constexpr uint64_t kStep = 16u << 20;
        const uint64_t size = ((end + std::max(kStep, end / 4)) / kStep + 1) * kStep;
        m_map = m_file->map(size);
        m_map_size = m_map ? size : 0;
        if (!m_map) m_peek = false;
    }
    return m_map;
}

Status DiskTable::read_record(uint32_t n, std::string& out) const {
    if (!m_overlay.empty())
        if (auto it = m_overlay.find(n); it != m_overlay.end()) {
            out.assign(it->second);
            return {};
        }
    return read_from_file(n, out);
}

// A row as the file holds it.
Status DiskTable::read_from_file(uint32_t n, std::string& out) const {
    if (const char* b = behind_row(n)) {
        out.assign(b, m_h.record_length);
        return {};
    }
    // An exclusive table is read through a mapping: nobody else can change
    // its length, and our own writes show through the page cache.
    // A shared table on a local disk reads through the mapping as well: under
    // the guard, or checked against the change counter (see moving()).
    if ((m_exclusive && !m_memory) || m_peek) {
        if (const char* v = view(record_offset(n) + m_h.record_length)) {
            out.resize(m_h.record_length);
            if (!mapped_copy(out.data(), v + record_offset(n), m_h.record_length)) return mapped_fault(m_name);
            return {};
        }
    }
    const uint32_t id = (n - 1) / m_chunk_recs;
    auto it = m_chunks.find(id);
    const uint32_t first = id * m_chunk_recs + 1;
    if (it == m_chunks.end() || n - first >= it->second.n) {
        if (it != m_chunks.end()) {
            m_chunk_lru.erase(it->second.lru);
            m_chunks.erase(it);
        }
        if (m_chunks.size() >= kRowCacheChunks) {
            m_chunks.erase(m_chunk_lru.back());
            m_chunk_lru.pop_back();
        }
        const uint32_t avail = std::min<uint32_t>(m_chunk_recs, m_count - first + 1);
        if (!m_behind.empty() && first + avail > m_behind_first) TRYV(const_cast<DiskTable*>(this)->write_behind());
        Chunk c;
        c.data.resize(static_cast<size_t>(avail) * m_h.record_length);
        const size_t got = TRY(m_file->read(c.data.data(), c.data.size(), record_offset(first)));
        if (got < c.data.size())
            return corrupt(m_name, "ucięty rekord " + std::to_string(first + got / m_h.record_length));
        c.n = avail;
        m_chunk_lru.push_front(id);
        c.lru = m_chunk_lru.begin();
        it = m_chunks.emplace(id, std::move(c)).first;
    } else {
        m_chunk_lru.splice(m_chunk_lru.begin(), m_chunk_lru, it->second.lru);
    }
    out.assign(it->second.data.data() + static_cast<size_t>(n - first) * m_h.record_length, m_h.record_length);
    return {};
}

Status DiskTable::write_record(uint32_t n, const std::string& rec) {
    m_unsynced |= kTableFile;
    if (const char* b = behind_row(n); b && rec.size() == m_h.record_length) {
        std::memcpy(m_behind.data() + (b - m_behind.data()), rec.data(), rec.size());
        // The head of the batch's first row may be in the file already.
        if (n == m_behind_first && m_behind_done > 0) TRYV(m_file->write(rec.data(), m_behind_done, record_offset(n)));
        note_written(n, rec.data());
        if (m_run && n > m_base_count) keep_tail(n, rec);
        return {};
    }
    if (behind_row(n)) TRYV(write_behind());
    // Written, never copied into the mapping: a process killed in the
    // middle of a copy would leave half a row, which nothing could tell.
    TRYV(m_file->write(rec.data(), rec.size(), record_offset(n)));
    note_written(n, rec.data());
    if (m_run && n > m_base_count) keep_tail(n, rec);
    return {};
}

Status DiskTable::write_behind() {
    if (m_behind.empty()) return {};
    m_behind.push_back(0x1A);
    m_unsynced |= kTableFile;
    Status st = m_file->write(m_behind.data() + m_behind_done, m_behind.size() - m_behind_done,
                              record_offset(m_behind_first) + m_behind_done);
    m_behind.pop_back();
    // A failed write keeps the batch for the next try: no header counts its
    // rows until one succeeds (a run's journal part holds them meanwhile).
    if (st.ok()) {
        m_behind.clear();
        m_behind_done = 0;
    }
    return st;
}

Status DiskTable::write_behind_stretch() {
    const uint64_t start = record_offset(m_behind_first), from = start + m_behind_done;
    const uint64_t cut = (start + m_behind.size()) / kStretch * kStretch;
    if (cut <= from) return {};
    m_unsynced |= kTableFile;
    TRYV(m_file->write(m_behind.data() + m_behind_done, cut - from, from));
    // The rows wholly written leave the batch; the one across the boundary
    // stays whole in it (it is read and changed there), its head in the file.
    const size_t written = static_cast<size_t>(cut - start), rows = written / m_h.record_length;
    m_behind.erase(0, rows * m_h.record_length);
    m_behind_first += static_cast<uint32_t>(rows);
    m_behind_done = written - rows * m_h.record_length;
    return {};
}

void DiskTable::keep_tail(uint32_t n, const std::string& rec) {
    if (!m_tail_kept) return;
    const size_t at = static_cast<size_t>(n - m_base_count - 1) * m_h.record_length;
    // A long run's rows are read back from the file for its journal part
    // (see JournalImage::source): no copy of them is kept.
    if (rec.size() != m_h.record_length || at > m_tail.size() || at + rec.size() >= kJournalGathered) {
        m_tail_kept = false;
        m_tail.clear();
    } else if (at == m_tail.size()) {
        m_tail += rec;
    } else {
        std::memcpy(m_tail.data() + at, rec.data(), rec.size());
    }
}

void DiskTable::set_eof() {
    m_recno = m_count + 1;
    m_eof = true;
    m_damaged.clear();
    m_rec = m_blank;
    m_orig_kept = false;
    m_memo_pending.clear();
    m_dirty = false;
    m_appending = false;
}

Status DiskTable::load(uint32_t n) {
    if (n == 0 || n > m_count) {
        set_eof();
        return {};
    }
    const bool again = n == m_recno && !m_eof;
    // Reading the same record again (a lock re-reads it) keeps what was
    // found damaged in it, unless those bytes changed meanwhile.
    if (again && !m_damaged.empty()) {
        const std::string before = orig_row();
        TRYV(read_record(n, m_rec));
        std::erase_if(m_damaged, [&](int field) {
            const auto& f = m_h.fields[static_cast<size_t>(field)];
            return std::memcmp(m_rec.data() + f.offset, before.data() + f.offset, f.def.width) != 0;
        });
    } else {
        TRYV(read_record(n, m_rec));
        m_damaged.clear();
    }
    m_orig_kept = false;
    m_recno = n;
    m_eof = false;
    m_dirty = false;
    m_memo_pending.clear();
    return {};
}

uint32_t DiskTable::reccount() const {
    // A new row waiting for its fields counts already: it is the current record.
    const uint32_t pending = m_appending ? 1 : 0;
    // A run's rows are this handle's own, whatever the header says.
    if (m_run) return m_count + pending;
    if (locks_matter() && m_open && m_guard_depth == 0) {
        if (m_peek && unchanged()) return m_count + pending;
        auto g = guard(LockKind::Read);
        if (g.ok()) (void)refresh();
    }
    return m_count + pending;
}

Value DiskTable::get(int field) const {
    if (field < 0 || static_cast<size_t>(field) >= m_h.fields.size()) return Value();
    const auto& f = m_h.fields[field];
    if (f.def.type != FieldType::Memo) {
        bool bad = false;
        Value v = decode_field(f, raw(field), &bad);
        if (bad) damaged_read(field, "wartość \"" + to_utf8(raw(field)) + "\" nie jest liczbą");
        return v;
    }
    if (!m_keysrc)
        if (auto it = m_memo_pending.find(field); it != m_memo_pending.end()) return Value(to_utf8(it->second));
    const int64_t block = memo_block(f, raw(field));
    if (block < 0 || !m_memo) {
        damaged_read(field, block < 0 ? "zły numer bloku notatki" : "brak pliku notatek");
        return Value();
    }
    if (block == 0) return Value(std::string());
    auto text = read_memo(*m_memo, static_cast<uint32_t>(block));
    if (!text.ok()) {
        damaged_read(field, text.error().message);
        return Value();
    }
    return Value(to_utf8(*text));
}

Error DiskTable::damage(int field) const {
    return corrupt(m_name, "rekord " + std::to_string(m_recno) + ", pole " + m_h.fields[field].def.name);
}

// A value of the current record that cannot be read: it reads as nil, the
// program is told once, and the field cannot be written over (a save of
// what was read would make the loss permanent).
void DiskTable::damaged_read(int field, const std::string& what) const {
    // Key builders read other buffers than the current record's.
    if (m_keysrc || m_eof) return;
    if (std::find(m_damaged.begin(), m_damaged.end(), field) == m_damaged.end()) m_damaged.push_back(field);
    const auto seen = std::make_pair(m_recno, field);
    if (!g_damage_reporter || m_reported.count(seen)) return;
    m_reported.insert(seen);
    pause_all();  // the report waits for the user
    Error e = damage(field);
    e.message.insert(e.message.size() - 1, ": " + what);
    g_damage_reporter(e);
}

Status DiskTable::check_writable(bool need_record_lock) const {
    if (!m_open) return not_open(m_name);
    if (m_read_only) return dbf::read_only(m_name);
    if (need_record_lock && !is_locked(m_recno)) return not_locked(m_name, m_recno);
    return {};
}

Status DiskTable::need_exclusive(std::string_view what) const {
    if (!m_open) return not_open(m_name);
    if (m_read_only) return dbf::read_only(m_name);
    if (m_run) return Error(kErrBusy, std::string(what) + " zbioru " + m_name + " w trakcie księgowania");
    if (!m_exclusive) return Error(kErrBusy, std::string(what) + " zbioru " + m_name + " wymaga wyłącznego dostępu");
    return {};
}

Status DiskTable::put(int field, const Value& value) {
    if (field < 0 || static_cast<size_t>(field) >= m_h.fields.size())
        return no_field(std::to_string(field + 1) + " w zbiorze " + m_name);
    if (m_eof) return not_open("koniec zbioru " + m_name);
    TRYV(check_writable(true));
    if (read_damaged(field)) return damage(field);
    const auto& f = m_h.fields[field];
    if (f.def.type == FieldType::Memo) {
        if (!value.is_text() && !value.is_nil()) return wrong_type(f.def.name);
        keep_orig();
        m_memo_pending[field] = from_utf8(value.text());
        m_dirty = true;
        return {};
    }
    // A value that leaves the bytes as they are changes nothing, so the
    // row is not written again for it.
    m_put_bytes.assign(m_rec, static_cast<size_t>(f.offset), static_cast<size_t>(f.def.width));
    TRYV(encode_field(f, value, m_put_bytes.data()));
    store(f, m_put_bytes);
    return {};
}

Status DiskTable::put_raw(int field, std::string_view bytes) {
    if (field < 0 || static_cast<size_t>(field) >= m_h.fields.size())
        return no_field(std::to_string(field + 1) + " w zbiorze " + m_name);
    if (m_eof) return not_open("koniec zbioru " + m_name);
    TRYV(check_writable(true));
    if (read_damaged(field)) return damage(field);
    const auto& f = m_h.fields[field];
    if (f.def.type == FieldType::Memo || bytes.size() != static_cast<size_t>(f.def.width))
        return wrong_type(f.def.name);
    store(f, bytes);
    return {};
}

void DiskTable::store(const FieldLayout& f, std::string_view bytes) {
    if (std::memcmp(&m_rec[f.offset], bytes.data(), bytes.size()) == 0) return;
    keep_orig();
    std::memcpy(&m_rec[f.offset], bytes.data(), bytes.size());
    m_dirty = true;
}

Status DiskTable::mark(char flag) {
    if (m_eof) return not_open("koniec zbioru " + m_name);
    TRYV(check_writable(true));
    keep_orig();
    m_rec[0] = flag;
    m_dirty = true;
    return flush();
}

// The header of a shared table on a local disk, writable in place: its
// bytes are always in the file (only an exclusive table is ever cut short),
// so the mapping never meets a missing block.
char* DiskTable::header_view() const { return writable_view(m_h.header_length); }

// The writable mapping of the table's first `end` bytes (reaching past the
// file's end as view() does): bytes the file holds already need no new
// blocks.
char* DiskTable::writable_view(uint64_t end) const {
    if (!m_peek || m_head_refused) return nullptr;
    if (!m_head || end > m_head_size) {
        constexpr uint64_t kStep = 16u << 20;
        const uint64_t size = ((end + std::max(kStep, end / 4)) / kStep + 1) * kStep;
        m_head = m_file->map_writable(size);
        m_head_size = m_head ? size : 0;
        m_head_refused = m_head == nullptr;
    }
    return m_head;
}

Status DiskTable::write_header_now(uint8_t set, uint8_t clear) {
    TVX_DBF_CHECK(3, !m_torn);
    TRYV(write_behind());
    TVX_DBF_CHECK(4, m_behind.empty());
    m_unsynced |= kTableFile;
    clear |= m_flags_clear;
    m_flags_clear = 0;
    const uint32_t count = header_count();
    const bool autoinc = !m_run && m_h.autoinc_field >= 0 && m_autoinc_next != m_autoinc_on_disk;
    auto flags = [&](char* h) {
        h[kHeaderFlags] = static_cast<char>((static_cast<uint8_t>(h[kHeaderFlags]) | set) & ~clear);
    };
    if (char* w = header_view()) {
        // The autoincrement value before the count that shows its row.
        if (autoinc) {
            char nb[4];
            put_u32(nb, m_autoinc_next);
            if (!mapped_copy(w + m_h.fields[m_h.autoinc_field].descriptor + 19, nb, 4)) return mapped_fault(m_name);
            m_autoinc_on_disk = m_autoinc_next;
            __atomic_thread_fence(__ATOMIC_RELEASE);
        }
        char h[20];
        if (!mapped_copy(h, w, 20)) return mapped_fault(m_name);
        stamp_header(h, count, m_counter);
        flags(h);
        if (!mapped_copy(w + 1, h + 1, 19)) return mapped_fault(m_name);
        __atomic_thread_fence(__ATOMIC_RELEASE);
        m_header_dirty = false;
        return {};
    }
    if (autoinc && m_peek && m_map) {
        // The count and the autoincrement value in one write: the bytes
        // between them change only under the write guard, which we hold, so
        // they go back as the mapping shows them.
        const size_t at = static_cast<size_t>(m_h.fields[m_h.autoinc_field].descriptor) + 19;
        if (at + 4 <= m_h.header_length && at + 4 <= 4096) {
            char h[4096];
            TRYV(header_bytes(h, at + 4));
            stamp_header(h, count, m_counter);
            flags(h);
            put_u32(h + at, m_autoinc_next);
            TRYV(m_file->write(h + 1, at + 3, 1));
            m_autoinc_on_disk = m_autoinc_next;
            m_header_dirty = false;
            return {};
        }
    }
    char h[20];
    TRYV(header_bytes(h, 20));
    stamp_header(h, count, m_counter);
    flags(h);
    if (autoinc) {
        char nb[4];
        put_u32(nb, m_autoinc_next);
        TRYV(m_file->write(nb, 4, m_h.fields[m_h.autoinc_field].descriptor + 19));
        m_autoinc_on_disk = m_autoinc_next;
    }
    TRYV(m_file->write(h + 1, 19, 1));
    m_header_dirty = false;
    return {};
}

Status DiskTable::sync_tags() {
    if (m_tags.empty()) return {};
    const TableStamp st = TRY(table_stamp());
    TRYV(mark_tags());
    for (auto& t : m_tags) TRYV(t.file->sync(st));
    m_tags_dirty = false;
    if (locks_matter()) note_stamped();
    return {};
}

// Before index files are written after their flush: all of them marked
// at once, with one wait for the disk.
Status DiskTable::mark_tags() {
    if (!marks_apply()) return {};
    std::vector<IndexFile*> marking;
    std::vector<SyncJob> jobs;
    Status st;
    for (auto& t : m_tags) {
        auto r = t.file->begin_mark();
        if (!r.ok()) {
            st = std::move(r).error();
            break;
        }
        if (!*r) continue;
        marking.push_back(t.file.get());
        jobs.push_back({&t.file->file(), false});
    }
    if (st.ok()) st = sync_side_by_side(jobs);
    for (IndexFile* f : marking) {
        if (st.ok()) {
            f->mark_on_disk();
        } else {
            f->mark_failed();
        }
    }
    return st;
}

Status DiskTable::update_tags(uint32_t recno, const std::string* old_rec, const std::string* new_rec) {
    Status st = [&]() -> Status {
        TRYV(mark_tags());
        // The entries first, and the leaves they go to asked of the memory
        // all at once: the changes then wait for them together.
        const size_t n = m_tags.size();
        m_before.resize(n);
        m_after.resize(n);
        m_leaves.assign(n, 0);
        for (size_t i = 0; i < n; ++i) {
            Tag& t = m_tags[i];
            const bool was = old_rec && in_tag(t, old_rec->data());
            const bool is = new_rec && in_tag(t, new_rec->data());
            m_before[i] = was ? std::optional(composite(t, old_rec->data(), recno)) : std::nullopt;
            m_after[i] = is ? std::optional(composite(t, new_rec->data(), recno)) : std::nullopt;
            if (n > 1 && m_before[i] != m_after[i])
                m_leaves[i] = t.file->prefetch_leaf(m_after[i] ? *m_after[i] : *m_before[i]);
        }
        for (size_t i = 0; i < n; ++i)
            if (m_leaves[i]) m_tags[i].file->prefetch_search(m_leaves[i]);
        for (size_t i = 0; i < n; ++i) {
            Tag& t = m_tags[i];
            const std::optional<std::string>& before = m_before[i];
            const std::optional<std::string>& after = m_after[i];
            if (before == after) continue;
            // A shared table's header already carries the new change counter (see
            // flush()), so an index a crash leaves half-changed no longer matches
            // its stamp; an exclusive table writes its header late and marks the
            // file first.
            if (!locks_matter()) TRYV(t.file->begin_change());
            m_tags_dirty = true;
            if (before) TRYV(t.file->erase(*before));
            if (after) TRYV(t.file->insert(*after));
        }
        return {};
    }();
    if (st.ok() || st.error().code != kErrCorrupt) return st;
    // A damaged index file: the row is already written, so a rebuild of the
    // damaged tags brings them up to date.
    std::vector<size_t> broken;
    for (size_t i = 0; i < m_tags.size(); ++i)
        if (m_tags[i].file->broken()) broken.push_back(i);
    if (broken.empty()) return st;
    report_damaged_tags(broken, st.error());
    return rebuild(broken, Rebuild::Always);
}

Status DiskTable::flush() {
    if (!m_dirty) return {};
    if (m_paused) TRYV(resume());
    if (m_appending) return flush_append();
    TRYV(check_writable(true));
    TRYV(heal());
    auto g = TRY(guard(LockKind::Write));
    TRYV(refresh(For::Changing));
    if (m_holding && !m_run) TRYV(begin_run());
    // Memos first: the row points at them only once they are whole.
    for (const auto& [field, text] : m_memo_pending) {
        if (!m_memo) return corrupt(m_name, "brak pliku notatek");
        m_unsynced |= kMemoFile;
        const uint32_t block = TRY(write_memo(*m_memo, text));
        if (m_run && block != 0)
            m_memo_writes.emplace_back(static_cast<uint64_t>(block) * kMemoBlockSize,
                                       (8 + text.size() + kMemoBlockSize - 1) / kMemoBlockSize * kMemoBlockSize);
        set_memo_block(m_h.fields[field], block, &m_rec[m_h.fields[field].offset]);
    }
    std::string old = orig_row();
    const auto in_overlay = m_run ? m_overlay.find(m_recno) : m_overlay.end();
    if (in_overlay != m_overlay.end()) {
        // What the indexes hold now is the run's own row.
        old = in_overlay->second;
    } else if (const char* b = behind_row(m_recno)) {
        old.assign(b, m_h.record_length);
    } else if (locks_matter()) {
        // The disk copy is what the indexes hold (the mapping shows it too).
        const char* v = m_peek ? view(record_offset(m_recno) + m_h.record_length) : nullptr;
        if (v) {
            if (!mapped_copy(old.data(), v + record_offset(m_recno), m_h.record_length)) return mapped_fault(m_name);
        } else {
            TRYV(m_file->read(old.data(), old.size(), record_offset(m_recno)));
        }
    }
    // Shared: the new counter goes out before the row and the index pages,
    // so a reader that saw the old counter before and after its look knows
    // that nothing it read was being rewritten (see moving()), and an index
    // a crash leaves half-changed no longer matches its stamp.  A run does
    // it once, at its first change.
    if (!m_run) {
        TRYV(sync_before_change());
        ++m_counter;
        if (locks_matter()) {
            if (Status h = write_header_now(); !h.ok()) {
                --m_counter;
                return h;
            }
        }
    }
    if (m_run && m_recno <= m_base_count) {
        // The file keeps the committed row until the journal holds this one.
        m_overlay[m_recno] = m_rec;
    } else if (Status w = write_record(m_recno, m_rec); !w.ok()) {
        // Put back what was there, so a failed write leaves the old row
        // (and the indexes, which still hold it, match again).
        if (write_record(m_recno, old).ok() && locks_matter() && !m_run) (void)sync_tags();
        return w;
    }
    if (Status u = update_tags(m_recno, &old, &m_rec); !u.ok()) {
        m_heal = true;
        return u;
    }
    m_memo_pending.clear();
    m_orig_kept = false;
    m_dirty = false;
    if (m_run) return {};
    if (locks_matter()) {
        if (Status s2 = sync_tags(); !s2.ok()) {
            m_heal = true;
            return s2;
        }
    } else {
        m_header_dirty = true;
    }
    return {};
}

// ---------------- the transaction run ----------------

uint8_t DiskTable::disk_flags() const {
    char b = 0;
    (void)header_bytes(&b, 1, kHeaderFlags);
    return static_cast<uint8_t>(b);
}

Status DiskTable::header_bytes(char* out, size_t n, uint64_t off) const {
    if (m_peek && m_map) {
        if (!mapped_copy(out, m_map + off, n)) return mapped_fault(m_name);
        return {};
    }
    if (TRY(m_file->read(out, n, off)) < n) return corrupt(m_name, "za krótki nagłówek");
    return {};
}

// A change outside a run moves the counter past every journalled part of
// the table; where some journal may hold parts the file does not hold on
// the disk yet, the file goes there first, so that a repair may leave those
// parts alone.
Status DiskTable::sync_before_change() {
    if (!g_durable || m_memory || !(disk_flags() & kJournaled)) return {};
    TRYV(write_behind());
    std::vector<SyncJob> jobs{{m_file.get(), false}};
    if (m_memo) jobs.push_back({m_memo.get(), false});
    TRYV(sync_side_by_side(jobs));
    m_unsynced &= ~(kTableFile | kMemoFile);
    if (Journal* j = Journal::find(folder())) j->forget(m_name);
    m_flags_clear |= kJournaled;
    return {};
}

Status DiskTable::begin_run() {
    m_base_count = m_count;
    m_base_autoinc = m_autoinc_next;
    m_barrier = false;
    m_overlay.clear();
    m_memo_writes.clear();
    m_tail.clear();
    m_tail_kept = true;
    m_run = true;
    if (Status st = start_run_header(); !st.ok()) {
        m_run = false;
        return st;
    }
    if (locks_matter()) {
        m_held = true;
        g_held.push_back(this);
    }
    return {};
}

Status DiskTable::start_run_header() {
    char buf[32];
    const char* h = buf;
    TRYV(header_bytes(buf, 32));
    const uint8_t flags = static_cast<uint8_t>(h[kHeaderFlags]);
    // Only a durable journal keeps more than its last transaction: a chain
    // of parts is a durable one's.
    const Journal* j = (m_memory || !g_durable) ? nullptr : Journal::find(folder());
    // A run that goes on from this workstation's own journalled change, with
    // nobody's change in between, is no barrier.  Any other is, and where
    // another's journalled change may not be on the disk yet, the file goes
    // there first.
    const bool chain = j && j->pending(m_name) && (!locks_matter() || as_stamped(h));
    if (!chain) {
        if (g_durable && !m_memory && (flags & kJournaled)) {
            TRYV(write_behind());
            std::vector<SyncJob> jobs{{m_file.get(), false}};
            if (m_memo) jobs.push_back({m_memo.get(), false});
            TRYV(sync_side_by_side(jobs));
            m_unsynced &= ~(kTableFile | kMemoFile);
        }
        m_barrier = true;
    }
    ++m_counter;
    const uint8_t set = kRunOpen | ((g_durable && !m_memory) ? kJournaled : 0);
    if (Status st = write_header_now(set, 0); !st.ok()) {
        --m_counter;
        return st;
    }
    return {};
}

// The run's index changes taken back (`back`) or made again: its rows
// against what the file holds, its appended rows in or out.
Status DiskTable::change_indexes_of_run(bool back) {
    if (m_tags.empty()) return {};
    std::string disk, row;
    for (const auto& [n, rec] : m_overlay) {
        TRYV(read_from_file(n, disk));
        TRYV(back ? update_tags(n, &rec, &disk) : update_tags(n, &disk, &rec));
    }
    for (uint32_t n = m_base_count + 1; n <= m_count; ++n) {
        TRYV(read_from_file(n, row));
        TRYV(back ? update_tags(n, &row, nullptr) : update_tags(n, nullptr, &row));
    }
    return {};
}

Status DiskTable::pause() {
    if (!m_held) return {};
    Status st = [&]() -> Status {
        TRYV(flush());
        TRYV(change_indexes_of_run(true));
        TRYV(write_header_now(0, kRunOpen));
        return sync_tags();
    }();
    if (!st.ok()) m_heal = true;
    m_held = false;
    m_paused = true;
    std::erase(g_held, this);
    if (m_guard_depth == 0) m_file->unlock(kGuardLock, 1);
    return st;
}

Status DiskTable::resume() {
    if (!m_paused) return {};
    const uint32_t ours = m_count;
    // The header as the pause left it, so that a look at it tells what
    // others did meanwhile.
    m_count = m_base_count;
    auto g = guard(LockKind::Write);
    if (!g.ok()) {
        m_count = ours;
        return std::move(g).error();
    }
    Status st = [&]() -> Status {
        TRYV(refresh(For::Changing));
        if (m_count != m_base_count) {
            // Others appended meanwhile: fine, unless the run had appended too
            // (its lock should have kept them out).
            if (ours > m_base_count)
                return Error(kErrBusy, "rekord " + std::to_string(m_base_count + 1) + " zbioru " + m_name +
                                           " dopisany przez inne stanowisko");
            m_base_count = m_count;
            m_tail.clear();
            if (m_h.autoinc_field >= 0) TRYV(reread_autoinc());
        } else {
            m_count = ours;
        }
        char buf[32];
        const char* h = buf;
        TRYV(header_bytes(buf, 32));
        m_held = true;
        m_paused = false;
        g_held.push_back(this);
        if (as_stamped(h)) {
            // Nobody wrote meanwhile: the run goes on as it was.
            ++m_counter;
            TRYV(write_header_now(kRunOpen, 0));
        } else {
            TRYV(start_run_header());
        }
        return change_indexes_of_run(false);
    }();
    if (!st.ok()) {
        if (m_held) {
            m_held = false;
            m_paused = true;
            std::erase(g_held, this);
        }
        m_count = std::max(m_count, ours);
        m_heal = true;
    }
    return st;
}

Result<JournalPart> DiskTable::journal_part() {
    JournalPart part;
    part.table = m_name;
    if (!m_identity.known) {
        const FileStamp id = TRY(m_file->stat());
        char made[4];
        TRYV(header_bytes(made, 4, 24));
        m_identity = {true, id.device, id.inode, get_u32(made)};
    }
    part.device = m_identity.device;
    part.inode = m_identity.inode;
    part.made = m_identity.made;
    part.header_length = m_h.header_length;
    part.record_length = m_h.record_length;
    part.counter = m_counter;
    part.barrier = m_barrier;
    std::vector<uint32_t> rows;
    rows.reserve(m_overlay.size());
    for (const auto& [n, rec] : m_overlay) rows.push_back(n);
    std::sort(rows.begin(), rows.end());
    for (size_t i = 0; i < rows.size();) {
        JournalImage im{kImageTable, record_offset(rows[i]), {}};
        size_t j = i;
        while (j < rows.size() && rows[j] == rows[i] + (j - i)) im.bytes += m_overlay[rows[j++]];
        part.images.push_back(std::move(im));
        i = j;
    }
    if (m_count > m_base_count) {
        // The appended rows with the end mark after them.
        const uint64_t from = record_offset(m_base_count + 1);
        const uint64_t end = record_offset(m_count + 1) + 1;
        JournalImage im{kImageTable, from, {}};
        if (m_tail_kept && m_tail.size() == end - from - 1) {
            // As the run wrote them: the file needs no look.
            im.bytes.reserve(end - from);
            im.bytes = m_tail;
            im.bytes.push_back(0x1A);
        } else {
            // A long run's, from the file as the journal writes them.
            TRYV(write_behind());
            im.source = m_file.get();
            im.length = end - from;
        }
        part.images.push_back(std::move(im));
    }
    if (!m_memo_writes.empty() && m_memo) {
        for (const auto& [off, len] : m_memo_writes) {
            JournalImage im{kImageMemo, off, std::string(len, '\0')};
            if (TRY(m_memo->read(im.bytes.data(), im.bytes.size(), off)) < im.bytes.size())
                return corrupt(m_memo->name(), "ucięta notatka");
            part.images.push_back(std::move(im));
        }
        JournalImage head{kImageMemo, 0, std::string(8, '\0')};
        TRYV(m_memo->read(head.bytes.data(), 8, 0));
        part.images.push_back(std::move(head));
    }
    // The header as end_run() leaves it: date, count, byte 12, counter.
    char h[20];
    TRYV(header_bytes(h, 20));
    stamp_header(h, m_count, m_counter);
    h[kHeaderFlags] = static_cast<char>(static_cast<uint8_t>(h[kHeaderFlags]) & ~kRunOpen);
    part.images.push_back({kImageTable, 1, std::string(h + 1, 19)});
    if (m_h.autoinc_field >= 0) {
        char nb[4];
        put_u32(nb, m_autoinc_next);
        part.images.push_back(
            {kImageTable, static_cast<uint64_t>(m_h.fields[m_h.autoinc_field].descriptor) + 19, std::string(nb, 4)});
    }
    return part;
}

void DiskTable::note_written(uint32_t n, const char* rec) {
    const uint32_t id = (n - 1) / m_chunk_recs;
    if (auto it = m_chunks.find(id); it != m_chunks.end()) {
        const uint32_t first = id * m_chunk_recs + 1;
        if (n - first < it->second.n)
            std::memcpy(it->second.data.data() + static_cast<size_t>(n - first) * m_h.record_length, rec,
                        m_h.record_length);
    }
}

Status DiskTable::end_run() {
    if (!m_run) return {};
    TVX_DBF_CHECK(1, m_journalled || m_memory || !g_journaling);
    m_journalled = false;
    Status st = [&]() -> Status {
        // The rows in order, each run of neighbours in one write.
        std::vector<uint32_t> rows;
        rows.reserve(m_overlay.size());
        for (const auto& [n, rec] : m_overlay) rows.push_back(n);
        std::sort(rows.begin(), rows.end());
        std::string block;
        for (size_t i = 0; i < rows.size();) {
            block.clear();
            size_t j = i;
            while (j < rows.size() && rows[j] == rows[i] + (j - i)) {
                const std::string& rec = m_overlay[rows[j]];
                note_written(rows[j], rec.data());
                block += rec;
                ++j;
            }
            m_unsynced |= kTableFile;
            TRYV(m_file->write(block.data(), block.size(), record_offset(rows[i])));
            i = j;
        }
        m_overlay.clear();
        m_run = false;
        TRYV(write_header_now(0, kRunOpen));
        // Nobody else reads the index files of a table open exclusively:
        // unsynced, they keep their changed pages in the cache and their
        // headers unclean on the disk (a kill leaves them to be rebuilt)
        // until a durable commit, a page's eviction or the close.
        if (m_tags.empty() || (!locks_matter() && !g_durable)) return Status{};
        return sync_tags();
    }();
    if (!st.ok()) m_heal = true;
    m_run = false;
    m_overlay.clear();
    m_memo_writes.clear();
    drop_tail();
    m_holding = false;
    m_paused = false;
    if (m_held) {
        m_held = false;
        std::erase(g_held, this);
        if (m_guard_depth == 0) m_file->unlock(kGuardLock, 1);
    }
    for (const uint32_t n : m_unlock_later) unlock_now(n);
    m_unlock_later.clear();
    if (m_unlock_all_later) unlock_all_now();
    m_unlock_all_later = false;
    return st;
}

void DiskTable::abandon() {
    m_holding = false;
    if (!m_open) return;
    if (!m_run) {
        // Changes still in the record buffer go as well.
        if (m_dirty) {
            const bool appending = m_appending;
            m_dirty = false;
            m_appending = false;
            m_memo_pending.clear();
            m_orig_kept = false;
            if (appending || m_eof || m_recno > m_count) {
                set_eof();
            } else {
                (void)load(m_recno);
            }
        }
        return;
    }
    m_dirty = false;
    m_appending = false;
    m_memo_pending.clear();
    m_orig_kept = false;
    Status st;
    if (!m_paused) st = change_indexes_of_run(true);
    m_overlay.clear();
    m_memo_writes.clear();
    drop_tail();
    drop_behind();
    m_count = m_base_count;
    m_autoinc_next = m_base_autoinc;
    m_run = false;
    m_journalled = false;
    if (!m_paused) {
        if (st.ok()) st = write_header_now(0, kRunOpen);
        if (st.ok() && !m_tags.empty()) st = sync_tags();
    }
    if (!st.ok()) m_heal = true;
    m_pos_version = ~0ull;
    // The record buffer as the file holds the row.
    if (!m_eof && m_recno <= m_count) {
        (void)load(m_recno);
    } else {
        set_eof();
    }
    m_paused = false;
    if (m_held) {
        m_held = false;
        std::erase(g_held, this);
        if (m_guard_depth == 0) m_file->unlock(kGuardLock, 1);
    }
    for (const uint32_t n : m_unlock_later) unlock_now(n);
    m_unlock_later.clear();
    if (m_unlock_all_later) unlock_all_now();
    m_unlock_all_later = false;
}

// Called with no guard of this handle held (a run that failed in its
// end_run() has let go of its own).
Status DiskTable::settle_torn() {
    if (!m_torn) return {};
    pause_all();
    TRYV(recover_journals(m_fs, folder()));
    TRYV(reload_header());
    m_torn = false;
    m_heal = true;
    return {};
}

Status DiskTable::reload_header() {
    char h[32];
    if (TRY(m_file->read(h, 32, 0)) < 32) return corrupt(m_name, "za krótki nagłówek");
    m_count = get_u32(h + 4);
    m_counter = get_u32(h + 16);
    if (m_h.autoinc_field >= 0) TRYV(reread_autoinc());
    drop_behind();
    m_chunks.clear();
    m_chunk_lru.clear();
    m_header_dirty = false;
    m_tags_dirty = false;
    m_stamped = false;
    m_pos_version = ~0ull;
    for (auto& t : m_tags)
        if (t.file) t.file->drop_cache();
    if (!m_eof && m_recno <= m_count) return load(m_recno);
    set_eof();
    return {};
}

// Called with no guard of this handle held: the folder's dead journals
// first (one may hold the torn change whole), then the bit.
Status DiskTable::repair_torn() {
    pause_all();
    TRYV(recover_journals(m_fs, folder()));
    if (!TRY(m_file->lock(kGuardLock, 1, LockKind::Write, LockWait::Yes))) return busy(m_name);
    Status st = [&]() -> Status {
        char h[32];
        if (TRY(m_file->read(h, 32, 0)) < 32) return corrupt(m_name, "za krótki nagłówek");
        if (!(static_cast<uint8_t>(h[kHeaderFlags]) & kRunOpen)) return {};
        h[kHeaderFlags] = static_cast<char>(static_cast<uint8_t>(h[kHeaderFlags]) & ~kRunOpen);
        // Every handle's index files count as stale from the new counter on.
        put_u32(h + 16, get_u32(h + 16) + 1);
        TRYV(m_file->write(h + kHeaderFlags, 8, kHeaderFlags));
        report_recovery("Naprawa po awarii: odrzucono niedokończone zmiany zbioru " + m_name +
                        " (indeksy zbioru zostaną odbudowane)");
        return {};
    }();
    m_file->unlock(kGuardLock, 1);
    return st;
}

namespace {
// Before anything that may wait (for a lock, a key), so that no other
// process waits for the guards this one holds.
void pause_all() {
    while (!g_held.empty()) (void)g_held.back()->pause();
}
}  // namespace

namespace {
// The journals hold the whole posting and a table perhaps a part of it (a
// write into it failed).  Each journal goes to the folder's repair as a dead
// workstation's would, which writes it into the tables now, or where it
// cannot yet (a full disk) at the next look at them by any workstation:
// meanwhile the run's bit in the header sends every reader to that repair
// first, and no one counts the part as done.
Status finish_from_journals(const std::vector<DiskTable*>& runs, const std::vector<Journal*>& written, Error failed) {
    std::vector<fs::path> folders;
    for (Journal* j : written) {
        folders.push_back(j->path().parent_path());
        Journal::let_go(j);
    }
    for (DiskTable* d : runs)
        if (!d->memory()) d->mark_torn();
    pause_all();
    Status repaired;
    for (const fs::path& folder : folders)
        if (repaired.ok()) repaired = recover_journals(file_system(), folder);
    if (!repaired.ok()) return finished_later(failed);
    for (DiskTable* d : runs) (void)d->settle_torn();
    report_recovery("Zapis do zbiorów nie powiódł się (" + failed.message + "); dokończono go z dziennika zmian");
    return {};
}
}  // namespace

Status commit_together(const std::vector<Table*>& tables) {
    std::vector<DiskTable*> disk;
    for (Table* t : tables) {
        auto* d = dynamic_cast<DiskTable*>(t);
        if (!d) {
            TRYV(t->commit());
            continue;
        }
        if (std::find(disk.begin(), disk.end(), d) == disk.end()) disk.push_back(d);
    }
    const auto drop = [&] {
        for (DiskTable* d : disk) d->abandon();
    };
    // What waits in the record buffers goes into the runs; a paused run
    // takes its guard back.
    for (DiskTable* d : disk) {
        Status st = d->flush();
        if (st.ok()) st = d->resume();
        if (!st.ok()) {
            drop();
            return st;
        }
    }
    std::vector<DiskTable*> runs;
    for (DiskTable* d : disk) {
        if (d->in_run()) {
            runs.push_back(d);
        } else {
            d->abandon();  // joined, changed nothing
            TRYV(d->commit());
        }
    }
    // Each folder's journal takes its tables' parts with one write.
    std::vector<std::pair<fs::path, std::vector<DiskTable*>>> folders;
    for (DiskTable* d : runs) {
        if (d->memory()) continue;
        const fs::path f = d->folder();
        auto it = std::find_if(folders.begin(), folders.end(), [&](const auto& e) { return e.first == f; });
        if (it == folders.end()) {
            folders.emplace_back(f, std::vector<DiskTable*>{});
            it = std::prev(folders.end());
        }
        it->second.push_back(d);
    }
    std::vector<Journal*> written;
    if (g_journaling) {
        for (auto& entry : folders) {
            const fs::path& folder = entry.first;
            const std::vector<DiskTable*>& group = entry.second;
            Status st = [&]() -> Status {
                std::vector<JournalPart> parts;
                for (DiskTable* d : group) parts.push_back(TRY(d->journal_part()));
                Journal* j = TRY(Journal::of(folder));
                TRYV(j->write(parts, g_durable));
                written.push_back(j);
                for (DiskTable* d : group) d->journalled();
                return {};
            }();
            if (!st.ok()) {
                drop();
                return st;
            }
        }
    }
    // From here the posting stands: the tables get it.
    Status result;
    for (DiskTable* d : runs)
        if (Status st = d->end_run(); !st.ok() && result.ok()) result = std::move(st);
    if (!result.ok() && !written.empty()) return finish_from_journals(runs, written, std::move(result).error());
    for (Journal* j : written)
        if (g_durable && j->checkpoint_due()) (void)j->checkpoint();
    return result;
}

void abandon_together(const std::vector<Table*>& tables) {
    for (Table* t : tables)
        if (auto* d = dynamic_cast<DiskTable*>(t)) d->abandon();
}

Status recover_folder(const fs::path& folder) {
    pause_all();
    return recover_journals(file_system(), folder);
}

// After a failed index change the trees in memory are not to be trusted:
// rebuild them before anything reads them.
Status DiskTable::heal() {
    if (m_torn) TRYV(settle_torn());
    if (!m_heal || m_tags.empty()) {
        m_heal = false;
        return {};
    }
    if (m_read_only) return {};
    auto g = TRY(guard(LockKind::Write));
    if (m_header_dirty) TRYV(write_header_now());
    std::vector<size_t> all;
    for (size_t i = 0; i < m_tags.size(); ++i) {
        m_tags[i].file->drop_cache();
        all.push_back(i);
    }
    TRYV(rebuild(all, Rebuild::Always));
    m_heal = false;
    return {};
}

Status DiskTable::commit() {
    TRYV(flush());
    // A run is committed with its transaction (commit_together()).
    if (m_run) return {};
    if (!m_open || m_read_only) return {};
    // An index whose change failed is rebuilt before any stamp calls it current.
    TRYV(heal());
    if (m_header_dirty) TRYV(write_header_now());
    if (m_tags_dirty) TRYV(sync_tags());
    return {};
}

// A durable commit: one wait for the disk where no memo was written, two
// where one was.  Index files marked on the disk need no flush here (see
// the mark in engine.h); those written without a mark go with the table,
// which then goes with its time, as their stamps hold it: a power cut
// between the two leaves an index whose stamp no longer matches, and that
// is rebuilt.
Status DiskTable::sync() {
    TRYV(commit());
    if (m_run) return {};
    if (!m_open || m_read_only || m_memory || !g_durable) return {};
    TRYV(write_behind());
    std::vector<SyncJob> first, second;
    durable_jobs(first, second);
    TRYV(sync_side_by_side(first));
    TRYV(sync_side_by_side(second));
    return synced();
}

void DiskTable::durable_jobs(std::vector<SyncJob>& first, std::vector<SyncJob>& second) const {
    if (!m_open || m_read_only || m_memory) return;
    if ((m_unsynced & kMemoFile) && m_memo) first.push_back({m_memo.get(), false});
    bool unmarked = false;
    for (const auto& t : m_tags)
        if (t.file->needs_sync() && !t.file->marked()) {
            second.push_back({&t.file->file(), false});
            unmarked = true;
        }
    if (m_unsynced & kTableFile) second.push_back({m_file.get(), unmarked});
}

Status DiskTable::synced() {
    for (auto& t : m_tags)
        if (!t.file->marked()) t.file->flushed();
    if (m_unsynced & kFolder) TRYV(m_fs.sync_folder(m_path.parent_path()));
    m_unsynced = 0;
    return marks_due() ? settle_marks() : Status{};
}

Status DiskTable::settle_marks() {
    if (!m_open || !marks_apply() || m_tags.empty()) return {};
    // Under the write guard, so no other handle writes the files between
    // their flush and the marks coming off.
    auto g = TRY(guard(LockKind::Write));
    TRYV(refresh(For::Changing));
    if ((m_unsynced & kMemoFile) && m_memo) TRYV(m_memo->sync());
    if (!m_run) TRYV(write_behind());
    std::vector<SyncJob> jobs;
    for (auto& t : m_tags) jobs.push_back({&t.file->file(), false});
    jobs.push_back({m_file.get(), true});
    TRYV(sync_side_by_side(jobs));
    m_unsynced &= ~(kTableFile | kMemoFile);
    jobs.pop_back();
    for (auto& t : m_tags) {
        t.file->flushed();
        TRYV(t.file->end_mark());
    }
    // Their headers without the mark on the disk too, or a power cut would
    // still rebuild them: rare enough to wait for.
    return sync_side_by_side(jobs);
}

Status sync_all(const std::vector<Table*>& tables) {
    std::vector<DiskTable*> disk;
    for (Table* t : tables) {
        auto* d = dynamic_cast<DiskTable*>(t);
        if (!d) {
            TRYV(t->sync());
            continue;
        }
        TRYV(d->commit());
        if (std::find(disk.begin(), disk.end(), d) == disk.end()) disk.push_back(d);
    }
    if (!g_durable) return {};
    std::vector<SyncJob> first, second;
    for (DiskTable* d : disk) d->durable_jobs(first, second);
    TRYV(sync_side_by_side(first));
    TRYV(sync_side_by_side(second));
    for (DiskTable* d : disk) TRYV(d->synced());
    return {};
}

Status DiskTable::append_row(std::string rec, std::map<int, std::string> memos, bool assign_autoinc,
                             uint32_t expected_recno) {
    if (m_paused) TRYV(resume());
    TRYV(heal());
    auto g = TRY(guard(LockKind::Write));
    TRYV(refresh(For::Changing));
    if (m_holding && !m_run) TRYV(begin_run());
    const uint32_t n = m_count + 1;
    if (n >= kLockPool) return limits("liczba rekordów zbioru " + m_name);
    const uint32_t autoinc_before = m_autoinc_next;
    // The append or table lock kept the number; another row there means the
    // lock was lost on the way.
    if (expected_recno != 0 && n != expected_recno)
        return Error(kErrBusy, "rekord " + std::to_string(expected_recno) + " zbioru " + m_name +
                                   " dopisany przez inne stanowisko");
    if (m_h.autoinc_field >= 0) {
        const auto& f = m_h.fields[m_h.autoinc_field];
        // A run's own value stays in memory until its end; its lock keeps
        // other appends out meanwhile.
        if (locks_matter() && !m_run) TRYV(reread_autoinc());
        if (assign_autoinc) {
            put_u32(&rec[f.offset], m_autoinc_next);
            ++m_autoinc_next;
        } else {
            m_autoinc_next = std::max(m_autoinc_next, get_u32(&rec[f.offset]) + 1);
        }
    }
    for (const auto& [field, text] : memos) {
        if (!m_memo) return corrupt(m_name, "brak pliku notatek");
        m_unsynced |= kMemoFile;
        const uint32_t block = TRY(write_memo(*m_memo, text));
        if (m_run && block != 0)
            m_memo_writes.emplace_back(static_cast<uint64_t>(block) * kMemoBlockSize,
                                       (8 + text.size() + kMemoBlockSize - 1) / kMemoBlockSize * kMemoBlockSize);
        set_memo_block(m_h.fields[field], block, &rec[m_h.fields[field].offset]);
    }
    if (!m_run) TRYV(sync_before_change());
    // The row and the end mark first, then the counter and the count (a
    // run's count goes out at its end); where rows may wait, they go out
    // a batch at a time, before the header that counts them.
    m_unsynced |= kTableFile;
    if (writes_behind()) {
        if (!m_behind.empty() && m_behind_first + m_behind.size() / m_h.record_length != n) TRYV(write_behind());
        if (m_behind.empty()) {
            m_behind.reserve(kBehindBytes + m_h.record_length + 1);
            m_behind_first = n;
        }
        m_behind += rec;
        // Counted only once the batch holds it: a stretch that failed keeps
        // the rows before it for the next try, and this one is not there.
        if (m_behind.size() >= kBehindBytes) {
            if (Status w = write_behind_stretch(); !w.ok()) {
                m_behind.resize(m_behind.size() - rec.size());
                m_autoinc_next = autoinc_before;
                return w;
            }
        }
        m_count = n;
        if (m_run) keep_tail(n, rec);
    } else {
        std::string bytes = rec;
        bytes.push_back(0x1A);
        if (Status w = m_file->write(bytes.data(), bytes.size(), record_offset(n)); !w.ok()) {
            m_autoinc_next = autoinc_before;
            return w;
        }
        m_count = n;
        if (m_run) keep_tail(n, rec);
    }
    if (!m_run) ++m_counter;
    if (m_run) {
    } else if (locks_matter()) {
        if (Status h = write_header_now(); !h.ok()) {
            // The header still counts the rows before: the row is not there.
            m_count = n - 1;
            --m_counter;
            m_autoinc_next = autoinc_before;
            return h;
        }
    } else {
        m_header_dirty = true;
    }
    if (Status u = update_tags(n, nullptr, &rec); !u.ok()) {
        m_heal = true;
        return u;
    }
    if (locks_matter() && !m_run) {
        if (Status s2 = sync_tags(); !s2.ok()) {
            m_heal = true;
            return s2;
        }
    }
    m_rec = std::move(rec);
    m_orig_kept = false;
    m_recno = n;
    m_eof = m_bof = false;
    m_dirty = false;
    m_appending = false;
    m_memo_pending.clear();
    m_pos_version = ~0ull;
    return {};
}

// The new row waits in the record buffer for its fields and reaches the
// file with them at the next flush (a move, commit, unlock or close): its
// indexes change once, and no other handle ever sees it blank.  The append
// or table lock keeps its number (and the autoincrement value) ours meanwhile.
Status DiskTable::append_blank() {
    TRYV(check_writable(false));
    if (m_paused) TRYV(resume());
    if (locks_matter() && !m_table_lock && !m_append_lock) return not_locked(m_name, m_count + 1);
    TRYV(flush());
    TRYV(heal());
    std::string rec = m_blank;
    {
        // The count and the autoincrement value change only by appends, which
        // our lock keeps out: an unchanged header read through the mapping
        // is enough.
        std::optional<Guard> g;
        if (!(m_peek && unchanged())) {
            g.emplace(TRY(guard(LockKind::Read)));
            TRYV(refresh());
        }
        if (m_count + 1 >= kLockPool) return limits("liczba rekordów zbioru " + m_name);
        if (m_h.autoinc_field >= 0) {
            const auto& f = m_h.fields[m_h.autoinc_field];
            if (locks_matter() && !m_run) TRYV(reread_autoinc());
            put_u32(&rec[f.offset], m_autoinc_next);
            ++m_autoinc_next;
        }
    }
    m_rec = std::move(rec);
    m_orig = m_blank;
    m_orig_kept = true;
    m_damaged.clear();
    m_recno = m_count + 1;
    m_eof = m_bof = false;
    m_found = false;
    m_memo_pending.clear();
    m_dirty = true;
    m_appending = true;
    m_pos_version = ~0ull;
    if (locks_matter() && !m_table_lock) {
        if (TRY(m_file->lock(kLockBase + m_recno, 1, LockKind::Write, LockWait::No))) m_rec_locks.insert(m_recno);
    }
    return {};
}

Status DiskTable::flush_append() {
    TRYV(check_writable(false));
    if (locks_matter() && !m_table_lock && !m_append_lock) return not_locked(m_name, m_recno);
    const uint32_t n = m_recno;
    std::string rec = m_rec;
    std::map<int, std::string> memos = m_memo_pending;
    Status st = append_row(std::move(rec), std::move(memos), false, n);
    if (st.ok()) return {};
    // Never written twice: a row that became visible stays as written (its
    // indexes rebuilt before the next look, see update_tags()), one that
    // did not is dropped.
    m_appending = false;
    if (m_count >= n) {
        m_orig_kept = false;
        m_dirty = false;
        m_memo_pending.clear();
    } else {
        set_eof();
    }
    return st;
}

// ---------------- keys ----------------

std::string DiskTable::key_of(const Tag& t, const char* rec) const {
    const char* saved = m_keysrc;
    m_keysrc = rec;
    std::string k = t.def.key ? t.def.key(*this) : std::string();
    m_keysrc = saved;
    k.resize(t.key_length, ' ');
    return k;
}

bool DiskTable::in_tag(const Tag& t, const char* rec) const {
    if (!t.def.condition) return true;
    const char* saved = m_keysrc;
    m_keysrc = rec;
    const bool in = t.def.condition(*this);
    m_keysrc = saved;
    return in;
}

std::string DiskTable::current_key() const {
    if (m_order == 0) return {};
    return key_of(m_tags[m_order - 1], m_rec.data());
}

Result<size_t> DiskTable::key_length_of(const IndexDef& def) const {
    if (!def.key) return limits("indeks " + def.tag + " bez klucza");
    const char* saved = m_keysrc;
    m_keysrc = m_blank.data();
    const size_t n = def.key(*this).size();
    m_keysrc = saved;
    if (n == 0 || n > static_cast<size_t>(kMaxKeyLength)) return limits("długość klucza indeksu " + def.tag);
    return n;
}

// ---------------- indexes ----------------

Status DiskTable::attach(const IndexDef& def, bool force) {
    if (!m_open) return not_open(m_name);
    if (def.tag.empty() || def.tag.find('/') != std::string::npos || def.tag.find('\0') != std::string::npos ||
        def.tag == "." || def.tag == "..")
        return limits("nazwa indeksu \"" + def.tag + "\"");
    if (m_paused) TRYV(resume());
    TRYV(commit());
    Tag t;
    t.def = def;
    t.key_length = TRY(key_length_of(def));
    auto g = TRY(guard(LockKind::Write));
    TRYV(refresh(For::Changing));
    // Looked for under the lock: another handle may have just built the file.
    const fs::path wanted = m_path.parent_path() / (def.tag + ".cdx");
    auto found = m_fs.find(wanted);
    t.path = found ? *found : wanted;
    // The same tag attached twice is replaced.
    for (size_t i = 0; i < m_tags.size(); ++i)
        if (upper_ascii(m_tags[i].def.tag) == upper_ascii(def.tag)) {
            m_tags.erase(m_tags.begin() + static_cast<long>(i));
            if (m_order == static_cast<int>(i) + 1) m_order = 0;
            else if (m_order > static_cast<int>(i) + 1) --m_order;
            break;
        }
    bool usable = false;
    if (found) {
        auto ix = open_tag(t);
        if (ix.ok()) {
            TRYV(adopt(t, std::move(*ix)));
            usable = !force && fresh(t, TRY(table_stamp()));
        } else if (ix.error().code != kErrCorrupt) {
            return std::move(ix).error();
        } else {
            report_damaged_index(t.path, m_name, ix.error());
        }
    }
    if (m_read_only && !usable) return dbf::read_only(t.path.string() + " (indeks wymaga odbudowy)");
    m_tags.push_back(std::move(t));
    if (!usable) {
        const bool heal_before = m_heal;
        if (Status st = rebuild({m_tags.size() - 1}, Rebuild::Always); !st.ok()) {
            // Not attached; the tags attached before are as they were.
            m_tags.pop_back();
            m_heal = heal_before;
            return st;
        }
    }
    if (m_order == 0 && m_tags.size() == 1) m_order = 1;
    m_pos_version = ~0ull;
    return {};
}

// A rebuilt index is written under a temporary name and renamed over the
// old one, so no handle ever reads a half-built tree: a handle that has the
// old file open keeps a whole tree of the same rows and follows the new
// file before it changes anything.
Status DiskTable::build_tag(Tag& t, IndexFile::Source& sorted, const TableStamp& stamp) {
    fs::path tmp = t.path;
    tmp += ".tmp";
    Status st = [&]() -> Status {
        auto f = TRY(m_fs.open(tmp, OpenMode::CreateOrTruncate));
        auto ix = TRY(IndexFile::build(std::move(f), t.def.tag, t.key_length, t.def.expression, sorted, stamp));
        return m_fs.rename(tmp, t.path);
    }();
    if (!st.ok()) {
        (void)m_fs.remove(tmp);
        return st;
    }
    // The new name needs no wait of its own: should a power cut take the
    // rename back, the old file under the name no longer matches its table
    // and is rebuilt.
    TRYV(adopt(t, TRY(open_tag(t))));
    // Written through another handle of the file, which is gone.
    t.file->mark_unsynced();
    return {};
}

namespace {
// The sorts of a table's indexes on as many cores as there are.
void sort_together(std::vector<std::unique_ptr<Sorter>>& sorters) {
    if (sorters.size() < 2 || std::thread::hardware_concurrency() < 2) {
        for (auto& x : sorters) x->sort_in_memory();
        return;
    }
    std::vector<std::thread> threads;
    for (size_t s = 1; s < sorters.size(); ++s) threads.emplace_back([&sorters, s] { sorters[s]->sort_in_memory(); });
    sorters[0]->sort_in_memory();
    for (auto& th : threads) th.join();
}
}  // namespace

Status DiskTable::rebuild(std::vector<size_t> which, Rebuild mode) {
    if (mode == Rebuild::IfNeeded && !which.empty()) {
        TRYV(follow_tags());
        const TableStamp now = TRY(table_stamp());
        std::erase_if(which, [&](size_t i) { return fresh(m_tags[i], now); });
    }
    if (which.empty()) return {};
    if (m_header_dirty) TRYV(write_header_now());
    TRYV(write_behind());
    std::vector<std::unique_ptr<Sorter>> sorters;
    for (size_t i : which) {
        const Tag& t = m_tags[i];
        sorters.push_back(
            std::make_unique<Sorter>(m_fs, t.path, t.key_length + 4, sort_memory() / which.size(), m_count));
    }
    // One pass over the rows feeds every sorter and finds the largest ID.
    const uint32_t per_read = std::max<uint32_t>(1, (1u << 20) / m_h.record_length);
    const int id_offset = m_h.autoinc_field >= 0 ? m_h.fields[m_h.autoinc_field].offset : -1;
    uint64_t top_id = 0;
    std::vector<char> buf;
    for (uint32_t first = 1; first <= m_count; first += per_read) {
        const uint32_t k = std::min(per_read, m_count - first + 1);
        buf.resize(static_cast<size_t>(k) * m_h.record_length);
        const size_t got = TRY(m_file->read(buf.data(), buf.size(), record_offset(first)));
        if (got < buf.size()) return corrupt(m_name, "ucięty rekord");
        // A run's rows are what its indexes hold.
        for (const auto& [n, rec] : m_overlay)
            if (n >= first && n < first + k)
                std::memcpy(buf.data() + static_cast<size_t>(n - first) * m_h.record_length, rec.data(), rec.size());
        for (uint32_t j = 0; j < k; ++j) {
            const char* rec = buf.data() + static_cast<size_t>(j) * m_h.record_length;
            if (id_offset >= 0) top_id = std::max<uint64_t>(top_id, get_u32(rec + id_offset));
            // A full memory: every index's part so far sorted at once, and
            // written as runs.
            if (std::any_of(sorters.begin(), sorters.end(), [](const auto& x) { return x->full(); })) {
                sort_together(sorters);
                for (auto& x : sorters)
                    if (!x->empty()) TRYV(x->spill());
            }
            for (size_t s = 0; s < which.size(); ++s) {
                const Tag& t = m_tags[which[s]];
                if (!in_tag(t, rec)) continue;
                TRYV(sorters[s]->add(composite(t, rec, first + j)));
            }
        }
    }
    std::vector<size_t> fresh_others;
    const TableStamp before = TRY(table_stamp());
    for (size_t i = 0; i < m_tags.size(); ++i)
        if (std::find(which.begin(), which.end(), i) == which.end() && fresh(m_tags[i], before))
            fresh_others.push_back(i);
    // Another tool that appended rows leaves the next autoincrement value
    // behind them; the next append would repeat an ID.
    if (id_offset >= 0) {
        if (locks_matter()) TRYV(reread_autoinc());
        if (top_id >= m_autoinc_next && top_id < 0xFFFFFFFFull) {
            m_autoinc_next = static_cast<uint32_t>(top_id + 1);
            TRYV(write_header_now());
        }
    }
    // Other handles learn from the generation that files are renamed in.
    if (locks_matter()) TRYV(bump_generation());
    const TableStamp st = TRY(table_stamp());
    // Those writes moved the table's time: the tags that were fresh stay so.
    for (size_t i : fresh_others) TRYV(m_tags[i].file->sync(st));
    sort_together(sorters);
    for (size_t s = 0; s < which.size(); ++s) {
        Tag& t = m_tags[which[s]];
        IndexFile::Source* src = TRY(sorters[s]->sorted());
        if (Status b = build_tag(t, *src, st); !b.ok()) {
            m_heal = true;
            return b;
        }
    }
    m_pos_version = ~0ull;
    return {};
}

Status DiskTable::reindex() {
    if (!m_open) return not_open(m_name);
    if (m_read_only) return dbf::read_only(m_name);
    if (m_paused) TRYV(resume());
    TRYV(commit());
    // Safe on a shared table too: the new files are renamed into place under
    // the write guard, and other handles follow them.
    {
        auto g = TRY(guard(LockKind::Write));
        TRYV(refresh(For::Changing));
        std::vector<size_t> all;
        for (size_t i = 0; i < m_tags.size(); ++i) all.push_back(i);
        TRYV(rebuild(all, Rebuild::Always));
    }
    return sync();
}

void DiskTable::clear_indexes() {
    (void)commit();
    m_tags.clear();
    m_order = 0;
}

Status DiskTable::set_order(int n) {
    if (n < 0 || n > index_count()) return not_open("indeks " + std::to_string(n) + " zbioru " + m_name);
    m_order = n;
    m_pos_version = ~0ull;
    return {};
}

Status DiskTable::set_order(std::string_view tag) {
    const std::string u = upper_ascii(tag);
    for (int i = 0; i < index_count(); ++i)
        if (upper_ascii(m_tags[i].def.tag) == u) return set_order(i + 1);
    return not_open("indeks " + std::string(tag) + " zbioru " + m_name);
}

// ---------------- navigation ----------------

// Where the current record stands in a tag: its entry (exact) or the first
// entry after where it would be.
Result<TreePos> DiskTable::position_in(Tag& t, bool& exact) {
    exact = false;
    if (m_pos_version == t.file->version() && m_pos_recno == m_recno && m_pos.valid()) {
        exact = true;
        return m_pos;
    }
    const std::string c = composite(t, orig_row().data(), m_recno);
    TreePos p = TRY(t.file->lower_bound(c));
    if (p.valid()) exact = TRY(t.file->at(p)) == c;
    return p;
}

bool DiskTable::step(int dir) {
    if (m_order == 0 || m_eof || m_dirty || m_appending || m_paused || m_heal || m_torn || !m_overlay.empty())
        return false;
    if (!m_map || !((m_exclusive && !m_memory) || m_peek)) return false;
    Tag& t = m_tags[m_order - 1];
    if (m_pos_version != t.file->version() || m_pos_recno != m_recno || !m_pos.valid()) return false;
    TreePos pos = m_pos;
    uint32_t n = 0;
    if (!t.file->step_in_leaf(pos, dir, n)) return false;
    if (n < 1 || n > m_count) return false;
    const uint64_t at = record_offset(n), len = m_h.record_length;
    read_ahead(t, pos, dir);
    const char* behind = behind_row(n);
    if (!behind && at + len > m_map_size) return false;
    m_step_rec.resize(len);
    char* const out = m_step_rec.data();
    if (behind) {
        std::memcpy(out, behind, len);
    } else if (m_exclusive) {
        if (!mapped_copy(out, m_map + at, len)) return false;
    } else {
        // Another process may change the table at any moment: the row
        // counts only if the header shows the same count and counter
        // after the copy as before it (see unchanged()).
        bool same = false;
        const char* map = m_map;
        if (!mapped_access([&] {
                if (!header_unchanged(map)) return;
                std::memcpy(out, map + at, len);
                same = header_unchanged(map);
            }) ||
            !same)
            return false;
    }
    if (g_hide_deleted && out[0] == '*') return false;
    m_rec.swap(m_step_rec);
    m_recno = n;
    m_bof = false;
    m_damaged.clear();
    m_orig_kept = false;
    m_memo_pending.clear();
    m_pos = pos;
    m_pos_recno = n;
    return true;
}

void DiskTable::read_ahead(Tag& t, TreePos pos, int dir) {
    if (!m_map || !(m_peek || m_exclusive)) return;
    const bool same_run = pos.page == m_ahead.page && dir == m_ahead_dir;
    // Still more than half a group asked for ahead of the row: nothing to do.
    if (same_run && dir * (m_ahead.slot - pos.slot) > kReadAhead / 2) return;
    const int from = same_run ? std::max(1, dir * (m_ahead.slot - pos.slot) + 1) : 1;
    uint32_t rows[kReadAhead];
    const int got = t.file->recnos_near(pos, dir, from, kReadAhead, rows);
    const uint64_t len = m_h.record_length;
    for (int k = 0; k < got; ++k) {
        const uint64_t at = record_offset(rows[k]);
        if (rows[k] < 1 || rows[k] > m_count || at + len > m_map_size) continue;
        // Every line of the row: a row of a hundred bytes lies across two or three.
        for (uint64_t line = at & ~uint64_t{63}; line < at + len; line += 64) __builtin_prefetch(m_map + line);
    }
    m_ahead = TreePos{pos.page, pos.slot + dir * kReadAhead};
    m_ahead_dir = dir;
}

// From `pos` on (dir 1) or back (dir -1), the first visible row; EOF or BOF
// when there is none.  `ahead`: the rows after it are asked of the memory
// (a walk); a seek leaves that to the first step, if one comes (most seeks
// read one row, and the rows after it lie anywhere in the table).
Status DiskTable::settle(Tag& t, TreePos pos, int dir, bool ahead) {
    if (!ahead) m_ahead = TreePos{};
    for (;;) {
        if (!pos.valid()) {
            if (dir > 0) {
                set_eof();
            } else {
                m_bof = true;
            }
            return {};
        }
        const std::string_view c = TRY(t.file->at(pos));
        const uint32_t n = get_be32(c.data() + t.key_length);
        if (n >= 1 && n <= m_count) {
            if (ahead) read_ahead(t, pos, dir);
            TRYV(load(n));
            if (visible(m_rec)) {
                m_pos = pos;
                m_pos_recno = n;
                m_pos_version = t.file->version();
                return {};
            }
        }
        pos = dir > 0 ? TRY(t.file->next(pos)) : TRY(t.file->prev(pos));
    }
}

Status DiskTable::go_to_impl(uint32_t n) {
    m_bof = false;
    m_found = false;
    TRYV(load(n));
    m_pos_version = ~0ull;
    return {};
}

Status DiskTable::go_top_impl() {
    m_bof = false;
    if (m_order == 0) {
        for (uint32_t n = 1; n <= m_count; ++n) {
            TRYV(load(n));
            if (visible(m_rec)) return {};
        }
        set_eof();
        m_bof = true;
        return {};
    }
    Tag& t = m_tags[m_order - 1];
    TRYV(settle(t, TRY(t.file->first()), 1));
    if (m_eof) m_bof = true;
    return {};
}

Status DiskTable::go_bottom_impl() {
    m_bof = false;
    if (m_order == 0) {
        for (uint32_t n = m_count; n >= 1; --n) {
            TRYV(load(n));
            if (visible(m_rec)) return {};
        }
        set_eof();
        m_bof = true;
        return {};
    }
    Tag& t = m_tags[m_order - 1];
    TRYV(settle(t, TRY(t.file->last()), -1));
    if (m_bof) {
        set_eof();
    }
    return {};
}

Status DiskTable::skip_impl(long n) {
    if (n == 0) {
        if (!m_eof) TRYV(load(m_recno));
        return {};
    }
    bool at_bof = false;
    {
        m_bof = false;
        const int dir = n > 0 ? 1 : -1;
        for (long i = 0; i < (n > 0 ? n : -n); ++i) {
            if (dir > 0 && m_eof) break;
            if (m_order == 0) {
                uint32_t r = m_eof ? m_count + 1 : m_recno;
                for (;;) {
                    r = dir > 0 ? r + 1 : r - 1;
                    if (r == 0) {
                        at_bof = true;
                        break;
                    }
                    if (r > m_count) {
                        set_eof();
                        break;
                    }
                    TRYV(load(r));
                    if (visible(m_rec)) break;
                }
            } else {
                Tag& t = m_tags[m_order - 1];
                TreePos pos;
                if (m_eof) {
                    pos = dir > 0 ? TreePos{} : TRY(t.file->last());
                } else {
                    bool exact = false;
                    pos = TRY(position_in(t, exact));
                    if (dir > 0) {
                        if (exact) pos = TRY(t.file->next(pos));
                    } else {
                        pos = pos.valid() ? TRY(t.file->prev(pos)) : TRY(t.file->last());
                    }
                }
                TRYV(settle(t, pos, dir));
                if (m_bof) at_bof = true;
            }
            if (at_bof) break;
        }
    }
    if (at_bof) {
        TRYV(go_top_impl());
        m_bof = true;
    }
    return {};
}

Status DiskTable::seek_impl(std::string_view key, bool soft) {
    if (m_order == 0) return not_open("indeks zbioru " + m_name);
    Tag& t = m_tags[m_order - 1];
    if (key.size() > t.key_length) key = key.substr(0, t.key_length);
    m_bof = false;
    TRYV(settle(t, TRY(t.file->lower_bound(key)), 1, false));
    // The entry the row was found by holds its key: no need to build it.
    m_found = false;
    if (!m_eof) {
        const std::string_view stored = TRY(t.file->at(m_pos));
        m_found = stored.substr(0, key.size()) == key;
    }
    if (!m_found && !soft) set_eof();
    return {};
}

// ---------------- locks ----------------

bool DiskTable::is_locked(uint32_t n) const {
    if (!locks_matter() || m_table_lock || m_read_only) return true;
    return m_rec_locks.count(n) != 0;
}

bool DiskTable::lock_record(uint32_t n) {
    if (!m_open) return false;
    if (!locks_matter() || m_read_only) return true;
    if (!m_table_lock && !m_rec_locks.count(n)) {
        auto r = m_file->lock(kLockBase + n, 1, LockKind::Write, LockWait::No);
        if (!r.ok() || !*r) {
            pause_all();  // the caller may wait now
            return false;
        }
        m_rec_locks.insert(n);
    }
    if (n == m_recno && !m_eof && !m_dirty) (void)skip(0);
    return true;
}

bool DiskTable::lock_table() {
    if (!m_open) return false;
    if (!locks_matter() || m_read_only) return true;
    if (!m_table_lock) {
        auto r = m_file->lock(kLockBase, kLockPool + 1, LockKind::Write, LockWait::No);
        if (!r.ok() || !*r) {
            pause_all();
            return false;
        }
        // Rows and indexes may have changed since the last look (an
        // unchanged header says they have not).
        if (m_paused) {
            if (!resume().ok()) {
                m_file->unlock(kLockBase, kLockPool + 1);
                return false;
            }
        } else if (!(m_peek && unchanged())) {
            auto g = guard(LockKind::Read);
            if (!g.ok() || !refresh().ok()) {
                m_file->unlock(kLockBase, kLockPool + 1);
                return false;
            }
        }
        m_table_lock = true;
    }
    if (!m_eof && !m_dirty) (void)load(m_recno);
    return true;
}

bool DiskTable::lock_append() {
    if (!m_open) return false;
    if (!locks_matter() || m_read_only || m_table_lock || m_append_lock) return true;
    auto r = m_file->lock(kLockBase, 1, LockKind::Write, LockWait::No);
    if (!r.ok() || !*r) {
        pause_all();
        return false;
    }
    m_append_lock = true;
    return true;
}

void DiskTable::unlock(uint32_t n) {
    if (!locks_matter() || !m_rec_locks.count(n)) return;
    if (m_run) {
        m_unlock_later.push_back(n);
        return;
    }
    unlock_now(n);
}

void DiskTable::unlock_now(uint32_t n) {
    if (!m_rec_locks.erase(n)) return;
    if (!m_table_lock) m_file->unlock(kLockBase + n, 1);
}

void DiskTable::unlock_all() {
    if (!m_file) return;
    (void)flush();
    if (m_run) {
        m_unlock_all_later = true;
        return;
    }
    unlock_all_now();
}

void DiskTable::unlock_all_now() {
    if (!locks_matter()) return;
    if (m_table_lock || m_append_lock || !m_rec_locks.empty()) m_file->unlock(kLockBase, kLockPool + 1);
    m_rec_locks.clear();
    m_table_lock = m_append_lock = false;
}

// ---------------- bulk operations ----------------

Status DiskTable::zap() {
    TRYV(need_exclusive("Zerowanie"));
    drop_behind();
    m_dirty = false;
    m_appending = false;
    m_memo_pending.clear();
    m_count = 0;
    ++m_counter;
    TRYV(write_header_now());
    char eof = 0x1A;
    TRYV(m_file->write(&eof, 1, m_h.header_length));
    m_file->map(0);
    m_map = nullptr;
    m_map_size = 0;
    TRYV(m_file->truncate(m_h.header_length + 1));
    m_unsynced |= kTableFile | kMemoFile;
    if (m_memo) TRYV(create_memo(*m_memo));
    m_chunks.clear();
    m_chunk_lru.clear();
    TRYV(reindex());
    return go_top();
}

Status DiskTable::pack() {
    TRYV(need_exclusive("Pakowanie"));
    TRYV(flush());
    TRYV(write_behind());
    // The packed table is written beside the old one and renamed over it.
    fs::path tmp = m_path;
    tmp += ".pak";
    auto out = TRY(m_fs.open(tmp, OpenMode::CreateOrTruncate));
    if (!m_memory && !TRY(out->lock(kOpenLock, 1, LockKind::Write, LockWait::No))) return busy(m_name);
    std::string head(m_h.header_length, '\0');
    TRYV(m_file->read(head.data(), head.size(), 0));
    uint32_t kept = 0;
    std::vector<char> buf, outbuf;
    const uint32_t per_read = std::max<uint32_t>(1, (1u << 20) / m_h.record_length);
    for (uint32_t first = 1; first <= m_count; first += per_read) {
        const uint32_t k = std::min(per_read, m_count - first + 1);
        buf.resize(static_cast<size_t>(k) * m_h.record_length);
        if (TRY(m_file->read(buf.data(), buf.size(), record_offset(first))) < buf.size())
            return corrupt(m_name, "ucięty rekord");
        outbuf.clear();
        for (uint32_t j = 0; j < k; ++j) {
            const char* rec = buf.data() + static_cast<size_t>(j) * m_h.record_length;
            if (rec[0] == '*') continue;
            outbuf.insert(outbuf.end(), rec, rec + m_h.record_length);
        }
        TRYV(out->write(outbuf.data(), outbuf.size(), record_offset(kept + 1)));
        kept += static_cast<uint32_t>(outbuf.size() / m_h.record_length);
    }
    char eof = 0x1A;
    TRYV(out->write(&eof, 1, record_offset(kept + 1)));
    ++m_counter;
    stamp_header(head.data(), kept, m_counter);
    if (m_h.autoinc_field >= 0) put_u32(&head[m_h.fields[m_h.autoinc_field].descriptor + 19], m_autoinc_next);
    TRYV(out->write(head.data(), head.size(), 0));
    TRYV(m_fs.rename(tmp, m_path));
    m_unsynced |= kTableFile | kFolder;
    m_map = nullptr;
    m_map_size = 0;
    m_head = nullptr;
    m_head_size = 0;
    m_file = std::move(out);
    m_identity = {};
    m_count = kept;
    m_header_dirty = false;
    m_chunks.clear();
    m_chunk_lru.clear();
    TRYV(reindex());
    return go_top();
}

Status DiskTable::copy_row_from(DiskTable& src, const std::vector<std::pair<int, int>>& map) {
    std::string rec = m_blank;
    rec[0] = src.m_rec[0] == '*' ? '*' : ' ';
    std::map<int, std::string> memos;
    for (const auto& [to, from] : map) {
        const auto& tf = m_h.fields[to];
        const auto& sf = src.m_h.fields[from];
        if (tf.def.type == FieldType::Memo) {
            const Value v = src.get(from);
            // A copy without the text would lose it for good.
            if (src.read_damaged(from)) return src.damage(from);
            const std::string text = from_utf8(v.text());
            if (!text.empty()) memos[to] = text;
            continue;
        }
        if (tf.def.type == sf.def.type && tf.def.width == sf.def.width && tf.def.decimals == sf.def.decimals &&
            sf.def.type != FieldType::Memo) {
            std::memcpy(&rec[tf.offset], &src.m_rec[sf.offset], tf.def.width);
            continue;
        }
        Value v = src.get(from);
        if (src.read_damaged(from)) return src.damage(from);
        if (sf.def.type == FieldType::Memo && tf.def.type != FieldType::Char) continue;
        // Numbers move between N, I and "+"; other pairs only when the value fits.
        if (tf.def.type == FieldType::Numeric && v.is_number()) v = Value(v.number().round(tf.def.decimals));
        if (tf.def.type == FieldType::Char && v.is_text()) {
            std::string s = v.text();
            v = Value(utf8::substr(s, 0, static_cast<size_t>(tf.def.width)));
        }
        (void)encode_field(tf, v, &rec[tf.offset]);
    }
    return append_row(std::move(rec), std::move(memos), false);
}

Result<uint32_t> DiskTable::append_from(Table& source) {
    TRYV(check_writable(false));
    if (locks_matter() && !m_table_lock) return not_locked(m_name, m_count + 1);
    TRYV(flush());
    auto* src = dynamic_cast<DiskTable*>(&source);
    if (!src) return Error(kErrType, "Nieobsługiwane źródło dopisywania do " + m_name);
    std::vector<std::pair<int, int>> map;
    for (size_t i = 0; i < m_h.fields.size(); ++i) {
        const int j = src->field_index(m_h.fields[i].def.name);
        if (j >= 0) map.emplace_back(static_cast<int>(i), j);
    }
    const uint32_t total = src->reccount();
    uint32_t added = 0;
    for (uint32_t n = 1; n <= total; ++n) {
        TRYV(src->go_to(n));
        if (src->eof()) break;
        TRYV(copy_row_from(*src, map));
        ++added;
    }
    TRYV(sync());
    return added;
}

// ---------------- the helpers by name ----------------

Value Table::get(std::string_view name) const { return get(field_index(name)); }
Status Table::put(std::string_view name, const Value& value) {
    const int i = field_index(name);
    if (i < 0) return no_field(std::string(name) + " w zbiorze " + path().filename().string());
    return put(i, value);
}
std::string Table::text(std::string_view name) const { return text(field_index(name)); }
Decimal Table::number(std::string_view name) const { return number(field_index(name)); }
Date Table::date(std::string_view name) const { return get(name).date(); }
bool Table::logical(std::string_view name) const { return get(name).logical(); }

}  // namespace tvx::dbf

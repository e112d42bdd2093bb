// The table: a .dbf file with its memo file and attached index files;
// here its opening and closing, the guard, durable commits and the bulk
// operations (see README.md for the other parts).
#include <optional>
#include <random>

#include "dbf/table_impl.h"

namespace tvx::dbf {

void set_damage_reporter(DamageReporter reporter) { g_damage_reporter = std::move(reporter); }
void set_durable_sync(bool on) { g_durable = on; }
std::chrono::seconds mark_age() { return g_mark_age; }
void set_mark_age(std::chrono::seconds age) { g_mark_age = age; }
bool durable_sync() { return g_durable; }
void set_journaling(bool on) { g_journaling = on; }
bool journaling() { return g_journaling; }
void set_deleted_filter(bool hide_deleted) { g_hide_deleted = hide_deleted; }
bool deleted_filter() { return g_hide_deleted; }

detail::Guard::~Guard() {
    if (m_owner) m_owner->release_guard();
}

// ---------------- opening ----------------

namespace {

// What the open reads of a table first, under its guard: a page, which
// holds the header of most tables and all the rows of a small one.
constexpr size_t kFirstRead = 4096;

}  // namespace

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
    // The first bytes of the file as the last round's guard saw them: the
    // header and, in a small table, the rows whose flags are checked below.
    std::string first;
    bool count_repaired = false;
    uint64_t size_seen = 0;
    // A run its writer left open, or a count past the file's end: the
    // folder's repair first (a dead workstation's journal may hold the
    // change whole), then what is left is put right here.
    for (int round = 0;; ++round) {
        std::string hdr;
        FileStamp st;
        {
            auto g = TRY(guard(LockKind::Read));
            st = TRY(m_file->stat());
            size_seen = st.size;
            first.resize(static_cast<size_t>(std::clamp<uint64_t>(st.size, 32, kFirstRead)));
            const size_t n = TRY(m_file->read(first.data(), first.size(), 0));
            first.resize(n);
            if (n < 32) return corrupt(m_name, "za krótki nagłówek");
            const size_t want = std::max<size_t>(get_u16(first.data() + 8), 32);
            if (want <= n) {
                hdr.assign(first, 0, want);
            } else {
                // A header longer than the first read (some hundred fields).
                hdr.assign(want, '\0');
                const size_t m = TRY(m_file->read(hdr.data(), hdr.size(), 0));
                hdr.resize(m);
            }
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
            count_repaired = true;
        }
        if (m_h.autoinc_field >= 0) m_autoinc_next = get_u32(&hdr[m_h.fields[m_h.autoinc_field].descriptor + 19]);
        m_generation = get_u32(&hdr[20]);
        break;
    }
    // Rows that start anywhere but where the header says show in their
    // delete flags: a shifted table is refused, never read askew.  The
    // flags are those the header's guard saw where its first read held
    // them (and no repair changed the count since); else read under a
    // guard of their own.
    if (m_h.count > 0) {
        auto at = [&](uint32_t n) { return m_h.header_length + static_cast<uint64_t>(n - 1) * m_h.record_length; };
        const bool seen = !count_repaired && at(m_h.count) < first.size();
        std::optional<Guard> g;
        if (!seen) g.emplace(TRY(guard(LockKind::Read)));
        for (const uint32_t n : {1u, m_h.count}) {
            char flag = 0;
            if (seen) flag = first[at(n)];
            else if (TRY(m_file->read(&flag, 1, at(n))) != 1) flag = 0;
            if (flag != ' ' && flag != '*')
                return corrupt(m_name, "zły znacznik usunięcia rekordu " + std::to_string(n));
            if (m_h.count == 1) break;
        }
    }
    m_count = m_h.count;
    m_counter = m_h.change_counter;
    m_autoinc_on_disk = m_autoinc_next;
    if (!memory && m_file->coherent()) m_boot = m_fs.boot_id();
    if (locks_matter() && m_file->coherent()) m_peek = view(m_h.header_length) != nullptr;
    // Rows are read through the mapping then: the first reads into a big
    // table find its pages there.  (A small one is not read ahead: the call
    // would only look at its size again.)
    if ((m_exclusive || m_peek) && size_seen >= File::kReadAheadLeast) m_file->read_ahead();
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
    m_top_known = false;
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
    if (st.ok() && (running() || m_holding)) {
        // A table closed in the middle of a transaction keeps its part of
        // it (the held change in the record buffer too), committed alone
        // through the journal, or dropped whole when that fails.
        const std::vector<Table*> me{this};
        st = commit_together(me);
    }
    if (running()) abandon();
    if (st.ok()) st = flush();
    // The bit the runs of a table open exclusively kept comes off before
    // the indexes are stamped: the stamp names the file's time, which the
    // header's write moves, and an index stamped before it would be rebuilt
    // at the next opening.
    if (st.ok() && keeps_run_bit() && !m_read_only && m_top_known) {
        st = know_header();
        if (st.ok() && (static_cast<uint8_t>(m_top[kHeaderFlags]) & kRunOpen)) {
            st = write_header_now();
            if (!m_tags.empty()) m_tags_dirty = true;
        }
    }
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
    m_top_known = false;
    m_open = false;
    TVX_DBF_CHECK(7, !running() && !m_held && std::find(g_held.begin(), g_held.end(), this) == g_held.end());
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
        drop_cached_rows();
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

// ---------------- the transaction run ----------------

Status DiskTable::commit() {
    TRYV(flush());
    // A run is committed with its transaction (commit_together()).
    if (running()) return {};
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
    if (running()) return {};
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
    if (!running()) TRYV(write_behind());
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
    drop_cached_rows();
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
    m_top_known = false;
    m_identity = {};
    m_count = kept;
    m_header_dirty = false;
    drop_cached_rows();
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

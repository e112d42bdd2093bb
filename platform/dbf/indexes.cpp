// The index set: the index files of a table, their keys, stamps and
// rebuilds.
#include <thread>

#include "dbf/table_impl.h"

namespace tvx::dbf {

// ---------------- guard and refresh ----------------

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
            // Into the strings of the last change, whose memory is kept.
            auto entry = [&](std::optional<std::string>& slot, bool in, const std::string* rec) {
                if (!in) {
                    slot.reset();
                    return;
                }
                if (!slot) slot.emplace();
                composite_into(t, rec->data(), recno, *slot);
            };
            entry(m_before[i], was, old_rec);
            entry(m_after[i], is, new_rec);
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

// ---------------- the transaction run ----------------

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

// ---------------- keys ----------------

std::string DiskTable::key_of(const Tag& t, const char* rec) const {
    const char* saved = m_keysrc;
    m_keysrc = rec;
    std::string k = t.def.key ? t.def.key(*this) : std::string();
    m_keysrc = saved;
    k.resize(t.key_length, ' ');
    return k;
}

void DiskTable::composite_into(const Tag& t, const char* rec, uint32_t recno, std::string& out) const {
    const char* saved = m_keysrc;
    m_keysrc = rec;
    const std::string k = t.def.key ? t.def.key(*this) : std::string();
    m_keysrc = saved;
    // Cut or blank-padded to the key's length, then the record number.
    const size_t n = std::min(k.size(), t.key_length);
    if (out.size() != t.key_length + 4) out.resize(t.key_length + 4);
    std::memcpy(out.data(), k.data(), n);
    std::memset(out.data() + n, ' ', t.key_length - n);
    put_be32(out.data() + t.key_length, recno);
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
    if (m_run == Run::Paused) TRYV(resume());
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
    std::string entry;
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
                composite_into(t, rec, first + j, entry);
                TRYV(sorters[s]->add(entry));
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
    if (m_run == Run::Paused) TRYV(resume());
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

}  // namespace tvx::dbf

// The posting run: a change held in memory until the journal holds it
// (hold_changes(), commit_together()), its pause and resume, and the
// repair of a run its writer left.
#include "dbf/table_impl.h"

namespace tvx::dbf {

// ---------------- records ----------------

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

// ---------------- the transaction run ----------------

Status DiskTable::begin_run() {
    m_base_count = m_count;
    m_base_autoinc = m_autoinc_next;
    m_barrier = false;
    m_overlay.clear();
    m_memo_writes.clear();
    m_tail.clear();
    m_tail_kept = true;
    m_run = Run::Open;
    if (Status st = start_run_header(); !st.ok()) {
        m_run = Run::None;
        return st;
    }
    if (locks_matter()) keep_guard();
    return {};
}

void DiskTable::keep_guard() {
    m_held = true;
    g_held.push_back(this);
}

void DiskTable::let_go_guard() {
    if (!m_held) return;
    m_held = false;
    std::erase(g_held, this);
    if (m_guard_depth == 0) m_file->unlock(kGuardLock, 1);
}

void DiskTable::release_run() {
    m_run = Run::None;
    m_overlay.clear();
    m_memo_writes.clear();
    drop_tail();
    m_holding = false;
    let_go_guard();
    TVX_DBF_CHECK(7, std::find(g_held.begin(), g_held.end(), this) == g_held.end());
    for (const uint32_t n : m_unlock_later) unlock_now(n);
    m_unlock_later.clear();
    if (m_unlock_all_later) unlock_all_now();
    m_unlock_all_later = false;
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
    // The bits are on the file from an earlier run of this handle: the new
    // counter goes out with the run's end.
    if (keeps_run_bit() && (flags & set) == set) return {};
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
    let_go_guard();
    m_run = Run::Paused;
    return st;
}

Status DiskTable::resume() {
    if (m_run != Run::Paused) return {};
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
        keep_guard();
        m_run = Run::Open;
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
        // The guard object above lets the lock go.
        let_go_guard();
        m_run = Run::Paused;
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
    // At most: a run of rows each, the appended ones, the memos and their
    // head, the header and the autoincrement value.
    part.images.reserve(m_overlay.size() + m_memo_writes.size() + 4);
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

Status DiskTable::end_run() {
    if (!running()) return {};
    const bool journalled = m_run == Run::Journalled;
    TVX_DBF_CHECK(1, journalled || m_memory || !g_journaling);
    Status st = [&]() -> Status {
        // The rows in order, each run of neighbours in one write.
        std::vector<uint32_t> rows;
        rows.reserve(m_overlay.size());
        for (const auto& [n, rec] : m_overlay) rows.push_back(n);
        std::sort(rows.begin(), rows.end());
        // With the journal holding them they are copied into the file's
        // writable mapping where there is one: the rows are in the file
        // already (the header counted them), so no block is asked for, and
        // a copy a kill cuts short leaves the run's bit in the header,
        // which sends the next reader to the repair that writes them whole
        // from the journal.  A write would cost a system call and, as the
        // index stamps ask for the file's time after each run, a new time
        // in the file's inode each time.
        char* const into =
            journalled && !rows.empty() ? writable_view(record_offset(rows.back()) + m_h.record_length) : nullptr;
        std::string block;
        for (size_t i = 0; i < rows.size();) {
            block.clear();
            size_t j = i;
            while (j < rows.size() && rows[j] == rows[i] + (j - i)) {
                // Only rows the header counted at the run's start wait in the overlay.
                TVX_DBF_CHECK(5, rows[j] <= m_base_count);
                const std::string& rec = m_overlay[rows[j]];
                note_written(rows[j], rec.data());
                block += rec;
                ++j;
            }
            m_unsynced |= kTableFile;
            if (into) {
                if (!mapped_copy(into + record_offset(rows[i]), block.data(), block.size()))
                    return mapped_fault(m_name);
            } else {
                TRYV(m_file->write(block.data(), block.size(), record_offset(rows[i])));
            }
            i = j;
        }
        // The rows before the header that no longer shows the run.
        if (into) __atomic_thread_fence(__ATOMIC_RELEASE);
        m_overlay.clear();
        m_run = Run::None;
        // A table open exclusively keeps the bit for its next run.
        TRYV(write_header_now(0, keeps_run_bit() && journalled ? 0 : kRunOpen, journalled));
        // Nobody else reads the index files of a table open exclusively:
        // unsynced, they keep their changed pages in the cache and their
        // headers unclean on the disk (a kill leaves them to be rebuilt)
        // until a durable commit, a page's eviction or the close.
        if (m_tags.empty() || (!locks_matter() && !g_durable)) return Status{};
        return sync_tags();
    }();
    if (!st.ok()) m_heal = true;
    release_run();
    return st;
}

void DiskTable::abandon() {
    m_holding = false;
    if (!m_open) return;
    if (!running()) {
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
    // A paused run has taken its index changes back already.
    const bool paused = m_run == Run::Paused;
    if (!paused) st = change_indexes_of_run(true);
    m_overlay.clear();
    m_memo_writes.clear();
    drop_tail();
    drop_behind();
    m_count = m_base_count;
    m_autoinc_next = m_base_autoinc;
    m_run = Run::None;
    if (!paused) {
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
    release_run();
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
    m_top_known = false;
    char h[32];
    if (TRY(m_file->read(h, 32, 0)) < 32) return corrupt(m_name, "za krótki nagłówek");
    m_count = get_u32(h + 4);
    m_counter = get_u32(h + 16);
    if (m_h.autoinc_field >= 0) TRYV(reread_autoinc());
    drop_behind();
    drop_cached_rows();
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
    m_top_known = false;
    return st;
}

void pause_all() {
    while (!g_held.empty()) (void)g_held.back()->pause();
}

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
        const fs::path& f = d->folder();
        // The same spelling first: the common case, and a cheaper look than
        // the paths' own comparison, which takes them apart.
        auto it = std::find_if(folders.begin(), folders.end(),
                               [&](const auto& e) { return e.first.native() == f.native() || e.first == f; });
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
                parts.reserve(group.size());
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

}  // namespace tvx::dbf

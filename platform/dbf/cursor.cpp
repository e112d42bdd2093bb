// The cursor: navigation in natural and index order, and the locks.
#include "dbf/table_impl.h"

namespace tvx::dbf {

// ---------------- records ----------------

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
    if (m_order == 0 || m_eof || m_dirty || m_appending || m_run == Run::Paused || m_heal || m_torn ||
        !m_overlay.empty())
        return false;
    if (!m_map || !((m_exclusive && !m_memory) || m_peek)) return false;
    Tag& t = m_tags[m_order - 1];
    if (m_pos_version != t.file->version() || m_pos_recno != m_recno || !m_pos.valid()) return false;
    TreePos pos = m_pos;
    uint32_t n = 0;
    if (!t.file->step_in_leaf(pos, dir, n)) return false;
    if (n < 1 || n > m_count) return false;
    const uint64_t at = record_offset(n), len = m_h.record_length;
    // Most steps find more than half a group asked for ahead already (see
    // read_ahead()): told here, without the call.
    if (pos.page != m_ahead.page || dir != m_ahead_dir || dir * (m_ahead.slot - pos.slot) <= kReadAhead / 2)
        read_ahead(t, pos, dir);
    const char* behind = behind_row(n);
    if (!behind && at + len > m_map_size) return false;
    if (m_step_rec.size() != len) m_step_rec.resize(len);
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
    if (m_rec.size() == len) {
        std::memcpy(m_rec.data(), out, len);
    } else {
        m_rec.swap(m_step_rec);
    }
    m_recno = n;
    m_bof = false;
    m_damaged.clear();
    m_orig_kept = false;
    if (!m_memo_pending.empty()) m_memo_pending.clear();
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
        if (m_run == Run::Paused) {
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
    if (running()) {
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
    if (running()) {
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

}  // namespace tvx::dbf

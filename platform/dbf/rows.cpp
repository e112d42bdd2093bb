// The row store: where a row's current bytes are, read and written, the
// batch of appended rows and the header as the file holds it.
#include <bit>

#include "dbf/table_impl.h"

namespace tvx::dbf {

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

namespace {

// How much of a table a mapping of its first `end` bytes takes: past the
// file's end by a quarter (at least 16 MB) so that a table growing row by
// row is not mapped again each time; a small table twice its length
// rounded to a power of two (at least 64 KB): a reservation of megabytes
// costs each open and close its making and taking apart, and most tables
// opened at start-up hold a few rows.
uint64_t mapping_size(uint64_t end) {
    constexpr uint64_t kStep = 16u << 20;
    constexpr uint64_t kLeast = 64u << 10;
    if (end <= kStep / 2) return std::max(kLeast, std::bit_ceil(2 * end));
    return ((end + std::max(kStep, end / 4)) / kStep + 1) * kStep;
}

}  // namespace

// The mapping of the table (see mapping_size()); nullptr where the file
// cannot be mapped.  Only rows the header counts (and so the file holds)
// are touched through it.
const char* DiskTable::view(uint64_t end) const {
    if (end > m_map_size || !m_map) {
        const uint64_t size = mapping_size(end);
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
    if (const char* b = last_appended(n)) {
        out.assign(b, m_h.record_length);
        return {};
    }
    // An exclusive table is read through a mapping: nobody else can change
    // its length, and our own writes show through the page cache.
    // A shared table on a local disk reads through the mapping as well: under
    // the guard, or checked against the change counter (see moving()).
    // All the rows the header counts are mapped at once: seeks go all over
    // the table, and a mapping made anew as they reach past its end would
    // lose the pieces mapped so far.
    if ((m_exclusive && !m_memory) || m_peek) {
        if (const char* v = view(record_offset(std::max(n, m_count)) + m_h.record_length)) {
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
        if (running() && n > m_base_count) keep_tail(n, rec);
        return {};
    }
    if (behind_row(n)) TRYV(write_behind());
    // Written, never copied into the mapping: a process killed in the
    // middle of a copy would leave half a row, which nothing could tell.
    TRYV(m_file->write(rec.data(), rec.size(), record_offset(n)));
    note_written(n, rec.data());
    if (running() && n > m_base_count) keep_tail(n, rec);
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
    if (running()) return m_count + pending;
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
    if (running()) return Error(kErrBusy, std::string(what) + " zbioru " + m_name + " w trakcie księgowania");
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
    // Encoded on the stack where the field is of a usual width.
    const auto width = static_cast<size_t>(f.def.width);
    char local[256];
    if (width > sizeof local) m_put_bytes.resize(width);
    char* bytes = width > sizeof local ? m_put_bytes.data() : local;
    std::memcpy(bytes, &m_rec[f.offset], width);
    TRYV(encode_field(f, value, bytes));
    store(f, std::string_view(bytes, width));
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
        const uint64_t size = mapping_size(end);
        m_head = m_file->map_writable(size);
        m_head_size = m_head ? size : 0;
        m_head_refused = m_head == nullptr;
    }
    return m_head;
}

Status DiskTable::write_header_now(uint8_t set, uint8_t clear, bool journalled) {
    TVX_DBF_CHECK(3, !m_torn);
    TRYV(write_behind());
    TVX_DBF_CHECK(4, m_behind.empty());
    clear |= m_flags_clear;
    m_flags_clear = 0;
    const uint32_t count = header_count();
    const bool autoinc = !running() && m_h.autoinc_field >= 0 && m_autoinc_next != m_autoinc_on_disk;
    if (keeps_header()) return write_kept_header(count, set, clear, autoinc, journalled);
    m_unsynced |= kTableFile;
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

Status DiskTable::write_kept_header(uint32_t count, uint8_t set, uint8_t clear, bool autoinc, bool journalled) {
    TRYV(know_header());
    // Outside a run the bit a run keeps goes (a change outside a run is in
    // no journal, so a repair must not write the last run's rows over it).
    if (!running() && !journalled) clear |= kRunOpen;
    char h[20];
    std::memcpy(h, m_top.data(), 20);
    stamp_header(h, count, m_counter);
    h[kHeaderFlags] = static_cast<char>((static_cast<uint8_t>(h[kHeaderFlags]) | set) & ~clear);
    const bool head = std::memcmp(h + 1, m_top.data() + 1, 19) != 0;
    const size_t at = autoinc ? static_cast<size_t>(m_h.fields[m_h.autoinc_field].descriptor) + 19 : 0;
    if (autoinc && head && journalled && at + 4 <= m_top.size()) {
        // The count and the autoincrement value in one write: the bytes
        // between them are field descriptors, which nothing changes, and a
        // write cut short is made whole from the journal.
        m_top_write.assign(m_top, 0, at + 4);
        std::memcpy(m_top_write.data() + 1, h + 1, 19);
        put_u32(m_top_write.data() + at, m_autoinc_next);
        TRYV(put_header(m_top_write.data() + 1, at + 3, 1));
    } else {
        // The autoincrement value before the count that shows its row.
        if (autoinc) {
            char nb[4];
            put_u32(nb, m_autoinc_next);
            TRYV(put_header(nb, 4, at));
        }
        if (head) TRYV(put_header(h + 1, 19, 1));
    }
    if (autoinc) m_autoinc_on_disk = m_autoinc_next;
    m_header_dirty = false;
    return {};
}

Status DiskTable::write_memos(const std::map<int, std::string>& memos, std::string& rec) {
    for (const auto& [field, text] : memos) {
        if (!m_memo) return corrupt(m_name, "brak pliku notatek");
        m_unsynced |= kMemoFile;
        const uint32_t block = TRY(write_memo(*m_memo, text));
        if (running() && block != 0)
            m_memo_writes.emplace_back(static_cast<uint64_t>(block) * kMemoBlockSize,
                                       (8 + text.size() + kMemoBlockSize - 1) / kMemoBlockSize * kMemoBlockSize);
        set_memo_block(m_h.fields[field], block, &rec[m_h.fields[field].offset]);
    }
    return {};
}

Status DiskTable::flush() {
    if (!m_dirty) return {};
    if (m_run == Run::Paused) TRYV(resume());
    if (m_appending) return flush_append();
    TRYV(check_writable(true));
    TRYV(heal());
    auto g = TRY(guard(LockKind::Write));
    TRYV(refresh(For::Changing));
    if (m_holding && !running()) TRYV(begin_run());
    TRYV(write_memos(m_memo_pending, m_rec));
    std::string old = orig_row();
    const auto in_overlay = running() ? m_overlay.find(m_recno) : m_overlay.end();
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
    if (!running()) {
        TRYV(sync_before_change());
        ++m_counter;
        if (locks_matter()) {
            if (Status h = write_header_now(); !h.ok()) {
                --m_counter;
                return h;
            }
        }
    }
    if (running() && m_recno <= m_base_count) {
        // The file keeps the committed row until the journal holds this one.
        m_overlay[m_recno] = m_rec;
    } else if (Status w = write_record(m_recno, m_rec); !w.ok()) {
        // Put back what was there, so a failed write leaves the old row
        // (and the indexes, which still hold it, match again).
        if (write_record(m_recno, old).ok() && locks_matter() && !running()) (void)sync_tags();
        return w;
    }
    if (Status u = update_tags(m_recno, &old, &m_rec); !u.ok()) {
        m_heal = true;
        return u;
    }
    m_memo_pending.clear();
    m_orig_kept = false;
    m_dirty = false;
    if (running()) return {};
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
    if (keeps_header()) {
        TRYV(know_header());
        if (off + n <= m_top.size()) {
            std::memcpy(out, m_top.data() + off, n);
            return {};
        }
    }
    if (m_peek && m_map) {
        if (!mapped_copy(out, m_map + off, n)) return mapped_fault(m_name);
        return {};
    }
    if (TRY(m_file->read(out, n, off)) < n) return corrupt(m_name, "za krótki nagłówek");
    return {};
}

Status DiskTable::know_header() const {
    if (m_top_known && m_top_epoch == headers_epoch()) return {};
    m_top.resize(std::max<size_t>(m_h.header_length, 32));
    if (TRY(m_file->read(m_top.data(), m_top.size(), 0)) < m_top.size()) return corrupt(m_name, "za krótki nagłówek");
    m_top_known = true;
    m_top_epoch = headers_epoch();
    return {};
}

Status DiskTable::put_header(const char* bytes, size_t n, uint64_t off) {
    m_unsynced |= kTableFile;
    if (Status st = m_file->write(bytes, n, off); !st.ok()) {
        // Some of it may have reached the file.
        m_top_known = false;
        return st;
    }
    if (m_top_known && off + n <= m_top.size()) std::memcpy(m_top.data() + off, bytes, n);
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

void DiskTable::note_written(uint32_t n, const char* rec) {
    if (n == m_last_n) std::memcpy(m_last.data(), rec, m_h.record_length);
    const uint32_t id = (n - 1) / m_chunk_recs;
    if (auto it = m_chunks.find(id); it != m_chunks.end()) {
        const uint32_t first = id * m_chunk_recs + 1;
        if (n - first < it->second.n)
            std::memcpy(it->second.data.data() + static_cast<size_t>(n - first) * m_h.record_length, rec,
                        m_h.record_length);
    }
}

Status DiskTable::append_row(std::string rec, std::map<int, std::string> memos, bool assign_autoinc,
                             uint32_t expected_recno) {
    if (m_run == Run::Paused) TRYV(resume());
    TRYV(heal());
    auto g = TRY(guard(LockKind::Write));
    TRYV(refresh(For::Changing));
    if (m_holding && !running()) TRYV(begin_run());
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
        if (locks_matter() && !running()) TRYV(reread_autoinc());
        if (assign_autoinc) {
            put_u32(&rec[f.offset], m_autoinc_next);
            ++m_autoinc_next;
        } else {
            m_autoinc_next = std::max(m_autoinc_next, get_u32(&rec[f.offset]) + 1);
        }
    }
    TRYV(write_memos(memos, rec));
    if (!running()) TRYV(sync_before_change());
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
        if (running()) keep_tail(n, rec);
    } else {
        std::string bytes = rec;
        bytes.push_back(0x1A);
        if (Status w = m_file->write(bytes.data(), bytes.size(), record_offset(n)); !w.ok()) {
            m_autoinc_next = autoinc_before;
            return w;
        }
        m_count = n;
        if (running()) keep_tail(n, rec);
    }
    if (!running()) ++m_counter;
    if (running()) {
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
    if (locks_matter() && !running()) {
        if (Status s2 = sync_tags(); !s2.ok()) {
            m_heal = true;
            return s2;
        }
    }
    if (!m_memory && rec.size() == m_h.record_length) {
        m_last.assign(rec);
        m_last_n = n;
        m_last_epoch = headers_epoch();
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
    if (m_run == Run::Paused) TRYV(resume());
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
            if (locks_matter() && !running()) TRYV(reread_autoinc());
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

}  // namespace tvx::dbf

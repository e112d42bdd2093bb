// External sort of index composites: sorted runs of bounded size are written
// to temporary files and merged.
#include <sys/mman.h>

#include <algorithm>
#include <bit>
#include <cstdint>
#include <cstring>
#include <new>
#include <queue>

#include "dbf/engine.h"
#include "dbf/errors.h"

namespace tvx::dbf {
namespace {

size_t g_sort_memory = 64u << 20;

// Keys of one table share long beginnings (the delete mark, the company,
// the month), so the first 16 bytes, big-endian, stay beside the entry's
// number: most comparisons end there, in the array.
struct Slot {
    uint64_t prefix;
    uint64_t prefix2;
    uint32_t index;
};

uint64_t prefix_of(const char* p, size_t n) {
    if (n >= 8) {
        uint64_t w;
        std::memcpy(&w, p, 8);
        return std::endian::native == std::endian::little ? __builtin_bswap64(w) : w;
    }
    uint64_t v = 0;
    for (size_t i = 0; i < 8; ++i) v = (v << 8) | (i < n ? static_cast<unsigned char>(p[i]) : 0);
    return v;
}

// The memory of the composites and their slots: taken once for the whole
// sort, in 2 MB pages where the system gives them (every page of fresh
// memory costs a fault when first touched, and a sort touches all of it).
class Arena {
public:
    explicit Arena(size_t bytes) : m_size(bytes) {
        if (m_size == 0) return;
        constexpr size_t kHuge = 2u << 20;
        if (m_size >= kHuge) m_size = (m_size + kHuge - 1) / kHuge * kHuge;
        void* p = ::mmap(nullptr, m_size, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
        if (p == MAP_FAILED) throw std::bad_alloc();
        if (m_size >= kHuge) ::madvise(p, m_size, MADV_HUGEPAGE);
        m_base = static_cast<char*>(p);
    }
    ~Arena() {
        if (m_base) ::munmap(m_base, m_size);
    }
    Arena(const Arena&) = delete;
    Arena& operator=(const Arena&) = delete;
    char* data() const { return m_base; }
    // Gives the memory back before the arena ends (nothing in it is used again).
    void release() {
        if (m_base) ::munmap(m_base, m_size);
        m_base = nullptr;
    }

private:
    char* m_base = nullptr;
    size_t m_size;
};

class RunReader {
public:
    RunReader(std::unique_ptr<File> f, size_t entry) : m_f(std::move(f)), m_entry(entry) {}
    // Loads the next entry into `cur`; false at the end.
    Result<bool> advance() {
        if (m_pos + m_entry > m_len) {
            const size_t keep = m_len - m_pos;
            // The first call has no buffer yet, and memmove takes no null pointer.
            if (keep > 0) std::memmove(m_buf.data(), m_buf.data() + m_pos, keep);
            m_buf.resize(std::max<size_t>(64 * 1024, m_entry * 16));
            const size_t n = TRY(m_f->read(m_buf.data() + keep, m_buf.size() - keep, m_off));
            m_off += n;
            m_len = keep + n;
            m_pos = 0;
            if (m_len < m_entry) return false;
        }
        cur = std::string_view(m_buf.data() + m_pos, m_entry);
        m_pos += m_entry;
        return true;
    }
    std::string_view cur;

private:
    std::unique_ptr<File> m_f;
    size_t m_entry;
    std::vector<char> m_buf;
    size_t m_pos = 0, m_len = 0;
    uint64_t m_off = 0;
};

}  // namespace

size_t sort_memory() { return g_sort_memory; }
void set_sort_memory(size_t bytes) { g_sort_memory = std::max<size_t>(bytes, 4096); }

struct Sorter::Impl final : IndexFile::Source {
    FileSystem& fs;
    std::filesystem::path base;
    size_t entry;
    size_t capacity;
    // The composites one after another, and a slot for each.
    Arena arena;
    Slot* slots;
    char* data;
    size_t count = 0;
    // output state
    bool merging = false;
    size_t next_slot = 0;
    std::vector<std::unique_ptr<RunReader>> readers;
    // The last part of the input, sorted in memory, is the merge's run
    // kInMemory (from next_slot on): it need not go through a file.
    static constexpr size_t kInMemory = SIZE_MAX;
    const char* current(size_t run) const {
        return run == kInMemory ? data + size_t(slots[next_slot].index) * entry : readers[run]->cur.data();
    }
    struct Greater {
        const Impl* s;
        bool operator()(size_t a, size_t b) const { return std::memcmp(s->current(a), s->current(b), s->entry) > 0; }
    };
    std::priority_queue<size_t, std::vector<size_t>, Greater> heap{Greater{this}};

    Impl(FileSystem& f, std::filesystem::path b, size_t e, size_t memory, size_t expected)
        : fs(f), base(std::move(b)), entry(e),
          capacity(std::max<size_t>(16, std::min(expected, memory / (e + sizeof(Slot))))),
          arena(capacity * (sizeof(Slot) + e)), slots(reinterpret_cast<Slot*>(arena.data())),
          data(arena.data() + capacity * sizeof(Slot)) {}

    void sort_buffer() {
        const char* d = data;
        const size_t e = entry;
        const size_t rest = e > 16 ? e - 16 : 0;
        std::sort(slots, slots + count, [d, e, rest](const Slot& a, const Slot& b) {
            if (a.prefix != b.prefix) return a.prefix < b.prefix;
            if (a.prefix2 != b.prefix2) return a.prefix2 < b.prefix2;
            return rest != 0 && std::memcmp(d + size_t(a.index) * e + 16, d + size_t(b.index) * e + 16, rest) < 0;
        });
    }

    // The composites in sorted order lie all over the memory: the one a few
    // places on is asked for while this one is copied, so that the copies
    // do not wait for the memory one after another.
    static constexpr size_t kGatherAhead = 16;
    const char* gather(size_t at) const {
        if (at + kGatherAhead < count) {
            const char* later = data + size_t(slots[at + kGatherAhead].index) * entry;
            __builtin_prefetch(later);
            __builtin_prefetch(later + entry - 1);  // an entry may end on the next line
        }
        return data + size_t(slots[at].index) * entry;
    }

    Result<bool> next(std::string& out) override {
        if (!merging) {
            if (next_slot >= count) return false;
            out.assign(gather(next_slot++), entry);
            return true;
        }
        if (heap.empty()) return false;
        const size_t i = heap.top();
        heap.pop();
        if (i == kInMemory) {
            out.assign(gather(next_slot), entry);
            if (++next_slot < count) heap.push(i);
            return true;
        }
        out.assign(readers[i]->cur);
        if (TRY(readers[i]->advance())) heap.push(i);
        return true;
    }
};

Sorter::Sorter(FileSystem& fs, std::filesystem::path run_base, size_t entry_size, size_t memory_bytes, size_t expected)
    : m_impl(std::make_unique<Impl>(fs, std::move(run_base), entry_size, memory_bytes, expected)) {}

Sorter::~Sorter() {
    m_impl->readers.clear();
    for (const auto& r : m_runs) (void)m_impl->fs.remove(r);
}

bool Sorter::full() const { return m_impl->count >= m_impl->capacity; }
bool Sorter::empty() const { return m_impl->count == 0; }

Status Sorter::spill() {
    Impl& s = *m_impl;
    sort_in_memory();
    auto path = s.base;
    path += ".s" + std::to_string(m_runs.size());
    auto f = TRY(s.fs.open(path, OpenMode::CreateOrTruncate));
    m_runs.push_back(path);
    // The composites in order, a megabyte a write.
    const size_t per_write = std::max<size_t>(1, (1u << 20) / s.entry);
    std::vector<char> buf(per_write * s.entry);
    uint64_t off = 0;
    for (size_t i = 0; i < s.count;) {
        const size_t k = std::min(per_write, s.count - i);
        for (size_t j = 0; j < k; ++j) std::memcpy(buf.data() + j * s.entry, s.gather(i + j), s.entry);
        TRYV(f->write(buf.data(), k * s.entry, off));
        off += k * s.entry;
        i += k;
    }
    s.count = 0;
    m_sorted = false;
    return {};
}

Status Sorter::add(std::string_view c) {
    Impl& s = *m_impl;
    if (c.size() != s.entry) return corrupt(s.base.filename().string(), "zła długość klucza przy sortowaniu");
    if (s.count >= s.capacity) TRYV(spill());
    const uint32_t idx = static_cast<uint32_t>(s.count);
    std::memcpy(s.data + size_t(idx) * s.entry, c.data(), s.entry);
    s.slots[idx] = Slot{prefix_of(c.data(), c.size()), c.size() > 8 ? prefix_of(c.data() + 8, c.size() - 8) : 0, idx};
    ++s.count;
    return {};
}

void Sorter::sort_in_memory() {
    if (m_sorted) return;
    m_impl->sort_buffer();
    m_sorted = true;
}

Result<IndexFile::Source*> Sorter::sorted() {
    Impl& s = *m_impl;
    if (m_runs.empty()) {
        sort_in_memory();
        return static_cast<IndexFile::Source*>(&s);
    }
    for (const auto& r : m_runs) {
        auto f = TRY(s.fs.open(r, OpenMode::ReadOnly));
        s.readers.push_back(std::make_unique<RunReader>(std::move(f), s.entry));
        if (TRY(s.readers.back()->advance())) s.heap.push(s.readers.size() - 1);
    }
    // What is left in memory joins the merge as it is; with nothing left
    // the merge reads the runs only.
    if (s.count > 0) {
        sort_in_memory();
        s.next_slot = 0;
        s.heap.push(Impl::kInMemory);
    } else {
        s.arena.release();
    }
    s.merging = true;
    return static_cast<IndexFile::Source*>(&s);
}

}  // namespace tvx::dbf

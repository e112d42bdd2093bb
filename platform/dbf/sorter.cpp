// External sort of index composites: sorted runs of bounded size are written
// to temporary files and merged.
#include <algorithm>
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
    uint64_t v = 0;
    for (size_t i = 0; i < 8; ++i) v = (v << 8) | (i < n ? static_cast<unsigned char>(p[i]) : 0);
    return v;
}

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
    std::vector<char> data;
    std::vector<Slot> slots;
    // output state
    bool merging = false;
    size_t next_slot = 0;
    std::vector<std::unique_ptr<RunReader>> readers;
    struct Greater {
        const std::vector<std::unique_ptr<RunReader>>* r;
        bool operator()(size_t a, size_t b) const { return (*r)[a]->cur > (*r)[b]->cur; }
    };
    std::priority_queue<size_t, std::vector<size_t>, Greater> heap{Greater{&readers}};

    Impl(FileSystem& f, std::filesystem::path b, size_t e, size_t memory)
        : fs(f), base(std::move(b)), entry(e), capacity(std::max<size_t>(16, memory / (e + sizeof(Slot)))) {}

    void sort_buffer() {
        const char* d = data.data();
        const size_t e = entry;
        const size_t rest = e > 16 ? e - 16 : 0;
        std::sort(slots.begin(), slots.end(), [d, e, rest](const Slot& a, const Slot& b) {
            if (a.prefix != b.prefix) return a.prefix < b.prefix;
            if (a.prefix2 != b.prefix2) return a.prefix2 < b.prefix2;
            return rest != 0 && std::memcmp(d + size_t(a.index) * e + 16, d + size_t(b.index) * e + 16, rest) < 0;
        });
    }

    Result<bool> next(std::string& out) override {
        if (!merging) {
            if (next_slot >= slots.size()) return false;
            out.assign(data.data() + size_t(slots[next_slot++].index) * entry, entry);
            return true;
        }
        if (heap.empty()) return false;
        const size_t i = heap.top();
        heap.pop();
        out.assign(readers[i]->cur);
        if (TRY(readers[i]->advance())) heap.push(i);
        return true;
    }
};

Sorter::Sorter(FileSystem& fs, std::filesystem::path run_base, size_t entry_size, size_t memory_bytes)
    : m_impl(std::make_unique<Impl>(fs, std::move(run_base), entry_size, memory_bytes)) {}

Sorter::~Sorter() {
    m_impl->readers.clear();
    for (const auto& r : m_runs) (void)m_impl->fs.remove(r);
}

bool Sorter::full() const { return m_impl->slots.size() >= m_impl->capacity; }
bool Sorter::empty() const { return m_impl->slots.empty(); }

Status Sorter::spill() {
    Impl& s = *m_impl;
    sort_in_memory();
    auto path = s.base;
    path += ".s" + std::to_string(m_runs.size());
    auto f = TRY(s.fs.open(path, OpenMode::CreateOrTruncate));
    m_runs.push_back(path);
    std::vector<char> buf;
    buf.reserve(1 << 20);
    uint64_t off = 0;
    for (const Slot& sl : s.slots) {
        const char* p = s.data.data() + size_t(sl.index) * s.entry;
        buf.insert(buf.end(), p, p + s.entry);
        if (buf.size() >= (1 << 20)) {
            TRYV(f->write(buf.data(), buf.size(), off));
            off += buf.size();
            buf.clear();
        }
    }
    TRYV(f->write(buf.data(), buf.size(), off));
    s.slots.clear();
    s.data.clear();
    m_sorted = false;
    return {};
}

Status Sorter::add(std::string_view c) {
    Impl& s = *m_impl;
    if (s.slots.size() >= s.capacity) TRYV(spill());
    const uint32_t idx = static_cast<uint32_t>(s.slots.size());
    s.data.insert(s.data.end(), c.begin(), c.end());
    s.slots.push_back(
        Slot{prefix_of(c.data(), c.size()), c.size() > 8 ? prefix_of(c.data() + 8, c.size() - 8) : 0, idx});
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
    if (!s.slots.empty()) TRYV(spill());
    std::vector<char>().swap(s.data);
    std::vector<Slot>().swap(s.slots);
    for (const auto& r : m_runs) {
        auto f = TRY(s.fs.open(r, OpenMode::ReadOnly));
        s.readers.push_back(std::make_unique<RunReader>(std::move(f), s.entry));
        if (TRY(s.readers.back()->advance())) s.heap.push(s.readers.size() - 1);
    }
    s.merging = true;
    return static_cast<IndexFile::Source*>(&s);
}

}  // namespace tvx::dbf

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <fstream>
#include <functional>
#include <map>
#include <optional>
#include <random>
#include <thread>

#include "base/codec.h"
#include "dbf/dbf.h"
#include "dbf/engine.h"
#include "test_util.h"

using namespace tvx;
using namespace tvx::dbf;
using namespace tvx::dbf::test;

namespace {

Structure people() {
    return {{"ID", FieldType::AutoInc, 4, 0},
            {"DEL", FieldType::Char, 1, 0},
            {"FIRMA", FieldType::Char, 3, 0},
            {"NAZWA", FieldType::Char, 20, 0},
            {"KWOTA", FieldType::Numeric, 10, 2}};
}

IndexDef by_name() { return {"osoby", fields_key({"DEL", "FIRMA", "NAZWA"}), {}, "del+firma+nazwa"}; }

// Record numbers in the controlling order, with the delete filter off.
std::vector<uint32_t> scan(Table& t) {
    const bool hide = deleted_filter();
    set_deleted_filter(false);
    std::vector<uint32_t> r;
    EXPECT_OKS(t.go_top());
    while (!t.eof()) {
        r.push_back(t.recno());
        EXPECT_OKS(t.skip());
    }
    set_deleted_filter(hide);
    return r;
}

// What a fresh rebuild would give: (key, recno) of every row, sorted.
std::vector<uint32_t> expected_order(Table& t, const IndexDef& def) {
    const int saved = t.order();
    EXPECT_OKS(t.set_order(0));
    std::vector<std::pair<std::string, uint32_t>> keys;
    size_t len = 0;
    for (uint32_t n = 1; n <= t.reccount(); ++n) {
        EXPECT_OKS(t.go_to(n));
        if (def.condition && !def.condition(t)) continue;
        keys.emplace_back(def.key(t), n);
        len = std::max(len, keys.back().first.size());
    }
    EXPECT_OKS(t.set_order(saved));
    std::sort(keys.begin(), keys.end());
    std::vector<uint32_t> r;
    for (auto& k : keys) r.push_back(k.second);
    return r;
}

void add(Table& t, const std::string& del, const std::string& firma, const std::string& nazwa) {
    ASSERT_OKS(t.append_blank());
    ASSERT_OKS(t.put("DEL", Value(del)));
    ASSERT_OKS(t.put("FIRMA", Value(firma)));
    ASSERT_OKS(t.put("NAZWA", Value(nazwa)));
    ASSERT_OKS(t.flush());
}

}  // namespace

TEST(Index, OrderFollowsCp852Bytes) {
    auto t = memory_table(people());
    ASSERT_OKS(t->attach_index(by_name()));
    add(*t, "+", "  1", "Żaneta");
    add(*t, "-", "  1", "Adam");
    add(*t, "+", "  1", "■");
    add(*t, "+", "  1", "Zenon");
    add(*t, "+", " 12", "Adam");
    add(*t, "+", "  1", "Adam");
    // "+" before "-", "■" (254) after every letter, Ż (0xBD in CP852) after Z.
    EXPECT_EQ(scan(*t), (std::vector<uint32_t>{6, 4, 1, 3, 5, 2}));
    // SEEK is a prefix match; a miss goes to EOF, a soft miss to the next key.
    ASSERT_OKS(t->seek("+  1Z"));
    EXPECT_TRUE(t->found());
    EXPECT_EQ(t->recno(), 4u);
    ASSERT_OKS(t->seek("+  1B"));
    EXPECT_FALSE(t->found());
    EXPECT_TRUE(t->eof());
    ASSERT_OKS(t->seek("+  1B", true));
    EXPECT_FALSE(t->found());
    EXPECT_EQ(t->recno(), 4u);
    // The company's last live row: "+" + company + "■", then one step back.
    ASSERT_OKS(t->seek("+  1■", true));
    EXPECT_TRUE(t->found());
    EXPECT_EQ(t->recno(), 3u);
    ASSERT_OKS(t->skip(-1));
    EXPECT_EQ(t->recno(), 1u);
    ASSERT_OKS(t->seek("+  2", true));
    EXPECT_EQ(t->recno(), 5u);
    ASSERT_OKS(t->seek("-", true));
    EXPECT_EQ(t->recno(), 2u);
    ASSERT_OKS(t->seek("x", true));
    EXPECT_TRUE(t->eof());
}

TEST(Index, DuplicatesDescendConditionsAndDeletedRows) {
    auto t = memory_table(people());
    for (int i = 0; i < 6; ++i) add(*t, i % 2 ? "-" : "+", "  1", i < 3 ? "B" : "A");
    // Equal keys in record order.
    ASSERT_OKS(t->create_index({"firma", fields_key({"FIRMA"}), {}, ""}));
    EXPECT_EQ(scan(*t), (std::vector<uint32_t>{1, 2, 3, 4, 5, 6}));
    ASSERT_OKS(t->create_index({"malejaco", [](const Table& x) { return keys::descend(x.raw(3)); }, {}, ""}));
    EXPECT_EQ(scan(*t), (std::vector<uint32_t>{1, 2, 3, 4, 5, 6}));
    ASSERT_OKS(t->set_order("malejaco"));
    EXPECT_EQ(scan(*t), (std::vector<uint32_t>{1, 2, 3, 4, 5, 6}));
    ASSERT_OKS(t->create_index({"zywe", fields_key({"NAZWA"}), [](const Table& x) { return x.raw(1) == "+"; }, ""}));
    ASSERT_OKS(t->set_order("zywe"));
    EXPECT_EQ(scan(*t), (std::vector<uint32_t>{5, 1, 3}));
    // A changed key moves the row; one that leaves the condition drops out.
    ASSERT_OKS(t->go_to(5));
    ASSERT_OKS(t->put("DEL", Value("-")));
    ASSERT_OKS(t->go_to(2));
    ASSERT_OKS(t->put("DEL", Value("+")));
    ASSERT_OKS(t->put("NAZWA", Value("0")));
    EXPECT_EQ(scan(*t), (std::vector<uint32_t>{2, 1, 3}));
    // The delete mark hides rows from every order.
    ASSERT_OKS(t->go_to(1));
    ASSERT_OKS(t->delete_record());
    set_deleted_filter(true);
    ASSERT_OKS(t->go_top());
    EXPECT_EQ(t->recno(), 2u);
    ASSERT_OKS(t->skip());
    EXPECT_EQ(t->recno(), 3u);
    ASSERT_OKS(t->seek("B"));
    EXPECT_EQ(t->recno(), 3u);
}

TEST(Index, KeyLengthsAndHelpers) {
    auto t = memory_table({{"TRESC", FieldType::Char, 516, 0}, {"N", FieldType::Numeric, 8, 2}});
    for (int i = 0; i < 300; ++i) {
        ASSERT_OKS(t->append_blank());
        ASSERT_OKS(t->put("TRESC", Value(std::string(500, 'a') + std::to_string(1000 - i))));
        ASSERT_OKS(t->put("N", Value(Decimal::from_cents(i * 7 - 500))));
    }
    ASSERT_OKS(t->create_index({"tresc", fields_key({"TRESC"}), {}, ""}));
    auto order = scan(*t);
    ASSERT_EQ(order.size(), 300u);
    EXPECT_EQ(order.front(), 1u);  // "...1000" sorts before "...701"
    ASSERT_OKS(t->seek(std::string(500, 'a') + "9"));
    EXPECT_TRUE(t->found());
    EXPECT_EQ(t->recno(), 101u);  // "...900"

    EXPECT_EQ(t->create_index({"za_dlugi", [](const Table&) { return std::string(601, 'x'); }, {}, ""}).error().code,
              kErrLimits);
    // Longer keys than the blank record's are cut, shorter ones padded.
    ASSERT_OKS(t->create_index({"liczba", [](const Table& x) { return keys::str(x.number("N"), 10, 2); }, {}, ""}));
    ASSERT_OKS(t->set_order("liczba"));
    EXPECT_EQ(t->current_key().size(), 10u);
    EXPECT_EQ(keys::str("-5.00"_dec, 8, 2), "   -5.00");
    EXPECT_EQ(keys::str("123456"_dec, 4), "****");
    EXPECT_EQ(keys::upper(from_utf8("zażółć gęślą jaźń")), from_utf8("ZAŻÓŁĆ GĘŚLĄ JAŹŃ"));
    EXPECT_LT(keys::descend("b"), keys::descend("a"));
}

TEST(Index, FilesAreCheckedAndRebuiltWhenNotOurs) {
    Scratch dir;
    const auto file = dir / "osoby.dbf";
    ASSERT_OKS(Table::create(file, people()));
    {
        auto t = must_open(file);
        ASSERT_OKS(t->attach_index(by_name()));
        ASSERT_TRUE(t->lock_append());
        for (int i = 0; i < 50; ++i) add(*t, "+", "  1", "N" + std::to_string(100 - i));
        ASSERT_OKS(t->close());
    }
    // A damaged file is said to be rebuilt, once; a stale or missing one is
    // rebuilt without a word.
    std::vector<std::string> said;
    set_recovery_reporter([&](const std::string& line, bool tell) {
        if (tell) said.push_back(line);
    });
    auto check = [&](const char* what, bool damaged = false) {
        said.clear();
        auto t = must_open(file);
        ASSERT_OKS(t->attach_index(by_name()));
        EXPECT_EQ(scan(*t), expected_order(*t, by_name())) << what;
        ASSERT_EQ(said.size(), damaged ? 1u : 0u) << what;
        if (damaged) {
            EXPECT_NE(said[0].find("Indeks osoby.cdx zbioru osoby.dbf był uszkodzony i został odbudowany"),
                      std::string::npos)
                << said[0];
        }
    };
    check("as written");
    {
        // Changed behind the index: a handle without it attached.
        auto t = must_open(file);
        ASSERT_TRUE(t->lock_append());
        add(*t, "+", "  0", "Pierwszy");
        ASSERT_OKS(t->close());
    }
    check("stale");
    {
        auto t = must_open(file);
        ASSERT_OKS(t->attach_index(by_name()));
        ASSERT_OKS(t->seek("+  0Pierwszy"));
        EXPECT_TRUE(t->found());
    }
    // Foreign, truncated and damaged files are rebuilt, never read as they are.
    const auto cdx = dir / "osoby.cdx";
    std::ofstream(cdx, std::ios::binary | std::ios::trunc) << std::string(9000, '\x01');
    check("foreign", true);
    std::filesystem::resize_file(cdx, 8192 + 100);
    check("truncated", true);
    {
        std::fstream f(cdx, std::ios::in | std::ios::out | std::ios::binary);
        f.seekp(8192 + 40);
        f.put('\x7f');
    }
    check("damaged page", true);
    std::filesystem::remove(cdx);
    check("missing");
    set_recovery_reporter({});
    // Another key expression for the same tag is another index.
    {
        auto t = must_open(file);
        IndexDef other{"osoby", fields_key({"NAZWA", "DEL", "FIRMA"}), {}, "nazwa+del+firma"};
        ASSERT_OKS(t->attach_index(other));
        EXPECT_EQ(scan(*t), expected_order(*t, other));
    }
    // A tag name longer than the header keeps is still the same index: a
    // read-only handle, which cannot rebuild, uses the file as it is.
    IndexDef long_tag{"osoby_wedlug_nazwy_i_firmy", fields_key({"NAZWA", "FIRMA"}), {}, "nazwa+firma"};
    ASSERT_OKS(must_open(file)->attach_index(long_tag));
    auto ro = must_open(file, {Share::Shared, Access::ReadOnly});
    ASSERT_OKS(ro->attach_index(long_tag));
    EXPECT_EQ(scan(*ro), expected_order(*ro, long_tag));
}

TEST(Index, RowsAnotherToolAppendedRaiseTheNextId) {
    for (Share share : {Share::Shared, Share::Exclusive}) {
        Scratch dir;
        const auto file = dir / "osoby.dbf";
        ASSERT_OKS(Table::create(file, people()));
        {
            auto t = must_open(file, {share});
            ASSERT_OKS(t->attach_index(by_name()));
            ASSERT_TRUE(t->lock_append());
            for (int i = 0; i < 3; ++i) add(*t, "+", "  1", "N" + std::to_string(i));
            ASSERT_OKS(t->close());
        }
        // Another DBF tool appends rows with IDs 4 and 9 and leaves the
        // next value in the field descriptor at 4.
        std::string b = tvx::testing::file_bytes(file);
        const size_t record = 1 + 4 + 1 + 3 + 20 + 10;
        ASSERT_EQ(get_u32(&b[32 + 19]), 4u);
        b.pop_back();
        for (uint32_t id : {4u, 9u}) {
            std::string row(record, ' ');
            put_u32(&row[1], id);
            row.replace(5, 4, "+  1");
            b += row;
        }
        b += '\x1A';
        put_u32(&b[4], 5);
        std::ofstream(file, std::ios::binary | std::ios::trunc) << b;

        auto t = must_open(file, {share});
        ASSERT_OKS(t->attach_index(by_name()));  // stale: rebuilt
        ASSERT_TRUE(t->lock_append());
        add(*t, "+", "  1", "Nowy");
        EXPECT_EQ(t->number("ID"), Decimal(10)) << (share == Share::Shared ? "shared" : "exclusive");
        ASSERT_OKS(t->close());
        EXPECT_EQ(get_u32(&tvx::testing::file_bytes(file)[32 + 19]), 11u);
    }
}

TEST(Index, RandomChangesKeepEveryIndexEqualToARebuild) {
    Scratch dir;
    const auto file = dir / "los.dbf";
    ASSERT_OKS(Table::create(file, people()));
    std::vector<IndexDef> defs = {
        by_name(),
        {"kwota", [](const Table& t) { return std::string(t.raw(1)) + keys::str(t.number("KWOTA"), 10, 2); }, {}, ""},
        {"opis", [](const Table& t) { return keys::descend(t.raw(3)); },
         [](const Table& t) { return t.raw(2) != "  7"; }, ""},
    };
    std::mt19937 rng(7);
    const size_t budget = index_cache_budget();
    // With the whole budget, and with the smallest, where the three indexes
    // take turns in a few pages and changed pages are written out to make room.
    for (auto [share, tight] : {std::pair{Share::Exclusive, false},
                                {Share::Shared, false},
                                {Share::Exclusive, true},
                                {Share::Shared, true}}) {
        set_index_cache_budget(tight ? 0 : budget);
        auto t = must_open(file, {share});
        for (auto& d : defs) ASSERT_OKS(t->attach_index(d));
        ASSERT_TRUE(t->lock_table());
        for (int step = 0; step < 3000; ++step) {
            const int op = static_cast<int>(rng() % 10);
            if (op < 5 || t->reccount() == 0) {
                add(*t, rng() % 4 ? "+" : "-", "  " + std::to_string(rng() % 9), "N" + std::to_string(rng() % 500));
            } else {
                ASSERT_OKS(t->go_to(1 + rng() % t->reccount()));
                if (op < 8) ASSERT_OKS(t->put("NAZWA", Value("M" + std::to_string(rng() % 500))));
                if (op >= 7) ASSERT_OKS(t->put("KWOTA", Value(Decimal::from_cents(int(rng() % 100000) - 50000))));
                if (op == 9) ASSERT_OKS(t->put("FIRMA", Value("  7")));
                ASSERT_OKS(t->flush());
            }
        }
        for (int i = 0; i < 3; ++i) {
            ASSERT_OKS(t->set_order(i + 1));
            EXPECT_EQ(scan(*t), expected_order(*t, defs[i])) << defs[i].tag;
        }
        ASSERT_OKS(t->close());
        // Every page's checksum is that of its bytes, however little of it
        // each write changed.
        for (const char* tag : {"osoby", "kwota", "opis"}) {
            const std::string b = tvx::testing::file_bytes(dir / (std::string(tag) + ".cdx"));
            ASSERT_EQ(b.size() % kPageSize, 0u);
            for (size_t at = kPageSize; at < b.size(); at += kPageSize) {
                const char* d = b.data() + at;
                ASSERT_EQ(get_u32(d + 12), crc32(d + 16, kPageSize - 16, crc32(d, 12)))
                    << tag << " page " << at / kPageSize;
            }
        }
        // What was written is what a reopen finds, without a rebuild.
        auto again = must_open(file);
        for (auto& d : defs) ASSERT_OKS(again->attach_index(d));
        ASSERT_OKS(again->set_order(2));
        EXPECT_EQ(scan(*again), expected_order(*again, defs[1]));
    }
    set_index_cache_budget(budget);
}

TEST(Index, TheCacheBudgetSettingTakesWholeMegabytesOnly) {
    constexpr size_t kMb = size_t{1} << 20;
    const std::pair<const char*, size_t> cases[] = {
        {nullptr, 64 * kMb}, {"", 64 * kMb},   {"16", 16 * kMb},   {"1024", 1024 * kMb}, {"0", 64 * kMb},
        {"-8", 64 * kMb},    {" 8", 64 * kMb}, {"8 MB", 64 * kMb}, {"2.5", 64 * kMb},    {"99999999999", 64 * kMb},
    };
    for (const auto& [value, bytes] : cases)
        EXPECT_EQ(index_cache_budget_from(value), bytes) << (value ? value : "unset");
}

TEST(Index, ReindexSortsInBoundedMemory) {
    auto t = memory_table(people());
    std::mt19937 rng(3);
    ASSERT_TRUE(t->lock_table());
    for (int i = 0; i < 20000; ++i) {
        ASSERT_OKS(t->append_blank());
        ASSERT_OKS(t->put("NAZWA", Value("K" + std::to_string(rng() % 100000))));
    }
    const size_t saved = sort_memory();
    set_sort_memory(64 * 1024);  // about 2,000 entries a run
    ASSERT_OKS(t->create_index({"nazwa", fields_key({"NAZWA"}), {}, ""}));
    set_sort_memory(saved);
    EXPECT_EQ(scan(*t), expected_order(*t, {"nazwa", fields_key({"NAZWA"}), {}, ""}));
    ASSERT_OKS(t->reindex());
    EXPECT_EQ(scan(*t).size(), 20000u);
}

// A sort larger than its memory gives every composite once, in order: with
// the last part left in memory beside the runs, with nothing left after the
// last run, and with no run at all.
TEST(Index, ASortInRunsGivesEveryEntryInOrder) {
    constexpr size_t kEntry = 12;
    const size_t memory = 16 * 1024;
    // How many entries the memory holds, found as the sorter fills up.
    size_t capacity = 0;
    {
        auto fs = make_memory_file_system();
        Sorter probe(*fs, "/s", kEntry, memory);
        while (!probe.full()) {
            ASSERT_OKS(probe.add(std::string(kEntry, 'a')));
            ++capacity;
        }
    }
    for (const size_t n : {3 * capacity + 7, 3 * capacity, capacity - 1}) {
        auto fs = make_memory_file_system();
        Sorter sorter(*fs, "/s", kEntry, memory);
        std::vector<std::string> entries;
        std::mt19937 rng(static_cast<unsigned>(n));
        for (size_t i = 0; i < n; ++i) {
            // Equal first bytes for many, so the order falls to the last ones too.
            std::string e = std::to_string(rng() % 7) + std::string(5, ' ') + std::to_string(100000 + rng() % 900000);
            e.resize(kEntry, ' ');
            put_be32(e.data() + kEntry - 4, static_cast<uint32_t>(i));
            entries.push_back(e);
            if (sorter.full()) ASSERT_OKS(sorter.spill());
            ASSERT_OKS(sorter.add(e));
        }
        if (sorter.full()) ASSERT_OKS(sorter.spill());
        auto source = sorter.sorted();
        ASSERT_OKS(source);
        std::vector<std::string> got;
        std::string c;
        while (true) {
            auto more = (*source)->next(c);
            ASSERT_OKS(more);
            if (!*more) break;
            got.push_back(c);
        }
        std::sort(entries.begin(), entries.end());
        EXPECT_EQ(got, entries) << n << " entries, " << sorter.runs() << " runs";
    }
}

// The page checksum is CRC-32 as zlib computes it, whichever way it is
// computed: checked against the bit-at-a-time definition.
TEST(Index, PageChecksumIsCrc32) {
    auto reference = [](const unsigned char* p, size_t n, uint32_t seed) {
        uint32_t c = ~seed;
        for (size_t i = 0; i < n; ++i) {
            c ^= p[i];
            for (int b = 0; b < 8; ++b) c = (c >> 1) ^ (0xEDB88320u & (0u - (c & 1)));
        }
        return ~c;
    };
    EXPECT_EQ(crc32("123456789", 9), 0xCBF43926u);
    std::mt19937 rng(7);
    std::vector<unsigned char> buf(kPageSize + 64);
    for (auto& b : buf) b = static_cast<unsigned char>(rng());
    std::vector<size_t> lengths;
    for (size_t n = 0; n <= 200; ++n) lengths.push_back(n);
    for (size_t n : {255, 256, 257, 271, 272, 508, 511, 512, 527, 1000, 4095, 4096, 8176, 8192}) lengths.push_back(n);
    for (size_t n : lengths)
        for (size_t off : {0, 1, 13}) {
            const uint32_t seed = n % 3 == 0 ? 0 : static_cast<uint32_t>(rng());
            ASSERT_EQ(crc32(buf.data() + off, n, seed), reference(buf.data() + off, n, seed)) << n << " at " << off;
        }
}

// A file that keeps the place and length of every write, over another.
class WriteLog final : public File {
public:
    WriteLog(std::unique_ptr<File> inner, std::vector<std::pair<uint64_t, size_t>>& writes)
        : m_inner(std::move(inner)), m_writes(writes) {}
    Result<size_t> read(void* buf, size_t n, uint64_t off) override { return m_inner->read(buf, n, off); }
    Status write(const void* buf, size_t n, uint64_t off) override {
        m_writes.emplace_back(off, n);
        return m_inner->write(buf, n, off);
    }
    Status truncate(uint64_t size) override { return m_inner->truncate(size); }
    Result<FileStamp> stat() override { return m_inner->stat(); }
    Status sync() override { return m_inner->sync(); }
    Result<bool> lock(uint64_t off, uint64_t len, LockKind kind, LockWait wait) override {
        return m_inner->lock(off, len, kind, wait);
    }
    void unlock(uint64_t off, uint64_t len) override { m_inner->unlock(off, len); }
    const std::string& name() const override { return m_inner->name(); }

private:
    std::unique_ptr<File> m_inner;
    std::vector<std::pair<uint64_t, size_t>>& m_writes;
};

// The i-th of CountingSource's composites: i with leading zeros, record i.
std::string counted(uint32_t i, size_t key_length) {
    std::string key = std::to_string(i);
    key.insert(0, key_length - key.size(), '0');
    return key + std::string{static_cast<char>(i >> 24), static_cast<char>(i >> 16), static_cast<char>(i >> 8),
                             static_cast<char>(i)};
}

// Composites of `n` keys in order, each with its record number.
class CountingSource final : public IndexFile::Source {
public:
    CountingSource(uint32_t n, size_t key_length) : m_n(n), m_key_length(key_length) {}
    Result<bool> next(std::string& composite) override {
        if (m_i == m_n) return false;
        composite = counted(++m_i, m_key_length);
        return true;
    }

private:
    uint32_t m_n, m_i = 0;
    size_t m_key_length;
};

// A built index reaches the file by its 2 MB stretches, each in one write
// from the stretch's start (page 0 with the first, as zeros), and its header
// last: the system keeps a stretch so written as one piece, which every
// later process maps at once.  Trees of one leaf to past two stretches,
// some ending about the first stretch's end.
TEST(Index, ABuiltIndexIsWrittenByItsTwoMegabyteStretches) {
    constexpr uint64_t kStretch = 2u << 20;
    constexpr size_t kKey = 28;
    const uint32_t per_leaf = static_cast<uint32_t>((kPageSize - kNodeHeader) / (kKey + 4));
    auto mem = make_memory_file_system();
    for (const uint32_t leaves : {1u, 100u, 253u, 254u, 255u, 600u}) {
        SCOPED_TRACE(leaves);
        const std::filesystem::path name = "t" + std::to_string(leaves) + ".cdx";
        auto opened = mem->open(name, OpenMode::CreateNew);
        ASSERT_TRUE(opened.ok());
        std::vector<std::pair<uint64_t, size_t>> writes;
        CountingSource keys(leaves * per_leaf, kKey);
        auto built = IndexFile::build(std::make_unique<WriteLog>(std::move(opened).value(), writes), "t", kKey, "",
                                      keys, TableStamp{});
        ASSERT_TRUE(built.ok()) << built.error().message;
        auto ix = std::move(built).value();
        EXPECT_OKS(ix->verify());
        EXPECT_EQ(ix->entries(), leaves * per_leaf);
        const uint64_t size = ix->file().stat().value().size;
        ASSERT_EQ(size % kPageSize, 0u);
        ASSERT_GE(writes.size(), 2u);
        EXPECT_EQ(writes.back().first, 0u) << "the header last";
        EXPECT_LE(writes.back().second, kPageSize);
        writes.pop_back();
        uint64_t at = 0;
        for (const auto& [off, n] : writes) {
            EXPECT_EQ(off, at);
            EXPECT_EQ(off % kStretch, 0u);
            EXPECT_EQ(n, std::min(kStretch, size - off));
            at = off + n;
        }
        EXPECT_EQ(at, size);
    }
}

// A file only this handle writes has its pages checked on the reading
// ahead's thread, and a seek takes those found sound as checked: pages
// damaged in the file are met as damaged all the same, and after a rebuild
// nothing of that reading counts (a page damaged since is found damaged).
TEST(Index, PagesCheckedAheadCountOnlyWhereSoundAndUntilARebuild) {
    constexpr size_t kKey = 200;
    const uint32_t per_leaf = static_cast<uint32_t>((kPageSize - kNodeHeader) / (kKey + 4));
    // Leaves are pages 1 to kLeaves; the file is past the 4 MB a file needs
    // to be read ahead.
    constexpr uint32_t kLeaves = 700;
    Scratch dir;
    const auto path = dir / "t.cdx";
    FileSystem& fs = posix_file_system();
    {
        CountingSource keys(kLeaves * per_leaf, kKey);
        auto built = IndexFile::build(fs.open(path, OpenMode::CreateNew).value(), "t", kKey, "", keys, TableStamp{});
        ASSERT_TRUE(built.ok()) << built.error().message;
    }
    // The second entry of a leaf, and a byte of it spoilt in the file.
    auto second = [&](uint32_t leaf) { return counted((leaf - 1) * per_leaf + 2, kKey); };
    auto damage = [&](uint32_t leaf) {
        std::fstream f(path, std::ios::in | std::ios::out | std::ios::binary);
        const auto at = static_cast<std::streamoff>(leaf * kPageSize + kNodeHeader + (kKey + 4) + 5);
        f.seekg(at);
        const char c = static_cast<char>(f.get());
        f.seekp(at);
        f.put(static_cast<char>(c ^ 0x11));
    };
    damage(3);
    damage(650);
    auto opened = IndexFile::open(fs.open(path, OpenMode::ReadWrite).value(), "t", kKey, "");
    ASSERT_TRUE(opened.ok()) << opened.error().message;
    auto ix = std::move(opened).value();
    ix->set_private(true);
    std::optional<uint32_t> found;
    for (int i = 0; i < 120000 && !(found = ix->looked_ahead()); ++i)
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    ASSERT_TRUE(found) << "the reading ahead did not end";
    const uint64_t pages = ix->file().stat().value().size / kPageSize;
    EXPECT_EQ(*found, pages - 3) << "every page but the header and the two spoilt ones";
    for (const uint32_t leaf : {1u, 2u, 3u, 4u, 649u, 650u, 651u, kLeaves}) {
        SCOPED_TRACE(leaf);
        const std::string c = second(leaf);
        auto pos = ix->find(c);
        if (leaf == 3 || leaf == 650) {
            ASSERT_FALSE(pos.ok());
            EXPECT_EQ(pos.error().code, kErrCorrupt);
            continue;
        }
        ASSERT_TRUE(pos.ok()) << pos.error().message;
        EXPECT_EQ(pos->page, leaf);
        EXPECT_EQ(ix->at(*pos).value(), c);
    }
    {
        CountingSource keys(kLeaves * per_leaf, kKey);
        ASSERT_OKS(ix->rebuild_from(keys, TableStamp{}));
    }
    EXPECT_EQ(ix->looked_ahead(), 0u);
    damage(5);
    auto pos = ix->find(second(5));
    ASSERT_FALSE(pos.ok());
    EXPECT_EQ(pos.error().code, kErrCorrupt);
    EXPECT_OKS(ix->find(second(6)));
}

// Keys that arrive in order (the insert keeps the leaf it last used), against
// it, and in rising runs that interleave; rows appended in batches, read and
// changed while their batch still waits for the file.  Each time the index
// equals a rebuild, and so does what a reopen finds.
TEST(Index, KeysInOrderAndRowsInBatchesMatchARebuild) {
    const size_t budget = index_cache_budget();
    struct Case {
        const char* what;
        std::function<int(int)> key;
    } cases[] = {
        {"rising", [](int i) { return i; }},
        {"falling", [](int i) { return 100000 - i; }},
        {"interleaved runs", [](int i) { return (i % 7) * 10000 + i / 7; }},
    };
    for (const auto& c : cases) {
        for (auto [share, tight] :
             {std::pair{Share::Exclusive, false}, {Share::Shared, false}, {Share::Exclusive, true}}) {
            set_index_cache_budget(tight ? 0 : budget);
            Scratch dir;
            const auto file = dir / "kolej.dbf";
            ASSERT_OKS(Table::create(file, people()));
            const IndexDef def = by_name();
            {
                auto t = must_open(file, {share});
                ASSERT_OKS(t->attach_index(def));
                ASSERT_TRUE(t->lock_table());
                // Shared: one posting of all the rows, as an import makes it.
                if (share == Share::Shared) t->hold_changes();
                char name[16];
                for (int i = 0; i < 12000; ++i) {
                    std::snprintf(name, sizeof name, "K%06d", c.key(i));
                    add(*t, "+", "  1", name);
                    if (i % 1000 == 999) {
                        // A row of the batch not yet written, read and changed.
                        const uint32_t back = t->recno() - 3;
                        ASSERT_OKS(t->go_to(back));
                        EXPECT_EQ(t->text("DEL"), "+") << c.what << " " << back;
                        ASSERT_OKS(t->put("KWOTA", Value(Decimal::from_cents(back))));
                        ASSERT_OKS(t->flush());
                    }
                }
                ASSERT_OKS(t->set_order(1));
                EXPECT_EQ(scan(*t), expected_order(*t, def)) << c.what;
                if (share == Share::Shared) {
                    ASSERT_OKS(commit_together({t.get()}));
                }
                ASSERT_OKS(t->close());
            }
            auto again = must_open(file);
            ASSERT_OKS(again->attach_index(def));
            ASSERT_EQ(again->reccount(), 12000u) << c.what;
            for (uint32_t n : {1u, 997u, 5998u, 12000u}) {
                ASSERT_OKS(again->go_to(n));
                char name[16];
                std::snprintf(name, sizeof name, "K%06d", c.key(static_cast<int>(n) - 1));
                EXPECT_EQ(again->text("NAZWA"), name) << c.what << " " << n;
            }
            ASSERT_OKS(again->go_to(997));
            EXPECT_EQ(again->number("KWOTA"), Decimal::from_cents(997)) << c.what;
            ASSERT_OKS(again->set_order(1));
            EXPECT_EQ(scan(*again), expected_order(*again, def)) << c.what;
        }
    }
    set_index_cache_budget(budget);
}

// Inserts into a cached leaf may wait beside it and go into its bytes
// together: the file is the same whenever that happens.  The same rows in
// random key order, some keys changed later, with the leaves looked at
// after every row (what waits goes in at once, as single inserts would put
// it), never, or written out all the time by the smallest cache; every
// index file's pages and tree header as in the first case of its sharing.
// Keys of 24, 3 and 2 bytes, and one of 323, whose inner pages hold a few
// dozen entries and so split over and over.
TEST(Index, InsertsWaitingBesideALeafLeaveTheFileAsSingleInsertsWould) {
    const size_t budget = index_cache_budget();
    const std::vector<IndexDef> defs = {
        by_name(),
        {"firma", fields_key({"FIRMA"}), {}, "firma"},
        {"litera", [](const Table& t) { return std::string(t.raw(1)) + std::string(t.raw(3)).substr(1, 1); }, {}, ""},
        {"dlugi",
         [](const Table& t) { return std::string(t.raw(3)) + std::string(300, '.') + std::string(t.raw(2)); },
         {},
         ""},
    };
    enum class Look { EveryRow, Never };
    struct Case {
        const char* what;
        Share share;
        Look look;
        bool tight;
    } cases[] = {
        {"looked at after every row", Share::Exclusive, Look::EveryRow, false},
        {"never looked at", Share::Exclusive, Look::Never, false},
        {"never looked at, smallest cache", Share::Exclusive, Look::Never, true},
        {"shared, looked at after every row", Share::Shared, Look::EveryRow, false},
        {"shared, one posting", Share::Shared, Look::Never, false},
        {"shared, smallest cache", Share::Shared, Look::Never, true},
    };
    std::map<Share, std::vector<std::string>> first;
    for (const auto& c : cases) {
        set_index_cache_budget(c.tight ? 0 : budget);
        Scratch dir;
        const auto file = dir / "obok.dbf";
        ASSERT_OKS(Table::create(file, people()));
        {
            auto t = must_open(file, {c.share});
            for (const auto& d : defs) ASSERT_OKS(t->attach_index(d));
            ASSERT_TRUE(t->lock_table());
            if (c.share == Share::Shared) t->hold_changes();
            std::mt19937 rng(11);
            char name[16];
            for (int i = 0; i < 6000; ++i) {
                std::snprintf(name, sizeof name, "K%06u", static_cast<unsigned>(rng() % 1000000));
                const std::string firma = "  " + std::to_string(rng() % 10);
                add(*t, "+", firma, name);
                if (i % 5 == 4) {
                    // An earlier row's key moves: an erase and an insert.
                    ASSERT_OKS(t->go_to(1 + rng() % t->reccount()));
                    char moved[16];
                    std::snprintf(moved, sizeof moved, "M%06u", static_cast<unsigned>(rng() % 1000000));
                    ASSERT_OKS(t->put("NAZWA", Value(moved)));
                    ASSERT_OKS(t->flush());
                }
                if (c.look == Look::EveryRow) {
                    // The current row's key sought in each index: the way
                    // down ends in the leaf it went to.
                    const int at = t->order();
                    for (size_t o = 0; o < defs.size(); ++o) {
                        const std::string key = defs[o].key(*t);
                        ASSERT_OKS(t->set_order(static_cast<int>(o) + 1));
                        ASSERT_OKS(t->seek_raw(key));
                        EXPECT_TRUE(t->found()) << c.what << " " << i << " " << defs[o].tag;
                    }
                    ASSERT_OKS(t->set_order(at));
                }
            }
            for (size_t o = 0; o < defs.size(); ++o) {
                ASSERT_OKS(t->set_order(static_cast<int>(o) + 1));
                EXPECT_EQ(scan(*t), expected_order(*t, defs[o])) << c.what << " " << defs[o].tag;
            }
            if (c.share == Share::Shared) ASSERT_OKS(commit_together({t.get()}));
            ASSERT_OKS(t->close());
        }
        std::vector<std::string> files;
        for (const auto& d : defs) {
            std::string b = tvx::testing::file_bytes(dir / (d.tag + ".cdx"));
            ASSERT_GT(b.size(), 4 * kPageSize) << c.what;
            // The tree's header (root, pages, entries, height), not the
            // stamp of the table's time nor the mark.
            files.push_back(b.substr(0, 48) + b.substr(kPageSize));
        }
        const auto [known, inserted] = first.try_emplace(c.share, files);
        if (inserted) continue;
        for (size_t o = 0; o < defs.size(); ++o)
            EXPECT_TRUE(files[o] == known->second[o]) << c.what << " " << defs[o].tag;
    }
    set_index_cache_budget(budget);
}

// Long batches go out in whole 2 MB stretches of the file; the row across
// each boundary stays in the batch with its head already written.  Rows so
// placed, changed at the front while their head is in the file, and every
// other row read back after reopening, as written last.
TEST(Index, RowsAcrossTheBatchesBoundariesKeepTheirLastChange) {
    const Structure wide = {{"ID", FieldType::AutoInc, 4, 0},
                            {"NAZWA", FieldType::Char, 20, 0},
                            {"OPIS", FieldType::Char, 250, 0},
                            {"KWOTA", FieldType::Numeric, 10, 2}};
    const IndexDef def{"opisy", fields_key({"NAZWA"}), {}, "nazwa"};
    constexpr uint64_t kStretch = 2u << 20;
    for (const Share share : {Share::Exclusive, Share::Shared}) {
        Scratch dir;
        const auto file = dir / "szerokie.dbf";
        ASSERT_OKS(Table::create(file, wide));
        uint32_t header = 0, length = 0;
        {
            std::ifstream in(file, std::ios::binary);
            char h[12];
            in.read(h, 12);
            header = get_u16(h + 8);
            length = get_u16(h + 10);
        }
        const auto first_byte = [&](uint32_t n) { return header + uint64_t{n - 1} * length; };
        // A boundary past the row's name: a change of the name falls in its head.
        const auto across = [&](uint32_t n) {
            const uint64_t b = first_byte(n + 1) / kStretch * kStretch;
            return b > first_byte(n) + 30 && b < first_byte(n + 1);
        };
        // Two stretches on, the row across a boundary has its head in the file.
        const uint32_t later = static_cast<uint32_t>(kStretch / length * 4 / 3);
        constexpr uint32_t kRows = 30000;
        std::vector<std::string> names(kRows + 1);
        std::vector<int64_t> amount(kRows + 1, 0);
        std::vector<uint32_t> straddling;
        {
            auto t = must_open(file, {share});
            ASSERT_OKS(t->attach_index(def));
            ASSERT_TRUE(t->lock_table());
            if (share == Share::Shared) t->hold_changes();
            char name[16];
            for (uint32_t n = 1; n <= kRows; ++n) {
                ASSERT_OKS(t->append_blank());
                std::snprintf(name, sizeof name, "N%06u", (n * 7919u) % 100003u);
                names[n] = name;
                ASSERT_OKS(t->put("NAZWA", Value(names[n])));
                ASSERT_OKS(t->put("OPIS", Value(std::string(200, static_cast<char>('a' + n % 26)))));
                ASSERT_OKS(t->flush());
                if (across(n)) straddling.push_back(n);
                for (uint32_t r : straddling)
                    if (n == r + later || n == r + 1) {
                        ASSERT_OKS(t->go_to(r));
                        std::snprintf(name, sizeof name, "S%06u", n);
                        names[r] = name;
                        amount[r] = r * 100 + n % 100;
                        ASSERT_OKS(t->put("NAZWA", Value(names[r])));
                        ASSERT_OKS(t->put("KWOTA", Value(Decimal::from_cents(amount[r]))));
                        ASSERT_OKS(t->flush());
                        ASSERT_OKS(t->go_to(n));
                    }
            }
            ASSERT_GE(straddling.size(), 3u);
            ASSERT_OKS(t->set_order(1));
            EXPECT_EQ(scan(*t), expected_order(*t, def));
            if (share == Share::Shared) ASSERT_OKS(commit_together({t.get()}));
            ASSERT_OKS(t->close());
        }
        auto again = must_open(file);
        ASSERT_OKS(again->attach_index(def));
        ASSERT_EQ(again->reccount(), kRows);
        for (uint32_t n = 1; n <= kRows; ++n) {
            ASSERT_OKS(again->go_to(n));
            ASSERT_EQ(again->text("NAZWA"), names[n]) << n;
            ASSERT_EQ(again->text("OPIS"), std::string(200, static_cast<char>('a' + n % 26))) << n;
            ASSERT_EQ(again->number("KWOTA"), Decimal::from_cents(amount[n])) << n;
        }
        ASSERT_OKS(again->set_order(1));
        EXPECT_EQ(scan(*again), expected_order(*again, def));
    }
}

// An index a handle leaves behind at its close is trusted as it is by the
// next handle: the table's last write comes before the stamp that names
// the file's time (a table open exclusively takes its run bit off at the
// close), so a book opened month after month is not rebuilt each time.
TEST(Index, AnIndexLeftByACloseIsUsedAsItIsAtTheNextOpening) {
    const bool durable = durable_sync();
    for (auto [share, synced] : {std::pair{Share::Exclusive, false},
                                 {Share::Exclusive, true},
                                 {Share::Shared, false},
                                 {Share::Shared, true}}) {
        SCOPED_TRACE(std::string(share == Share::Exclusive ? "exclusive" : "shared") + (synced ? ", synced" : ""));
        set_durable_sync(synced);
        Scratch dir;
        const auto file = dir / "osoby.dbf";
        ASSERT_OKS(Table::create(file, people()));
        const auto index = dir / "osoby.cdx";
        struct stat before {};
        for (int round = 0; round < 3; ++round) {
            auto t = must_open(file, {share});
            ASSERT_OKS(t->attach_index(by_name()));
            if (round > 0) {
                struct stat now {};
                ASSERT_EQ(::stat(index.c_str(), &now), 0);
                EXPECT_EQ(now.st_ino, before.st_ino) << "round " << round << ": the index was rebuilt";
            }
            ASSERT_TRUE(t->lock_append());
            t->hold_changes();
            add(*t, "+", "  1", "N" + std::to_string(round));
            ASSERT_OKS(commit_together({t.get()}));
            ASSERT_OKS(t->close());
            ASSERT_EQ(::stat(index.c_str(), &before), 0);
        }
        auto t = must_open(file, {share});
        ASSERT_OKS(t->attach_index(by_name()));
        EXPECT_EQ(scan(*t), expected_order(*t, by_name()));
        EXPECT_EQ(t->reccount(), 3u);
    }
    set_durable_sync(durable);
}

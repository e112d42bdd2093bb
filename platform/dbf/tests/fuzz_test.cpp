// A bounded, repeatable mutation run over the readers (the libFuzzer target
// runs the same entry for longer: platform/dbf/tests/fuzz.sh).
#include <gtest/gtest.h>

#include <fstream>
#include <random>

#include "dbf/dbf.h"
#include "fuzz_entry.h"
#include "test_util.h"

using namespace tvx;
using namespace tvx::dbf;
using namespace tvx::dbf::test;

namespace {

// A small valid table with memo and index, as seeds.
std::string seed(const Scratch& dir) {
    const auto file = dir / "k.dbf";
    EXPECT_OKS(Table::create(file, {{"ID", FieldType::AutoInc, 4, 0},
                                    {"NAZWA", FieldType::Char, 12, 0},
                                    {"KWOTA", FieldType::Numeric, 9, 2},
                                    {"DATA", FieldType::Date, 8, 0},
                                    {"OPIS", FieldType::Memo, 4, 0},
                                    {"KIEDY", FieldType::Timestamp, 8, 0}}));
    auto t = must_open(file, {Share::Exclusive});
    for (int i = 0; i < 12; ++i) {
        EXPECT_OKS(t->append_blank());
        // Since 37 % 11 is 4, the names run n0, n4, n8, n1 and so on, out of order, and the
        // twelfth repeats n0.
        EXPECT_OKS(t->put("NAZWA", Value("n" + std::to_string(i * 37 % 11))));
        // Memos grow from empty to 220 characters, so the seed holds both short ones and ones of
        // several blocks.
        EXPECT_OKS(t->put("OPIS", Value(std::string(i * 20, 'o'))));
    }
    EXPECT_OKS(t->attach_index({"k", [](const Table& x) { return std::string(x.raw(0)); }, {}, ""}));
    // Closed before the files are read, so the packed bytes are complete.
    EXPECT_OKS(t->close());
    return fuzz::pack(tvx::testing::file_bytes(file), tvx::testing::file_bytes(dir / "k.fpt"),
                      tvx::testing::file_bytes(dir / "k.cdx"));
}

}  // namespace

TEST(Fuzz, MutatedFilesNeverCrashTheReaders) {
    Scratch dir;
    const std::string base = seed(dir);
    if (const char* out = std::getenv("TVX_FUZZ_SEED_DIR")) {
        std::filesystem::create_directories(out);
        std::ofstream(std::string(out) + "/seed1", std::ios::binary) << base;
    }
    // The fixed seed gives the same mutations in each run, so a failing round can be repeated.
    std::mt19937 rng(12345);
    for (int round = 0; round < 1500; ++round) {
        std::string s = base;
        const int edits = 1 + static_cast<int>(rng() % 8);
        for (int e = 0; e < edits; ++e) {
            // The first 8 bytes, the two packed lengths, are left alone. After a cut, run_one
            // limits them to what remains, so a cut inside the table leaves the memo and index
            // empty.
            const size_t at = 8 + rng() % (s.size() - 8);
            switch (rng() % 4) {
                case 0: s[at] = static_cast<char>(rng()); break;
                case 1: s[at] ^= static_cast<char>(1 << (rng() % 8)); break;
                case 2: s.resize(at); break;
                default: s[at] = static_cast<char>(rng() % 2 ? 0xFF : 0x00); break;
            }
            // A cut at 8 leaves nothing after the lengths, and the next edit would then take a
            // remainder by zero.
            if (s.size() <= 9) break;
        }
        fuzz::run_one(reinterpret_cast<const uint8_t*>(s.data()), s.size());
    }
}

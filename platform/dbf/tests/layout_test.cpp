// The binary field types against the FoxPro byte layout, both ways.
#include <gtest/gtest.h>

#include <fstream>

#include "dbf/dbf.h"
#include "test_util.h"

using namespace tvx;
using namespace tvx::dbf;
using namespace tvx::dbf::test;

namespace {

// Checks the table layout from both ends: one test writes a table through the library and compares
// its bytes, the other builds a file by hand and reads it through the library. The small helpers
// turn numbers and field descriptions into bytes, so both tests share one notion of the layout. In
// each test the handle must be closed before the bytes are examined.
uint32_t le32(const std::string& b, size_t at) {
    return static_cast<unsigned char>(b[at]) | static_cast<unsigned char>(b[at + 1]) << 8 |
           static_cast<unsigned char>(b[at + 2]) << 16 |
           static_cast<uint32_t>(static_cast<unsigned char>(b[at + 3])) << 24;
}

// Emits the low n bytes of v, lowest first, so le(300, 2) gives 2C 01. Higher bytes are dropped
// silently.
std::string le(uint32_t v, int n = 4) {
    std::string s;
    for (int i = 0; i < n; ++i) s += static_cast<char>((v >> (8 * i)) & 0xFF);
    return s;
}

// Builds one 32-byte field descriptor. The name is padded with nulls to 11 bytes, which puts the
// type at byte 11, the offset at 12, the width at 16, the flags at 18 and the next value at 19.
std::string descriptor(const std::string& name, char type, uint32_t offset, int width, int dec, int flags = 0,
                       uint32_t next = 0, int step = 0) {
    std::string d = name;
    d.resize(11, '\0');
    d += type;
    d += le(offset);
    d += static_cast<char>(width);
    d += static_cast<char>(dec);
    d += static_cast<char>(flags);
    d += le(next);
    d += static_cast<char>(step);
    d.resize(32, '\0');
    return d;
}

}  // namespace

TEST(Layout, WeWriteTheFoxProLayout) {
    Scratch dir;
    const auto file = dir / "bin.dbf";
    ASSERT_OKS(Table::create(file, {{"ID", FieldType::AutoInc, 4, 0},
                                    {"KIEDY", FieldType::Timestamp, 8, 0},
                                    {"ILE", FieldType::Integer, 4, 0},
                                    {"TRESC", FieldType::Char, 300, 0}}));
    {
        auto t = must_open(file, {Share::Exclusive});
        ASSERT_OKS(t->append_blank());
        ASSERT_OKS(t->put("KIEDY", Value(*DateTime::from_parts(2024, 1, 2, 3, 4, 5, 6))));
        ASSERT_OKS(t->put("ILE", Value(-5)));
        // This row leaves KIEDY and TRESC unset, so the bytes of an empty timestamp can be checked
        // too.
        ASSERT_OKS(t->append_blank());
        ASSERT_OKS(t->put("ILE", Value(70000)));
        ASSERT_OKS(t->close());
    }
    const std::string b = tvx::testing::file_bytes(file);
    const size_t header = 32 + 4 * 32 + 1 + 263;
    // 424 + 2 * 317 + 1 = 1059 bytes. This stops the test on a mismatch, because the fixed offsets
    // below rely on the size.
    ASSERT_EQ(b.size(), header + 2 * (1 + 4 + 8 + 4 + 300) + 1);
    EXPECT_EQ(static_cast<unsigned char>(b[0]), 0x31);  // Visual FoxPro with autoincrement
    EXPECT_EQ(le32(b, 4), 2u);
    // The length takes two bytes, so the mask drops the record length that follows it.
    EXPECT_EQ(le32(b, 8) & 0xFFFF, header);
    EXPECT_EQ(le32(b, 10) & 0xFFFF, 1u + 4 + 8 + 4 + 300);
    EXPECT_EQ(static_cast<unsigned char>(b[29]), 0x64);  // CP852
    // ID: "+", 4 bytes, flags 0x0C, next value 3, step 1.
    EXPECT_EQ(b.substr(32, 32), descriptor("ID", '+', 1, 4, 0, 0x0C, 3, 1));
    // Offsets count from the start of the record, whose byte 0 is the deletion flag: 1, then 1 + 4
    // = 5, 5 + 8 = 13, 13 + 4 = 17.
    EXPECT_EQ(b.substr(64, 32), descriptor("KIEDY", '@', 5, 8, 0));
    EXPECT_EQ(b.substr(96, 32), descriptor("ILE", 'I', 13, 4, 0));
    // C(300): the decimals byte carries the high byte of the width.
    EXPECT_EQ(b.substr(128, 32), descriptor("TRESC", 'C', 17, 300 & 0xFF, 300 >> 8));
    EXPECT_EQ(b[160], 0x0D);
    const std::string r1 = b.substr(header, 317);
    EXPECT_EQ(r1[0], ' ');
    EXPECT_EQ(r1.substr(1, 4), le(1));
    EXPECT_EQ(r1.substr(5, 4), le(2460312));  // Julian day of 2024-01-02
    // 03:04:05.006 as milliseconds since midnight, 11045006.
    EXPECT_EQ(r1.substr(9, 4), le(((3 * 60 + 4) * 60 + 5) * 1000 + 6));
    EXPECT_EQ(r1.substr(13, 4), le(static_cast<uint32_t>(-5)));
    EXPECT_EQ(r1.substr(17), std::string(300, ' '));
    const std::string r2 = b.substr(header + 317, 317);
    EXPECT_EQ(r2.substr(1, 4), le(2));
    EXPECT_EQ(r2.substr(5, 8), std::string(8, '\0'));  // empty timestamp
    EXPECT_EQ(r2.substr(13, 4), le(70000));
    EXPECT_EQ(b.back(), '\x1A');
}

TEST(Layout, WeReadAHandMadeFoxProTable) {
    // A Visual FoxPro table as the format describes it, made byte by byte.
    std::string h(32, '\0');
    h[0] = 0x31;
    h[1] = 124, h[2] = 5, h[3] = 17;
    const int reclen = 1 + 4 + 8 + 4 + 4;
    const int hlen = 32 + 4 * 32 + 1 + 263;
    h.replace(4, 4, le(2));
    h.replace(8, 2, le(hlen, 2));
    h.replace(10, 2, le(reclen, 2));
    h[29] = 0x64;
    h += descriptor("ID", '+', 1, 4, 0, 0x0C, 43, 1);
    // Type 'T' here, where the library itself writes '@'; both stand for a timestamp field.
    h += descriptor("KIEDY", 'T', 5, 8, 0);
    h += descriptor("ILE", 'I', 13, 4, 0);
    h += descriptor("NR", 'N', 17, 4, 1);
    h += '\x0D';
    h += std::string(263, '\0');
    std::string rows;
    // 43200000 ms is 12 hours, hence noon below. The lowest integer is spelled as a subtraction
    // because 2147483648 does not fit an int.
    rows += ' ' + le(41) + le(2451545) + le(43200000) + le(static_cast<uint32_t>(-2147483647 - 1)) + "12.5";
    // A deleted row with an all-zero timestamp and a blank number, which must read as empty and as
    // 0.
    rows += '*' + le(42) + std::string(8, '\0') + le(0x7FFFFFFF) + "    ";
    Scratch dir;
    // The temporary stream is destroyed at the end of this statement, so the file is flushed and
    // closed before it is opened below.
    std::ofstream(dir / "reka.dbf", std::ios::binary) << h << rows << '\x1A';
    auto t = must_open(dir / "reka.dbf", {Share::Exclusive});
    ASSERT_TRUE(t);
    ASSERT_EQ(t->reccount(), 2u);
    EXPECT_EQ(t->structure()[1].type, FieldType::Timestamp);
    ASSERT_OKS(t->go_to(1));
    EXPECT_EQ(t->number("ID"), Decimal(41));
    EXPECT_EQ(t->get("KIEDY").datetime(), *DateTime::from_parts(2000, 1, 1, 12, 0, 0));
    EXPECT_EQ(t->number("ILE"), Decimal(-2147483647LL - 1));
    EXPECT_EQ(t->number("NR"), "12.5"_dec);
    ASSERT_OKS(t->go_to(2));
    EXPECT_TRUE(t->deleted());
    EXPECT_TRUE(t->get("KIEDY").datetime().empty());
    EXPECT_EQ(t->number("ILE"), Decimal(2147483647));
    EXPECT_EQ(t->number("NR"), Decimal(0));
    // The next autoincrement value comes from the descriptor.
    ASSERT_OKS(t->append_blank());
    EXPECT_EQ(t->number("ID"), Decimal(43));
    ASSERT_OKS(t->close());
    // The first descriptor starts at byte 32 and keeps its next value at byte 19; having handed
    // out 43, it must hold 44.
    EXPECT_EQ(le32(tvx::testing::file_bytes(dir / "reka.dbf"), 32 + 19), 44u);
}

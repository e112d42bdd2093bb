#include "base/memfile.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <vector>
#include <unistd.h>

#include "base/errors.h"
#include "base/files.h"
#include "base/tests/testing.h"

using namespace tvx;
namespace fs = std::filesystem;

namespace {

Decimal D(const char* s) { return *Decimal::parse(s); }

// data/fixture.mem was built byte by byte (not by our writer):
//   PARAM_ROK C "2024"          PARAM_VAT N 23 (width 10, 0 decimals)
//   PARAP_FUW N 1.67 (13, 2)    PARAM_KWD D 2022-07-01 (Julian day 2459762)
//   PARAM_LOG L true            PARAM_NIE L false
//   NAZWA     C "Łódź" in CP852 PUSTA     D empty (0)
//   DLUGI     C 299 × "x" (length 300 over two bytes)
//   UJEMNA    N -1234.567 (14, 3)
// and the end mark 0x1A.
std::string fixture() {
    return tvx::testing::file_bytes(fs::path(TVX_SOURCE_DIR) / "platform/base/tests/data/fixture.mem");
}

struct TempDir {
    fs::path path;
    TempDir() {
        path = fs::temp_directory_path() / ("tvx_mem_" + std::to_string(getpid()) + "_" +
                                            ::testing::UnitTest::GetInstance()->current_test_info()->name());
        fs::remove_all(path);
        fs::create_directories(path);
    }
    ~TempDir() { fs::remove_all(path); }
};

MemVars sample() {
    return {
        {"PARAM_ROK", Value("2024")},
        {"PARAM_TYT", Value("Zażółć gęślą jaźń ŁÓDŹ")},
        {"PARAM_PUS", Value("")},
        {"PARAM_VAT", Value(D("23"))},
        {"PARAM_KW", Value(D("-5100.75"))},
        {"PARAM_MAL", Value(D("0.00000001"))},
        {"PARAM_DUZ", Value(D("12345678901234.56"))},
        {"PARAM_KWD", Value(*Date::from_ymd(2022, 7, 1))},
        {"PARAM_DPU", Value(Date())},
        {"PARAM_T", Value(true)},
        {"PARAM_N", Value(false)},
    };
}

}  // namespace

TEST(MemFile, HandBuiltFixtureReadsEveryType) {
    auto vars = decode_mem(fixture());
    ASSERT_TRUE(vars) << vars.error().message;
    ASSERT_EQ(vars->size(), 10u);
    const MemVars expected = {
        {"PARAM_ROK", Value("2024")},
        {"PARAM_VAT", Value(D("23"))},
        {"PARAP_FUW", Value(D("1.67"))},
        {"PARAM_KWD", Value(*Date::from_ymd(2022, 7, 1))},
        {"PARAM_LOG", Value(true)},
        {"PARAM_NIE", Value(false)},
        {"NAZWA", Value("Łódź")},
        {"PUSTA", Value(Date())},
        {"DLUGI", Value(std::string(299, 'x'))},
        {"UJEMNA", Value(D("-1234.567"))},
    };
    for (size_t i = 0; i < expected.size(); ++i) {
        EXPECT_EQ((*vars)[i].first, expected[i].first);
        EXPECT_EQ((*vars)[i].second, expected[i].second) << expected[i].first;
    }
    // Numbers keep the decimals the file gives.
    EXPECT_EQ((*vars)[2].second.number().scale(), 2);
    EXPECT_EQ((*vars)[9].second.number().scale(), 3);
}

TEST(MemFile, RoundTripsByteForByte) {
    // Our writer gives back the hand-built file exactly.
    const std::string original = fixture();
    EXPECT_EQ(encode_mem(*decode_mem(original)), original);

    const std::string first = encode_mem(sample());
    auto back = decode_mem(first);
    ASSERT_TRUE(back) << back.error().message;
    EXPECT_EQ(*back, sample());
    EXPECT_EQ(encode_mem(*back), first);
    EXPECT_EQ(static_cast<unsigned char>(first.back()), 0x1A);
}

TEST(MemFile, ReservedBytesOfOtherWritersAreIgnored) {
    // Older writers leave memory addresses in bytes 12..15 and garbage after the name's NUL.
    std::string bytes = fixture();
    bytes[12] = '\x12';
    bytes[15] = '\x7f';
    bytes[10] = 'Q';  // after "PARAM_ROK\0"
    bytes[20] = '\x55';
    auto vars = decode_mem(bytes);
    ASSERT_TRUE(vars);
    EXPECT_EQ((*vars)[0].first, "PARAM_ROK");
    EXPECT_EQ((*vars)[0].second, Value("2024"));
}

TEST(MemFile, DamagedFilesAreErrorsNeverWrongValues) {
    const std::string bytes = fixture();
    const MemVars all = *decode_mem(bytes);
    for (size_t cut = 0; cut < bytes.size(); ++cut) {
        auto vars = decode_mem(std::string_view(bytes).substr(0, cut));
        if (!vars) {
            EXPECT_EQ(vars.error().code, base_err::kMemDamaged);
            continue;
        }
        // A cut between entries reads the whole entries before it.
        ASSERT_LE(vars->size(), all.size());
        for (size_t i = 0; i < vars->size(); ++i) EXPECT_EQ((*vars)[i], all[i]) << cut;
    }
    std::string bad_type = bytes;
    bad_type[11] = static_cast<char>(0xC1);  // 'A' is no type of the file
    EXPECT_FALSE(decode_mem(bad_type));
    std::string huge_number = encode_mem({{"X", Value(1)}});
    const double inf = 1e300;
    std::memcpy(huge_number.data() + 32, &inf, 8);
    EXPECT_FALSE(decode_mem(huge_number));
    EXPECT_TRUE(decode_mem("\x1a")->empty());
    EXPECT_TRUE(decode_mem("")->empty());
}

TEST(MemFile, NumbersAreReadWithTheFilesDecimalsAsPrintfRoundsThem) {
    // A number entry holding `d` with `decimals` in its header byte 17.
    const auto read = [](double d, unsigned char decimals) {
        std::string bytes = encode_mem({{"X", Value(1)}});
        std::memcpy(bytes.data() + 32, &d, 8);
        bytes[17] = static_cast<char>(decimals);
        return decode_mem(bytes);
    };
    // What "%.*f" prints, read back: ties of the exact binary value go to
    // the even digit; decimals beyond 8 count as 8.
    const auto printed = [](double d, int decimals) {
        decimals = std::min(decimals, 8);
        char text[64];
        std::snprintf(text, sizeof text, "%.*f", decimals, d);
        return *Decimal::parse(text);
    };
    std::vector<double> doubles = {
        0.0,           -0.0,     0.125, 0.375,     2.5,     3.5,     -2.5,    1.005,    0.1 + 0.2, 1e-9,
        5e-9,          4.9e-324, 1.67,  -1234.567, 3155.40, 6221.04, 8.99e18, -8.99e18, 8.99e10,   0.49999999999999994,
        123456789.125, 1e-300};
    uint64_t seed = 12345;  // a fixed sweep over magnitudes and fractions
    for (int i = 0; i < 2000; ++i) {
        seed = seed * 6364136223846793005ULL + 1442695040888963407ULL;
        const double unit = static_cast<double>(seed >> 11) / 9007199254740992.0;
        double d = unit * static_cast<double>(1ULL << (i % 60));
        if (i % 3 == 0) d = std::round(d * 1000) / 1000 + 0.0005;  // near a tie at the third decimal
        doubles.push_back(i % 2 ? -d : d);
    }
    for (double d : doubles)
        for (int decimals : {0, 1, 2, 3, 5, 8, 9, 200}) {
            auto vars = read(d, static_cast<unsigned char>(decimals));
            if (std::fabs(d) >= 9.0e18 / std::pow(10.0, std::min(decimals, 8))) {
                EXPECT_FALSE(vars) << d << " with " << decimals;
                continue;
            }
            ASSERT_TRUE(vars) << d << " with " << decimals;
            const Decimal got = (*vars)[0].second.number(), want = printed(d, decimals);
            ASSERT_EQ(got.mantissa(), want.mantissa()) << std::hexfloat << d << " with " << decimals;
            ASSERT_EQ(got.scale(), want.scale()) << d << " with " << decimals;
        }
}

TEST(MemFile, WriterCutsNamesAndSkipsWhatTheFileCannotHold) {
    const MemVars in = {
        {"param_dlugosc_nazwy", Value("a")},
        {"NIC", Value()},
        {"LISTA", Value(List{1, 2})},
        {"CZAS", Value(DateTime(*Date::from_ymd(2024, 1, 1), 1000))},
        {"DUZY", Value(std::string(70000, 'y'))},
    };
    auto out = decode_mem(encode_mem(in));
    ASSERT_TRUE(out);
    ASSERT_EQ(out->size(), 2u);
    EXPECT_EQ((*out)[0].first, "PARAM_DLUG");
    EXPECT_EQ((*out)[1].first, "DUZY");
    EXPECT_EQ((*out)[1].second.text().size(), 65534u);
}

TEST(MemFile, FilesAreFoundWhateverTheirCaseAndReplacedWhole) {
    TempDir dir;
    ASSERT_TRUE(write_mem_file(dir.path / "PARAM.MEM", sample()));
    auto vars = read_mem_file(dir.path / "param.mem");
    ASSERT_TRUE(vars) << vars.error().message;
    EXPECT_EQ(*vars, sample());

    // Writing under another spelling replaces the existing file.
    ASSERT_TRUE(write_mem_file(dir.path / "param.mem", {{"PARAM_ROK", Value("2025")}}));
    std::vector<std::string> names;
    for (const auto& e : fs::directory_iterator(dir.path)) names.push_back(e.path().filename().string());
    ASSERT_EQ(names.size(), 1u);
    EXPECT_EQ(names[0], "PARAM.MEM");
    EXPECT_EQ(read_mem_file(dir.path / "Param.Mem")->at(0).second, Value("2025"));

    auto missing = read_mem_file(dir.path / "brak.mem");
    ASSERT_FALSE(missing);
    EXPECT_EQ(missing.error().code, base_err::kFileMissing);

    std::ofstream(dir.path / "zly.mem", std::ios::binary) << std::string("PARAM_ROK\0\0\xC3", 12);
    auto damaged = read_mem_file(dir.path / "zly.mem");
    ASSERT_FALSE(damaged);
    EXPECT_EQ(damaged.error().code, base_err::kMemDamaged);
    EXPECT_NE(damaged.error().message.find("zly.mem"), std::string::npos);
}

TEST(MemFile, FailedWriteLeavesNothingHalfWritten) {
    TempDir dir;
    auto st = write_mem_file(dir.path / "brak" / "param.mem", sample());
    ASSERT_FALSE(st);
    EXPECT_EQ(st.error().code, base_err::kFileWrite);
    // The rename fails when the name is taken by a folder; no temporary file stays.
    fs::create_directories(dir.path / "param.mem" / "x");
    st = write_mem_file(dir.path / "param.mem", sample());
    ASSERT_FALSE(st);
    size_t entries = 0;
    for (const auto& e : fs::directory_iterator(dir.path)) {
        (void)e;
        ++entries;
    }
    EXPECT_EQ(entries, 1u);
}

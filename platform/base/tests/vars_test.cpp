/*
 * Checks the store of named variables: names without regard to case, typed handles on top of it,
 * and groups of variables saved to and restored from .mem files. The tests work on local stores;
 * the one write to the program-wide store is erased again in the same test. The file tests save
 * into a fresh temporary directory and read back with read_mem_file or restore into a second
 * store, so that a value left in memory cannot pass for a saved one.
 */
#include "base/vars.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <unistd.h>

#include "base/errors.h"
#include "base/files.h"

using namespace tvx;
namespace fs = std::filesystem;

namespace {

// Takes the parse result without checking it, so the literal has to be a valid decimal.
Decimal D(const char* s) { return *Decimal::parse(s); }

struct TempDir {
    fs::path path;
    TempDir() {
        // Process id and test name together keep parallel runs apart. current_test_info() is null
        // outside a running test, so a TempDir has to be created inside a test body.
        path = fs::temp_directory_path() / ("tvx_vars_" + std::to_string(getpid()) + "_" +
                                            ::testing::UnitTest::GetInstance()->current_test_info()->name());
        // Process ids are reused, so a directory left by an interrupted run could otherwise bring
        // old files into the test.
        fs::remove_all(path);
        fs::create_directories(path);
    }
    ~TempDir() { fs::remove_all(path); }
};

}  // namespace

TEST(VarStore, NamesAreCaseInsensitive) {
    VarStore s;
    s.set("param_rok", Value("2024"));
    EXPECT_TRUE(s.has("PARAM_ROK"));
    EXPECT_EQ(s.get("Param_Rok"), Value("2024"));
    EXPECT_EQ(s.names(), std::vector<std::string>{"PARAM_ROK"});
    EXPECT_TRUE(s.get("BRAK").is_nil());
    // define only fills in a missing name: 2024 survives here, while PARAM_NOWY below is created.
    s.define("PARAM_ROK", Value("1999"));
    EXPECT_EQ(s.get("PARAM_ROK"), Value("2024"));
    s.define("PARAM_NOWY", Value(1));
    EXPECT_EQ(s.get("param_nowy"), Value(1));
    EXPECT_TRUE(s.erase("param_nowy"));
    EXPECT_FALSE(s.erase("param_nowy"));
}

TEST(VarStore, TypedHandlesReadAndWrite) {
    VarStore s;
    const TextVar PARAM_ROK{"PARAM_ROK", &s};
    const NumVar PARAM_VAT{"PARAM_VAT", &s};
    const DateVar PARAM_KWD{"PARAM_KWD", &s};
    const LogVar PARAM_LOG{"PARAM_LOG", &s};
    const AnyVar HPROFIL{"HPROFILUZYTKOWNIKA", &s};

    // Missing variables read as the type's empty value.
    EXPECT_EQ(PARAM_ROK.get(), "");
    EXPECT_EQ(PARAM_VAT.get(), Decimal());
    EXPECT_TRUE(PARAM_KWD.get().empty());
    EXPECT_FALSE(PARAM_LOG.get());
    EXPECT_FALSE(PARAM_ROK.exists());

    PARAM_ROK.set("2024");
    PARAM_VAT.set(D("23.5"));
    PARAM_KWD.set(*Date::from_ymd(2022, 7, 1));
    PARAM_LOG.set(true);
    HPROFIL.set(Record{{"mysz", true}});
    EXPECT_EQ(PARAM_ROK.get(), "2024");
    EXPECT_EQ(std::string(PARAM_ROK), "2024");
    // get_int drops the fraction: 23.5 gives 23, not 24.
    EXPECT_EQ(PARAM_VAT.get_int(), 23);
    EXPECT_EQ(PARAM_KWD.get().month(), 7);
    EXPECT_TRUE(PARAM_LOG);
    EXPECT_TRUE(HPROFIL.get().record().get("mysz").logical());
    EXPECT_EQ(s.get("param_vat"), Value(D("23.5")));

    // A handle of another type reads the empty value, not a converted one.
    const NumVar wrong{"PARAM_ROK", &s};
    EXPECT_EQ(wrong.get(), Decimal());

    // Handles without a store reach the program-wide one.
    const TextVar global{"TVX_TEST_GLOBAL"};
    global.set("x");
    EXPECT_EQ(VarStore::global().get("tvx_test_global"), Value("x"));
    // The global store outlives this test, so the name is removed to keep later tests in the
    // process independent.
    VarStore::global().erase("TVX_TEST_GLOBAL");
}

TEST(VarStore, GroupsSaveAndRestoreByPrefix) {
    TempDir dir;
    VarStore s;
    s.set("PARAM_ROK", Value("2024"));
    s.set("PARAP_FUW", Value(D("1.67")));
    s.set("PARAM_EDRV", Value("L"));  // the e-declaration group shares the prefix
    s.set("PARAM_KSX", Value(true));
    s.set("PARAM_LISTA", Value(List{1}));  // not a type the file can hold
    s.set("PARAM_KWD", Value(*Date::from_ymd(2022, 7, 1)));
    s.set("_druk_1", Value(1));
    s.set("_DRUK_2", Value(60));

    ASSERT_TRUE(s.save(dir.path / "param.mem", "PARAM_"));
    // The prefix ignores case and may end in an asterisk, so _druk_1 and _DRUK_2 both go into the
    // file.
    ASSERT_TRUE(s.save(dir.path / "RAPORT.mem", "_druk_*"));
    auto saved = read_mem_file(dir.path / "param.mem");
    ASSERT_TRUE(saved);
    std::vector<std::string> names;
    for (const auto& v : *saved) names.push_back(v.first);
    // The file keeps the order in which the variables were set. PARAP_FUW differs from the prefix
    // in its fifth letter, and the list is left out without making save fail.
    EXPECT_EQ(names, (std::vector<std::string>{"PARAM_ROK", "PARAM_EDRV", "PARAM_KSX", "PARAM_KWD"}));

    VarStore t;
    t.set("PARAM_ROK", Value("1999"));
    t.set("PARAM_INNY", Value("zostaje"));
    ASSERT_TRUE(t.restore(dir.path / "param.mem"));
    // Saved as RAPORT.mem above, so restore has to find the file without regard to case even where
    // the file system tells the two names apart.
    ASSERT_TRUE(t.restore(dir.path / "raport.MEM"));
    EXPECT_EQ(t.get("PARAM_ROK"), Value("2024"));
    EXPECT_EQ(t.get("PARAM_EDRV"), Value("L"));
    EXPECT_EQ(t.get("PARAM_KWD").date(), *Date::from_ymd(2022, 7, 1));
    EXPECT_EQ(t.get("PARAM_INNY"), Value("zostaje"));  // restore adds, it does not clear
    EXPECT_EQ(t.get("_DRUK_2"), Value(60));
    EXPECT_FALSE(t.has("PARAP_FUW"));
    EXPECT_EQ(t.group("_DRUK_").size(), 2u);

    auto missing = t.restore(dir.path / "brak.mem");
    ASSERT_FALSE(missing);
    EXPECT_EQ(missing.error().code, base_err::kFileMissing);

    // A name that the store lacks is skipped and is no error, so BRAK leaves one entry in the
    // file.
    ASSERT_TRUE(s.save_names(dir.path / "odtw.mem", {"param_rok", "BRAK"}));
    EXPECT_EQ(read_mem_file(dir.path / "odtw.mem")->size(), 1u);

    s.erase_prefix("param_");
    EXPECT_EQ(s.names(), (std::vector<std::string>{"PARAP_FUW", "_DRUK_1", "_DRUK_2"}));
}

TEST(VarStore, DamagedFileChangesNothing) {
    TempDir dir;
    VarStore s;
    s.set("PARAM_A", Value("a"));
    s.set("PARAM_B", Value("b"));
    ASSERT_TRUE(s.save(dir.path / "p.mem", "PARAM_"));
    std::string bytes = *read_file(dir.path / "p.mem");
    // The first variable is still readable in the cut file, so a restore that stored entries while
    // reading would already have replaced PARAM_A.
    bytes.resize(bytes.size() - 3);  // the second text is cut
    ASSERT_TRUE(write_file_atomic(dir.path / "p.mem", bytes));

    VarStore t;
    t.set("PARAM_A", Value("stare"));
    ASSERT_FALSE(t.restore(dir.path / "p.mem"));
    EXPECT_EQ(t.get("PARAM_A"), Value("stare"));
    EXPECT_FALSE(t.has("PARAM_B"));
}

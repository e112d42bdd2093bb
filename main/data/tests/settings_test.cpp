/*
 * Follows the settings variables from their built-in defaults through the settings files and back.
 * Start-up runs in two steps: the e-declaration group first, then the rest, with values in files
 * taking precedence over defaults. Most tests prepare a folder, run both steps on an empty store
 * and check the store and the files. Others cover the start password, which is kept as a hash, the
 * exact round trip of a file, and the typed handles, which work on the global store.
 */
#include "data/settings.h"

#include <gtest/gtest.h>

#include <fstream>
#include <map>

#include "base/files.h"
#include "base/memfile.h"
#include "base/tests/testing.h"
#include "data/settings_error.h"
#include "data/settings_vars.h"

using namespace tvx;
using namespace tvx::data;
namespace fs = std::filesystem;

namespace {

using DataFolder = tvx::testing::TempFolder;

// Drops the order of the variables, so files compare by content. If a name came twice, the last
// value would stay.
std::map<std::string, Value> as_map(const MemVars& vars) {
    std::map<std::string, Value> m;
    for (const auto& [name, value] : vars) m[name] = value;
    return m;
}

MemVars read_vars(const fs::path& file) {
    // Adds the reader's message to the failure, then returns an empty list so the test can
    // continue.
    auto vars = read_mem_file(file);
    EXPECT_TRUE(vars.ok()) << file << ": " << (vars.ok() ? "" : vars.error().message);
    return vars.ok() ? *vars : MemVars{};
}

// The start-up values that a file of the given mask holds.
std::map<std::string, Value> startup_of(std::string_view mask) {
    std::map<std::string, Value> m;
    // Filters the defaults with the file's own mask, which gives the exact content expected of a
    // file written from them.
    for (const auto& [name, value] : builtin_settings().startup)
        if (mask_matches(mask, name)) m[name] = value;
    // The tax year is set by hand to 2024 for the masks that cover it: PARAM_* does, PARAM_E* does
    // not.
    if (mask_matches(mask, "PARAM_ROK")) m["PARAM_ROK"] = Value("2024");
    return m;
}

// Runs the two steps in the order the tests rely on: settings_startup() must find what
// settings_startup_edek() has already read.
Status start(VarStore& store, const DataFolder& dir) {
    TRYV(settings_startup_edek(store, dir.path()));
    return settings_startup(store, dir.path());
}

}  // namespace

TEST(SettingsStartup, FreshFolderGetsEverySettingsFileFromTheDefaults) {
    DataFolder dir;
    VarStore store;
    ASSERT_TRUE(start(store, dir).ok());

    // Start-up writes the files whose screens write them when missing ...
    for (auto file : {kParamMem, kParamPMem, kParamRMem, kParamZuMem, kTabRyczMem})
        EXPECT_TRUE(settings_file_present(dir.path(), file)) << file;
    // ... and reads the others only when present.
    for (auto file : {kParamEdekMem, kParksgMem, kParamPpkMem, kOlparamMem, kArchpathMem})
        EXPECT_FALSE(settings_file_present(dir.path(), file)) << file;
    // Their screens write them from the defaults when they find them missing.
    for (auto file : {kParamEdekMem, kParksgMem, kParamPpkMem, kOlparamMem, kArchpathMem}) {
        // The result tells whether a file was written: true for the first call, false for the
        // second, which finds the file there.
        auto written = settings_write_if_missing(store, dir.path(), file);
        ASSERT_TRUE(written.ok()) << file;
        EXPECT_TRUE(*written) << file;
        EXPECT_FALSE(*settings_write_if_missing(store, dir.path(), file)) << "written once: " << file;
    }

    for (auto file : {kParamMem, kParamEdekMem, kParksgMem, kParamPMem, kParamPpkMem, kParamRMem, kParamZuMem,
                      kTabRyczMem, kOlparamMem, kArchpathMem}) {
        const SettingsFile* f = settings_file(file);
        ASSERT_NE(f, nullptr);
        auto want = startup_of(f->mask);
        // Guards the comparison below, which would otherwise pass for an empty file whose mask
        // matched nothing.
        ASSERT_FALSE(want.empty()) << file;
        // Compares whole contents, so a missing variable fails the test just as a foreign one
        // does.
        EXPECT_EQ(as_map(read_vars(dir / file)), want) << file;
    }
    EXPECT_EQ(store.get("PARAM_ROK").text(), "2024");
    EXPECT_EQ(store.get("PARAP_PUR").number(), "1.5"_dec);
}

TEST(SettingsStartup, SettingsNamesFitTheFileFormat) {
    // Ten characters is the longest name allowed; PARAM_EDKA uses all of them.
    for (const auto& [name, value] : builtin_settings().startup) EXPECT_LE(name.size(), 10u) << name;
}

TEST(SettingsStartup, FilesOverrideTheDefaultsAndTheirOwnFilesWin) {
    DataFolder dir;
    {
        // This store lives only in the inner block, so the new store can learn the changed values
        // from the files alone.
        VarStore old;
        settings_set_startup_values(old);
        old.set("PARAM_ROK", "2022");
        old.set("PARAM_VAT", Decimal(200000));
        old.set("PARAM_EDMO", "W");  // "param.mem" holds the e-declaration values of its time
        old.set("PARAM_KSLP", "1");
        // Neither PARAM_DRK nor PARAM_CAL may be in the store after start-up, although both are
        // set before param.mem is saved.
        old.set("PARAM_DRK", "stare");
        old.set("PARAM_CAL", Decimal(1));
        // Saved before the next changes, so param.mem says "W" and "1" where paramedek.mem and
        // parksg.mem will say "T" and "2". The order in which start-up reads them decides which
        // value wins.
        ASSERT_TRUE(settings_save(old, dir.path(), kParamMem).ok());
        // Later the e-declaration and ledger screens changed their own files.
        old.set("PARAM_EDMO", "T");
        ASSERT_TRUE(settings_save(old, dir.path(), kParamEdekMem).ok());
        old.set("PARAM_KSLP", "2");
        ASSERT_TRUE(settings_save(old, dir.path(), kParksgMem).ok());
        old.set("OLPARAM_RD", Decimal(30));
        ASSERT_TRUE(settings_save(old, dir.path(), kOlparamMem).ok());
    }
    VarStore store;
    ASSERT_TRUE(start(store, dir).ok());
    EXPECT_EQ(store.get("PARAM_ROK").text(), "2022");
    EXPECT_EQ(store.get("PARAM_VAT").number(), Decimal(200000));
    EXPECT_EQ(store.get("PARAM_EDMO").text(), "T") << "an older param.mem does not undo paramedek.mem";
    EXPECT_EQ(store.get("PARAM_KSLP").text(), "2") << "parksg.mem is read last";
    EXPECT_EQ(store.get("OLPARAM_RD").number(), Decimal(30));
    EXPECT_FALSE(store.has("PARAM_DRK"));
    EXPECT_FALSE(store.has("PARAM_CAL"));
    EXPECT_EQ(store.get("PARAP_PUR").number(), "1.5"_dec) << "untouched groups keep their defaults";
}

TEST(SettingsStartup, EarlyStepReadsTheEdeclarationFileOnly) {
    DataFolder dir;
    {
        // Holds only two variables and no defaults, so whatever else appears in the new store did
        // not come from this file.
        VarStore old;
        old.set("PARAM_EDRV", "M");
        old.set("PARAM_EDSH", "2");
        ASSERT_TRUE(settings_save(old, dir.path(), kParamEdekMem).ok());
    }
    VarStore store;
    ASSERT_TRUE(settings_startup_edek(store, dir.path()).ok());
    EXPECT_EQ(store.get("PARAM_EDRV").text(), "M");
    // Not in the file, so this is the default: the early step fills in its group and then lets the
    // file override it.
    EXPECT_EQ(store.get("PARAM_EIKU").text(), "0671");
    // Shows that the early step leaves the other groups alone.
    EXPECT_FALSE(store.has("PARAM_VAT"));
    // The single entry is the paramedek.mem saved above.
    EXPECT_EQ(std::distance(fs::directory_iterator(dir.path()), fs::directory_iterator()), 1) << "writes nothing";
    ASSERT_TRUE(settings_startup(store, dir.path()).ok());
    // The second step must not put the default back over the value read earlier.
    EXPECT_EQ(store.get("PARAM_EDRV").text(), "M") << "the later step keeps what the early one read";
}

TEST(SettingsStartup, FindsFilesWhateverTheirCase) {
    DataFolder dir;
    // Has one variable only; start-up must find it under the upper-case name and take the rest
    // from the defaults.
    ASSERT_TRUE(write_mem_file(dir / "PARAM.MEM", {{"PARAM_LIN", Decimal(17)}}).ok());
    VarStore store;
    ASSERT_TRUE(start(store, dir).ok());
    EXPECT_EQ(store.get("PARAM_LIN").number(), Decimal(17));
    EXPECT_FALSE(fs::exists(dir / "param.mem")) << "no second file beside the existing one";
}

TEST(SettingsStartup, DamagedFileIsAnErrorAndStaysUntouched) {
    DataFolder dir;
    {
        // The inner block closes the stream, so the bytes are on disk before they are read for the
        // comparison.
        std::ofstream out(dir / "param.mem", std::ios::binary);
        out << "this is not a memory file";
    }
    std::string before = tvx::testing::file_bytes(dir / "param.mem");
    VarStore store;
    auto st = start(store, dir);
    ASSERT_FALSE(st.ok());
    // The message must name the file, since that is how the user learns which one is damaged.
    EXPECT_NE(st.error().message.find("param.mem"), std::string::npos) << st.error().message;
    // Start-up must not replace a file it cannot read with one made from the defaults, or the old
    // settings would be lost.
    EXPECT_EQ(tvx::testing::file_bytes(dir / "param.mem"), before);
}

TEST(SettingsStartup, ClearStartPasswordOfAnOlderFileBecomesAHash) {
    DataFolder dir;
    // The old form is clear text padded with blanks. The padding is not part of the password:
    // "TAJNE" has to match afterwards.
    ASSERT_TRUE(write_mem_file(dir / "param.mem", {{"PARAM_HAS", "TAJNE   "}}).ok());
    VarStore store;
    ASSERT_TRUE(start(store, dir).ok());
    EXPECT_FALSE(start_password_empty(store));
    EXPECT_TRUE(start_password_matches(store, "TAJNE"));
    EXPECT_FALSE(start_password_matches(store, "INNE"));
    // Start-up has to write the file again as well; converting only the store would leave the
    // clear password on disk.
    EXPECT_EQ(tvx::testing::file_bytes(dir / "param.mem").find("TAJNE"), std::string::npos);

    // The second start reads the hash just written. Hashing it once more would change the stored
    // value, and the password would no longer match.
    VarStore again;
    ASSERT_TRUE(start(again, dir).ok());
    EXPECT_EQ(again.get("PARAM_HAS"), store.get("PARAM_HAS")) << "a hash is kept as it is";
}

TEST(StartPassword, SetMatchAndClear) {
    VarStore store;
    settings_set_startup_values(store);
    EXPECT_TRUE(start_password_empty(store));
    // An empty entry matches only while no password is set; after one is set, the same call has to
    // fail.
    EXPECT_TRUE(start_password_matches(store, ""));
    ASSERT_TRUE(start_password_set(store, "HASLO1").ok());
    EXPECT_FALSE(start_password_empty(store));
    EXPECT_NE(store.get("PARAM_HAS").text().find("PBKDF2$"), std::string::npos);
    EXPECT_TRUE(start_password_matches(store, "HASLO1"));
    EXPECT_FALSE(start_password_matches(store, ""));
    // Setting only blanks removes the password. The store then holds eight spaces rather than an
    // empty text or a hash of blanks.
    ASSERT_TRUE(start_password_set(store, "   ").ok());
    EXPECT_TRUE(start_password_empty(store));
    EXPECT_EQ(store.get("PARAM_HAS").text(), "        ");
}

TEST(SettingsFiles, WrittenFileReadsBackIdentically) {
    DataFolder dir;
    VarStore store;
    store.set("PARAR_TXT", "Zażółć gęślą jaźń");
    // 250 characters, nearly all trailing spaces, which have to come back uncut.
    store.set("PARAR_PAD", "edek" + std::string(246, ' '));
    store.set("PARAR_EMP", "");
    store.set("PARAR_INT", Decimal(300000));
    store.set("PARAR_FRC", "0.055"_dec);
    store.set("PARAR_NEG", "-380.50"_dec);
    store.set("PARAR_BIG", "6221.04"_dec);
    store.set("PARAR_DAT", *Date::from_ymd(2022, 6, 1));
    // An empty date must return as an empty date, not as a missing variable.
    store.set("PARAR_NOD", Date());
    store.set("PARAR_YES", true);
    store.set("PARAR_NO", false);
    store.set("PARAR_LST", List{Value(1)});  // not a settings value: left out
    store.set("PARAM_ROK", "2024");          // another group
    ASSERT_TRUE(settings_save(store, dir.path(), kParamRMem).ok());
    std::string first = tvx::testing::file_bytes(dir / "param_r.mem");

    VarStore back;
    auto restored = settings_restore(back, dir.path(), kParamRMem);
    ASSERT_TRUE(restored.ok());
    EXPECT_TRUE(*restored);
    // Thirteen variables were set; the list and the one of another group stay out, which leaves
    // 11.
    EXPECT_EQ(back.size(), 11u);
    for (const auto& name : back.names()) EXPECT_EQ(back.get(name), store.get(name)) << name;
    // Checked as text, because the trailing zero of -380.50 shows whether the number of decimals
    // survived.
    EXPECT_EQ(back.get("PARAR_NEG").number().to_string(), "-380.50");
    EXPECT_FALSE(back.has("PARAR_LST"));
    EXPECT_FALSE(back.has("PARAM_ROK"));

    // Saving what was just read must not alter the file, so repeated reading and saving cannot
    // make it drift.
    ASSERT_TRUE(settings_save(back, dir.path(), kParamRMem).ok());
    EXPECT_EQ(tvx::testing::file_bytes(dir / "param_r.mem"), first) << "byte for byte";
}

TEST(SettingsFiles, MissingFileRestoresNothing) {
    DataFolder dir;
    VarStore store;
    store.set("PARAR_TER", Decimal(60));
    // A missing file is a success with the answer false, and the value already in the store stays.
    auto r = settings_restore(store, dir.path(), kParamRMem);
    ASSERT_TRUE(r.ok());
    EXPECT_FALSE(*r);
    EXPECT_EQ(store.get("PARAR_TER").number(), Decimal(60));
}

TEST(SettingsVars, HandlesReadTheGlobalStore) {
    // The handles take no store argument, so this test has to prepare the global one instead of a
    // local store.
    VarStore& global = VarStore::global();
    settings_set_startup_values(global);
    EXPECT_EQ(PARAM_ROK.get(), "2024");
    EXPECT_EQ(PARAP_PUR.get(), "1.5"_dec);
    EXPECT_EQ(PARAM_KWD.get(), *Date::from_ymd(2022, 7, 1));
    EXPECT_FALSE(STAW_K08W.get());
    EXPECT_EQ(STAW_OHAND.get(), "Handel                  ");
    PARAM_LIN.set(Decimal(12));
    EXPECT_EQ(global.get("PARAM_LIN").number(), Decimal(12));
    // The global store outlives the test; left filled, it would pass these values on to later
    // tests in the same process.
    global.clear();
}

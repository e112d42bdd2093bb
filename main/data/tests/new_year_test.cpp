// The new year's copy on a real data folder: what lands in "OLD2024" byte
// for byte, the years on both sides, an injected failure, an existing
// copy, and a workstation writing meanwhile.
#include <gtest/gtest.h>

#include <fstream>
#include <chrono>
#include <set>
#include <thread>

#include "base/tests/testing.h"
#include "data/new_year.h"
#include "data/settings.h"
#include "data/table_maintenance.h"
#include "dbf/dbf.h"

namespace tvx::data {
namespace {

namespace fs = std::filesystem;

class NewYearTest : public ::testing::Test {
protected:
    void SetUp() override {
        settings_set_startup_values(store);
        store.set("PARAM_ROK", Value("2024"));
        ASSERT_TRUE(settings_save(store, dir.path(), "param.mem").ok());
        ASSERT_TRUE(DBFUTWORZTABELE("firma", dir.path() / "firma.dbf").ok());
        write("notatki.TXT", "tekst");
        write("POLZNAK.DEF", "znaki");
        write("_ABCDEF_.dbf", "bufor raportu");
        write("wydruk.pdf", "nie kopiowany");
        fs::create_directories(dir.path() / "XML");
        fs::create_directories(dir.path() / "FRF");
        write("XML/deklaracja.xml", "<a/>");
        write("FRF/fv.frf", "szablon");
    }
    void write(const std::string& name, const std::string& text) { std::ofstream(dir.path() / name) << text; }
    std::string year_in(const fs::path& folder) {
        VarStore s;
        EXPECT_TRUE(settings_restore(s, folder, "param.mem").ok());
        return s.get("PARAM_ROK").text();
    }
    std::set<std::string> tree(const fs::path& folder) {
        std::set<std::string> out;
        for (const auto& e : fs::recursive_directory_iterator(folder))
            out.insert(fs::relative(e.path(), folder).string());
        return out;
    }

    tvx::testing::TempFolder dir{"tvx-newyear"};
    VarStore store;
};

TEST_F(NewYearTest, TheYearsFilesGoIntoOld2024AndTheFolderMovesOn) {
    const auto year = new_year(store, dir.path());
    ASSERT_TRUE(year.ok()) << year.error().message;
    EXPECT_EQ(*year, "2025");
    const fs::path old = dir.path() / "OLD2024";
    const std::set<std::string> expected{"param.mem", "firma.dbf",          "firma.cdx", "notatki.TXT", "POLZNAK.DEF",
                                         "XML",       "XML/deklaracja.xml", "frf",       "frf/fv.frf",  "xsd"};
    std::set<std::string> got = tree(old);
    // The table's index files are whatever its creation made.
    for (const auto& e : fs::directory_iterator(dir.path()))
        if (e.path().extension() == ".cdx") {
            EXPECT_TRUE(got.count(e.path().filename().string()));
        }
    for (auto it = got.begin(); it != got.end();) it = fs::path(*it).extension() == ".cdx" ? got.erase(it) : ++it;
    std::set<std::string> wanted = expected;
    wanted.erase("firma.cdx");
    EXPECT_EQ(got, wanted);
    for (const char* f : {"firma.dbf", "notatki.TXT", "POLZNAK.DEF"})
        EXPECT_EQ(tvx::testing::file_bytes(old / f), tvx::testing::file_bytes(dir.path() / f)) << f;
    EXPECT_EQ(tvx::testing::file_bytes(old / "frf/fv.frf"), "szablon");
    EXPECT_EQ(year_in(dir.path()), "2025");
    EXPECT_EQ(year_in(old), "2024");
    // A second new year of 2024 never writes over the copy.
    store.set("PARAM_ROK", Value("2024"));
    const auto again = new_year(store, dir.path());
    ASSERT_FALSE(again.ok());
    EXPECT_EQ(again.error().code, kErrOldYearExists);
    EXPECT_EQ(store.get("PARAM_ROK").text(), "2024");
}

TEST_F(NewYearTest, AFailedCopyLeavesNoFolderAndKeepsTheYear) {
    const std::set<std::string> before = tree(dir.path());
    int copies = 0;
    NewYearHooks hooks;
    hooks.copy = [&](const fs::path& from, const fs::path& to) -> Status {
        if (++copies == 3) return Error(kErrNewYearCopy, "brak miejsca na dysku");
        fs::copy_file(from, to);
        return {};
    };
    const auto year = new_year(store, dir.path(), hooks);
    ASSERT_FALSE(year.ok());
    EXPECT_NE(year.error().message.find("Nie udało się skopiować pliku "), std::string::npos) << year.error().message;
    EXPECT_NE(year.error().message.find("brak miejsca na dysku"), std::string::npos);
    EXPECT_EQ(tree(dir.path()), before) << "no OLD2024 and no partial copy";
    EXPECT_EQ(year_in(dir.path()), "2024");
    EXPECT_EQ(store.get("PARAM_ROK").text(), "2024");
}

TEST_F(NewYearTest, AWorkstationInTheYearIsWaitedForUntilItLeaves) {
    auto other = dbf::Table::open(dir.path() / "firma.dbf", {dbf::Share::Shared, dbf::Access::ReadWrite});
    ASSERT_TRUE(other.ok());
    ASSERT_TRUE((*other)->lock_append());
    ASSERT_TRUE((*other)->append_blank().ok());
    ASSERT_TRUE((*other)->commit().ok());
    ASSERT_TRUE((*other)->lock_record(1)) << "a workstation in the middle of a posting";
    std::vector<std::string> waited;
    NewYearHooks hooks;
    hooks.wait = [&](const std::string& table) {
        waited.push_back(table);
        // Its posting ends; the year is free only once it leaves.
        if (waited.size() == 2) (*other)->unlock_all();
        if (waited.size() == 3) other->reset();
        return true;
    };
    ASSERT_TRUE(copy_year(dir.path(), "2024", hooks).ok());
    EXPECT_EQ(waited, (std::vector<std::string>{"firma.dbf", "firma.dbf", "firma.dbf"}));
    EXPECT_TRUE(fs::exists(dir.path() / "OLD2024" / "firma.dbf"));
}

// The year a posting checks is kept between postings; a folder that had no
// "param.mem" learns of one made or renamed into it at the next look, in
// either letter case.
TEST(FolderYear, AParamFileThatAppearsInAFolderWithoutOneIsRead) {
    for (const char* name : {"param.mem", "PARAM.MEM"}) {
        SCOPED_TRACE(name);
        tvx::testing::TempFolder dir{"tvx-folderyear"};
        EXPECT_EQ(folder_year(dir.path()), std::nullopt);
        // Past the moments in which the folder is always listed again.
        std::this_thread::sleep_for(std::chrono::milliseconds(120));
        EXPECT_EQ(folder_year(dir.path()), std::nullopt);
        VarStore store;
        settings_set_startup_values(store);
        store.set("PARAM_ROK", Value("2025"));
        ASSERT_TRUE(settings_save(store, dir.path(), name).ok());
        EXPECT_EQ(folder_year(dir.path()), std::optional<std::string>("2025"));
    }
}

// A folder's "param.mem" written again with another year (as the new year
// writes it, whole) is read again at the next look, whatever its letter
// case; the years between are the ones the file held then.
TEST(FolderYear, AParamFileWrittenAgainIsReadAgain) {
    for (const char* name : {"param.mem", "PARAM.MEM"}) {
        SCOPED_TRACE(name);
        tvx::testing::TempFolder dir{"tvx-folderyear"};
        VarStore store;
        settings_set_startup_values(store);
        for (const char* year : {"2024", "2025", "2026"}) {
            store.set("PARAM_ROK", Value(year));
            ASSERT_TRUE(settings_save(store, dir.path(), name).ok());
            EXPECT_EQ(folder_year(dir.path()), std::optional<std::string>(year));
            EXPECT_EQ(folder_year(dir.path()), std::optional<std::string>(year));
        }
    }
}

}  // namespace
}  // namespace tvx::data

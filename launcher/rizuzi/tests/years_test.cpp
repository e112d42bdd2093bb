/*
 * Checks how the launcher's list of years is built: the sort key made from a folder name, then the
 * order and contents of the list, using scratch folders.
 */
#include "rizuzi/years.h"

#include "fixture.h"

namespace tvx::rizuzi {
namespace {

using testing::put;
using testing::Scratch;

TEST(YearList, SortKeyReadsOld9AsNineteenNinety) {
    // Short years get "19" put before their digits, so OLD98 becomes OLD1998 and sorts below
    // OLD2005, while the single digit of OLD9 gives OLD199. Letters become capitals.
    struct Case {
        const char* name;
        const char* key;
    } cases[] = {
        {"OLD2021", "OLD2021"}, {"OLD98", "OLD1998"},   {"old99", "OLD1999"},
        {"OLD9", "OLD199"},     {"OLD2005", "OLD2005"}, {"OLDx", "OLDX"},
    };
    for (const auto& c : cases) EXPECT_EQ(year_sort_key(c.name), c.key) << c.name;
}

TEST(YearList, CurrentYearFirstThenOldFoldersNewestFirst) {
    Scratch s;
    for (const char* d : {"OLD2021", "OLD98", "OLD2005", "old2010", "XML", "OLDER_NOTES"})
        std::filesystem::create_directories(s.root() / d);
    put(s.root() / "OLD2030", "a file, not a year");
    put(s.root() / "OLD2005" / "RIZUZI", "");

    auto years = list_years(s.root());
    std::vector<std::string> dirs;
    for (const auto& y : years) dirs.push_back(y.dir);
    // Descending by key: the E of OLDER_NOTES sorts above a digit, so it precedes OLD2021. XML
    // lacks the prefix and OLD2030 is a file, so neither appears.
    EXPECT_EQ(dirs, (std::vector<std::string>{"", "OLDER_NOTES", "OLD2021", "old2010", "OLD2005", "OLD98"}));
    ASSERT_EQ(years.size(), 6u);
    EXPECT_TRUE(years[0].has_launcher);
    EXPECT_FALSE(years[2].has_launcher);
    EXPECT_TRUE(years[4].has_launcher);  // its own launcher, found whatever the letter case
    for (const auto& y : years) {
        EXPECT_EQ(y.tryb, kTrybGraphic);
        EXPECT_EQ(y.ekran, kEkranDefault);
    }
}

TEST(YearList, EmptyOrMissingFolderHasOnlyTheCurrentYear) {
    Scratch s;
    EXPECT_EQ(list_years(s.root()).size(), 1u);
    EXPECT_EQ(list_years(s.root() / "none").size(), 1u);
}

}  // namespace
}  // namespace tvx::rizuzi

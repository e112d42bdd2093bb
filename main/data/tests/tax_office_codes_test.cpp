// The tax-office code table: names by code, and the offices the official
// list holds per province.
#include <gtest/gtest.h>

#include <map>

#include "data/tax_office_codes.h"

namespace tvx::data {
namespace {

// Only a full four-character code finds an office. The prefix "147" and the longer "14711" must
// both miss although "1471" is listed, and the unlisted "0201" and the empty code miss too. A miss
// gives an empty name, not an error.
TEST(TaxOfficeCodes, NamesByCode) {
    const std::pair<std::string_view, std::string_view> cases[] = {
        {"1471", "PIERWSZY MAZOWIECKI URZĄD SKARBOWY W WARSZAWIE"},
        {"0202", "URZĄD SKARBOWY W BOLESŁAWCU"},
        {"0224", "URZĄD SKARBOWY WROCŁAW-FABRYCZNA"},
        {"0229", "PIERWSZY URZĄD SKARBOWY WE WROCŁAWIU"},
        {"3072", "DRUGI WIELKOPOLSKI URZĄD SKARBOWY W KALISZU"},
        {"3271", "ZACHODNIOPOMORSKI URZĄD SKARBOWY W SZCZECINIE"},
        {"9999", ""},
        {"0201", ""},
        {"", ""},
        {"147", ""},
        {"14711", ""},
    };
    for (const auto& [code, name] : cases) EXPECT_EQ(KODUS2NAZWA(code), name) << code;
}

TEST(TaxOfficeCodes, TheOfficialListPerProvince) {
    const auto codes = tax_office_codes();
    // Stops here on a wrong size, so front() and back() below never touch an empty table.
    ASSERT_EQ(codes.size(), 400u);
    EXPECT_EQ(codes.front().code, "0202");
    EXPECT_EQ(codes.back().code, "3271");
    std::map<std::string, int> per_province;
    std::vector<std::string_view> province_offices;
    for (const auto& c : codes) {
        ++per_province[std::string(c.code.substr(0, 2))];
        // The first two digits give the province and the last two the office: "1472" counts under
        // "14" and, ending in "72", is also collected.
        const auto office = c.code.substr(2);
        if (office == "71" || office == "72" || office == "73") province_offices.push_back(c.code);
    }
    const std::map<std::string, int> expected = {
        {"02", 34}, {"04", 23}, {"06", 22}, {"08", 14}, {"10", 29}, {"12", 28}, {"14", 51}, {"16", 13},
        {"18", 23}, {"20", 15}, {"22", 21}, {"24", 37}, {"26", 15}, {"28", 16}, {"30", 39}, {"32", 20},
    };
    // The sixteen counts add up to the 400 checked above, so a code moved between provinces fails
    // here even when the total still fits.
    EXPECT_EQ(per_province, expected);
    // Vectors compare in order, so these twenty codes must also stand in ascending order in the
    // table.
    EXPECT_EQ(province_offices, (std::vector<std::string_view>{"0271", "0471", "0671", "0871", "1071", "1271", "1471",
                                                               "1472", "1473", "1671", "1871", "2071", "2271", "2471",
                                                               "2472", "2671", "2871", "3071", "3072", "3271"}));
}

}  // namespace
}  // namespace tvx::data

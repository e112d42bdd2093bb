// The year entries of the launcher: the current year's folder (the program
// folder) and its archived years in sub-folders named "OLD" + the year.
#pragma once

#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace tvx::rizuzi {

namespace fs = std::filesystem;

// Display mode `Tryb`: 1 graphic window ("//gtwvt"), anything else text console.
inline constexpr int kTrybGraphic = 1;
inline constexpr int kTrybText = 0;
// Window size `Ekran`: 0 default size, 1 maximised, 2 full screen ("//pelnyekran").
inline constexpr int kEkranDefault = 0;
inline constexpr int kEkranMaximised = 1;
inline constexpr int kEkranFull = 2;

// One button of the launcher (TWpisMenu).
struct YearEntry {
    std::string dir;  // sub-folder of the program folder, "" for the current year
    int tryb = kTrybGraphic;
    int ekran = kEkranDefault;
    bool has_launcher = true;  // the folder holds its own launcher "rizuzi"

    bool current() const { return dir.empty(); }
};

// The name under which entries sort newest first: upper case, with a leading
// "OLD9" read as "OLD199" so that the folder of 98 sorts as 1998.
std::string year_sort_key(std::string_view name);

// The current year first, then every "OLD*" folder of `base` newest first.
std::vector<YearEntry> list_years(const fs::path& base);

// The folder of an entry.
fs::path entry_folder(const fs::path& base, const YearEntry& e);

// A file of `folder` named `name` whatever its letter case (exact spelling
// first); nothing when absent.
std::optional<fs::path> find_ci(const fs::path& folder, std::string_view name);

bool iequals(std::string_view a, std::string_view b);
std::string ascii_upper(std::string_view s);

}  // namespace tvx::rizuzi

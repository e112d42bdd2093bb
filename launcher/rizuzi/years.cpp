/*
 * Finds the launcher's year folders on disk and orders them. list_years() takes the sub-folders of
 * the base whose names start with "OLD", sorts them by year_sort_key() and puts the current year
 * in front; entry_folder() turns an entry back into its path. Folder errors are not reported: a
 * listing that fails just ends early.
 */
#include "rizuzi/years.h"

#include <algorithm>
#include <system_error>

namespace tvx::rizuzi {

std::string ascii_upper(std::string_view s) {
    std::string out(s);
    for (char& c : out)
        if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
    return out;
}

bool iequals(std::string_view a, std::string_view b) {
    return a.size() == b.size() && ascii_upper(a) == ascii_upper(b);
}

std::string year_sort_key(std::string_view name) {
    std::string key = ascii_upper(name);
    // "OLD98" becomes "OLD199" + "8" = "OLD1998", which sorts below "OLD2023"; a name already
    // written "OLD1998" is left alone.
    if (key.starts_with("OLD9")) key = "OLD199" + key.substr(4);
    return key;
}

std::optional<fs::path> find_ci(const fs::path& folder, std::string_view name) {
    std::error_code ec;
    fs::path exact = folder / std::string(name);
    if (fs::exists(exact, ec)) return exact;
    // The exact name was missing, so the first entry equal but for ASCII letter case wins.
    for (fs::directory_iterator it(folder, ec), end; !ec && it != end; it.increment(ec)) {
        if (iequals(it->path().filename().string(), name)) return it->path();
    }
    return std::nullopt;
}

fs::path entry_folder(const fs::path& base, const YearEntry& e) { return e.current() ? base : base / e.dir; }

std::vector<YearEntry> list_years(const fs::path& base) {
    std::vector<YearEntry> old;
    std::error_code ec;
    for (fs::directory_iterator it(base, ec), end; !ec && it != end; it.increment(ec)) {
        std::string name = it->path().filename().string();
        std::error_code dir_ec;
        if (!ascii_upper(name).starts_with("OLD") || !it->is_directory(dir_ec)) continue;
        YearEntry e;
        e.dir = name;
        e.has_launcher = find_ci(it->path(), "rizuzi").has_value();
        old.push_back(std::move(e));
    }
    std::stable_sort(old.begin(), old.end(), [](const YearEntry& a, const YearEntry& b) {
        std::string ka = year_sort_key(a.dir), kb = year_sort_key(b.dir);
        // Names with equal keys, such as "OLD98" and "OLD1998", fall back to the raw name, so
        // their order does not depend on the listing.
        return ka != kb ? ka > kb : a.dir > b.dir;
    });
    std::vector<YearEntry> all;
    all.push_back(YearEntry{});
    all.insert(all.end(), old.begin(), old.end());
    return all;
}

}  // namespace tvx::rizuzi

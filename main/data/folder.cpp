#include "data/folder.h"

#include "base/files.h"
#include "base/os_errors.h"

#include <unistd.h>

#include <algorithm>
#include <string>
#include <system_error>

#include "data/dictionary.h"
#include "data/dictionary_internal.h"

namespace tvx::data {

namespace fs = std::filesystem;

fs::path folder_or_current(const fs::path& folder) { return folder.empty() ? fs::path(".") : folder; }

std::optional<fs::path> find_file(const fs::path& folder, std::string_view name) {
    return find_existing_nocase(folder_or_current(folder) / fs::path(std::string(name)));
}

Result<std::vector<fs::path>> list_files(const fs::path& folder, std::string_view extension) {
    const fs::path base = folder_or_current(folder);
    const std::string wanted = detail::lower(extension);
    std::vector<fs::path> out;
    std::error_code ec;
    fs::directory_iterator it(base, ec);
    if (ec) return Error(kErrFolder, "Nie można odczytać folderu " + base.string() + ": " + os_error_text(ec));
    for (fs::directory_iterator end; it != end; it.increment(ec)) {
        if (ec) return Error(kErrFolder, "Nie można odczytać folderu " + base.string() + ": " + os_error_text(ec));
        if (!it->is_regular_file(ec)) continue;
        if (detail::lower(it->path().extension().string()) == wanted) out.push_back(it->path());
    }
    std::sort(out.begin(), out.end());
    return out;
}

Status lay_report_templates(const fs::path& templates, const fs::path& folder) {
    std::error_code ec;
    if (!fs::is_directory(templates, ec)) return {};
    const auto given = TRY(list_files(templates, ".frf"));
    if (given.empty()) return {};
    const fs::path base = folder_or_current(folder);
    const std::optional<fs::path> found = find_file(base, "frf");
    const fs::path target = found ? *found : base / "frf";
    // The templates already there are found in one reading of the folder:
    // start-up's, or this scope's when it is called alone.
    FolderListingScope listing;
    bool made = false;
    // What follows in start-up sees the templates laid here.
    const auto laid = [&](Status status) {
        if (made) {
            forget_folder_reading(base);
            forget_folder_reading(target);
        }
        return status;
    };
    for (const fs::path& from : given) {
        const std::string name = from.filename().string();
        const std::optional<fs::path> there = find_regular_nocase(target / name);
        if (there && fs::file_size(*there, ec) > 0 && !ec) continue;
        if (!made) {
            fs::create_directories(target, ec);
            if (ec)
                return Error(kErrFolder, "Nie można utworzyć folderu " + target.string() + ": " + os_error_text(ec));
            made = true;
        }
        const fs::path to = there ? *there : target / name;
        const fs::path temporary = target / ("." + name + ".tmp-" + std::to_string(::getpid()));
        fs::copy_file(from, temporary, fs::copy_options::overwrite_existing, ec);
        if (!ec) fs::rename(temporary, to, ec);
        if (ec) {
            std::error_code ignored;
            fs::remove(temporary, ignored);
            return laid(Error(kErrFolder, "Nie udało się skopiować wzoru wydruku " + name + " do " + target.string() +
                                              ": " + os_error_text(ec)));
        }
    }
    return laid({});
}

}  // namespace tvx::data

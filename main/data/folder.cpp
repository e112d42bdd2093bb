#include "data/folder.h"

#include "base/files.h"
#include "base/os_errors.h"

#include <algorithm>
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

}  // namespace tvx::data

#include "data/folder.h"

#include "base/files.h"
#include "base/os_errors.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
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

namespace {

// The names of the regular ".frf" files of the program's templates folder,
// sorted: one reading of the folder, whose entries tell a regular file
// themselves (only a link or an entry of unknown type is looked at), and no
// path made for each name.
Result<std::vector<std::string>> template_names(const fs::path& templates) {
    const auto failed = [&](int err) {
        return Error(kErrFolder, "Nie można odczytać folderu " + templates.string() + ": " + os_error_text(err));
    };
    DIR* dir = ::opendir(templates.c_str());
    if (dir == nullptr) return failed(errno);
    std::vector<std::string> names;
    for (;;) {
        errno = 0;
        const dirent* e = ::readdir(dir);
        if (e == nullptr) break;
        const std::string_view name = e->d_name;
        // "x.frf" in any letter case; ".frf" alone has no extension.
        if (name.size() <= 4 || detail::lower(name.substr(name.size() - 4)) != ".frf") continue;
        bool regular = e->d_type == DT_REG;
        if (e->d_type == DT_LNK || e->d_type == DT_UNKNOWN) {
            struct stat st {};
            regular = ::fstatat(::dirfd(dir), e->d_name, &st, 0) == 0 && S_ISREG(st.st_mode);
        }
        if (regular) names.emplace_back(name);
    }
    const int err = errno;
    ::closedir(dir);
    if (err != 0) return failed(err);
    std::sort(names.begin(), names.end());
    return names;
}

}  // namespace

namespace {

// Lays `names`, templates of `templates`, into the data folder's "frf" (an
// existing one whatever its letter case, else made): each one missing there,
// or left empty.
Status lay_templates(const fs::path& templates, const fs::path& folder, const std::vector<std::string>& names) {
    std::error_code ec;
    const fs::path base = folder_or_current(folder);
    const std::optional<fs::path> found = find_file(base, "frf");
    const fs::path target = found ? *found : base / "frf";
    // The templates already there are looked at through the folder's
    // descriptor, each with one look at the disk; another spelling of a name
    // is found in one reading of the folder: start-up's, or this scope's when
    // it is called alone.
    FolderListingScope listing;
    const int target_dir = ::open(target.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);  // -1: none yet
    bool made = false;
    // What follows in start-up sees the templates laid here.
    const auto laid = [&](Status status) {
        if (target_dir >= 0) ::close(target_dir);
        if (made) {
            forget_folder_reading(base);
            forget_folder_reading(target);
        }
        return status;
    };
    for (const std::string& name : names) {
        std::optional<fs::path> there;
        struct stat st {};
        if (target_dir >= 0 && ::fstatat(target_dir, name.c_str(), &st, 0) == 0) {
            // A template left empty is laid again; what is there in its
            // place and is no file stays, and the rename below says so.
            if (S_ISREG(st.st_mode)) {
                if (st.st_size > 0) continue;
                there = target / name;
            }
        } else {
            there = find_regular_nocase(target / name);
            if (there && fs::file_size(*there, ec) > 0 && !ec) continue;
        }
        if (!made) {
            fs::create_directories(target, ec);
            if (ec)
                return laid(
                    Error(kErrFolder, "Nie można utworzyć folderu " + target.string() + ": " + os_error_text(ec)));
            made = true;
        }
        const fs::path from = templates / name;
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

}  // namespace

Status lay_report_templates(const fs::path& templates, const fs::path& folder) {
    std::error_code ec;
    if (!fs::is_directory(templates, ec)) return {};
    const auto given = TRY(template_names(templates));
    if (given.empty()) return {};
    return lay_templates(templates, folder, given);
}

Status lay_report_template(const fs::path& templates, const fs::path& folder, std::string_view name) {
    const auto plain = [](std::string_view n) {
        return !n.empty() && n != "." && n != ".." && n.find_first_of("/\\") == std::string_view::npos;
    };
    std::vector<std::string> names;
    if (!plain(name)) return {};
    names.emplace_back(name);
    // A template laid out as another one's part names that one in its
    // first lines: <report extends="base.frf" ...>.
    auto bytes = read_file(templates / names.front());
    if (!bytes.ok()) return {};  // the program has no such template
    const std::string_view text = *bytes;
    constexpr std::string_view kExtends = "extends=\"";
    if (const size_t at = text.substr(0, 4096).find(kExtends); at != std::string_view::npos) {
        const size_t from = at + kExtends.size();
        const size_t to = text.find('"', from);
        const std::string_view base = to == std::string_view::npos ? std::string_view() : text.substr(from, to - from);
        std::error_code ec;
        if (plain(base) && fs::is_regular_file(templates / std::string(base), ec)) names.emplace_back(base);
    }
    return lay_templates(templates, folder, names);
}

}  // namespace tvx::data

#include "data/new_year.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <time.h>
#include <unistd.h>

#include <memory>
#include <mutex>
#include <vector>

#include "base/files.h"
#include "base/memfile.h"
#include "base/os_errors.h"
#include "data/settings.h"
#include "dbf/dbf.h"
#include "dbf/folder_hold.h"

namespace tvx::data {

namespace fs = std::filesystem;

namespace {

std::string lower(std::string_view s) {
    std::string out(s);
    for (char& c : out) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    return out;
}

// A small wildcard match ("*" any run, "?" one character), letters in any case.
bool matches(std::string_view name, std::string_view pattern) {
    if (pattern.empty()) return name.empty();
    if (pattern[0] == '*') {
        for (size_t i = 0; i <= name.size(); ++i)
            if (matches(name.substr(i), pattern.substr(1))) return true;
        return false;
    }
    if (name.empty()) return false;
    if (pattern[0] != '?' &&
        std::tolower(static_cast<unsigned char>(pattern[0])) != std::tolower(static_cast<unsigned char>(name[0])))
        return false;
    return matches(name.substr(1), pattern.substr(1));
}

constexpr std::string_view kPatterns[] = {"*.dbf", "*.fpt",  "*.cdx",  "*.mem", "*.txt", "*.kdu", "*.bat", "*.com",
                                          "rar.*", "ind*.*", "pol*.*", "*.exe", "7z.*",  "*.dll", "*.ini"};

Status byte_copy(const fs::path& from, const fs::path& to) {
    std::error_code ec;
    fs::copy_file(from, to, fs::copy_options::none, ec);
    if (ec) return Error(kErrNewYearCopy, os_error_text(ec));
    return {};
}

}  // namespace

bool report_buffer(std::string_view name) {
    return matches(name, "_??????_.dbf") || matches(name, "_??????_.fpt") || matches(name, "_??????_.cdx");
}

bool copied_to_old_year(std::string_view name) {
    if (report_buffer(name)) return false;
    for (std::string_view p : kPatterns)
        if (matches(name, p)) return true;
    return false;
}

Status copy_year(const fs::path& folder, std::string_view old_year, const NewYearHooks& hooks,
                 const std::function<Status()>& then) {
    const std::string target_name = "OLD" + std::string(old_year);
    std::error_code ec;
    for (const auto& e : fs::directory_iterator(folder, ec))
        if (lower(e.path().filename().string()) == lower(target_name))
            return Error(kErrOldYearExists, "Folder " + e.path().filename().string() + " już istnieje");
    const auto copy = hooks.copy ? hooks.copy : byte_copy;
    const fs::path temp = folder / ("." + target_name + ".tmp" + std::to_string(::getpid()));
    fs::remove_all(temp, ec);
    const auto fail = [&](const std::string& file, const Error& e) {
        std::error_code ignored;
        fs::remove_all(temp, ignored);
        return Error(kErrNewYearCopy, "Nie udało się skopiować pliku " + file + ": " + e.message);
    };
    // The year whole, as a restore takes it: nobody may post into the
    // folder between the copy and the year's move on.
    dbf::HoldOptions hold;
    hold.how = dbf::Hold::Exclusive;
    hold.skip = report_buffer;
    if (hooks.wait) hold.wait = hooks.wait;
    auto held = dbf::hold_tables(folder, hold);
    // The table the wait named already; the refusal says what it means.  A
    // file that could not be opened or read is told as it is.
    if (!held.ok())
        return held.error().code == dbf::kErrBusy
                   ? Error(kErrNewYearLock, "Nowy rok nie został rozpoczęty - rok jest otwarty na innym stanowisku")
                   : Error(kErrNewYearLock, held.error().message);
    if (!fs::create_directory(temp, ec)) return Error(kErrNewYearCopy, "Nie można utworzyć folderu " + temp.string());
    for (const auto& e : fs::directory_iterator(folder, ec)) {
        const std::string name = e.path().filename().string();
        if (!e.is_regular_file() || !copied_to_old_year(name)) continue;
        if (Status s = copy(e.path(), temp / name); !s.ok()) return fail(name, s.error());
    }
    for (std::string_view sub : {"XML", "frf", "xsd"}) {
        fs::create_directory(temp / sub, ec);
        const fs::path from = find_nocase(folder / sub);
        if (!fs::is_directory(from, ec)) continue;
        for (const auto& e : fs::directory_iterator(from, ec)) {
            if (!e.is_regular_file()) continue;
            const std::string name = e.path().filename().string();
            if (Status s = copy(e.path(), temp / sub / name); !s.ok())
                return fail(std::string(sub) + "/" + name, s.error());
        }
    }
    fs::rename(temp, folder / target_name, ec);
    if (ec) return fail(target_name, Error(kErrNewYearCopy, os_error_text(ec)));
    if (then) {
        if (Status s = then(); !s.ok()) {
            fs::remove_all(folder / target_name, ec);
            return s;
        }
    }
    return {};
}

std::optional<std::string> folder_year(const fs::path& folder) {
    // Every posting asks before it commits, so the answer is kept with the
    // file's identity (inode, size, change time): a stat a posting, and the
    // folder's letter-case search and the file's reading only when
    // "param.mem" was written since (it is replaced whole, so a new year
    // brings a new inode).  A folder without the file keeps that answer
    // with the folder's own identity and times, which a file made or
    // renamed into it moves: a posting there lists no folder either.  (A
    // folder changed in the last moments is listed again: a file made in
    // the same tick of the clock would leave its times as they were.)
    // The folder is held open by its handle for those looks, so that each
    // walks no path but the file's own name: the folder a posting writes
    // into is the one found here, whose tables stay where they are.
    struct Known {
        fs::path folder, file;
        struct stat st {};
        std::optional<std::string> year;
        int dir = -1;  // the folder's handle (O_PATH), or -1
    };
    static std::mutex guard;
    static Known known;
    std::lock_guard lock(guard);
    const auto same = [](const struct stat& a, const struct stat& b) {
        return a.st_ino == b.st_ino && a.st_dev == b.st_dev && a.st_size == b.st_size &&
               a.st_mtim.tv_sec == b.st_mtim.tv_sec && a.st_mtim.tv_nsec == b.st_mtim.tv_nsec &&
               a.st_ctim.tv_sec == b.st_ctim.tv_sec && a.st_ctim.tv_nsec == b.st_ctim.tv_nsec;
    };
    struct stat st {};
    if (!known.folder.empty() && known.folder == folder) {
        if (known.file.empty()) {
            const int r = known.dir >= 0 ? ::fstat(known.dir, &st) : ::stat(folder.c_str(), &st);
            if (r == 0 && same(st, known.st)) return std::nullopt;
        } else {
            const int r = known.dir >= 0 ? ::fstatat(known.dir, known.file.filename().c_str(), &st, 0)
                                         : ::stat(known.file.c_str(), &st);
            if (r == 0 && S_ISREG(st.st_mode) && same(st, known.st)) return known.year;
        }
    }
    if (known.dir >= 0) ::close(known.dir);
    known = {};
    struct stat dir {};
    const bool dir_known = ::stat(folder.c_str(), &dir) == 0;
    // The handle is the folder's only when it names what the path named;
    // a relative path names another folder once the working one changes.
    const auto hold = [&]() {
        if (!folder.is_absolute()) return -1;
        const int fd = ::open(folder.c_str(), O_PATH | O_DIRECTORY | O_CLOEXEC);
        struct stat held {};
        if (fd >= 0 && dir_known && ::fstat(fd, &held) == 0 && held.st_ino == dir.st_ino && held.st_dev == dir.st_dev)
            return fd;
        if (fd >= 0) ::close(fd);
        return -1;
    };
    const fs::path file = find_nocase(folder / "param.mem");
    if (::stat(file.c_str(), &st) != 0 || !S_ISREG(st.st_mode)) {
        struct timespec now {};
        ::clock_gettime(CLOCK_REALTIME, &now);
        const long long age_ms =
            (now.tv_sec - dir.st_mtim.tv_sec) * 1000LL + (now.tv_nsec - dir.st_mtim.tv_nsec) / 1000000;
        if (dir_known && age_ms > 50) known = {folder, {}, dir, std::nullopt, hold()};
        return std::nullopt;
    }
    auto vars = read_mem_file(file);
    if (!vars.ok()) return std::nullopt;
    std::optional<std::string> year;
    for (const auto& [name, value] : *vars)
        if (name == "PARAM_ROK" && value.is_text()) year = value.text();
    // The file's look through the handle needs the file in that folder.
    known = {folder, file, st, year, file.parent_path() == folder ? hold() : -1};
    return year;
}

Result<std::string> new_year(VarStore& store, const fs::path& folder, const NewYearHooks& hooks) {
    const std::string old_year = store.get("PARAM_ROK").text();
    const int year = std::atoi(old_year.c_str());
    if (year < 1000 || year > 9998) return Error(kErrNewYearCopy, "Nieprawidłowy rok ewidencyjny " + old_year);
    const std::string next = std::to_string(year + 1);
    TRYV(copy_year(folder, old_year, hooks, [&]() -> Status {
        store.set("PARAM_ROK", Value(next));
        if (Status s = settings_save(store, folder, "param.mem"); !s.ok()) {
            store.set("PARAM_ROK", Value(old_year));
            return s;
        }
        return {};
    }));
    return next;
}

}  // namespace tvx::data

/*
 * File helpers for backup and restore: matching names without regard to case, listing what an
 * archive takes, reading and stamping files, and merging one folder into another. Functions that
 * can fail report it in their result, except remove_quietly, which drops errors, and
 * archive_items, which returns what it could read.
 */
#include "rizuzi/files.h"

#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <sstream>
#include <system_error>
#include <vector>

#include "rizuzi/errors.h"
#include "rizuzi/years.h"

namespace tvx::rizuzi {

bool ends_with_ci(std::string_view name, std::string_view suffix) {
    // The length is compared first: for "a" and ".dbf" the subtraction would wrap round and substr
    // would throw.
    return name.size() >= suffix.size() && iequals(name.substr(name.size() - suffix.size()), suffix);
}

bool starts_with_ci(std::string_view name, std::string_view prefix) {
    return name.size() >= prefix.size() && iequals(name.substr(0, prefix.size()), prefix);
}

// For cleaning up when the outcome is already decided; a path that does not exist is no error
// either.
void remove_quietly(const fs::path& p) {
    std::error_code ec;
    fs::remove_all(p, ec);
}

std::vector<std::string> archive_items(const fs::path& folder, bool (*keep)(std::string_view name)) {
    std::vector<std::string> files, xml;
    std::error_code ec;
    for (fs::directory_iterator it(folder, ec), end; !ec && it != end; it.increment(ec)) {
        std::string name = it->path().filename().string();
        std::error_code kind_ec;
        if (it->is_directory(kind_ec)) {
            // The only subfolder taken, in any letter case and under its real name. Its entries
            // bypass `keep`.
            if (iequals(name, "XML")) {
                std::error_code xml_ec;
                for (fs::directory_iterator x(it->path(), xml_ec), xend; !xml_ec && x != xend; x.increment(xml_ec))
                    xml.push_back(name + "/" + x->path().filename().string());
            }
            continue;
        }
        if (!it->is_regular_file(kind_ec)) continue;
        if (keep(name)) files.push_back(name);
    }
    // Directory order is not defined; sorting gives the same list for the same folder.
    std::sort(files.begin(), files.end());
    std::sort(xml.begin(), xml.end());
    files.insert(files.end(), xml.begin(), xml.end());
    return files;
}

std::optional<std::string> read_file(const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    // A file that cannot be opened gives nullopt, an empty one an empty string.
    if (!in) return std::nullopt;
    std::ostringstream buf;
    buf << in.rdbuf();
    return buf.str();
}

std::optional<FileStamp> stamp_of(const fs::path& path) {
    struct stat st {};
    if (::stat(path.c_str(), &st) != 0) return std::nullopt;
    FileStamp s;
    s.dev = st.st_dev;
    s.ino = st.st_ino;
    s.size = st.st_size;
    // Widened to 64 bits before multiplying: 2 s and 5 ns give 2000000005.
    s.mtime_ns = int64_t(st.st_mtim.tv_sec) * 1000000000 + st.st_mtim.tv_nsec;
    return s;
}

Status merge_move(const fs::path& from, const fs::path& to) {
    std::error_code ec;
    std::vector<fs::path> items;
    // The names are collected first, because moving entries out of a folder while iterating over
    // it could skip some.
    for (fs::directory_iterator it(from, ec), end; !ec && it != end; it.increment(ec)) items.push_back(it->path());
    if (ec) return error(Err::FileSystem, from.string() + ": " + ec.message());
    for (const auto& src : items) {
        std::string name = src.filename().string();
        auto existing = find_ci(to, name);
        // symlink_status does not follow links, so a link to a folder is moved as a link and never
        // entered.
        bool src_dir = fs::is_directory(fs::symlink_status(src, ec));
        // Two folders are merged: what only the target holds stays, and the emptied source folder
        // is removed.
        if (existing && src_dir && fs::is_directory(fs::symlink_status(*existing, ec))) {
            TRYV(merge_move(src, *existing));
            fs::remove(src, ec);
            continue;
        }
        if (existing && existing->filename() != src.filename()) {
            // The same name in another letter case is the same file to the program.
            fs::remove_all(*existing, ec);
            if (ec) return error(Err::FileSystem, existing->string() + ": " + ec.message());
        } else if (existing && src_dir != fs::is_directory(fs::symlink_status(*existing, ec))) {
            // A rename cannot put a file over a folder or a folder over a file, so the old entry
            // goes first.
            fs::remove_all(*existing, ec);
            if (ec) return error(Err::FileSystem, existing->string() + ": " + ec.message());
        }
        fs::rename(src, to / name, ec);
        if (ec) return error(Err::FileSystem, (to / name).string() + ": " + ec.message());
    }
    return {};
}

Result<fs::path> make_temp_dir(const fs::path& parent, std::string_view prefix) {
    std::string tmpl = (parent / (std::string(prefix) + "XXXXXX")).string();
    // mkdtemp writes the chosen name over the X's, so it needs a writable buffer ending in NUL.
    // The caller removes the folder.
    std::vector<char> buf(tmpl.begin(), tmpl.end());
    buf.push_back('\0');
    if (!::mkdtemp(buf.data())) return error(Err::FileSystem, tmpl + ": " + std::strerror(errno));
    return fs::path(buf.data());
}

}  // namespace tvx::rizuzi

#include "rizuzi/restore.h"

#include <algorithm>
#include <chrono>
#include <span>
#include <thread>
#include <utility>

#include "dbf/dbf.h"
#include "dbf/folder_hold.h"
#include "rizuzi/errors.h"
#include "rizuzi/files.h"
#include "rizuzi/supervisor.h"

namespace tvx::rizuzi {

namespace {

// What the main program and the launcher hand each other: a copy that
// brought one in would start a job nobody asked for.
constexpr std::string_view kHandOver[] = {"arch.mem", "odtw.mem",  "zadanie1.mem", "zadanie2.mem", "instart.bat",
                                          "scr.mem",  "kopia.arc", "start",        kRestoredProof, kRefusedReason};
// Those every copy the program makes holds, as they stand while it copies.
constexpr std::string_view kOwnCopyMarkers[] = {"arch.mem", "scr.mem"};

bool one_of(std::span<const std::string_view> names, std::string_view name) {
    return std::any_of(names.begin(), names.end(), [&](std::string_view m) { return iequals(m, name); });
}
bool hand_over_file(std::string_view name) { return one_of(kHandOver, name); }

bool data_file(std::string_view name) {
    return ends_with_ci(name, ".dbf") || ends_with_ci(name, ".mem") || ends_with_ci(name, ".fpt") ||
           ends_with_ci(name, ".txt") || starts_with_ci(name, "polznak.");
}

std::vector<std::string> components(std::string_view path) {
    std::vector<std::string> parts;
    std::string part;
    for (char c : path) {
        // A copy made on Windows may use either separator.
        if (c == '/' || c == '\\') {
            parts.push_back(part);
            part.clear();
        } else {
            part += c;
        }
    }
    parts.push_back(part);
    return parts;
}

struct ListedEntry {
    std::string path;
    std::string attributes;     // 7z, zip: "A lrwxrwxrwx", " -rw-r--r--"
    std::string mode;           // tar, cpio: "lrwxrwxrwx"
    std::string symbolic_link;  // tar: the target of a symbolic link ("Link" in the images)
    std::string hard_link;      // tar: the entry a hard link names
};

// "7zz l -slt": blocks of "Name = value" lines, one block an entry.  Each
// archive kind lists its entries' kinds in lines of its own.
std::vector<ListedEntry> parse_listing(std::string_view text) {
    std::vector<ListedEntry> out;
    ListedEntry cur;
    bool in_entry = false;
    auto finish = [&] {
        if (in_entry) out.push_back(cur);
        cur = {};
        in_entry = false;
    };
    const std::pair<std::string_view, std::string ListedEntry::*> kinds[] = {
        {"Attributes = ", &ListedEntry::attributes},       {"Mode = ", &ListedEntry::mode},
        {"Symbolic Link = ", &ListedEntry::symbolic_link}, {"Link = ", &ListedEntry::symbolic_link},
        {"Hard Link = ", &ListedEntry::hard_link},
    };
    while (!text.empty()) {
        const size_t eol = text.find('\n');
        std::string_view line = text.substr(0, eol);
        text = eol == std::string_view::npos ? std::string_view{} : text.substr(eol + 1);
        if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
        if (line.empty()) {
            finish();
        } else if (line.starts_with("Path = ")) {
            finish();
            cur.path = line.substr(7);
            in_entry = true;
        } else {
            for (const auto& [key, field] : kinds)
                if (line.starts_with(key)) cur.*field = line.substr(key.size());
        }
    }
    finish();
    return out;
}

// A Unix mode as 7-Zip writes it ("lrwxrwxrwx") that is a link.
bool link_mode(std::string_view mode) { return mode.size() == 10 && mode.front() == 'l'; }

// A symbolic link, whichever line of the listing says so.
bool listed_link(const ListedEntry& e) {
    if (!e.symbolic_link.empty() || link_mode(e.mode)) return true;
    std::string_view rest = e.attributes;
    while (!rest.empty()) {
        const size_t space = rest.find(' ');
        if (link_mode(rest.substr(0, space))) return true;
        rest = space == std::string_view::npos ? std::string_view{} : rest.substr(space + 1);
    }
    return false;
}

// The path with either separator, as one text with "/".
std::string normal_path(std::string_view path) {
    std::string out;
    for (const std::string& part : components(path)) {
        if (part.empty() || part == ".") continue;
        if (!out.empty()) out += '/';
        out += part;
    }
    return out;
}

std::error_code default_move(const fs::path& from, const fs::path& to) {
    std::error_code ec;
    fs::rename(from, to, ec);
    return ec;
}

// The moves of one restore, undone in reverse order unless committed.
class Swap {
public:
    Swap(const LauncherEnv& env, fs::path aside)
        : m_move(env.move ? env.move : default_move), m_aside(std::move(aside)) {}
    ~Swap() {
        if (!m_committed) undo();
        remove_quietly(m_aside);
    }
    Status move_aside(const fs::path& existing) {
        const fs::path to = m_aside / std::to_string(m_steps.size());
        TRYV(move(existing, to));
        m_steps.push_back({Step::Aside, existing, to});
        return {};
    }
    Status move_in(const fs::path& staged, const fs::path& target) {
        TRYV(move(staged, target));
        m_steps.push_back({Step::In, staged, target});
        return {};
    }
    Status make_dir(const fs::path& dir) {
        std::error_code ec;
        fs::create_directory(dir, ec);
        if (ec) return error(Err::FileSystem, dir.string() + ": " + ec.message());
        m_steps.push_back({Step::Dir, dir, dir});
        return {};
    }
    void commit() { m_committed = true; }

private:
    struct Step {
        enum Kind { Aside, In, Dir } kind;
        fs::path from, to;
    };
    Status move(const fs::path& from, const fs::path& to) {
        if (std::error_code ec = m_move(from, to))
            return error(Err::FileSystem, from.string() + " -> " + to.string() + ": " + ec.message());
        return {};
    }
    void undo() {
        for (auto it = m_steps.rbegin(); it != m_steps.rend(); ++it) {
            std::error_code ec;
            switch (it->kind) {
                case Step::Aside:
                case Step::In: fs::rename(it->to, it->from, ec); break;
                case Step::Dir: fs::remove(it->to, ec); break;
            }
        }
    }

    std::function<std::error_code(const fs::path&, const fs::path&)> m_move;
    fs::path m_aside;
    std::vector<Step> m_steps;
    bool m_committed = false;
};

// The place of a copy's file in the year folder: its folders found whatever
// their letter case (made when missing, a file in their way set aside).
Result<fs::path> target_folder(Swap& swap, const fs::path& folder, const fs::path& relative_dir) {
    fs::path at = folder;
    for (const auto& part : relative_dir) {
        const std::string name = part.string();
        auto existing = find_ci(at, name);
        std::error_code ec;
        if (existing && fs::is_directory(fs::symlink_status(*existing, ec))) {
            at = *existing;
            continue;
        }
        if (existing) TRYV(swap.move_aside(*existing));
        TRYV(swap.make_dir(at / name));
        at /= name;
    }
    return at;
}

}  // namespace

std::function<bool(const std::string&)> table_wait(const LauncherEnv& env) {
    if (env.wait_table) return env.wait_table;
    return [tries = 0](const std::string&) mutable {
        if (++tries > 120) return false;
        std::this_thread::sleep_for(std::chrono::milliseconds(500));
        return true;
    };
}

Result<dbf::HeldTables> hold_tables_for_copy(const fs::path& folder, const LauncherEnv& env) {
    dbf::HoldOptions hold;
    hold.wait = table_wait(env);
    // The main program's report buffers belong to no table of the year.
    hold.skip = [](std::string_view name) { return name.size() > 2 && name.front() == '_'; };
    return dbf::hold_tables(folder, hold);
}

Status check_archive_entries(const fs::path& archive, std::string_view password, const LauncherEnv& env) {
    std::string listing;
    ProcessSpec spec;
    spec.program = env.sevenzip;
    spec.args = {"l", "-slt", "-ba", "-y", archive.string()};
    spec.workdir = archive.parent_path().empty() ? fs::current_path() : archive.parent_path();
    spec.capture = true;
    spec.input = std::string(password) + "\n";
    // The whole listing, not only the tail the process keeps.
    spec.on_output = [&listing](std::string_view piece) { listing += piece; };
    auto r = run_process(spec, env.process);
    if (!r) return error(Err::ExtractFailed, r.error().message);
    if (r->exit_code != 0) return error(Err::ExtractFailed, output_tail(r->output));
    for (const ListedEntry& e : parse_listing(listing)) {
        const auto parts = components(e.path);
        const bool escapes = e.path.empty() || e.path.front() == '/' || e.path.front() == '\\' ||
                             (e.path.size() > 1 && e.path[1] == ':') ||
                             std::any_of(parts.begin(), parts.end(), [](const std::string& p) { return p == ".."; });
        if (escapes) return error(Err::UnsafeCopy, e.path);
        // A hard link gives a name of the year folder to a file that may
        // lie anywhere, and a symbolic link points wherever it likes (a
        // file under it or in its place would be written there): the
        // program's own copies hold neither, as 7-Zip stores what a link
        // points to.  Leaving the link out and restoring the rest would
        // mix the copy's tables with the folder's old ones.
        if (!e.hard_link.empty()) return error(Err::LinkInCopy, e.path);
        if (listed_link(e)) return error(Err::SymlinkInCopy, normal_path(e.path));
    }
    return {};
}

Result<std::vector<std::string>> take_restored(const fs::path& staging, const fs::path& folder, const LauncherEnv& env,
                                               CopyKind kind) {
    std::vector<std::string> left_out;
    std::vector<fs::path> files;
    std::error_code ec;
    for (fs::recursive_directory_iterator it(staging, ec), end; !ec && it != end; it.increment(ec)) {
        const fs::file_status st = it->symlink_status(ec);
        const fs::path rel = it->path().lexically_relative(staging);
        if (fs::is_directory(st)) continue;
        const std::string name = rel.filename().string();
        const bool top = !rel.has_parent_path();
        // The hand-over markers never come in; those of the program's own
        // copies (made while "arch.mem" stands) go without a word.
        if (top && hand_over_file(name)) {
            if (!one_of(kOwnCopyMarkers, name)) left_out.push_back(rel.string());
            continue;
        }
        bool keep = fs::is_regular_file(st);
        if (keep && kind == CopyKind::Data) {
            const std::string first = rel.begin()->string();
            keep = top ? data_file(name) : iequals(first, "XML");
        }
        if (!keep) left_out.push_back(rel.string());
        else files.push_back(rel);
    }
    if (ec) return error(Err::FileSystem, staging.string() + ": " + ec.message());
    if (kind == CopyKind::Full) {
        const auto runnable = runnable_files(staging);
        if (!runnable.empty() && !(env.confirm_runnable && env.confirm_runnable(runnable)))
            for (const auto& name : runnable) {
                files.erase(std::remove(files.begin(), files.end(), fs::path(name)), files.end());
                left_out.push_back(name);
            }
    }
    std::sort(left_out.begin(), left_out.end());
    std::sort(files.begin(), files.end());

    // Nobody may have a table open while its files change under them.
    dbf::HoldOptions hold;
    hold.how = dbf::Hold::Exclusive;
    hold.wait = table_wait(env);
    auto held = dbf::hold_tables(folder, hold);
    if (!held) return error(Err::TablesInUse, held.error().message);

    auto aside = make_temp_dir(folder, ".rizuzi-aside-");
    if (!aside) return error(Err::RestoreIncomplete, aside.error().message);
    Swap swap(env, *aside);
    const auto put_in = [&](const fs::path& rel) -> Status {
        const fs::path dir = TRY(target_folder(swap, folder, rel.parent_path()));
        const std::string name = rel.filename().string();
        if (auto existing = find_ci(dir, name)) TRYV(swap.move_aside(*existing));
        return swap.move_in(staging / rel, dir / name);
    };
    for (const fs::path& rel : files)
        if (Status s = put_in(rel); !s) return error(Err::RestoreIncomplete, s.error().message);
    swap.commit();
    // What stopped workstations left in their journals belongs to the
    // tables that went.
    (void)dbf::discard_dead_journals(folder);
    return left_out;
}

}  // namespace tvx::rizuzi

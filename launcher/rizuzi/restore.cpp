#include "rizuzi/restore.h"

#include <fcntl.h>
#include <sys/statvfs.h>
#include <unistd.h>

#include <algorithm>
#include <charconv>
#include <chrono>
#include <map>
#include <set>
#include <span>
#include <thread>
#include <unordered_map>
#include <utility>

#include "dbf/dbf.h"
#include "dbf/folder_hold.h"
#include "rizuzi/errors.h"
#include "rizuzi/files.h"
#include "rizuzi/supervisor.h"
#include "rizuzi/years.h"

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
    std::string size;           // the bytes once extracted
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
        {"Hard Link = ", &ListedEntry::hard_link},         {"Size = ", &ListedEntry::size},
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

// The kind letter of a Unix mode as 7-Zip writes it ("lrwxrwxrwx": 'l'),
// or 0 when the text is no such mode.
char mode_kind(std::string_view mode) {
    if (mode.size() != 10 || std::string_view("-dlcbps").find(mode.front()) == std::string_view::npos) return 0;
    return mode.front();
}

// The entry's kind letter, whichever line of the listing gives it; '-'
// (a regular file) when the archive keeps no Unix mode, as a copy made on
// Windows does.
char listed_kind(const ListedEntry& e) {
    if (!e.symbolic_link.empty()) return 'l';
    if (const char k = mode_kind(e.mode)) return k;
    std::string_view rest = e.attributes;
    while (!rest.empty()) {
        const size_t space = rest.find(' ');
        if (const char k = mode_kind(rest.substr(0, space))) return k;
        rest = space == std::string_view::npos ? std::string_view{} : rest.substr(space + 1);
    }
    return '-';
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

std::string unescaped_name(std::string_view text) {
    std::string out;
    for (size_t i = 0; i < text.size(); ++i) {
        const auto digit = [&](size_t at) {
            const char c = at < text.size() ? text[at] : ' ';
            return c >= '0' && c <= '9' ? c - '0' : c >= 'a' && c <= 'f' ? c - 'a' + 10 : -1;
        };
        if (text[i] == '\\' && i + 1 < text.size() && text[i + 1] == 'x' && digit(i + 2) >= 0 && digit(i + 3) >= 0) {
            out += static_cast<char>(digit(i + 2) * 16 + digit(i + 3));
            i += 3;
        } else {
            out += text[i];
        }
    }
    return out;
}

std::string megabytes(uint64_t bytes) { return std::to_string((bytes + (1u << 20) - 1) >> 20) + " MB"; }

// A copy of a few hundred megabytes may pack this tightly (tables of blank
// fields do); one that grows more than this and past kRatioFloor is a bomb.
constexpr uint64_t kMaxRatio = 1000;
constexpr uint64_t kRatioFloor = 256ull << 20;
// What the folder's disk keeps free beyond the extracted copy.
constexpr uint64_t kSpareBytes = 16ull << 20;

uint64_t free_bytes_of(const fs::path& folder, const LauncherEnv& env) {
    if (env.free_space) return env.free_space(folder);
    struct statvfs st {};
    if (::statvfs(folder.c_str(), &st) != 0) return 0;
    return static_cast<uint64_t>(st.f_bavail) * st.f_frsize;
}

// The file system's writes of the folder on the disk (the extracted copy,
// the renames), before the journal says that they are.
void sync_disk(const fs::path& folder) {
    const int fd = ::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd < 0) return;
    ::syncfs(fd);
    ::close(fd);
}

// The switch-over's journal, beside the data.  A first line naming it, the
// state, the extracted copy's and the aside folder's names, then one line
// per step in the order they are made:
//   "D <dir>"          a folder the copy needs, made
//   "A <path>\t<n>"    an existing file (or folder) moved to <aside>/<n>
//   "I <path>\t<src>"  the copy's file <staging>/<src> moved to <path>
//   "P <line>"         a line of the proof (the program's restore)
// Names are escaped (escaped_name), so a name cannot break a line.
constexpr std::string_view kJournalName = ".rizuzi-odtw.dziennik";
// The lock file stays: removing it would let two restores lock two files.
constexpr std::string_view kLockName = ".odtwarzanie.blokada";
constexpr std::string_view kJournalHead = "rizuzi odtwarzanie 1";
constexpr std::string_view kInProgress = "stan w-toku";
constexpr std::string_view kComplete = "stan zakonczone";
constexpr std::string_view kWorkPrefixes[] = {".rizuzi-odtw-", ".rizuzi-restore-", ".rizuzi-aside-"};

// A folder a restore works in: the extraction, the files set aside.
bool work_folder_name(std::string_view name) {
    return std::any_of(std::begin(kWorkPrefixes), std::end(kWorkPrefixes),
                       [&](std::string_view p) { return name.starts_with(p); });
}

struct Step {
    char kind = 'D';
    fs::path path;      // relative to the folder
    std::string other;  // the aside number, or the path relative to the staging folder
};

struct Journal {
    bool complete = false;
    std::string staging, aside;  // names in the folder
    std::vector<Step> steps;
    std::vector<std::string> proof;
};

std::string journal_text(const Journal& j) {
    std::string t = std::string(kJournalHead) + "\n" + std::string(j.complete ? kComplete : kInProgress) + "\n";
    t += "kopia " + escaped_name(j.staging) + "\nobok " + escaped_name(j.aside) + "\n";
    for (const Step& s : j.steps) {
        t += s.kind;
        t += ' ' + escaped_name(s.path.string());
        if (s.kind != 'D') t += '\t' + escaped_name(s.other);
        t += '\n';
    }
    for (const std::string& line : j.proof) t += "P " + escaped_name(line) + "\n";
    return t;
}

std::optional<Journal> read_journal(const fs::path& folder) {
    const auto text = read_file(folder / std::string(kJournalName));
    if (!text) return std::nullopt;
    std::string_view rest = *text;
    std::vector<std::string_view> lines;
    while (!rest.empty()) {
        const size_t eol = rest.find('\n');
        lines.push_back(rest.substr(0, eol));
        rest = eol == std::string_view::npos ? std::string_view{} : rest.substr(eol + 1);
    }
    if (lines.size() < 4 || lines[0] != kJournalHead || (lines[1] != kInProgress && lines[1] != kComplete) ||
        !lines[2].starts_with("kopia ") || !lines[3].starts_with("obok "))
        return std::nullopt;
    Journal j;
    j.complete = lines[1] == kComplete;
    j.staging = unescaped_name(lines[2].substr(6));
    j.aside = unescaped_name(lines[3].substr(5));
    for (size_t i = 4; i < lines.size(); ++i) {
        const std::string_view line = lines[i];
        if (line.size() < 3 || line[1] != ' ') return std::nullopt;
        if (line[0] == 'P') {
            j.proof.push_back(unescaped_name(line.substr(2)));
            continue;
        }
        if (line[0] != 'D' && line[0] != 'A' && line[0] != 'I') return std::nullopt;
        Step s;
        s.kind = line[0];
        std::string_view body = line.substr(2);
        if (s.kind != 'D') {
            const size_t tab = body.find('\t');
            if (tab == std::string_view::npos) return std::nullopt;
            s.other = unescaped_name(body.substr(tab + 1));
            body = body.substr(0, tab);
        }
        s.path = unescaped_name(body);
        j.steps.push_back(std::move(s));
    }
    // A journal names only places inside the folder, and as its work
    // folders only those a restore makes: the recovery removes them.
    const auto inside = [](const fs::path& p) {
        return !p.empty() && p.is_relative() &&
               std::none_of(p.begin(), p.end(), [](const fs::path& part) { return part == ".." || part == "."; });
    };
    const auto work_folder = [](const std::string& name, std::span<const std::string_view> prefixes) {
        return name.find('/') == std::string::npos &&
               std::any_of(prefixes.begin(), prefixes.end(),
                           [&](std::string_view p) { return name.size() > p.size() && name.starts_with(p); });
    };
    if (!work_folder(j.staging, std::span(kWorkPrefixes).first(2)) ||
        !work_folder(j.aside, std::span(kWorkPrefixes).last(1)))
        return std::nullopt;
    const auto number = [](const std::string& t) {
        return !t.empty() && std::all_of(t.begin(), t.end(), [](char c) { return c >= '0' && c <= '9'; });
    };
    for (const Step& s : j.steps)
        if (!inside(s.path) || (s.kind == 'I' && !inside(s.other)) || (s.kind == 'A' && !number(s.other)))
            return std::nullopt;
    return j;
}

Status write_journal(const fs::path& folder, const Journal& j) {
    return write_file_atomic(folder / std::string(kJournalName), journal_text(j), {FileRights::Kept, FolderSync::Yes});
}

bool present(const fs::path& p) {
    std::error_code ec;
    return fs::exists(fs::symlink_status(p, ec));
}

// The steps undone in reverse order, each by what stands on the disk, so
// that it does not matter how many of them were made (or reached the disk)
// before the interruption.  The first trouble, or nothing.
std::string undo(const fs::path& folder, const Journal& j) {
    const fs::path staging = folder / j.staging, aside = folder / j.aside;
    std::string trouble;
    for (auto it = j.steps.rbegin(); it != j.steps.rend(); ++it) {
        const fs::path target = folder / it->path;
        std::error_code ec;
        switch (it->kind) {
            case 'I': {
                const fs::path source = staging / it->other;
                if (!present(source) && present(target)) {
                    fs::create_directories(source.parent_path(), ec);
                    fs::rename(target, source, ec);
                }
                break;
            }
            case 'A': {
                const fs::path kept = aside / it->other;
                if (present(kept)) fs::rename(kept, target, ec);
                break;
            }
            case 'D':
                if (fs::is_directory(fs::symlink_status(target, ec)) && fs::is_empty(target, ec))
                    fs::remove(target, ec);
                ec.clear();
                break;
        }
        if (ec && trouble.empty()) trouble = target.string() + ": " + ec.message();
    }
    sync_disk(folder);
    return trouble;
}

// The extraction and the aside folder gone, then the journal.
void clear_up(const fs::path& folder, const Journal& j) {
    remove_quietly(folder / j.aside);
    remove_quietly(folder / j.staging);
    std::error_code ec;
    fs::remove(folder / std::string(kJournalName), ec);
    sync_disk(folder);
}

// The folders interrupted restores left before their journal was written.
void remove_stale_work(const fs::path& folder) {
    std::vector<fs::path> stale;
    std::error_code ec;
    for (fs::directory_iterator it(folder, ec), end; !ec && it != end; it.increment(ec)) {
        if (work_folder_name(it->path().filename().string())) stale.push_back(it->path());
    }
    for (const fs::path& p : stale) remove_quietly(p);
}

// The folder's restore lock, taken at once or not at all: the descriptor,
// or -1 when another restore holds it.
int take_restore_lock(const fs::path& folder) {
    const int fd = ::open((folder / std::string(kLockName)).c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0644);
    if (fd < 0) return -1;
    struct flock fl {};
    fl.l_type = F_WRLCK;
    fl.l_whence = SEEK_SET;
    fl.l_start = 0;
    fl.l_len = 1;
    if (::fcntl(fd, F_OFD_SETLK, &fl) != 0) {
        ::close(fd);
        return -1;
    }
    return fd;
}

// The proof the program reads at its next start that its copy stands.
Status write_proof(const fs::path& folder, const Journal& j) {
    std::string text;
    for (const std::string& line : j.proof) text += line + "\n";
    return write_file_atomic(folder / std::string(kRestoredProof), text);
}

// What the program reads at its next start, when its restore was the one
// interrupted: the proof, or the reason.
void tell_program(const fs::path& folder, const Journal& j, const Status& told) {
    if (!find_ci(folder, "odtw.mem")) return;
    for (std::string_view name : {kRestoredProof, kRefusedReason})
        if (auto left = find_ci(folder, name)) remove_quietly(*left);
    if (j.complete && !j.proof.empty()) {
        (void)write_proof(folder, j);
    } else if (!told.ok()) {
        (void)write_file_atomic(folder / std::string(kRefusedReason), told.error().message + "\n");
    }
}

// Recovery with the restore lock held.
Recovery recover_locked(const fs::path& folder) {
    Recovery r;
    if (present(folder / std::string(kJournalName))) {
        const auto j = read_journal(folder);
        if (!j)
            return {RecoveryOutcome::Failed,
                    error(Err::RestoreStuck, "nieczytelny dziennik " + std::string(kJournalName))};
        if (!j->complete) {
            if (std::string trouble = undo(folder, *j); !trouble.empty())
                return {RecoveryOutcome::Failed, error(Err::RestoreStuck, trouble)};
            r = {RecoveryOutcome::Undone, error(Err::RestoreUndone)};
        } else {
            r = {RecoveryOutcome::Finished, error(Err::RestoreFinished)};
        }
        tell_program(folder, *j, j->complete ? Status{} : r.status);
        clear_up(folder, *j);
    }
    remove_stale_work(folder);
    return r;
}

// The names of the folder's restore lock, journal and work folders.
bool restore_work_file(std::string_view name) {
    return name == kJournalName || name == kLockName || work_folder_name(name);
}

std::error_code default_move(const fs::path& from, const fs::path& to) {
    std::error_code ec;
    fs::rename(from, to, ec);
    return ec;
}

// The tests' power cut: false stops the restore dead after `step`.
bool goes_on(const LauncherEnv& env, std::string_view step) { return !env.restore_step || env.restore_step(step); }

// The names of a folder by their letter case, each folder read once, so
// that a copy of many files is planned in time linear in their number.
class FolderNames {
public:
    explicit FolderNames(fs::path root) : m_root(std::move(root)) {}
    struct Name {
        std::string actual;
        bool folder = false;
    };
    // The entry of `dir` (relative to the root) called `name` in any letter case.
    std::optional<Name> find(const fs::path& dir, const std::string& name) {
        auto& names = of(dir);
        const auto it = names.find(ascii_upper(name));
        if (it == names.end()) return std::nullopt;
        return it->second;
    }
    void set(const fs::path& dir, const std::string& name, bool folder) {
        of(dir)[ascii_upper(name)] = {name, folder};
        if (folder) m_read[dir / name];  // a new folder holds nothing yet
    }
    void erase(const fs::path& dir, const std::string& name) { of(dir).erase(ascii_upper(name)); }

private:
    std::unordered_map<std::string, Name>& of(const fs::path& dir) {
        auto [it, fresh] = m_read.try_emplace(dir);
        if (fresh) {
            std::error_code ec;
            for (fs::directory_iterator e(m_root / dir, ec), end; !ec && e != end; e.increment(ec)) {
                std::error_code kind;
                const std::string name = e->path().filename().string();
                it->second[ascii_upper(name)] = {name, fs::is_directory(e->symlink_status(kind))};
            }
        }
        return it->second;
    }
    fs::path m_root;
    std::map<fs::path, std::unordered_map<std::string, Name>> m_read;
};

// The steps that put each file of the copy in its place: its folders found
// whatever their letter case (made when missing, a file in their way set
// aside), a file of the same name set aside.
std::vector<Step> plan(const fs::path& folder, const std::vector<fs::path>& files) {
    FolderNames names(folder);
    std::vector<Step> steps;
    size_t aside = 0;
    const auto set_aside = [&](const fs::path& dir, const std::string& actual) {
        steps.push_back({'A', dir / actual, std::to_string(aside++)});
        names.erase(dir, actual);
    };
    for (const fs::path& rel : files) {
        fs::path dir;
        for (const auto& part : rel.parent_path()) {
            const std::string name = part.string();
            const auto existing = names.find(dir, name);
            if (existing && existing->folder) {
                dir /= existing->actual;
                continue;
            }
            if (existing) set_aside(dir, existing->actual);
            steps.push_back({'D', dir / name, {}});
            names.set(dir, name, true);
            dir /= name;
        }
        const std::string name = rel.filename().string();
        if (const auto existing = names.find(dir, name)) set_aside(dir, existing->actual);
        steps.push_back({'I', dir / name, rel.string()});
        names.set(dir, name, false);
    }
    return steps;
}

}  // namespace

std::string escaped_name(std::string_view name) {
    static constexpr char kHex[] = "0123456789abcdef";
    std::string out;
    for (const char c : name) {
        const auto b = static_cast<unsigned char>(c);
        if (b < 0x20 || b == 0x7f || c == '\\') {
            out += "\\x";
            out += kHex[b >> 4];
            out += kHex[b & 15];
        } else {
            out += c;
        }
    }
    return out;
}

std::function<bool(const std::string&)> table_wait(const LauncherEnv& env) {
    if (env.wait_table) return env.wait_table;
    return [tries = 0](const std::string&) mutable {
        if (++tries > 120) return false;
        std::this_thread::sleep_for(std::chrono::milliseconds(500));
        return true;
    };
}

Recovery finish_interrupted_restore(const fs::path& folder) {
    if (!present(folder / std::string(kJournalName))) {
        // Nothing to undo; what an extraction left goes when nobody restores.
        bool stale = false;
        std::error_code ec;
        for (fs::directory_iterator it(folder, ec), end; !ec && it != end && !stale; it.increment(ec))
            stale = work_folder_name(it->path().filename().string());
        if (!stale) return {};
    }
    const int lock = take_restore_lock(folder);
    if (lock < 0) return {RecoveryOutcome::Busy, error(Err::RestoreRunning, folder.string())};
    Recovery r = recover_locked(folder);
    ::close(lock);
    return r;
}

Result<dbf::HeldTables> hold_tables_for_copy(const fs::path& folder, const LauncherEnv& env) {
    // A copy of a folder that a restore left half-switched would keep the mix.
    if (Recovery r = finish_interrupted_restore(folder);
        r.outcome == RecoveryOutcome::Busy || r.outcome == RecoveryOutcome::Failed)
        return std::move(r.status).error();
    dbf::HoldOptions hold;
    hold.wait = table_wait(env);
    // The main program's report buffers belong to no table of the year.
    hold.skip = [](std::string_view name) { return name.size() > 2 && name.front() == '_'; };
    return dbf::hold_tables(folder, hold);
}

Result<uint64_t> check_archive_entries(const fs::path& archive, std::string_view password, const LauncherEnv& env) {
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
    uint64_t expanded = 0;
    for (const ListedEntry& e : parse_listing(listing)) {
        const auto parts = components(e.path);
        const bool escapes = e.path.empty() || e.path.front() == '/' || e.path.front() == '\\' ||
                             (e.path.size() > 1 && e.path[1] == ':') ||
                             std::any_of(parts.begin(), parts.end(), [](const std::string& p) { return p == ".."; });
        if (escapes) return error(Err::UnsafeCopy, escaped_name(e.path));
        // A hard link gives a name of the year folder to a file that may
        // lie anywhere, and a symbolic link points wherever it likes (a
        // file under it or in its place would be written there): the
        // program's own copies hold neither, as 7-Zip stores what a link
        // points to.  Leaving the link out and restoring the rest would
        // mix the copy's tables with the folder's old ones.
        if (!e.hard_link.empty()) return error(Err::LinkInCopy, escaped_name(e.path));
        const char kind = listed_kind(e);
        if (kind == 'l') return error(Err::SymlinkInCopy, escaped_name(normal_path(e.path)));
        // 7-Zip makes an empty file of a device or a FIFO: a table would
        // come back empty.
        if (kind != '-' && kind != 'd') return error(Err::SpecialInCopy, escaped_name(normal_path(e.path)));
        uint64_t size = 0;
        const auto [end, ec] = std::from_chars(e.size.data(), e.size.data() + e.size.size(), size);
        if (ec == std::errc{} && end == e.size.data() + e.size.size()) expanded += size;
    }
    return expanded;
}

PreparedRestore::PreparedRestore(PreparedRestore&& other) noexcept
    : tables(std::move(other.tables)), lock(std::exchange(other.lock, -1)) {}

PreparedRestore::~PreparedRestore() {
    tables.release();
    if (lock >= 0) ::close(lock);
}

Result<PreparedRestore> prepare_restore(const fs::path& archive, std::string_view password, const fs::path& folder,
                                        const LauncherEnv& env) {
    PreparedRestore p;
    p.lock = take_restore_lock(folder);
    if (p.lock < 0) return error(Err::RestoreRunning, folder.string());
    if (Recovery r = recover_locked(folder); r.outcome == RecoveryOutcome::Failed) return std::move(r.status).error();
    // Nobody may have a table open while its files change under them; one
    // open elsewhere is a year in use there, which no wait ends.
    dbf::HoldOptions hold;
    hold.how = dbf::Hold::Exclusive;
    auto held = dbf::hold_tables(folder, hold);
    if (!held) return error(Err::TablesInUse, held.error().message);
    p.tables = std::move(*held);
    const uint64_t expanded = TRY(check_archive_entries(archive, password, env));
    std::error_code ec;
    const uint64_t packed = fs::file_size(archive, ec);
    if (expanded > kRatioFloor && (ec || expanded / kMaxRatio > packed))
        return error(Err::CopyRatio, megabytes(expanded), megabytes(packed));
    const uint64_t free = free_bytes_of(folder, env);
    if (free < kSpareBytes || expanded > free - kSpareBytes)
        return error(Err::CopyTooLarge, megabytes(expanded), megabytes(free));
    return p;
}

Result<std::vector<std::string>> take_restored(const fs::path& staging, const fs::path& folder, const LauncherEnv& env,
                                               CopyKind kind, const PreparedRestore& prepared,
                                               const std::optional<std::string>& proof) {
    (void)prepared;
    std::vector<std::string> left_out;
    std::vector<fs::path> files;
    std::error_code ec;
    for (fs::recursive_directory_iterator it(staging, ec), end; !ec && it != end; it.increment(ec)) {
        const fs::file_status st = it->symlink_status(ec);
        const fs::path rel = it->path().lexically_relative(staging);
        if (fs::is_directory(st)) continue;
        // What the listing let through and the extraction made otherwise.
        if (fs::is_symlink(st)) return error(Err::SymlinkInCopy, escaped_name(rel.string()));
        if (!fs::is_regular_file(st)) return error(Err::SpecialInCopy, escaped_name(rel.string()));
        const std::string name = rel.filename().string();
        const bool top = !rel.has_parent_path();
        // The hand-over markers never come in, nor the restore's own files;
        // the markers of the program's own copies (made while "arch.mem"
        // stands) go without a word.
        if ((top && hand_over_file(name)) || restore_work_file(rel.begin()->string())) {
            if (!one_of(kOwnCopyMarkers, name)) left_out.push_back(rel.string());
            continue;
        }
        bool keep = true;
        if (kind == CopyKind::Data) {
            const std::string first = rel.begin()->string();
            keep = top ? data_file(name) : iequals(first, "XML");
        }
        if (!keep) left_out.push_back(rel.string());
        else files.push_back(rel);
    }
    if (ec) return error(Err::FileSystem, staging.string() + ": " + ec.message());
    if (kind == CopyKind::Full) {
        const auto runnable = runnable_files(staging);
        if (!runnable.empty() && !(env.confirm_runnable && env.confirm_runnable(runnable))) {
            const std::set<fs::path> out(runnable.begin(), runnable.end());
            std::erase_if(files, [&](const fs::path& f) { return out.count(f) != 0; });
            left_out.insert(left_out.end(), runnable.begin(), runnable.end());
        }
    }
    std::sort(left_out.begin(), left_out.end());
    for (std::string& name : left_out) name = escaped_name(name);
    std::sort(files.begin(), files.end());

    Journal j;
    j.staging = staging.lexically_relative(folder).string();
    if (j.staging.empty() || j.staging.starts_with(".."))
        return error(Err::RestoreIncomplete, staging.string() + ": poza folderem danych");
    const fs::path aside = TRY(make_temp_dir(folder, ".rizuzi-aside-"));
    j.aside = aside.filename().string();
    j.steps = plan(folder, files);
    if (proof) {
        j.proof.push_back(*proof);
        for (const std::string& name : left_out) j.proof.push_back("Pominieto=" + name);
    }
    const auto interrupted = [](std::string_view step) { return error(Err::RestoreInterrupted, step); };
    // The copy is on the disk before the journal names it.
    sync_disk(folder);
    if (Status s = write_journal(folder, j); !s) {
        remove_quietly(aside);
        return error(Err::RestoreIncomplete, s.error().message);
    }
    if (!goes_on(env, "dziennik")) return interrupted("dziennik");

    const auto& move = env.move ? env.move : default_move;
    for (size_t i = 0; i < j.steps.size(); ++i) {
        const Step& step = j.steps[i];
        const fs::path target = folder / step.path;
        std::error_code failed;
        switch (step.kind) {
            case 'D': fs::create_directory(target, failed); break;
            case 'A': failed = move(target, aside / step.other); break;
            case 'I': failed = move(staging / step.other, target); break;
        }
        if (failed) {
            const std::string why = target.string() + ": " + failed.message();
            if (std::string trouble = undo(folder, j); !trouble.empty())
                return error(Err::RestoreStuck, why + "; " + trouble);
            clear_up(folder, j);
            return error(Err::RestoreIncomplete, why);
        }
        if (!goes_on(env, "krok " + std::to_string(i + 1))) return interrupted("krok " + std::to_string(i + 1));
    }
    // Every rename on the disk before the journal says they are all made.
    sync_disk(folder);
    j.complete = true;
    if (Status s = write_journal(folder, j); !s) {
        (void)undo(folder, j);
        clear_up(folder, j);
        return error(Err::RestoreIncomplete, s.error().message);
    }
    if (!goes_on(env, "zakonczone")) return interrupted("zakonczone");
    if (proof) {
        // The copy stands: the journal stays for the next start, which
        // writes the proof again, rather than a refusal told for it.
        if (!write_proof(folder, j)) return error(Err::MarkerWrite, (folder / std::string(kRestoredProof)).string());
    }
    if (!goes_on(env, "dowod")) return interrupted("dowod");
    // What stopped workstations left in their journals belongs to the
    // tables that went.
    (void)dbf::discard_dead_journals(folder);
    clear_up(folder, j);
    return left_out;
}

}  // namespace tvx::rizuzi

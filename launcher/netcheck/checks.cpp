/*
 * Checks whether a data folder on a network share is set up so that record locks and fresh data
 * reach every computer, and repairs the configuration files where it can. The checks take the
 * mount table, Samba settings and NFS exports as plain text, gathered once by system_sources, so
 * they can run on any text; only the lock and letter case probes touch the folder itself.
 * check_folder joins the findings into a Report, which report_text prints. repair_folder finds the
 * same mount and share again, has corrected texts made for fstab and smb.conf, and writes them
 * through write_repaired. Folders are compared part by part, and the deepest match decides.
 */
#include "netcheck/checks.h"

#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <functional>
#include <map>
#include <sstream>

#include "base/files.h"

namespace tvx::netcheck {

namespace fs = std::filesystem;

namespace {

// The cast to unsigned char is needed because tolower is undefined for the negative values a plain
// char may have.
std::string lower(std::string s) {
    for (char& c : s) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    return s;
}

std::string trim(std::string_view s) {
    size_t b = 0, e = s.size();
    while (b < e && std::isspace(static_cast<unsigned char>(s[b]))) ++b;
    while (e > b && std::isspace(static_cast<unsigned char>(s[e - 1]))) --e;
    return std::string(s.substr(b, e - b));
}

// Empty pieces are kept: "rw,,ro" gives "rw", "" and "ro", and an empty text gives one empty
// piece. Callers that want only real options skip them.
std::vector<std::string> split(std::string_view s, char by) {
    std::vector<std::string> out;
    size_t start = 0;
    // Runs one step past the end, so the last piece is added without a separator after it.
    for (size_t i = 0; i <= s.size(); ++i)
        if (i == s.size() || s[i] == by) {
            out.emplace_back(s.substr(start, i - start));
            start = i + 1;
        }
    return out;
}

// A file that cannot be opened reads as an empty text, so a computer without /etc/exports simply
// has no exports. Inside this namespace the name hides tvx::read_file, which reports errors.
std::string read_file(const fs::path& p) {
    std::ifstream in(p, std::ios::binary);
    std::stringstream ss;
    ss << in.rdbuf();
    return ss.str();
}

// The folder as an absolute path without "." and "..", links resolved
// where it exists.
fs::path normal(const fs::path& folder) {
    std::error_code ec;
    // weakly_canonical resolves links in the part that exists. If /dane links to /srv/dane, the
    // mount and share of /srv/dane are looked for.
    fs::path p = fs::weakly_canonical(fs::absolute(folder), ec);
    return ec ? fs::absolute(folder).lexically_normal() : p;
}

// True when `above` is `path` or a folder above it.
bool holds(const fs::path& above, const fs::path& path) {
    const fs::path a = above.lexically_normal(), p = path.lexically_normal();
    auto ai = a.begin(), pi = p.begin();
    for (; ai != a.end(); ++ai, ++pi) {
        if (ai->empty()) continue;  // a trailing separator
        if (pi == p.end() || *ai != *pi) return false;
    }
    return true;
}

// The root counts as a part, so "/" has depth 1 and /srv/dane has 3. An empty path has 0.
size_t depth(const fs::path& p) {
    size_t n = 0;
    for (const auto& part : p.lexically_normal())
        if (!part.empty()) ++n;
    return n;
}

// mountinfo escapes blanks, tabs, newlines and backslashes as octal.
std::string unescape(std::string_view s) {
    std::string out;
    for (size_t i = 0; i < s.size(); ++i) {
        // Needs three characters after the backslash; anything shorter is copied as it stands.
        if (s[i] == '\\' && i + 3 < s.size() && std::isdigit(static_cast<unsigned char>(s[i + 1]))) {
            // Base 8: "\040" gives 32, a blank.
            out += static_cast<char>(std::stoi(std::string(s.substr(i + 1, 3)), nullptr, 8));
            i += 3;
        } else {
            out += s[i];
        }
    }
    return out;
}

// One line of mountinfo, with the mount's own options and those of its file system put together.
struct Mount {
    fs::path point;
    std::string type;
    // An option listed twice keeps its last value. The file system's options come after those of
    // the mount, so they win.
    std::map<std::string, std::string> options;  // name -> value ("" for flags)
    std::string shown;                           // the options as listed
};

// Finds the mount the folder lies on: the deepest mount point that holds it. The folder has to be
// absolute and free of links, as normal returns it, because mount points are listed that way.
std::optional<Mount> mount_of(const fs::path& folder, std::string_view mountinfo) {
    std::optional<Mount> best;
    std::istringstream in{std::string(mountinfo)};
    std::string line;
    while (std::getline(in, line)) {
        std::istringstream words(line);
        std::vector<std::string> w;
        for (std::string x; words >> x;) w.push_back(x);
        // The number of optional fields before the "-" varies, so the type and the file system's
        // options are counted from the dash, while the mount point and its options have fixed
        // places at the start.
        const auto dash = std::find(w.begin(), w.end(), "-");
        // Lines without six fields, a dash and a type after it are passed over.
        if (w.size() < 6 || dash == w.end() || dash + 1 == w.end()) continue;
        Mount m;
        m.point = unescape(w[4]);
        m.type = *(dash + 1);
        const std::string super = dash + 3 < w.end() ? *(dash + 3) : "";
        m.shown = w[5] + (super.empty() ? "" : "," + super);
        for (const std::string& o : split(m.shown, ',')) {
            if (o.empty()) continue;
            const size_t eq = o.find('=');
            // For a flag such as nobrl, find gives npos and substr takes the whole word as the
            // name, with an empty value.
            m.options[o.substr(0, eq)] = eq == std::string::npos ? "" : o.substr(eq + 1);
        }
        if (!holds(m.point, folder)) continue;
        // A later mount on the same point hides the earlier one.
        if (!best || depth(m.point) >= depth(best->point)) best = m;
    }
    return best;
}

// Gives an option as it would stand in a mount line: "nolease" for a flag, "cache=none" for a
// value, and the given text when it is not listed.
std::string option_text(const Mount& m, const std::string& name, std::string_view absent) {
    auto it = m.options.find(name);
    if (it == m.options.end()) return std::string(absent);
    return it->second.empty() ? name : name + "=" + it->second;
}

bool is_smb(std::string_view type) { return type == "cifs" || type == "smb3"; }
bool is_nfs(std::string_view type) { return type == "nfs" || type == "nfs4"; }
// rfind with position 0 tests only the start, so "fuse.sshfs" counts as FUSE.
bool is_fuse(std::string_view type) { return type == "fuse" || type.rfind("fuse.", 0) == 0 || type == "fuseblk"; }

// Samba's words for yes and no.
std::optional<bool> boolean(std::string_view v) {
    const std::string s = lower(trim(v));
    if (s == "yes" || s == "true" || s == "1" || s == "auto") return true;
    if (s == "no" || s == "false" || s == "0") return false;
    return std::nullopt;
}

using Section = std::map<std::string, std::string>;

// Splits the text into sections in their order, with section names and keys in lower case so that
// lookups need no care about case. Values keep their case, since a path depends on it.
std::vector<std::pair<std::string, Section>> samba_sections(std::string_view testparm) {
    std::vector<std::pair<std::string, Section>> out;
    std::istringstream in{std::string(testparm)};
    std::string line;
    while (std::getline(in, line)) {
        const std::string t = trim(line);
        if (t.empty() || t[0] == '#' || t[0] == ';') continue;
        if (t.front() == '[' && t.back() == ']') {
            out.emplace_back(lower(t.substr(1, t.size() - 2)), Section{});
            continue;
        }
        const size_t eq = t.find('=');
        // Settings before the first section header have no section to go to and are passed over.
        if (eq == std::string::npos || out.empty()) continue;
        out.back().second[lower(trim(t.substr(0, eq)))] = trim(t.substr(eq + 1));
    }
    return out;
}

}  // namespace

bool Report::ok() const {
    // all_of is true for an empty list, so a report with no findings counts as correct.
    return std::all_of(findings.begin(), findings.end(), [](const Finding& f) { return f.ok; });
}

// Open file description locks belong to the open file, not to the process, so two opens in one
// process can refuse each other. check_live_locks depends on this. It is a method so that a caller
// can put another implementation in its place.
int LockCalls::set_lock(int fd, void* lock) { return ::fcntl(fd, F_OFD_SETLK, static_cast<struct flock*>(lock)); }

// Judges the options the kernel lists for the mount in use, not those in fstab. Each requirement
// gives its own finding, so the report shows all that is missing at once.
std::vector<Finding> check_mount(const fs::path& folder, std::string_view mountinfo) {
    const std::optional<Mount> m = mount_of(normal(folder), mountinfo);
    // Without a known mount nothing can be said about its options, so the result is a single
    // failed finding.
    if (!m) return {{"Montowanie", "nie znaleziono w /proc/self/mountinfo", "znany system plików", false}};
    const std::string where = m->type + " na " + m->point.string();
    // A FUSE mount fails whatever its options are, so it returns before they are looked at.
    if (is_fuse(m->type))
        return {{"Montowanie", where, "system plików z blokadami widocznymi dla innych komputerów (nie FUSE)", false}};
    std::vector<Finding> out;
    if (is_smb(m->type)) {
        out.push_back({"Montowanie", where + " (udział SMB)", "udział SMB bez buforowania", true});
        out.push_back({"SMB: blokady", option_text(*m, "nobrl", "brl"), "bez nobrl", !m->options.count("nobrl")});
        // The option has to be listed with the value none. An absent one fails too and is shown as
        // cache=strict.
        const auto cache = m->options.find("cache");
        out.push_back({"SMB: cache", option_text(*m, "cache", "cache=strict"), "cache=none",
                       cache != m->options.end() && cache->second == "none"});
        const auto actimeo = m->options.find("actimeo");
        out.push_back({"SMB: actimeo", option_text(*m, "actimeo", "actimeo=1"), "actimeo=0",
                       actimeo != m->options.end() && actimeo->second == "0"});
        out.push_back({"SMB: dzierżawy", option_text(*m, "nolease", "dzierżawy włączone"), "nolease",
                       m->options.count("nolease") > 0});
        return out;
    }
    if (is_nfs(m->type)) {
        out.push_back({"Montowanie", where + " (udział NFS)", "udział NFS bez buforowania", true});
        const auto local = m->options.find("local_lock");
        // With posix or all, record locks are kept on this computer and others do not see them.
        // The value flock keeps only whole-file locks local, so it passes.
        const bool local_locks = local != m->options.end() && (local->second == "posix" || local->second == "all");
        out.push_back({"NFS: blokady",
                       m->options.count("nolock") ? "nolock" : option_text(*m, "local_lock", "local_lock=none"),
                       "bez nolock, local_lock=none lub flock", !m->options.count("nolock") && !local_locks});
        const auto actimeo = m->options.find("actimeo");
        // Either option is enough: noac, or actimeo=0, which also ends the caching of attributes.
        const bool noac = m->options.count("noac") || (actimeo != m->options.end() && actimeo->second == "0");
        out.push_back({"NFS: atrybuty", m->options.count("noac") ? "noac" : option_text(*m, "actimeo", "buforowane"),
                       "noac lub actimeo=0", noac});
        const auto lookup = m->options.find("lookupcache");
        // none and positive both make the client ask again about names it did not find before, so
        // files created by other computers show up. pos is the short spelling.
        const bool fresh = lookup != m->options.end() &&
                           (lookup->second == "none" || lookup->second == "pos" || lookup->second == "positive");
        out.push_back({"NFS: lookupcache", option_text(*m, "lookupcache", "lookupcache=all"),
                       "lookupcache=none lub positive", fresh});
        return out;
    }
    // Every other type gets one passing finding and no look at its options.
    out.push_back({"Montowanie", where + " (lokalny)", "lokalny system plików lub udział z blokadami", true});
    return out;
}

// Checks the share that serves the folder. If no share's path holds it, the result is empty and
// the report says nothing about Samba.
std::vector<Finding> check_samba(const fs::path& folder, std::string_view testparm) {
    const auto sections = samba_sections(testparm);
    const fs::path target = normal(folder);
    Section global;
    const Section* share = nullptr;
    std::string share_name;
    // Used only once share is set, so the first match is taken at any depth and a later one must
    // be deeper. For equal paths the first share stays.
    size_t best = 0;
    for (const auto& [name, values] : sections) {
        if (name == "global") {
            global = values;
            continue;
        }
        auto path = values.find("path");
        if (path == values.end() || path->second.empty()) continue;
        const fs::path p = fs::path(path->second).lexically_normal();
        if (holds(p, target) && (!share || depth(p) > best)) {
            // Points into sections, which must therefore stay alive and unchanged until the end of
            // the function.
            share = &values;
            share_name = name;
            best = depth(p);
        }
    }
    if (!share) return {};
    // Looks a setting up as Samba does: the share, then [global], then the default. Settings that
    // Samba has only globally skip the share. The default is needed because testparm leaves out
    // settings that have their default value.
    const auto value = [&](const std::string& key, const char* fallback, bool global_only = false) {
        if (!global_only)
            if (auto it = share->find(key); it != share->end()) return it->second;
        if (auto it = global.find(key); it != global.end()) return it->second;
        return std::string(fallback);
    };
    std::vector<Finding> out;
    const std::string lead = "Samba [" + share_name + "]: ";
    for (const auto& [key, wanted, fallback, global_only] :
         std::vector<std::tuple<std::string, bool, const char*, bool>>{{"oplocks", false, "Yes", false},
                                                                       {"level2 oplocks", false, "Yes", false},
                                                                       {"smb2 leases", false, "Yes", true},
                                                                       {"posix locking", true, "Yes", false}}) {
        const std::string v = value(key, fallback, global_only);
        // An unknown word gives no value and fails the finding below, whether Yes or No is wanted.
        const std::optional<bool> b = boolean(v);
        out.push_back({lead + key, key + " = " + v, key + " = " + (wanted ? "Yes" : "No"), b && *b == wanted});
    }
    // The original spelling is kept for the report; the lower case copy is only for comparing.
    std::string min = value("server min protocol", "SMB2_02", true);
    const std::string m = lower(min);
    const bool smb1 = m == "nt1" || m == "lanman1" || m == "lanman2" || m == "core" || m == "coreplus";
    out.push_back(
        {lead + "server min protocol", "server min protocol = " + min, "SMB2_02 lub nowszy (nigdy SMB1)", !smb1});
    return out;
}

// Gives one finding for each client on each export that holds the folder, since every client has
// options of its own.
std::vector<Finding> check_exports(const fs::path& folder, std::string_view exports) {
    const fs::path target = normal(folder);
    std::vector<Finding> out;
    std::istringstream in{std::string(exports)};
    std::string line;
    while (std::getline(in, line)) {
        // Cuts off a comment. Without "#" find gives npos and the whole line stays.
        const std::string t = trim(line.substr(0, line.find('#')));
        if (t.empty()) continue;
        std::istringstream words(t);
        std::string path;
        words >> path;
        if (path.size() > 1 && path.front() == '"') path = path.substr(1, path.size() - 2);
        if (!holds(fs::path(path), target)) continue;
        for (std::string client; words >> client;) {
            const size_t open = client.find('(');
            // Takes the text between the brackets. For "biuro(rw,async)" the bracket is at 5 and
            // the length is 15, so 15 - 5 - 2 = 8 characters from position 6 give "rw,async".
            const std::string opts = open == std::string::npos ? "" : client.substr(open + 1, client.size() - open - 2);
            const auto list = split(opts, ',');
            // Only a written async fails. A client without it counts as sync, which is the
            // default.
            const bool async = std::find(list.begin(), list.end(), "async") != list.end();
            out.push_back(
                {"NFS eksport " + path + " " + client.substr(0, open), async ? "async" : "sync", "sync", !async});
        }
    }
    return out;
}

// Tries the locks on a file in the folder instead of trusting settings. Handle a takes a lock, b
// must be refused it, a lets go, and b must then get it. Each branch below runs the next step only
// if the one before went as wanted, so found names the first step that did not.
Finding check_live_locks(const fs::path& folder, LockCalls& calls) {
    Finding f{"Blokady rekordów", "", "blokada odmówiona drugiemu otwarciu, przyznana po zwolnieniu", false};
    const fs::path file = folder / ("tvxnetcheck" + std::to_string(::getpid()) + ".tmp");
    // O_EXCL makes sure the probe is a new file, so an existing one is never used and then
    // removed.
    const int a = ::open(file.c_str(), O_RDWR | O_CREAT | O_EXCL | O_CLOEXEC, 0600);
    if (a < 0) {
        f.found = std::string("nie można utworzyć pliku próbnego: ") + std::strerror(errno);
        return f;
    }
    // A second open, not a dup: copies of a descriptor share one open file description and would
    // not refuse each other's locks.
    const int b = ::open(file.c_str(), O_RDWR | O_CLOEXEC);
    const auto lock = [&](int fd, short type) {
        // The braces set the remaining fields to zero. Open file description locks require l_pid
        // to be 0.
        struct flock l {};
        l.l_type = type;
        l.l_whence = SEEK_SET;
        l.l_start = 0x7FFFFFFE;  // the record-lock region of the engine's scheme
        l.l_len = 1;
        // Turns the result into 0 or the error number, read before another call can change errno.
        return calls.set_lock(fd, &l) == 0 ? 0 : errno;
    };
    if (b < 0) {
        f.found = std::string("nie można otworzyć pliku próbnego: ") + std::strerror(errno);
    } else if (int e = lock(a, F_WRLCK); e != 0) {
        f.found = std::string("blokada nie działa: ") + std::strerror(e);
    } else if (int e2 = lock(b, F_WRLCK); e2 == 0) {
        f.found = "drugie otwarcie dostało tę samą blokadę";
    } else if (e2 != EAGAIN && e2 != EACCES) {
        f.found = std::string("blokada nie działa: ") + std::strerror(e2);
    } else if (lock(a, F_UNLCK) != 0) {
        f.found = "blokady nie można zwolnić";
    } else if (int e3 = lock(b, F_WRLCK); e3 != 0) {
        f.found = std::string("po zwolnieniu blokada odmówiona: ") + std::strerror(e3);
    } else {
        f.found = "odmówiona drugiemu otwarciu, przyznana po zwolnieniu";
        f.ok = true;
    }
    if (b >= 0) ::close(b);
    ::close(a);
    std::error_code ec;
    // The error code form does not throw, so a failed removal does not lose the finding.
    fs::remove(file, ec);
    return f;
}

// Reports whether the folder tells upper from lower case, for information only, and fails when it
// holds names that differ in case alone. Such names would be one file on a share that ignores
// case.
std::vector<Finding> check_letter_case(const fs::path& folder) {
    std::vector<Finding> out;
    const std::string probe = "tvxnetcheck" + std::to_string(::getpid()) + ".case";
    std::string upper = probe;
    for (char& c : upper) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    std::error_code ec;
    bool insensitive = false;
    {
        std::ofstream o(folder / probe);
        if (o) {
            // Closed before the check so that the file is complete on the share.
            o.close();
            // Only the lower case name was created, so finding the upper case one means that case
            // is ignored.
            insensitive = fs::exists(folder / upper, ec);
            fs::remove(folder / probe, ec);
        }
    }
    out.push_back({"Wielkość liter",
                   insensitive ? "udział nie rozróżnia wielkości liter w nazwach plików"
                               : "udział rozróżnia wielkość liter w nazwach plików",
                   "(informacja)", true, true});
    std::map<std::string, std::vector<std::string>> by_lower;
    // Looks at the folder itself, not at its subfolders. If it cannot be opened, the error code
    // leaves the loop with no names.
    for (const auto& e : fs::directory_iterator(folder, ec))
        by_lower[lower(e.path().filename().string())].push_back(e.path().filename().string());
    std::string pairs;
    for (const auto& [key, names] : by_lower) {
        if (names.size() < 2) continue;
        std::vector<std::string> sorted = names;
        // A folder is listed in no set order; sorting makes the same files give the same report.
        std::sort(sorted.begin(), sorted.end());
        std::string group;
        for (const std::string& n : sorted) group += (group.empty() ? "" : " i ") + n;
        pairs += (pairs.empty() ? "" : ", ") + group;
    }
    out.push_back({"Nazwy plików", pairs.empty() ? "bez nazw różnych tylko wielkością liter" : pairs,
                   "nazwy różne nie tylko wielkością liter", pairs.empty()});
    return out;
}

// Reads everything the checks need in one go. Missing files become empty texts, while testparm
// stays unset when there is no usable answer from it.
Sources system_sources() {
    Sources s;
    s.mountinfo = read_file("/proc/self/mountinfo");
    s.exports = read_file("/etc/exports");
    if (FILE* p = ::popen("testparm -s 2>/dev/null", "r")) {
        std::string out;
        char buf[4096];
        for (size_t n; (n = std::fread(buf, 1, sizeof buf, p)) > 0;) out.append(buf, n);
        // Output counts only if testparm ended with 0. Without Samba installed the shell ends with
        // an error, testparm stays unset and the Samba checks are left out.
        if (::pclose(p) == 0 && !out.empty()) s.testparm = out;
    }
    return s;
}

// Runs the checks in the order the report lists them. The last two write short-lived probe files,
// so the user needs the right to create files in the folder.
Report check_folder(const fs::path& folder, const Sources& sources, LockCalls& calls) {
    Report r;
    r.folder = normal(folder);
    const auto add = [&](std::vector<Finding> v) { r.findings.insert(r.findings.end(), v.begin(), v.end()); };
    add(check_mount(folder, sources.mountinfo));
    if (sources.testparm) add(check_samba(folder, *sources.testparm));
    add(check_exports(folder, sources.exports));
    r.findings.push_back(check_live_locks(folder, calls));
    add(check_letter_case(folder));
    return r;
}

std::string finding_line(const Finding& f) {
    // Information has no requirement to compare with, so it leaves out the words "jest" and
    // "wymagane".
    if (f.info) return "[ OK ] " + f.what + ": " + f.found + " " + f.required;
    return std::string(f.ok ? "[ OK ] " : "[BŁĄD] ") + f.what + ": jest " + f.found + "; wymagane: " + f.required;
}

std::string report_text(const Report& report) {
    std::string out = "Weryfikacja ustawień sieci\nFolder danych: " + report.folder.string() + "\n";
    for (const Finding& f : report.findings) out += finding_line(f) + "\n";
    out += report.ok() ? "Konfiguracja jest poprawna.\n" : "Konfiguracja sieci nie jest poprawna.\n";
    return out;
}

namespace {

// The options of a mount line with what sharing needs set.
std::string repaired_options(const std::string& type, const std::string& options) {
    std::vector<std::string> list;
    for (const std::string& o : split(options, ','))
        if (!o.empty()) list.push_back(o);
    const auto find = [&](const std::string& name) {
        return std::find_if(list.begin(), list.end(),
                            [&](const std::string& o) { return o == name || o.rfind(name + "=", 0) == 0; });
    };
    const auto set = [&](const std::string& name, const std::string& value) {
        auto it = find(name);
        const std::string o = value.empty() ? name : name + "=" + value;
        if (it == list.end()) list.push_back(o);
        else *it = o;
    };
    const auto drop = [&](const std::string& name) {
        list.erase(std::remove(list.begin(), list.end(), name), list.end());
    };
    if (is_smb(type)) {
        drop("nobrl");
        if (auto it = find("cache"); it == list.end() || *it != "cache=none") set("cache", "none");
        if (auto it = find("actimeo"); it == list.end() || *it != "actimeo=0") set("actimeo", "0");
        if (find("nolease") == list.end()) set("nolease", "");
    } else if (is_nfs(type)) {
        drop("nolock");
        // Only the values that check_mount refuses are changed; flock and none stay as the
        // administrator set them.
        if (auto it = find("local_lock"); it != list.end() && (*it == "local_lock=posix" || *it == "local_lock=all"))
            set("local_lock", "none");
        // noac is added only if neither accepted form is there, so a line with actimeo=0 stays as
        // it is.
        if (find("noac") == list.end() && std::find(list.begin(), list.end(), "actimeo=0") == list.end())
            set("noac", "");
        auto it = find("lookupcache");
        if (it == list.end() ||
            (*it != "lookupcache=none" && *it != "lookupcache=pos" && *it != "lookupcache=positive"))
            set("lookupcache", "none");
    }
    std::string out;
    for (const std::string& o : list) out += (out.empty() ? "" : ",") + o;
    return out;
}

}  // namespace

// Returns fstab with the options of the given mount point corrected, or nothing when no line needs
// a change. Only the fourth field is replaced; comments, spacing and other lines are copied byte
// for byte.
std::optional<std::string> repaired_fstab(std::string_view fstab, const fs::path& point) {
    std::string out;
    bool changed = false;
    size_t start = 0;
    while (start < fstab.size()) {
        size_t end = fstab.find('\n', start);
        // The newline stays with its line, so joining the lines gives back the text exactly,
        // including a last line without one.
        const size_t stop = end == std::string_view::npos ? fstab.size() : end + 1;
        std::string line(fstab.substr(start, stop - start));
        start = stop;
        if (trim(line).empty() || trim(line)[0] == '#') {
            out += line;
            continue;
        }
        // The byte ranges of the first four fields.
        std::vector<std::pair<size_t, size_t>> fields;
        // Positions are kept instead of words so that the spacing survives. In "//s/d /dane cifs
        // rw 0 0" the ranges are 0-5, 6-11, 12-16 and 17-19, and only 17-19 is exchanged.
        for (size_t i = 0; i < line.size() && fields.size() < 4;) {
            while (i < line.size() && std::isspace(static_cast<unsigned char>(line[i]))) ++i;
            const size_t b = i;
            while (i < line.size() && !std::isspace(static_cast<unsigned char>(line[i]))) ++i;
            if (i > b) fields.emplace_back(b, i);
        }
        if (fields.size() < 4 ||
            fs::path(unescape(line.substr(fields[1].first, fields[1].second - fields[1].first))).lexically_normal() !=
                point.lexically_normal()) {
            out += line;
            continue;
        }
        const std::string type = line.substr(fields[2].first, fields[2].second - fields[2].first);
        const std::string options = line.substr(fields[3].first, fields[3].second - fields[3].first);
        // "defaults" stands for no options of its own, so it is replaced by the needed ones
        // instead of being kept beside them.
        const std::string fixed = repaired_options(type, options == "defaults" ? "" : options);
        // When "defaults" needs nothing added, the result is empty. The line is then left alone,
        // since an empty field would shift the ones after it.
        if (fixed != options && !(options == "defaults" && fixed.empty())) {
            line = line.substr(0, fields[3].first) + fixed + line.substr(fields[3].second);
            changed = true;
        }
        out += line;
    }
    if (!changed) return std::nullopt;
    return out;
}

// Returns smb.conf with the settings check_samba asks for, or nothing when all are there already.
// Works on lines, so comments and unrelated settings keep their place and form.
std::optional<std::string> repaired_smb_conf(std::string_view conf, std::string_view share) {
    std::vector<std::string> lines;
    for (size_t start = 0; start < conf.size();) {
        const size_t end = conf.find('\n', start);
        const size_t stop = end == std::string_view::npos ? conf.size() : end + 1;
        lines.emplace_back(conf.substr(start, stop - start));
        start = stop;
    }
    // Every line needs its newline, or one inserted after the last would run on from it. This
    // alone does not count as a change.
    if (!lines.empty() && lines.back().back() != '\n') lines.back() += '\n';
    bool changed = false;
    // The name has to be in lower case, since only the header is converted here.
    const auto section_at = [&](std::string_view name) -> std::optional<size_t> {
        for (size_t i = 0; i < lines.size(); ++i) {
            const std::string t = trim(lines[i]);
            if (t.size() > 2 && t.front() == '[' && t.back() == ']' && lower(t.substr(1, t.size() - 2)) == name)
                return i;
        }
        return std::nullopt;
    };
    // Sets key = value in the section unless its value already means the same.
    const auto ensure = [&](std::string_view name, const std::string& key, const std::string& value,
                            const std::function<bool(const std::string&)>& right) {
        // Looked up anew on each call, because lines inserted by an earlier one shift the
        // positions.
        std::optional<size_t> at = section_at(name);
        if (!at) {
            lines.insert(lines.begin(), "[" + std::string(name) + "]\n");
            at = 0;
        }
        size_t i = *at + 1;
        for (; i < lines.size(); ++i) {
            const std::string t = trim(lines[i]);
            // The next header ends the section; a key found after it would belong to another one.
            if (!t.empty() && t.front() == '[') break;
            const size_t eq = t.find('=');
            if (t.empty() || t[0] == '#' || t[0] == ';' || eq == std::string::npos) continue;
            if (lower(trim(t.substr(0, eq))) != key) continue;
            // A value that already means the right thing stays as written: "No", "false" and "0"
            // all pass where no is wanted.
            if (right(trim(t.substr(eq + 1)))) return;
            const size_t lead = lines[i].find_first_not_of(" \t");
            // The indentation is kept and the rest of the line is written anew.
            lines[i] = lines[i].substr(0, lead) + key + " = " + value + "\n";
            changed = true;
            return;
        }
        // The key was not in the section, so it goes directly below the header. That position is
        // inside the section even when it is empty or the last one.
        lines.insert(lines.begin() + static_cast<long>(*at + 1), "\t" + key + " = " + value + "\n");
        changed = true;
    };
    // Makes the test for a yes or no setting. A word Samba does not know is not right, so it gets
    // replaced.
    const auto is = [](bool wanted) {
        return [wanted](const std::string& v) {
            const std::optional<bool> b = boolean(v);
            return b && *b == wanted;
        };
    };
    const std::string name = lower(std::string(share));
    ensure(name, "oplocks", "no", is(false));
    ensure(name, "level2 oplocks", "no", is(false));
    ensure(name, "posix locking", "yes", is(true));
    // Leases and the lowest protocol are settings of the whole server, so they go to [global] and
    // affect the other shares too.
    ensure("global", "smb2 leases", "no", is(false));
    // Only the SMB1 dialects are raised; a higher minimum such as SMB3 is not lowered to SMB2_02.
    ensure("global", "server min protocol", "SMB2_02", [](const std::string& v) {
        const std::string m = lower(v);
        return !(m == "nt1" || m == "lanman1" || m == "lanman2" || m == "core" || m == "coreplus");
    });
    if (!changed) return std::nullopt;
    std::string out;
    for (const std::string& l : lines) out += l;
    return out;
}

// Returns an empty text on success and otherwise the message for the user. If the copy cannot be
// made, the function returns before the original is touched.
std::string write_repaired(const fs::path& file, const std::string& text) {
    // The old file goes beside first, whole and on the disk; the new one
    // then replaces the file by a rename that is on the disk too, so a crash
    // at any moment leaves the old file or the new one, never an empty one.
    const WriteOptions synced{FileRights::Private, FolderSync::Yes};
    // The reader from tvx is named in full because it tells a failed read from an empty file. The
    // local one would give "" for both, and an empty copy would be kept as the old file.
    const Result<std::string> previous = tvx::read_file(file);
    if (!previous) return "Nie udało się zachować " + file.string() + ": " + previous.error().message;
    // The name is always the same, so a second repair replaces the copy made by the first.
    const fs::path old = file.string() + ".netcheck-old";
    if (const Status kept = write_file_atomic(old, *previous, synced); !kept.ok())
        return "Nie udało się zachować " + file.string() + ": " + kept.error().message;
    // Written for the owner alone, the copy then gets the rights of the file
    // it copies (the Samba configuration may be readable by root only).
    std::error_code ec;
    fs::permissions(old, fs::status(file, ec).permissions(), ec);
    if (const Status written = write_file_atomic(file, text, {FileRights::Kept, FolderSync::Yes}); !written.ok())
        return "Nie udało się zapisać " + file.string() + ": " + written.error().message;
    // Reads the file back to confirm that its content is what was meant to be written.
    if (read_file(file) != text) return "Plik " + file.string() + " po zapisie różni się od zapisanego";
    return "";
}

// Corrects the files behind the failed settings: fstab for the mount and smb.conf for the share.
// It neither remounts nor restarts anything, so a running mount keeps its old options. lines stays
// empty when nothing had to change.
Repair repair_folder(const fs::path& folder, const Sources& sources, const fs::path& fstab, const fs::path& smb_conf) {
    Repair r;
    const fs::path target = normal(folder);
    // Only SMB and NFS mounts have options to correct; local and FUSE mounts are left out.
    if (const std::optional<Mount> m = mount_of(target, sources.mountinfo); m && (is_smb(m->type) || is_nfs(m->type))) {
        if (auto fixed = repaired_fstab(read_file(fstab), m->point)) {
            const std::string e = write_repaired(fstab, *fixed);
            r.lines.push_back(e.empty() ? "Poprawiono " + fstab.string() + " (" + m->point.string() + ")" : e);
            // Once a write has failed, the result stays false even if the next file is written.
            r.ok = r.ok && e.empty();
        }
    }
    if (sources.testparm) {
        std::string share;
        // Starts at 0, so a share with an empty path, whose depth is 0, is never chosen, while one
        // at "/" with depth 1 can be.
        size_t best = 0;
        for (const auto& [name, values] : samba_sections(*sources.testparm)) {
            auto path = values.find("path");
            if (name == "global" || path == values.end()) continue;
            const fs::path p = fs::path(path->second).lexically_normal();
            // Picks the share as check_samba does, the deepest path that holds the folder and the
            // first of equals, so the section corrected is the one that was checked.
            if (holds(p, target) && depth(p) > best) {
                share = name;
                best = depth(p);
            }
        }
        if (!share.empty())
            if (auto fixed = repaired_smb_conf(read_file(smb_conf), share)) {
                const std::string e = write_repaired(smb_conf, *fixed);
                r.lines.push_back(e.empty() ? "Poprawiono " + smb_conf.string() + " [" + share + "]" : e);
                r.ok = r.ok && e.empty();
            }
    }
    return r;
}

}  // namespace tvx::netcheck

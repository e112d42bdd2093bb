// The network check of a data folder: what several workstations sharing
// one folder rely on (byte-range locks that reach every client and fresh
// reads, no client caching), checked without changing anything.
//
// Each check lists what it found beside what is required:
// - the folder's mount (/proc/self/mountinfo): a local file system passes;
//   FUSE fails (its locks stay on this machine); SMB needs no "nobrl",
//   "cache=none", "actimeo=0" and "nolease"; NFS needs no "nolock" nor
//   "local_lock=posix|all", "noac" or "actimeo=0", "lookupcache" none or
//   positive;
// - a share of the folder from this machine: Samba ("testparm -s")
//   "oplocks", "level2 oplocks" and "smb2 leases" no, "posix locking" yes,
//   never SMB1; an NFS export "sync";
// - live locks on a temporary file: a lock of one open file description
//   refused to a second, granted after its release;
// - letter case: reported; names that differ only in case fail.
#pragma once

#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace tvx::netcheck {

struct Finding {
    std::string what;  // "Montowanie", "Samba: oplocks", ...
    std::string found;
    std::string required;
    bool ok = true;
    bool info = false;  // tells how the folder behaves, requires nothing
};

struct Report {
    std::filesystem::path folder;
    std::vector<Finding> findings;
    bool ok() const;
};

// The texts the checks read; empty or missing: not there.
struct Sources {
    std::string mountinfo;                // /proc/self/mountinfo
    std::optional<std::string> testparm;  // "testparm -s" of this machine
    std::string exports;                  // /etc/exports
};
// The sources of this machine.
Sources system_sources();

// The lock calls of the live-lock check (a test fails them).
class LockCalls {
public:
    virtual ~LockCalls() = default;
    // fcntl(fd, F_OFD_SETLK, lock): 0 or -1 with errno.
    virtual int set_lock(int fd, void* flock);
};

// The mount that holds `folder` (the longest mount point above it).
std::vector<Finding> check_mount(const std::filesystem::path& folder, std::string_view mountinfo);
// The Samba share of `folder` or of a folder above it; nothing when none.
std::vector<Finding> check_samba(const std::filesystem::path& folder, std::string_view testparm);
// The NFS export of `folder` or of a folder above it; nothing when none.
std::vector<Finding> check_exports(const std::filesystem::path& folder, std::string_view exports);
// Two open file descriptions of a temporary file of `folder`.
Finding check_live_locks(const std::filesystem::path& folder, LockCalls& calls);
// Letter case of `folder`'s names.
std::vector<Finding> check_letter_case(const std::filesystem::path& folder);

// Every check of `folder`.
Report check_folder(const std::filesystem::path& folder, const Sources& sources, LockCalls& calls);
// One finding as the report and the window show it: what was found against
// what is required, or for an information what the folder does.
std::string finding_line(const Finding& f);
// The report as the text output prints it, one finding a line.
std::string report_text(const Report& report);

}  // namespace tvx::netcheck

namespace tvx::netcheck {

// The repair: only the wrong options of the folder's line of /etc/fstab
// (its mount point `point`) and the wrong lines of the Samba share
// `share` (and of [global]) are changed; everything else stays byte for
// byte.  Texts in, texts out (nothing when there is nothing to change).
std::optional<std::string> repaired_fstab(std::string_view fstab, const std::filesystem::path& point);
std::optional<std::string> repaired_smb_conf(std::string_view conf, std::string_view share);

// Writes a repaired file: the old one kept beside as "<name>.netcheck-old",
// the new one under a temporary name renamed into place, each synced to the
// disk with its folder, then read back.  An error text, or "" when done.
std::string write_repaired(const std::filesystem::path& file, const std::string& text);

// The repair of the folder on this machine ("/etc/fstab", "/etc/samba/smb.conf"
// or the files given): the lines of the report it made, and whether all
// went well.
struct Repair {
    std::vector<std::string> lines;
    bool ok = true;
};
Repair repair_folder(const std::filesystem::path& folder, const Sources& sources,
                     const std::filesystem::path& fstab = "/etc/fstab",
                     const std::filesystem::path& smb_conf = "/etc/samba/smb.conf");

}  // namespace tvx::netcheck

// The network check on fixture texts (mounts, Samba and NFS configuration:
// SMB and NFS mounts are fixtures here), live locks on a real folder with an
// injected failure, letter case, and the program's report and exit code.
#include <dlfcn.h>
#include <fcntl.h>
#include <gtest/gtest.h>
#include <limits.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <fstream>
#include <set>

#include "base/tests/testing.h"
#include "netcheck/checks.h"

namespace tvx::netcheck {
namespace {

namespace fs = std::filesystem;

// Builds a two-line mount table: an ext4 root, then the mount under test as its child. The root
// line is there in each fixture, so a folder outside `point` still has a mount that holds it.
// Per-mount options stand before the " - " separator and the file system's own options at the end
// of the line, which is where the cifs and nfs cases put theirs. `point` goes in unescaped, so a
// blank in it has to be passed as \040.
std::string mountinfo(std::string_view point, std::string_view type, std::string_view mount_options,
                      std::string_view super_options) {
    return "22 1 8:1 / / rw,relatime shared:1 - ext4 /dev/sda1 rw\n"
           "40 22 0:40 / " +
           std::string(point) + " " + std::string(mount_options) + " shared:2 - " + std::string(type) +
           " //server/dane " + std::string(super_options) + "\n";
}

// An empty list passes too, so a test that needs findings to exist also has to check their number
// or look for one by name.
bool all_ok(const std::vector<Finding>& v) {
    for (const Finding& f : v)
        if (!f.ok) return false;
    return true;
}

// Joins each failing finding as "what (found) ", for example "Samba: oplocks (...) ". The tests
// use it both as the failure message and as the text they search for an expected name; it is empty
// when nothing fails.
std::string failed(const std::vector<Finding>& v) {
    std::string out;
    for (const Finding& f : v)
        if (!f.ok) out += f.what + " (" + f.found + ") ";
    return out;
}

TEST(NetCheck, MountsAsATable) {
    struct Case {
        const char* name;
        std::string info;
        bool ok;
        std::string failing;  // a finding that fails
    };
    // Holds each option an SMB mount needs, so a case that appends one option, such as ",nobrl",
    // fails for that option alone.
    const std::string right_cifs = "rw,vers=3.1.1,cache=none,actimeo=0,nolease,uid=0";
    const std::vector<Case> cases{
        {"ext4", "22 1 8:1 / / rw,relatime shared:1 - ext4 /dev/sda1 rw\n", true, ""},
        {"cifs strict", mountinfo("/mnt/dane", "cifs", "rw,relatime", "rw,vers=3.1.1,cache=strict,actimeo=1"), false,
         "SMB: cache"},
        {"cifs nobrl", mountinfo("/mnt/dane", "cifs", "rw", right_cifs + ",nobrl"), false, "SMB: blokady"},
        {"cifs right", mountinfo("/mnt/dane", "cifs", "rw", right_cifs), true, ""},
        {"nfs nolock", mountinfo("/mnt/dane", "nfs", "rw", "rw,vers=3,nolock,noac,lookupcache=none"), false,
         "NFS: blokady"},
        {"nfs4 noac", mountinfo("/mnt/dane", "nfs4", "rw", "rw,vers=4.2,noac,lookupcache=pos,local_lock=none"), true,
         ""},
        {"nfs4 cached", mountinfo("/mnt/dane", "nfs4", "rw", "rw,vers=4.2,local_lock=none"), false, "NFS: atrybuty"},
        {"fuse.sshfs", mountinfo("/mnt/dane", "fuse.sshfs", "rw", "rw,user_id=0"), false, "Montowanie"},
        {"a blank in the mount point", mountinfo("/mnt/moje\\040dane/..", "cifs", "rw", right_cifs), true, ""},
    };
    for (const Case& c : cases) {
        // The folder lies one level below the fixtures' mount point, so the mount has to be found
        // through a parent folder and not by an equal path.
        const std::vector<Finding> f = check_mount("/mnt/dane/firma", c.info);
        EXPECT_EQ(all_ok(f), c.ok) << c.name << ": " << failed(f);
        if (!c.failing.empty()) {
            EXPECT_NE(failed(f).find(c.failing), std::string::npos) << c.name << ": " << failed(f);
        }
        // Passing findings are looked at as well: the report shows what is required beside each of
        // them.
        for (const Finding& x : f) EXPECT_FALSE(x.required.empty()) << c.name;
    }
    // The mount above the folder is the deepest one that holds it.
    EXPECT_TRUE(all_ok(check_mount("/srv/x", mountinfo("/mnt/dane", "cifs", "rw", "cache=strict"))));
}

TEST(NetCheck, SambaSharesAndNfsExports) {
    const std::string right =
        "[global]\n\tsmb2 leases = No\n\toplocks = No\n\tlevel2 oplocks = No\n"
        "[dane]\n\tpath = /srv/dane\n\tread only = No\n";
    EXPECT_TRUE(all_ok(check_samba("/srv/dane/2024", right)))
        << failed(check_samba("/srv/dane/2024", right)) << "oplocks from [global]";
    // One finding for each setting: the two oplocks, the leases, the POSIX locking and the lowest
    // protocol. The count also shows that the pass above did not come from an empty list.
    EXPECT_EQ(check_samba("/srv/dane/2024", right).size(), 5u);
    EXPECT_TRUE(check_samba("/home/x", right).empty()) << "not shared";
    // With nothing set, Samba's defaults decide: a missing oplocks or smb2 leases line has to
    // fail, while a missing posix locking line has to pass.
    const std::string defaults = "[global]\n[dane]\n\tpath = /srv/dane\n";
    const std::string f = failed(check_samba("/srv/dane", defaults));
    EXPECT_NE(f.find("oplocks"), std::string::npos) << f;
    EXPECT_NE(f.find("smb2 leases"), std::string::npos) << f;
    EXPECT_EQ(f.find("posix locking"), std::string::npos) << f;
    // [dane] is the last section of `right`, so a line appended to the text belongs to that share.
    const std::string smb1 = right + "\tposix locking = No\n";
    EXPECT_NE(failed(check_samba("/srv/dane", smb1)).find("posix locking"), std::string::npos);
    // substr(9) drops "[global]" and its line break, nine characters, so the protocol line joins
    // the old settings under a single [global] header.
    const std::string old = "[global]\n\tserver min protocol = NT1\n" + right.substr(9);
    EXPECT_NE(failed(check_samba("/srv/dane", old)).find("server min protocol"), std::string::npos);

    const std::string exports = "# dane\n/srv/dane 192.168.1.0/24(rw,sync) biuro(rw,async)\n/srv/inne *(rw)\n";
    const std::vector<Finding> e = check_exports("/srv/dane/2024", exports);
    // One finding for each client on the /srv/dane line, in the order written: the address range
    // with sync, then biuro with async. The comment line and the /srv/inne export add none.
    ASSERT_EQ(e.size(), 2u);
    EXPECT_TRUE(e[0].ok);
    EXPECT_FALSE(e[1].ok);
    EXPECT_EQ(e[1].found, "async");
}

// Refuses each lock request, so the check meets its failure at the very first lock. It sets errno
// because a result of -1 promises one to the caller.
class FailingLocks : public LockCalls {
public:
    int set_lock(int, void*) override {
        errno = ENOLCK;
        return -1;
    }
};

// A set, because directory order is unspecified; two listings are equal exactly when the same
// names are there. Subfolders are not entered.
std::set<std::string> names(const fs::path& folder) {
    std::set<std::string> out;
    for (const auto& e : fs::directory_iterator(folder)) out.insert(e.path().filename().string());
    return out;
}

// Lists the folder before the checks and again after them, with the refused locks in between, so a
// temporary file left on the failure path would show up as well. The temporary folder has to be on
// a case-sensitive file system, or the second file below would open the first one instead.
TEST(NetCheck, LiveLocksLetterCaseAndNothingWritten) {
    tvx::testing::TempFolder folder("tvx-netcheck");
    std::ofstream(folder.path() / "firma.dbf") << "x";
    const std::set<std::string> before = names(folder.path());
    LockCalls real;
    const Finding locks = check_live_locks(folder.path(), real);
    EXPECT_TRUE(locks.ok) << locks.found;
    FailingLocks failing;
    const Finding refused = check_live_locks(folder.path(), failing);
    EXPECT_FALSE(refused.ok);
    EXPECT_NE(refused.found.find("blokada nie działa"), std::string::npos) << refused.found;
    const std::vector<Finding> letters = check_letter_case(folder.path());
    EXPECT_TRUE(all_ok(letters)) << failed(letters);
    EXPECT_EQ(names(folder.path()), before) << "a check leaves nothing behind";

    std::ofstream(folder.path() / "FIRMA.DBF") << "y";
    const std::vector<Finding> pair = check_letter_case(folder.path());
    EXPECT_FALSE(all_ok(pair));
    // Capitals sort before small letters in byte order, hence FIRMA.DBF comes first in the pair.
    EXPECT_NE(failed(pair).find("FIRMA.DBF i firma.dbf"), std::string::npos) << failed(pair);
}

TEST(NetCheck, TheProgramPrintsTheReportAndEndsWithItsResult) {
    tvx::testing::TempFolder folder("tvx-netcheck");
    const auto run = [&](std::string& out) {
        // "--tekst" keeps the program from opening its window when the tests run in a session with
        // a display.
        const std::string cmd = std::string(NETCHECK_BIN) + " --tekst '" + folder.path().string() + "'";
        FILE* p = ::popen(cmd.c_str(), "r");
        char buf[4096];
        // Reads to the end of the output before pclose, so the program can't block on a full pipe
        // or lose its reader while it still prints.
        for (size_t n; (n = std::fread(buf, 1, sizeof buf, p)) > 0;) out.append(buf, n);
        return WEXITSTATUS(::pclose(p));
    };
    std::string out;
    const int code = run(out);
    EXPECT_NE(out.find("Weryfikacja ustawień sieci"), std::string::npos) << out;
    EXPECT_NE(out.find("Blokady rekordów"), std::string::npos) << out;
    // The letter case is an information in a plain sentence, not "jest" before a sentence.
    EXPECT_NE(out.find("[ OK ] Wielkość liter: udział rozróżnia wielkość liter w nazwach plików (informacja)\n"),
              std::string::npos)
        << out;
    // The test folder's own mount decides (a local disk passes).
    EXPECT_EQ(code, out.find("[BŁĄD]") == std::string::npos ? 0 : 1) << out;
    // Writing an empty text still creates the file. Two names that differ only in case make the
    // result 1 whatever mount the temporary folder is on.
    std::ofstream(folder.path() / "a.txt") << "";
    std::ofstream(folder.path() / "A.TXT") << "";
    std::string second;
    EXPECT_EQ(run(second), 1) << second;
    EXPECT_NE(second.find("Konfiguracja sieci nie jest poprawna."), std::string::npos) << second;
}

}  // namespace
}  // namespace tvx::netcheck

namespace tvx::netcheck {
namespace {

TEST(NetCheckRepair, OnlyTheWrongOptionsAndLinesChange) {
    const std::string fstab =
        "# /etc/fstab\nUUID=1234 /  ext4  errors=remount-ro 0 1\n"
        "//serwer/dane\t/mnt/dane\tcifs\tcredentials=/root/.smb,nobrl,cache=strict,uid=1000\t0 0\n"
        "serwer:/eksport /mnt/nfs nfs4 rw,nolock,lookupcache=all 0 0\n";
    // nobrl goes, cache=strict becomes cache=none in its old place, and the missing actimeo=0 and
    // nolease are added at the end. The credentials, the uid, the tabs and the other mounts' lines
    // must come out unchanged, even the wrong NFS line.
    const std::optional<std::string> cifs = repaired_fstab(fstab, "/mnt/dane");
    ASSERT_TRUE(cifs);
    EXPECT_EQ(*cifs,
              "# /etc/fstab\nUUID=1234 /  ext4  errors=remount-ro 0 1\n"
              "//serwer/dane\t/mnt/dane\tcifs\tcredentials=/root/.smb,cache=none,uid=1000,actimeo=0,nolease\t0 0\n"
              "serwer:/eksport /mnt/nfs nfs4 rw,nolock,lookupcache=all 0 0\n");
    EXPECT_FALSE(repaired_fstab(*cifs, "/mnt/dane")) << "a right line is left alone";
    const std::optional<std::string> nfs = repaired_fstab(fstab, "/mnt/nfs");
    ASSERT_TRUE(nfs);
    // nolock is dropped, lookupcache=all is replaced where it stood and noac is added last.
    EXPECT_NE(nfs->find("serwer:/eksport /mnt/nfs nfs4 rw,lookupcache=none,noac 0 0\n"), std::string::npos) << *nfs;
    EXPECT_FALSE(repaired_fstab(fstab, "/mnt/inny"));

    const std::string conf =
        "[global]\n   workgroup = BIURO\n   oplocks = yes\n\n[dane]\n   path = /srv/dane\n"
        "   level2 oplocks = No\n[inne]\n   path = /srv/inne\n";
    // The protocol and lease settings are global in Samba, so they go under [global]. The oplocks
    // = yes there stays, since the share's own oplocks = no overrides it and other shares keep
    // their behaviour. "No" counts as right in any letter case, so the level2 oplocks line is left
    // as written.
    const std::optional<std::string> smb = repaired_smb_conf(conf, "dane");
    ASSERT_TRUE(smb);
    EXPECT_EQ(
        *smb,
        "[global]\n\tserver min protocol = SMB2_02\n\tsmb2 leases = no\n   workgroup = BIURO\n   oplocks = yes\n\n"
        "[dane]\n\tposix locking = yes\n\toplocks = no\n   path = /srv/dane\n   level2 oplocks = No\n"
        "[inne]\n   path = /srv/inne\n");
    // A second repair finds nothing to change, and the check must accept what the repair wrote:
    // the two have to agree on each setting.
    EXPECT_FALSE(repaired_smb_conf(*smb, "dane"));
    EXPECT_TRUE(all_ok(check_samba("/srv/dane", *smb))) << failed(check_samba("/srv/dane", *smb));
}

// What reached the disk: the test's own fsync stands in front of the C
// library's, notes each file and folder synced (by its inode) and fails,
// as a disk that gives up would, for the files (or their temporary names)
// whose name begins with `g_failing_sync` but not with `g_spared_sync`.
std::set<ino_t> g_synced;
// An empty `g_failing_sync` turns the failure off. For a failure `g_spared_sync` must be set too,
// because an empty prefix matches every name and would spare all files.
std::string g_failing_sync, g_spared_sync;

// Compares inodes, not names: a rename keeps the inode, so a file synced under its temporary name
// counts under its final one. A path that does not exist gives false.
bool synced(const fs::path& p) {
    struct stat st {};
    return ::stat(p.c_str(), &st) == 0 && g_synced.count(st.st_ino) != 0;
}

TEST(NetCheckRepair, TheOldFileStaysBesideAndBothReachTheDisk) {
    tvx::testing::TempFolder folder("tvx-netcheck");
    const fs::path fstab = folder.path() / "fstab";
    std::ofstream(fstab) << "//s/d /mnt/dane cifs nobrl 0 0\n";
    fs::permissions(fstab, fs::perms::owner_read | fs::perms::owner_write | fs::perms::group_read);
    const std::string mounts = mountinfo("/mnt/dane", "cifs", "rw", "rw,nobrl");
    Sources s;
    s.mountinfo = mounts;
    // The share's path is the repaired folder itself, which leads the repair to the [dane] section
    // of the second file.
    s.testparm = "[dane]\n\tpath = /mnt/dane\n";
    const fs::path smb = folder.path() / "smb.conf";
    std::ofstream(smb) << "[dane]\n\tpath = /mnt/dane\n";
    // Forgets earlier syncs, so that only those of the repair below can satisfy the checks.
    g_synced.clear();
    const Repair r = repair_folder("/mnt/dane", s, fstab, smb);
    EXPECT_TRUE(r.ok) << (r.lines.empty() ? "" : r.lines[0]);
    EXPECT_EQ(r.lines.size(), 2u);
    std::ifstream in(fstab);
    std::string line;
    std::getline(in, line);
    EXPECT_EQ(line, "//s/d /mnt/dane cifs cache=none,actimeo=0,nolease 0 0");
    std::ifstream old(folder.path() / "fstab.netcheck-old");
    std::getline(old, line);
    EXPECT_EQ(line, "//s/d /mnt/dane cifs nobrl 0 0");
    // Both files and the folder that names them are on the disk; the copy
    // has the rights of the file it copies.
    for (const char* name : {"fstab", "fstab.netcheck-old", "smb.conf", "smb.conf.netcheck-old"})
        EXPECT_TRUE(synced(folder.path() / name)) << name;
    // The folder needs its own sync: without it a crash could lose the rename although the file's
    // contents are on the disk.
    EXPECT_TRUE(synced(folder.path()));
    EXPECT_EQ(fs::status(folder.path() / "fstab.netcheck-old").permissions(), fs::status(fstab).permissions());
    for (const auto& e : fs::directory_iterator(folder.path()))
        EXPECT_EQ(e.path().filename().string().find("tmp"), std::string::npos) << e.path();

    // The disk fails the new file's sync: the error, the file as it was.
    const fs::path locked = folder.path() / "zablokowany";
    fs::create_directories(locked);
    std::ofstream(locked / "fstab") << "//s/d /mnt/dane cifs nobrl 0 0\n";
    // The prefix catches the new file under its temporary name too, while the kept copy is spared.
    // The repair thus gets past the copy and fails at the new text.
    g_failing_sync = "fstab";
    g_spared_sync = "fstab.netcheck-old";
    const Repair refused = repair_folder("/mnt/dane", s, locked / "fstab", smb);
    // Cleared before the assertions, since a failing ASSERT leaves the test at once and the
    // setting would carry over to later syncs.
    g_failing_sync.clear();
    EXPECT_FALSE(refused.ok);
    ASSERT_FALSE(refused.lines.empty());
    EXPECT_NE(refused.lines[0].find("Nie udało się zapisać"), std::string::npos) << refused.lines[0];
    std::ifstream again(locked / "fstab");
    std::getline(again, line);
    EXPECT_EQ(line, "//s/d /mnt/dane cifs nobrl 0 0");
}

}  // namespace
}  // namespace tvx::netcheck

// Defined outside the namespaces with C linkage, so that calls to fsync from the code under test
// resolve here before the C library's own. A failure is injected before the real call, so such a
// file never enters `g_synced`.
extern "C" int fsync(int fd) {
    using Fsync = int (*)(int);
    // RTLD_NEXT looks past this definition to the next fsync in the search order; a plain lookup
    // could find this function again and recurse.
    static const Fsync real = reinterpret_cast<Fsync>(::dlsym(RTLD_NEXT, "fsync"));
    char name[PATH_MAX] = {};
    const std::string link = "/proc/self/fd/" + std::to_string(fd);
    // readlink writes no terminating zero, so the name is built from the returned length. When it
    // fails the name stays empty and matches no failing prefix.
    const ssize_t n = ::readlink(link.c_str(), name, sizeof name - 1);
    const std::string file =
        n > 0 ? std::filesystem::path(std::string(name, static_cast<size_t>(n))).filename().string() : "";
    using tvx::netcheck::g_failing_sync, tvx::netcheck::g_spared_sync;
    // rfind(prefix, 0) == 0 means "begins with". With "fstab" failing and "fstab.netcheck-old"
    // spared, the copy matches both and is synced for real, and smb.conf matches neither.
    if (!g_failing_sync.empty() && file.rfind(g_failing_sync, 0) == 0 && file.rfind(g_spared_sync, 0) != 0) {
        errno = EIO;
        return -1;
    }
    const int r = real(fd);
    struct stat st {};
    // Only a sync that succeeded is noted, and the inode is taken from the descriptor, because the
    // name may still be the temporary one.
    if (r == 0 && ::fstat(fd, &st) == 0) tvx::netcheck::g_synced.insert(st.st_ino);
    return r;
}

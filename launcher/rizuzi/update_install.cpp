/*
 * Replaces a program's files with those of an unpacked update, keeping the old ones until the new
 * set is in place. install_package checks and unpacks a package into the staging folder, then
 * calls install_update, which lists the staged files in a journal before the first move. complete
 * carries the journal out: it moves the files, rolls back on failure, records the commit and
 * clears up. finish_interrupted_update joins at that point with a journal found on disk. Runs
 * share no memory; the journal and the folder each file lies in tell how far the work got.
 */
#include "rizuzi/update_install.h"

#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <fstream>
#include <optional>
#include <set>
#include <sstream>
#include <vector>

#include "base/files.h"
#include "onlinelib/package.h"
#include "onlinelib/update.h"

namespace tvx::rizuzi {

namespace fs = std::filesystem;

namespace {

// The journal: a first line naming it, the state, then one line per file of
// the package: "P name" when the program folder had a file of that name
// (it goes to the backup folder first), "N name" when it is new.
constexpr std::string_view kJournalHead = "tvxaktualizuj 1";
constexpr std::string_view kInProgress = "stan w-toku";
// Recorded once the moves are done; from then on there is no rolling back, only clearing up.
constexpr std::string_view kCommitted = "stan zatwierdzona";

struct Entry {
    fs::path name;  // relative to the program folder
    // Kept in the journal because a resumed run can't tell it from the target, which may already
    // be the new file.
    bool had_old = false;
};

struct Journal {
    bool committed = false;
    std::vector<Entry> entries;
};

// Looks at the name itself without following a symbolic link, so a link to a missing file still
// counts as present.
bool present(const fs::path& p) {
    std::error_code ec;
    return fs::exists(fs::symlink_status(p, ec));
}

// A rename changes the folder, so the folder is what has to be flushed for the new names to
// outlast a power cut.
void sync_folder(const fs::path& folder) {
    const int fd = ::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd < 0) return;
    ::fsync(fd);
    ::close(fd);
}

// With prog replaced and xsd/b.xsd new, the lines after the head are "stan w-toku", "P prog" and
// "N xsd/b.xsd".
bool write_journal(const fs::path& program, const Journal& j) {
    std::string text = std::string(kJournalHead) + "\n" + std::string(j.committed ? kCommitted : kInProgress) + "\n";
    for (const Entry& e : j.entries) text += (e.had_old ? "P " : "N ") + e.name.generic_string() + "\n";
    return write_file_atomic(program / kJournalName, text, {FileRights::Kept, FolderSync::Yes}).ok();
}

std::optional<Journal> read_journal(const fs::path& program) {
    std::ifstream in(program / kJournalName);
    if (!in) return std::nullopt;
    std::string head, state;
    if (!std::getline(in, head) || head != kJournalHead || !std::getline(in, state)) return std::nullopt;
    Journal j;
    // A state other than the committed one reads as in progress, so the moves are gone through
    // again, skipping those already done.
    j.committed = state == kCommitted;
    for (std::string line; std::getline(in, line);) {
        if (line.size() < 3 || (line[0] != 'P' && line[0] != 'N') || line[1] != ' ') continue;
        j.entries.push_back({fs::path(line.substr(2)), line[0] == 'P'});
    }
    return j;
}

// Holds the folder's install lock while it lives.
class InstallLock {
public:
    explicit InstallLock(const fs::path& program) {
        // The lock belongs to the open descriptor, so it ends with the process even after a crash;
        // close-on-exec keeps programs started meanwhile from holding it on.
        m_fd = ::open((program / kInstallLockName).c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0644);
        if (m_fd >= 0 && ::flock(m_fd, LOCK_EX | LOCK_NB) != 0) {
            ::close(m_fd);
            m_fd = -1;
        }
    }
    ~InstallLock() {
        if (m_fd >= 0) ::close(m_fd);
    }
    InstallLock(const InstallLock&) = delete;
    InstallLock& operator=(const InstallLock&) = delete;
    bool held() const { return m_fd >= 0; }

private:
    int m_fd = -1;
};

std::string why(const std::error_code& ec) { return ec.message(); }

// An interruption leaves ok true, so complete has to look at interrupted as well.
struct Step {
    bool ok = true;
    bool interrupted = false;
    std::string failure;
};

// Moves each old file to the backup folder and each new one into place,
// skipping what an earlier run already did.
Step forward(const fs::path& program, const Journal& j, const RenameHook& hook) {
    const fs::path staging = program / kStagingName, backup = program / kBackupName;
    std::set<fs::path> touched;
    size_t renames = 0;
    Step step;
    // Returns false in two cases: a failed move, which leads to a rollback, and a hook that says
    // stop, which leaves everything as it stands. The hook is asked after the rename, so the move
    // it stops at has been made.
    const auto move = [&](const fs::path& from, const fs::path& to) {
        std::error_code ec;
        fs::create_directories(to.parent_path(), ec);
        if (!ec) fs::rename(from, to, ec);
        if (ec) {
            step.ok = false;
            step.failure = "nie można przenieść " + from.string() + " do " + to.string() + ": " + why(ec);
            return false;
        }
        touched.insert(from.parent_path());
        touched.insert(to.parent_path());
        ++renames;
        if (hook && !hook(renames)) {
            step.interrupted = true;
            return false;
        }
        return true;
    };
    for (const Entry& e : j.entries) {
        const fs::path target = program / e.name, staged = staging / e.name, old = backup / e.name;
        // Staged file present and no backup: both moves are due. Both present: an earlier run
        // stopped between the two, and only the second is left. Staged file gone: the new one is
        // already in place.
        if (e.had_old && present(staged) && !present(old) && !move(target, old)) return step;
        if (present(staged) && !move(staged, target)) return step;
    }
    // Flushed before complete records the commit, so that the committed journal does not reach the
    // disk ahead of the moves it vouches for.
    for (const fs::path& folder : touched) sync_folder(folder);
    return step;
}

// Puts every old file back and takes every new one away.
std::string roll_back(const fs::path& program, const Journal& j) {
    const fs::path staging = program / kStagingName, backup = program / kBackupName;
    std::string trouble;
    for (auto it = j.entries.rbegin(); it != j.entries.rend(); ++it) {
        const fs::path target = program / it->name, staged = staging / it->name, old = backup / it->name;
        std::error_code ec;
        // A new file is in place only if it has left staging. While it is still staged, whatever
        // stands at the target is the program's own and must not be removed.
        const bool new_in_place = !present(staged) && present(target);
        if (it->had_old) {
            if (!present(old)) continue;
            if (new_in_place) fs::remove(target, ec);
            if (!ec) fs::rename(old, target, ec);
        } else if (new_in_place) {
            fs::remove(target, ec);
        }
        // The loop goes on after a failure to bring back as many old files as it can; the first
        // trouble is the one reported.
        if (ec && trouble.empty()) trouble = target.string() + ": " + why(ec);
    }
    sync_folder(program);
    return trouble;
}

// The journal goes last: if clearing up after a commit is cut short, the next start still finds
// the committed journal and clears up the rest.
void clean_up(const fs::path& program) {
    std::error_code ec;
    fs::remove_all(program / kBackupName, ec);
    fs::remove_all(program / kStagingName, ec);
    fs::remove(program / kJournalName, ec);
    sync_folder(program);
}

// The caller holds the lock and the journal is already on disk. A committed journal skips the
// moves, since its backup may be partly deleted and could not serve a rollback.
InstallResult complete(const fs::path& program, Journal j, const RenameHook& hook) {
    if (!j.committed) {
        const Step step = forward(program, j, hook);
        if (step.interrupted) return {InstallOutcome::Interrupted, "Aktualizacja przerwana."};
        if (!step.ok) {
            const std::string trouble = roll_back(program, j);
            if (!trouble.empty()) {
                // The journal stays, so the next start tries again.
                return {InstallOutcome::RolledBack, "Aktualizacja nie powiodła się (" + step.failure +
                                                        "), a przywracanie poprzedniej wersji też: " + trouble};
            }
            clean_up(program);
            return {InstallOutcome::RolledBack,
                    "Aktualizacja nie powiodła się: " + step.failure + ". Przywrócono poprzednią wersję programu."};
        }
        // The backup may go only after this is written. If writing fails, the next start finds
        // nothing staged, moves nothing and tries the commit again.
        j.committed = true;
        if (!write_journal(program, j))
            return {InstallOutcome::Interrupted, "Nie można zapisać dziennika aktualizacji."};
    }
    clean_up(program);
    return {InstallOutcome::Installed, "Aktualizacja zakończona."};
}

}  // namespace

InstallResult install_update(const fs::path& staging_given, const RenameHook& hook) {
    std::error_code ec;
    const fs::path staging = fs::weakly_canonical(fs::absolute(staging_given, ec), ec);
    if (ec || staging.filename() != kStagingName || !fs::is_directory(staging, ec))
        return {InstallOutcome::Nothing, "Brak folderu aktualizacji " + staging_given.string()};
    const fs::path program = staging.parent_path();
    InstallLock lock(program);
    if (!lock.held()) return {InstallOutcome::Busy, "Aktualizacja programu już trwa."};
    // An earlier unfinished update comes first, as the staging folder may be its own. Completing
    // it removes that folder, in which case its result is returned.
    if (auto earlier = read_journal(program)) {
        InstallResult r = complete(program, std::move(*earlier), {});
        if (r.outcome != InstallOutcome::Installed) return r;
        if (!fs::is_directory(staging, ec)) return r;
    }

    Journal j;
    for (fs::recursive_directory_iterator it(staging, ec), end; !ec && it != end; it.increment(ec)) {
        const fs::file_status st = it->symlink_status(ec);
        if (fs::is_directory(st)) continue;
        const fs::path name = fs::relative(it->path(), staging, ec);
        // Links and special files are refused, as is a line break in a name, which would split its
        // journal line. No file of this update has been moved yet.
        if (!fs::is_regular_file(st) || name.empty() || name.string().find('\n') != std::string::npos) {
            clean_up(program);
            return {InstallOutcome::RolledBack, "Aktualizacja odrzucona: niedozwolony plik " + it->path().string()};
        }
        const fs::path target = program / name;
        // A folder standing where the package has a file is recorded as "N": the rename onto it
        // then fails and the update is rolled back, instead of the folder going to the backup.
        j.entries.push_back({name, present(target) && !fs::is_directory(fs::symlink_status(target, ec))});
    }
    if (ec) return {InstallOutcome::RolledBack, "Nie można odczytać folderu aktualizacji: " + why(ec)};
    if (!write_journal(program, j)) return {InstallOutcome::RolledBack, "Nie można zapisać dziennika aktualizacji."};
    return complete(program, std::move(j), hook);
}

// An empty failure text means success. The checked bytes are returned too, so install_package
// unpacks exactly what the signature covered without reading the file again.
CheckedPackage check_package(const fs::path& package, const fs::path& program_folder) {
    std::error_code ec;
    if (!fs::is_regular_file(fs::symlink_status(package, ec)))
        return {{}, "brak pakietu aktualizacji " + package.string()};
    const auto size = fs::file_size(package, ec);
    if (ec || size > online::kMaxPackageBytes) return {{}, "pakiet aktualizacji jest za duży: " + package.string()};
    auto bytes = read_file(package);
    if (!bytes) return {{}, "nie można odczytać pakietu " + package.string()};
    auto signature = read_file(package.string() + ".sig");
    if (!signature) return {{}, "brak podpisu pakietu (" + package.filename().string() + ".sig)"};
    if (Status s = online::verify_package(*bytes, *signature, online::trusted_update_keys(program_folder)); !s)
        return {{}, s.error().message};
    return {std::move(*bytes), {}};
}

InstallResult install_package(const fs::path& staging_given, const fs::path& package) {
    std::error_code ec;
    const fs::path staging = fs::weakly_canonical(fs::absolute(staging_given, ec), ec);
    if (ec || staging.filename() != kStagingName)
        return {InstallOutcome::Nothing, "Brak folderu aktualizacji " + staging_given.string()};
    CheckedPackage checked = check_package(package, staging.parent_path());
    if (!checked.failure.empty()) return {InstallOutcome::RolledBack, "Aktualizacja odrzucona: " + checked.failure};
    {
        // The block releases the lock before install_update opens the lock file anew; flock treats
        // that as another holder even within one process, and the result would be Busy.
        InstallLock lock(staging.parent_path());
        if (!lock.held()) return {InstallOutcome::Busy, "Aktualizacja programu już trwa."};
        auto version = online::unpack_package(checked.bytes, staging);
        if (!version) return {InstallOutcome::RolledBack, version.error().message};
        // The version comes out of unpacking, so a refused package has to be removed from staging
        // again, or a later install_update would install it.
        if (!version->newer_than(online::kInstalledVersion, online::kInstalledRelease)) {
            fs::remove_all(staging, ec);
            return {InstallOutcome::RolledBack,
                    "Aktualizacja odrzucona: pakiet nie zawiera wersji nowszej od zainstalowanej"};
        }
    }
    return install_update(staging);
}

InstallResult finish_interrupted_update(const fs::path& program) {
    std::error_code ec;
    // Checked before locking, so a start with nothing to finish does not touch the lock. The
    // journal is read under the lock, as another process may have finished and removed it
    // meanwhile.
    if (!fs::exists(program / kJournalName, ec)) return {};
    InstallLock lock(program);
    if (!lock.held()) return {InstallOutcome::Busy, "Aktualizacja programu już trwa."};
    auto j = read_journal(program);
    if (!j) return {};
    return complete(program, std::move(*j), {});
}

}  // namespace tvx::rizuzi

/*
 * Runs the file helpers against real temporary folders and checks contents, rights and names left
 * on the disk. Writing puts a finished file over its target, so the tests look at which rights
 * pass from the old file, what a failed write leaves and how a staged file ends. Name lookup
 * ignores letter case, and within a listing scope it works from a remembered reading of the
 * folder, so the order of creating files, looking them up and forgetting readings decides the
 * expected answers. System errors are checked both in the returned message and in the log.
 */
#include "base/files.h"

#include <gtest/gtest.h>

#include <chrono>
#include <thread>
#include <grp.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <filesystem>
#include <cctype>
#include <fstream>
#include <functional>
#include <vector>

#include "base/errors.h"
#include "base/os_errors.h"
#include "base/tests/testing.h"

using namespace tvx;
namespace fs = std::filesystem;

namespace {

struct stat stat_of(const fs::path& p) {
    // Cleared first because EXPECT_EQ does not end the function: after a failed call the caller
    // gets zeros, not garbage. lstat describes a link itself, not what it points to, which the
    // link test relies on.
    struct stat st {};
    EXPECT_EQ(::lstat(p.c_str(), &st), 0) << p;
    return st;
}

// A group other than the process's own that a replaced file can be given:
// any group for root, else one of the user's other groups; 0 when there is none.
gid_t other_group() {
    // Root may assign any group number, so a fixed one is used, with a second in case the process
    // already runs under the first.
    if (::geteuid() == 0) return ::getegid() == 4242 ? 4243 : 4242;
    // Called with size 0, getgroups only returns how many groups there are. The second call fills
    // the list, and the resize trims it to the number actually returned.
    std::vector<gid_t> groups(static_cast<size_t>(::getgroups(0, nullptr)));
    groups.resize(static_cast<size_t>(::getgroups(static_cast<int>(groups.size()), groups.data())));
    for (gid_t g : groups)
        if (g != ::getegid()) return g;
    // Callers read 0 as a sign to skip the group checks.
    return 0;
}

TEST(WriteFileAtomic, ReplacedFileKeepsItsModeAndGroup) {
    tvx::testing::TempFolder dir("tvx-files");
    const fs::path file = dir / "param.mem";
    ASSERT_OKS(write_file_atomic(file, "old"));
    ASSERT_EQ(::chmod(file.c_str(), 0660), 0);
    const gid_t group = other_group();
    if (group != 0) {
        // A user id of -1 tells chown to leave the owner alone and change just the group.
        ASSERT_EQ(::chown(file.c_str(), static_cast<uid_t>(-1), group), 0);
    }

    // Under this mask a newly created file could not keep group write: 0660 would shrink to 0640.
    // Finding 0660 afterwards therefore proves the rights were copied from the old file. The mask
    // belongs to the whole process, so it is put back before the ASSERT, which could leave the
    // test early.
    const mode_t mask = ::umask(022);
    auto written = write_file_atomic(file, "new");
    ::umask(mask);
    ASSERT_OKS(written);
    EXPECT_EQ(tvx::testing::file_bytes(file), "new");
    const struct stat st = stat_of(file);
    EXPECT_EQ(st.st_mode & 07777, 0660u) << "the group-write right survives the umask";
    if (group != 0) {
        EXPECT_EQ(st.st_gid, group);
    }

    // A new file and a set-id bit: the umask decides, and no set-id bit is carried over.
    ASSERT_EQ(::chmod(file.c_str(), 02775), 0);
    ASSERT_OKS(write_file_atomic(file, "again"));
    // From 02775 the ordinary rights 0775 are kept and the set-group-id bit is dropped.
    EXPECT_EQ(stat_of(file).st_mode & 07777, 0775u);
    const fs::path fresh = dir / "nowy.mem";
    const mode_t mask2 = ::umask(027);
    auto created = write_file_atomic(fresh, "x");
    ::umask(mask2);
    ASSERT_OKS(created);
    // There is no old file to copy from, so the usual 0666 less the mask 027 gives 0640.
    EXPECT_EQ(stat_of(fresh).st_mode & 07777, 0640u);
}

TEST(WriteFileAtomic, PlantedLinkIsReplacedNotWrittenThrough) {
    tvx::testing::TempFolder dir("tvx-files");
    const fs::path outside = dir / "cudzy.txt";
    ASSERT_OKS(write_file_atomic(outside, "not ours"));
    // The target is opened to everybody so that its rights, if wrongly taken over, would show as
    // 0666 and not as the 0644 expected below.
    ASSERT_EQ(::chmod(outside.c_str(), 0666), 0);
    fs::create_symlink(outside, dir / "ekran.htm");
    const mode_t mask = ::umask(022);
    auto written = write_file_atomic(dir / "ekran.htm", "<html>");
    ::umask(mask);
    ASSERT_OKS(written);
    // The link's target must be untouched: the new content replaces the link's own directory
    // entry.
    EXPECT_EQ(tvx::testing::file_bytes(outside), "not ours");
    EXPECT_FALSE(fs::is_symlink(dir / "ekran.htm"));
    EXPECT_EQ(stat_of(dir / "ekran.htm").st_mode & 07777, 0644u) << "a link's target lends it no rights";
}

// The names in the folder, so that a test sees no temporary file left behind.
std::vector<std::string> names_in(const fs::path& dir) {
    std::vector<std::string> names;
    for (const auto& e : fs::directory_iterator(dir)) names.push_back(e.path().filename().string());
    // A directory iterator promises no order, so the names are sorted to make them comparable with
    // a fixed list.
    std::sort(names.begin(), names.end());
    return names;
}

TEST(WriteFileAtomic, FileMadeByAnotherWriterIsPutInPlaceOrLeavesNothing) {
    tvx::testing::TempFolder dir("tvx-files");
    const fs::path file = dir / "obroty.xlsx";
    ASSERT_OKS(write_file_atomic(file, "old"));
    ASSERT_EQ(::chmod(file.c_str(), 0640), 0);
    // Builds a writer callback for the overload that lets other code create the file. The inner
    // lambda captures by copy because it is called after this one has returned and its parameters
    // are gone.
    auto writes = [](std::string text, bool fails) {
        return [text, fails](const fs::path& temporary) -> Status {
            EXPECT_FALSE(fs::exists(temporary)) << "the writer gets a free name";
            // The unnamed stream is destroyed at the end of the statement, so the bytes are
            // flushed and the file is closed before the writer reports its result.
            std::ofstream(temporary, std::ios::binary) << text;
            // Fails only after part of the file exists, so that the cleanup of a half-written
            // temporary file is tested as well.
            if (fails) return Error(7, "zapis przerwany");
            return {};
        };
    };
    ASSERT_OKS(write_file_atomic(file, writes("new", false)));
    EXPECT_EQ(tvx::testing::file_bytes(file), "new");
    EXPECT_EQ(stat_of(file).st_mode & 07777, 0640u);

    const Status failed = write_file_atomic(file, writes("ne", true));
    ASSERT_FALSE(failed.ok());
    EXPECT_EQ(failed.error().code, 7) << "the writer's own failure comes back";
    // Success reported by the writer is not enough: without a file at the temporary name, the
    // whole call fails.
    const Status nothing = write_file_atomic(file, [](const fs::path&) -> Status { return {}; });
    EXPECT_FALSE(nothing.ok()) << "a writer that made no file has not written it";
    // Both failures leave the earlier "new" in place, and the folder listing shows that no
    // temporary file stayed behind.
    EXPECT_EQ(tvx::testing::file_bytes(file), "new");
    EXPECT_EQ(names_in(dir.path()), std::vector<std::string>{"obroty.xlsx"});
}

TEST(WriteFileAtomic, PrivateFileIsTheOwnersAloneAndItsRenameOnTheDisk) {
    tvx::testing::TempFolder dir("tvx-files");
    const fs::path file = dir / "sekrety";
    ASSERT_OKS(write_file_atomic(file, "old"));
    // Wide rights on the old file make the check meaningful: the default behaviour would carry
    // 0664 over.
    ASSERT_EQ(::chmod(file.c_str(), 0664), 0);
    ASSERT_OKS(write_file_atomic(file, "new", {FileRights::Private, FolderSync::Yes}));
    EXPECT_EQ(tvx::testing::file_bytes(file), "new");
    EXPECT_EQ(stat_of(file).st_mode & 07777, 0600u) << "a private file takes no rights from the one it replaces";
    // FolderSync is left at its default here, and there is no file to replace; the rights must
    // still come out as 0600.
    ASSERT_OKS(write_file_atomic(dir / "nowy", "x", {FileRights::Private}));
    EXPECT_EQ(stat_of(dir / "nowy").st_mode & 07777, 0600u);
}

// A staged file is written a part at a time, moved whole over its target
// as write_file_atomic would replace it, and removed when never moved.
TEST(StagedFile, WrittenInPartsMovedWholeOrRemoved) {
    tvx::testing::TempFolder dir("tvx-files");
    const fs::path target = dir / "000001.xml";
    ASSERT_OKS(write_file_atomic(target, "old"));
    ASSERT_EQ(::chmod(target.c_str(), 0640), 0);
    const std::string big(3 << 20, 'x');
    // Declared outside the blocks so that the path can still be checked once the staged file
    // object is gone.
    fs::path staged;
    {
        auto f = StagedFile::create(dir.path());
        ASSERT_OKS(f);
        staged = f->path();
        // The staged file sits in the folder it was created for. A rename replaces a file in one
        // step only within one file system, so a caller should stage in the target's own folder.
        EXPECT_EQ(staged.parent_path(), dir.path());
        ASSERT_OKS(f->write("<a>"));
        ASSERT_OKS(f->write(big));
        ASSERT_OKS(f->write("</a>"));
        // The 7 is the three characters of <a> plus the four of </a>; size counts what was written
        // across the separate calls.
        EXPECT_EQ(f->size(), big.size() + 7);
        ASSERT_OKS(f->move_to(target));
        // After the move the temporary name is gone, and leaving the block must not disturb the
        // target.
        EXPECT_FALSE(fs::exists(staged));
    }
    EXPECT_EQ(tvx::testing::file_bytes(target), "<a>" + big + "</a>");
    // The target's earlier 0640 survives the replacement, as it does with write_file_atomic.
    EXPECT_EQ(stat_of(target).st_mode & 07777, 0640u);
    {
        auto f = StagedFile::create(dir.path());
        ASSERT_OKS(f);
        staged = f->path();
        // No move follows, so the destructor at the end of the block has to remove the file.
        ASSERT_OKS(f->write("half"));
        EXPECT_TRUE(fs::exists(staged));
    }
    EXPECT_FALSE(fs::exists(staged)) << "a file never moved into place is not left behind";
    EXPECT_FALSE(StagedFile::create(dir / "none").ok());
}

}  // namespace

// A failed file call is told in Polish with what to do; the system's own
// words go to the error log alone, and a file merely missing is no fault
// to log.
TEST(FileErrors, ToldInPolishWithTheSystemsWordsLogged) {
    tvx::testing::TempFolder dir("tvx-files");
    const fs::path plain = dir / "plik";
    ASSERT_OKS(write_file_atomic(plain, "x"));
    fs::create_directories(dir / "folder");
    std::vector<std::string> logged;
    // The handler writes into a local vector by reference, so it must be taken out again before
    // the vector is gone.
    set_system_error_log([&](const std::string& line) { logged.push_back(line); });
    // Each case must fail, as the staged ones take error() straight from the result. The last
    // expects ENOENT but carries 0, since a missing folder is not to be logged.
    const struct {
        const char* what;
        std::function<Status()> call;
        int err;  // 0: nothing logged
    } cases[] = {
        {"a file in a file", [&] { return write_file_atomic(plain / "param.mem", "x"); }, ENOTDIR},
        {"a file over a folder", [&] { return write_file_atomic(dir / "folder", "x"); }, EISDIR},
        {"a staged file in a file", [&] { return Status(StagedFile::create(plain).error()); }, ENOTDIR},
        {"a staged file in no folder", [&] { return Status(StagedFile::create(dir / "brak").error()); }, 0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        // The vector is shared by the cases; clearing it lets the later check demand exactly one
        // line from this call.
        logged.clear();
        const Status st = c.call();
        ASSERT_FALSE(st.ok());
        // The raw system wording must not reach the user's message. The case marked 0 is compared
        // with the ENOENT text, the error it stands for.
        EXPECT_EQ(st.error().message.find(std::strerror(c.err ? c.err : ENOENT)), std::string::npos)
            << st.error().message;
        if (c.err == 0) {
            EXPECT_TRUE(logged.empty()) << logged.front();
            continue;
        }
        // The message carries the translated text for the same error number, while strerror's
        // wording is expected at the end of the log line.
        EXPECT_NE(st.error().message.find(os_error_text(c.err)), std::string::npos) << st.error().message;
        ASSERT_EQ(logged.size(), 1u);
        // rfind with position 0 can match only at the start, so this is a prefix test.
        EXPECT_EQ(logged[0].rfind("Błąd systemu przy pliku " + dir.path().string(), 0), 0u) << logged[0];
        EXPECT_TRUE(logged[0].ends_with(std::string(": ") + std::strerror(c.err))) << logged[0];
    }
    set_system_error_log({});
}

TEST(FindNocase, TheExactSpellingFirstThenAnyLetterCase) {
    tvx::testing::TempFolder dir("tvx-files");
    // Needs a file system that tells letter cases apart; otherwise the second write below would
    // replace this file and not stand beside it.
    ASSERT_OKS(write_file_atomic(dir / "PARAM.MEM", "x"));
    EXPECT_EQ(find_nocase(dir / "param.mem"), dir / "PARAM.MEM");
    ASSERT_OKS(write_file_atomic(dir / "param.mem", "y"));
    EXPECT_EQ(find_nocase(dir / "param.mem"), dir / "param.mem");
    // With no match in any case, the path comes back as it was asked for, so a caller can use it
    // to create the file.
    EXPECT_EQ(find_nocase(dir / "brak.mem"), dir / "brak.mem");
}

TEST(FindNocase, AScopeReadsTheFolderOnceForTheNamesItMisses) {
    tvx::testing::TempFolder dir("tvx-files");
    ASSERT_OKS(write_file_atomic(dir / "ARCH.MEM", "x"));
    {
        FolderListingScope scope;
        // This miss on the exact spelling makes the scope read the folder; the two files created
        // below are therefore absent from the reading.
        EXPECT_EQ(find_nocase(dir / "arch.mem"), dir / "ARCH.MEM");
        // Another spelling made after the folder was read waits for the next
        // scope; the exact one is always seen.
        ASSERT_OKS(write_file_atomic(dir / "ODTW.MEM", "x"));
        ASSERT_OKS(write_file_atomic(dir / "start", "x"));
        EXPECT_EQ(find_nocase(dir / "odtw.mem"), dir / "odtw.mem");
        EXPECT_EQ(find_nocase(dir / "start"), dir / "start");
        FolderListingScope inner;
        EXPECT_EQ(find_nocase(dir / "odtw.mem"), dir / "odtw.mem") << "an inner scope shares the reading";
    }
    // With both scopes closed the folder is looked at afresh, and the same question now finds the
    // upper-case file.
    EXPECT_EQ(find_nocase(dir / "odtw.mem"), dir / "ODTW.MEM");
    {
        // A folder this thread changed itself is read again when it is told so.
        FolderListingScope scope;
        // Makes the reading before the two changes below, which leave it out of date in both
        // directions: one name missing and one too many.
        EXPECT_EQ(find_nocase(dir / "zadanie1.mem"), dir / "zadanie1.mem");
        ASSERT_OKS(write_file_atomic(dir / "ZADANIE1.MEM", "x"));
        fs::remove(dir / "ODTW.MEM");
        // The readings come in the folder's own order, so they are sorted before comparing. Byte
        // order puts upper-case names ahead of start.
        auto sorted = [](std::vector<std::string> names) {
            std::sort(names.begin(), names.end());
            return names;
        };
        EXPECT_EQ(sorted(folder_names(dir.path())), (std::vector<std::string>{"ARCH.MEM", "ODTW.MEM", "start"}))
            << "the older reading";
        // Unless the reading is of a moment ago, when the caller allows it.
        forget_folder_reading_older_than(dir / ".", std::chrono::hours(1));
        // The call was given the folder with a trailing dot, which must count as the same folder.
        // The reading is far younger than an hour, so it is kept and the new file stays unseen.
        EXPECT_EQ(find_nocase(dir / "zadanie1.mem"), dir / "zadanie1.mem") << "the reading of a moment ago stands";
        // Ages the reading past the one millisecond used as the limit on the next line.
        std::this_thread::sleep_for(std::chrono::milliseconds(2));
        forget_folder_reading_older_than(dir / ".", std::chrono::milliseconds(1));
        EXPECT_EQ(find_nocase(dir / "zadanie1.mem"), dir / "ZADANIE1.MEM");
        EXPECT_EQ(sorted(folder_names(dir.path())), (std::vector<std::string>{"ARCH.MEM", "ZADANIE1.MEM", "start"}));
        fs::remove(dir / "ZADANIE1.MEM");
        // This form drops the reading whatever its age, so no wait is needed before the removal
        // shows.
        forget_folder_reading(dir / ".");
        EXPECT_EQ(sorted(folder_names(dir.path())), (std::vector<std::string>{"ARCH.MEM", "start"}));
    }
}

TEST(FindNocase, AScopesReadingFindsTheSameSpellingAsALookAtEveryName) {
    // Hundreds of names, some in two spellings: within a scope each name
    // asked for in another case is the first of the folder's order that
    // matches it, as a look at every name without a scope finds it.
    tvx::testing::TempFolder dir("tvx-files");
    // Each unnamed stream closes at once, so the files do not pile up as open handles.
    for (int i = 0; i < 300; ++i) std::ofstream(dir / ("Plik" + std::to_string(i) + ".Dbf")) << "x";
    // Multiples of 7 get a second spelling, so Plik21.Dbf and PLIK21.DBF both exist and a search
    // for plik21.dbf has to choose between them.
    for (int i = 0; i < 300; i += 7) std::ofstream(dir / ("PLIK" + std::to_string(i) + ".DBF")) << "x";
    std::ofstream(dir / "Ąb.mem") << "x";
    const std::vector<std::string> names = folder_names(dir.path());
    // Serves as the plain reference search: it walks the names in the folder's order and takes the
    // first that matches.
    auto first_match = [&](const std::string& name) {
        for (const std::string& entry : names)
            if (entry.size() == name.size() && std::equal(entry.begin(), entry.end(), name.begin(), [](char a, char b) {
                    // Compares byte by byte, which folds ASCII letters only: "Ąb.MEM" finds
                    // "Ąb.mem" but "ąb.mem" does not. The casts matter because tolower is
                    // undefined for negative char values, which the bytes of Polish letters can
                    // be.
                    return std::tolower(static_cast<unsigned char>(a)) == std::tolower(static_cast<unsigned char>(b));
                }))
                return dir / entry;
        return dir / name;
    };
    // Besides the numbered names, this asks for a Polish letter in both cases, a missing file and
    // an empty name.
    std::vector<std::string> asked{"Ąb.MEM", "ąb.mem", "brak.dbf", ""};
    for (int i = 0; i < 300; i += 3) asked.push_back("plik" + std::to_string(i) + ".dbf");
    std::vector<fs::path> expected;
    // The expected paths are worked out before the scope opens, from a listing taken after the
    // last file was created.
    for (const std::string& name : asked) expected.push_back(first_match(name));
    FolderListingScope scope;
    for (size_t k = 0; k < asked.size(); ++k) EXPECT_EQ(find_nocase(dir / asked[k]), expected[k]) << asked[k];
}

// A scope may take up the readings of one before it: those of a moment ago
// serve on, older ones are made again.
TEST(FindNocase, AScopeTakesUpTheReadingsOfAMomentAgo) {
    tvx::testing::TempFolder dir("tvx-files");
    // Kept outside the blocks so that the readings outlive the scope that made them.
    FolderListingScope::Readings earlier;
    {
        FolderListingScope scope;
        EXPECT_EQ(find_nocase(dir / "arch.mem"), dir / "arch.mem");
        // Taken after the lookup, which is what fills the scope with a reading of this folder.
        earlier = scope.readings();
    }
    // Created after the earlier reading, so finding it or not tells which reading answered.
    ASSERT_OKS(write_file_atomic(dir / "ARCH.MEM", "x"));
    {
        FolderListingScope scope(earlier, std::chrono::hours(1));
        EXPECT_EQ(find_nocase(dir / "arch.mem"), dir / "arch.mem") << "the reading of a moment ago";
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(2));
    {
        // Same saved readings with a limit of one millisecond: after the pause they are too old
        // and the folder is read again.
        FolderListingScope scope(earlier, std::chrono::milliseconds(1));
        EXPECT_EQ(find_nocase(dir / "arch.mem"), dir / "ARCH.MEM") << "an older reading is made again";
        // The old readings and the long limit offered here have no effect, because the outer
        // scope's newer reading is already in force.
        FolderListingScope inner(earlier, std::chrono::hours(1));
        EXPECT_EQ(find_nocase(dir / "arch.mem"), dir / "ARCH.MEM") << "an inner scope shares the outer one's";
    }
}

TEST(FindNocase, ExistenceAndRegularFilesWhateverTheCase) {
    tvx::testing::TempFolder dir("tvx-files");
    ASSERT_OKS(write_file_atomic(dir / "ODTW.MEM", "x"));
    fs::create_directory(dir / "param.mem");
    // Open for the rest of the test, so the checks after the removal still run against a reading
    // that lists the removed file.
    FolderListingScope scope;
    EXPECT_TRUE(exists_nocase(dir / "odtw.mem"));
    EXPECT_TRUE(exists_nocase(dir / "ODTW.MEM"));
    EXPECT_TRUE(exists_nocase(dir / "param.mem")) << "a folder exists too";
    EXPECT_FALSE(exists_nocase(dir / "arch.mem"));
    EXPECT_EQ(find_regular_nocase(dir / "odtw.mem"), dir / "ODTW.MEM");
    // exists_nocase accepts a folder but find_regular_nocase does not, so the two can disagree
    // about one name.
    EXPECT_EQ(find_regular_nocase(dir / "param.mem"), std::nullopt) << "a folder is no regular file";
    EXPECT_EQ(find_regular_nocase(dir / "arch.mem"), std::nullopt);
    // The folder was read before these went; an older reading never
    // brings back a file that is gone.
    fs::remove(dir / "ODTW.MEM");
    EXPECT_FALSE(exists_nocase(dir / "odtw.mem"));
    EXPECT_EQ(find_regular_nocase(dir / "odtw.mem"), std::nullopt);
}

TEST(ReadFile, WholeFilesMissingOnesAndWhatIsNoFile) {
    tvx::testing::TempFolder dir("tvx-files");
    // Three mebibytes plus 17 bytes, so the length is no round multiple of a usual buffer size and
    // a lost tail would show.
    std::string big(3 * 1024 * 1024 + 17, '\0');
    // The values run through 0 to 250 and repeat after 251 bytes. A shifted or repeated block
    // therefore changes the content, and the zero bytes catch code that treats the data as a C
    // string.
    for (size_t i = 0; i < big.size(); ++i) big[i] = static_cast<char>(i * 7 % 251);
    ASSERT_OKS(write_file_atomic(dir / "big.xml", big));
    ASSERT_OKS(write_file_atomic(dir / "empty", ""));
    ASSERT_OKS(write_file_atomic(dir / "KOLOR.MEM", "k"));
    EXPECT_EQ(read_file(dir / "big.xml").value(), big);
    EXPECT_EQ(read_file(dir / "empty").value(), "");
    EXPECT_EQ(read_file(dir / "brak").error().code, tvx::base_err::kFileMissing);
    // A path that goes through a regular file counts as missing, not as a read error.
    EXPECT_EQ(read_file(dir.path() / "big.xml" / "x").error().code, tvx::base_err::kFileMissing);
    EXPECT_EQ(read_file(dir.path()).error().code, tvx::base_err::kFileRead) << "a folder cannot be read as a file";
    // A file whose size says nothing is read to its end.
    const auto proc = read_file("/proc/self/status");
    // Files under /proc report a size of 0, so a reader that trusted the size would return nothing
    // here.
    ASSERT_TRUE(proc.ok());
    EXPECT_NE(proc->find("VmRSS:"), std::string::npos);
    EXPECT_EQ(read_file_nocase(dir / "kolor.mem").value(), "k");
    EXPECT_EQ(read_file_nocase(dir / "brak").error().code, tvx::base_err::kFileMissing);
}

// The library as the program sees it: a private copy of libtalvorex.so per
// test, loaded with dlopen, so every test starts from a freshly loaded
// library whatever ran before it in this process.
#include "onlinelib/talvorex.h"
#include "onlinelib/tests/sandbox.h"

#include <dlfcn.h>
#include <fcntl.h>
#include <sys/file.h>

#include <libxml/globals.h>
#include <libxml/xmlerror.h>

#include <cstdio>
#include <regex>
#include <set>

using tvx::online::testing::Sandbox;

namespace {

// Compared as a set with the symbols of the built library, so adding or removing an export needs a
// change here and in the count the test below asserts.
const std::vector<std::string> kExports = {
    "kvrInicjuj",
    "kliProcessMessages",
    "edekBladTekst",
    "edekOstatniBladTekst",
    "edekZwolnijTekst",
    "edekCertyfikatIlosc",
    "edekCertyfikatDane",
    "edekCertyfikatPokaz",
    "edekPodpisz",
    "edekPodpiszAut",
    "edekWyslij",
    "edekPobierzUPO",
    "edekWeryfikuj",
    "jpkPodpisz",
    "jpkPodpisz2",
    "jpkPodpiszAut",
    "jpkWyslij",
    "jpkPobierzUPO",
    "jpkMicroPodpisz",
    "jpkMicroWyslij",
    "jpkMicroPobierzUPO",
    "viesCheckVat",
    "mfSprawdzVAT",
    "kvrRest",
    "kvrRestResponse",
    "uslRegonNip",
    "kvrWeryfikujNIP",
    "kvrZnajdzPokazProces",
    "salGet",
    "salPost",
    "salGotowe",
    "salPobProgID",
    "salUstawKlucz",
    "kliSprawdzAktualizacje",
    "kliAktualizuj",
    "kliKonfiguracja",
};

// Gives a test its own copy of the library's static data. The loader hands back the existing
// handle when the same file is opened again, so the copy has to be a different file. It lies in
// the sandbox, so the sandbox is declared first and outlives the handle.
class LoadedLibrary {
public:
    explicit LoadedLibrary(const Sandbox& box) {
        // Numbered across the whole process, so two copies do not share a name even if both are
        // loaded at once.
        static int copies = 0;
        path = box.root / ("libtalvorex-" + std::to_string(++copies) + ".so");
        std::filesystem::copy_file(TVX_TALVOREX_SO, path);
        // RTLD_NOW shows an unresolved function here and not in the middle of a test; RTLD_LOCAL
        // keeps this copy's symbols from being used to resolve those of libraries loaded later.
        handle = dlopen(path.c_str(), RTLD_NOW | RTLD_LOCAL);
        EXPECT_NE(handle, nullptr) << dlerror();
    }
    ~LoadedLibrary() {
        if (handle != nullptr) dlclose(handle);
    }
    template <class F>
    F* fn(const char* name) const {
        auto* f = reinterpret_cast<F*>(dlsym(handle, name));
        EXPECT_NE(f, nullptr) << name;
        return f;
    }
    std::filesystem::path path;
    void* handle = nullptr;
};

// Takes the function's type from its declaration in talvorex.h and its name as text. The
// declaration is not evaluated, so the test binary need not link the function itself.
#define TVX_FN(lib, name) (lib).fn<decltype(name)>(#name)

// The name is the last word of an nm line, after the address and the type letter. If nm cannot be
// started the set is empty, which fails the comparison instead of passing it.
std::set<std::string> defined_dynamic_symbols(const std::filesystem::path& so) {
    std::set<std::string> names;
    FILE* p = popen(("nm -D --defined-only " + so.string()).c_str(), "r");
    if (p == nullptr) return names;
    char line[512];
    while (std::fgets(line, sizeof line, p) != nullptr) {
        std::string s(line);
        while (!s.empty() && (s.back() == '\n' || s.back() == '\r')) s.pop_back();
        // On a line without a blank find_last_of gives npos, and adding 1 makes 0, so the whole
        // line is taken.
        names.insert(s.substr(s.find_last_of(' ') + 1));
    }
    pclose(p);
    return names;
}

// The log lines without their time stamp, which must have the right shape.
std::vector<std::string> messages(const std::filesystem::path& file) {
    // Ten characters of date, a blank, eight of time, a colon and a blank make the 21 that are cut
    // off below.
    static const std::regex stamp(R"(^\d\d\.\d\d\.\d{4} \d\d:\d\d:\d\d: )");
    std::vector<std::string> out;
    for (const std::string& l : Sandbox::lines(file)) {
        EXPECT_TRUE(std::regex_search(l, stamp)) << l;
        out.push_back(l.size() > 21 ? l.substr(21) : l);
    }
    return out;
}

// Finds the handler the library installs in libxml2. RTLD_NOLOAD returns a handle only if the shim
// is already loaded, so asking does not load it; null means it is absent. The dlclose gives back
// just the reference taken here.
void* cbshim_dumb() {
    void* shim = dlopen(TVX_CBSHIM_SO, RTLD_NOW | RTLD_NOLOAD);
    if (shim == nullptr) return nullptr;
    void* f = dlsym(shim, "fphXml2CallbackDumb");
    dlclose(shim);
    return f;
}

}  // namespace

// The set comparison catches a missing name as well as an extra symbol that has leaked out; dlsym
// then shows that each name can be reached in a loaded copy.
TEST(TalvorexExports, ExactlyTheThirtySixNamesAreExportedAndResolve) {
    const std::set<std::string> expected(kExports.begin(), kExports.end());
    ASSERT_EQ(expected.size(), 36u);
    EXPECT_EQ(defined_dynamic_symbols(TVX_TALVOREX_SO), expected);
    Sandbox box;
    LoadedLibrary lib(box);
    for (const std::string& name : kExports) EXPECT_NE(dlsym(lib.handle, name.c_str()), nullptr) << name;
}

TEST(TalvorexExports, WrongVersionInitialisesNothingAfterTheVersionStep) {
    Sandbox box;
    Sandbox::write(box.data / "talvorex.dll.ini", "[Debug]\nLogowanie=1\n");
    LoadedLibrary lib(box);
    auto init = TVX_FN(lib, kvrInicjuj);
    auto verify = TVX_FN(lib, edekWeryfikuj);
    // libxml2 belongs to the whole process, not to a copy of the library, so a handler left by an
    // earlier test would spoil the checks below.
    xmlSetGenericErrorFunc(nullptr, nullptr);

    // One below the accepted 240000. The settings file switches logging on, so a missing log
    // folder shows that the call stopped before reading it.
    EXPECT_EQ(init(239999, 0x1234, 2, 2, 1), 0u);
    EXPECT_EQ(verify(u"a.xml"), 1);
    EXPECT_FALSE(std::filesystem::exists(box.user_logs())) << "settings were read";
    EXPECT_NE(reinterpret_cast<void*>(xmlGenericError), cbshim_dumb()) << "libxml2 hooks installed";
    // Step 1 comes before the check: the marker is held all the same.
    EXPECT_TRUE(std::filesystem::exists(box.runtime / "QXSystemsTalvorexProg.lock"));

    // The same loaded copy accepts a correct version after a refused one. The single log line also
    // shows that the refused call wrote nothing.
    EXPECT_EQ(init(240000, 0x1234, 2, 2, 1), 240000u);
    EXPECT_EQ(messages(box.user_logs() / "talvorex.log"), std::vector<std::string>{"kvrInicjuj - wyjscie: 240000"});
    // Initialisation alone leaves the handler in place; the first service call after it installs
    // the hooks.
    EXPECT_NE(reinterpret_cast<void*>(xmlGenericError), cbshim_dumb()) << "libxml2 waits for a service";
    (void)verify(u"a.xml");
    EXPECT_EQ(reinterpret_cast<void*>(xmlGenericError), cbshim_dumb());
    // Puts the default handler back for the tests that follow in this process.
    xmlSetGenericErrorFunc(nullptr, nullptr);
}

TEST(TalvorexExports, InitialisationHoldsTheInstanceMarkerShared) {
    Sandbox box;
    LoadedLibrary lib(box);
    ASSERT_EQ(TVX_FN(lib, kvrInicjuj)(240000, 0, 1, 1, 1), 240000u);
    const auto marker = box.runtime / "QXSystemsTalvorexProg.lock";
    // A lock taken with flock belongs to the open file description, so opening the marker again
    // conflicts with the library's lock even inside one process.
    const int fd = open(marker.c_str(), O_RDONLY | O_CLOEXEC);
    ASSERT_GE(fd, 0);
    EXPECT_NE(flock(fd, LOCK_EX | LOCK_NB), 0) << "an installer must see the program running";
    EXPECT_EQ(flock(fd, LOCK_SH | LOCK_NB), 0) << "a second program may run beside it";
    close(fd);
}

// Each call here fails early, on a missing file, a closed port or a null name, so the log is the
// same on every run without an outside service.
TEST(TalvorexExports, LogLinesAreExactAndHoldNoSecrets) {
    Sandbox box;
    // A path of the shared data folder counts only as a file name.
    Sandbox::write(box.data / "TALVOREX.DLL.INI", "[debug]\r\nlogowanie=1\r\nPlikLog=C:\\logi\\online.log\r\n");
    LoadedLibrary lib(box);
    ASSERT_EQ(TVX_FN(lib, kvrInicjuj)(240000, 7, 1, 2, 1), 240000u);
    EXPECT_EQ(TVX_FN(lib, edekPodpiszAut)(u"dek.xml", u"dek.xml.sig", u"1234563218", u"Jan", u"Kowalski", u"1980-01-02",
                                          u"12345.67"),
              1);
    TVX_FN(lib, salUstawKlucz)("klucz-tajny", "jan.kowalski");
    EXPECT_EQ(TVX_FN(lib, kvrRest)("https://127.0.0.1:1/api?token=abc123&x=1", nullptr, "{}", "GET",
                                   "Authorization: Bearer zzz"),
              0);
    EXPECT_EQ(TVX_FN(lib, jpkWyslij)(nullptr, 1, nullptr, nullptr), 2);

    // A call logs its arguments, then an error if there was one, then its result; kvrInicjuj has
    // just its result. Null arguments show as <nil> and private ones as ***. In an address only
    // the token's value is hidden, and of a header the name remains.
    const std::vector<std::string> expected = {
        "kvrInicjuj - wyjscie: 240000",
        "edekPodpiszAut - wywolanie (APlikWej: \"dek.xml\", APlikWyj: \"dek.xml.sig\", "
        "ANIP: \"***\", AImie: \"***\", ANazwisko: \"***\", ADataUrodzenia: \"***\", "
        "AKwota: \"***\")",
        "edekPodpiszAut - blad: Nie znaleziono pliku wejsciowego",
        "edekPodpiszAut - wyjscie: 1",
        "salUstawKlucz - wywolanie (AKlucz: \"***\", AUzytkownik: \"***\")",
        "salUstawKlucz - wyjscie",
        "kvrRest - wywolanie (AAdres: \"https://127.0.0.1:1/api?token=***&x=1\", AContentType: "
        "\"<nil>\", ATresc: \"***\", AMetoda: \"GET\", ANaglowki: \"Authorization: ***\")",
        "kvrRest - blad: (no connection)",
        "kvrRest - wyjscie: 0",
        "jpkWyslij - wywolanie (APlik: \"<nil>\", ATestowa: true (1))",
        "jpkWyslij - blad: Nie udało się wczytać pliku \"\"",
        "jpkWyslij - wyjscie: 2",
    };
    const auto file = box.user_logs() / "online.log";
    std::vector<std::string> got = messages(file);
    // The transport's own words for a refused connection vary with its timing.
    for (std::string& l : got)
        if (l.rfind("kvrRest - blad: ", 0) == 0 && l.find("127.0.0.1") != std::string::npos)
            l = "kvrRest - blad: (no connection)";
    EXPECT_EQ(got, expected);
    // The log is readable and writable by its owner alone.
    EXPECT_EQ(std::filesystem::status(file).permissions() & std::filesystem::perms::all,
              std::filesystem::perms::owner_read | std::filesystem::perms::owner_write);
    // Searches the lines as written, so it also covers the connection error whose text was
    // replaced before the comparison above.
    for (const char* secret :
         {"1234563218", "Kowalski", "1980-01-02", "12345.67", "klucz-tajny", "jan.kowalski", "abc123", "zzz"})
        for (const std::string& l : Sandbox::lines(file)) EXPECT_EQ(l.find(secret), std::string::npos) << l;
}

TEST(TalvorexExports, WithoutTheSettingsFileNothingIsLogged) {
    Sandbox box;
    LoadedLibrary lib(box);
    ASSERT_EQ(TVX_FN(lib, kvrInicjuj)(240000, 0, 1, 1, 1), 240000u);
    // The service still runs and returns its own code; logging being off must not change the
    // result.
    EXPECT_EQ(TVX_FN(lib, edekWyslij)(u"a.xml", 0, 1, nullptr, nullptr, nullptr, nullptr, nullptr), 1);
    EXPECT_FALSE(std::filesystem::exists(box.user_logs()));
}

// The same key in the shared folder would be cut to a file name; in the user's own folder the full
// path is followed.
TEST(TalvorexExports, TheUsersOwnSettingsMayNameAnAbsoluteLogFile) {
    Sandbox box;
    Sandbox::write(box.config / "talvorex" / "talvorex.dll.ini",
                   "[Debug]\nLogowanie=1\nPlikLog=" + (box.root / "moj.log").string() + "\n");
    LoadedLibrary lib(box);
    ASSERT_EQ(TVX_FN(lib, kvrInicjuj)(240000, 0, 1, 1, 1), 240000u);
    EXPECT_EQ(messages(box.root / "moj.log"), std::vector<std::string>{"kvrInicjuj - wyjscie: 240000"});
}

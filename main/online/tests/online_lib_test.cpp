/*
 * Copies a real or a stub shared library into a temporary program folder, starts it at once or
 * defers it, and compares what the wrappers return with and without it. The loaded library, the
 * registered interface object and the current folder belong to the whole process, so the fixture
 * sets them up before a test and puts them back afterwards. Alerts and lines are recorded instead
 * of shown, which lets a test compare their exact text. A last test, without the fixture, feeds
 * ini files to WCZYTAJPARAMINI and reads back the flag.
 */
#include "online/online_lib.h"

#include "base/vars.h"
#include "tables/table_access.h"

#include <gtest/gtest.h>
#include <stdlib.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <utility>
#include <vector>

using namespace tvx;
namespace fs = std::filesystem;

namespace {

class RecordingUi final : public OnlineUi {
public:
    void alert(std::string_view text, std::string_view button) override {
        alerts.emplace_back(std::string(text), std::string(button));
    }
    void notice(std::string_view text) override { notices.emplace_back(text); }
    void info_line(std::string_view text) override { lines.emplace_back(text); }

    std::vector<std::pair<std::string, std::string>> alerts;
    std::vector<std::string> notices, lines;
};

const std::string kMissingAlert =
    "Nie znaleziono pliku \"talvorex.dll\".;Program działa z ograniczoną funkcjonalnością.";

// A program folder of its own per test, and the data and user folders the
// real library reads and writes at initialisation.
class OnlineBinding : public ::testing::Test {
protected:
    void SetUp() override {
        std::string tmpl = (fs::temp_directory_path() / "tvx-online-XXXXXX").string();
        root = mkdtemp(tmpl.data());
        folder = root / "prog";
        data = root / "dane";
        fs::create_directories(folder);
        fs::create_directories(data);
        old_cwd = fs::current_path();
        // The current folder is a sibling of the program folder, so a library found through a
        // relative path can be told apart from one found in the program's own folder.
        fs::current_path(data);
        setenv("XDG_CONFIG_HOME", (root / "config").c_str(), 1);
        setenv("XDG_STATE_HOME", (root / "state").c_str(), 1);
        setenv("XDG_RUNTIME_DIR", root.c_str(), 1);
        set_online_ui(&ui);
    }
    void TearDown() override {
        // Freeing comes first, while the interface object is still registered; the registration is
        // dropped before the fixture destroys `ui`. The current folder lies inside `root`, so it
        // is left before the tree is removed.
        KVRDLLZAKONCZ();
        set_online_ui(nullptr);
        fs::current_path(old_cwd);
        fs::remove_all(root);
    }
    // The default name is the one the loader looks for. copy_file without options throws when the
    // target exists, so replacing an installed library takes overwrite_existing, as in the
    // deferred-start test.
    void install(const char* library, const fs::path& where, const char* name = "libtalvorex.so") {
        fs::copy_file(library, where / name);
    }
    // 240000 is the version the real library accepts in these tests; 239999 makes it answer 0, and
    // 250000 is what the stub reports.
    static OnlineInitArgs args(uint32_t version = 240000) { return {version, 0x5eed, 1, 2, 1}; }

    RecordingUi ui;
    fs::path root, folder, data, old_cwd;
};

}  // namespace

TEST_F(OnlineBinding, LibraryRenamedAwayGivesTheAlertAndEveryWrapperItsFixedResult) {
    install(TVX_TALVOREX_SO, folder, "libtalvorex.so.old");
    EXPECT_EQ(start_online_library(args(), folder), OnlineStart::WithoutLibrary);
    EXPECT_EQ(ui.alerts, (decltype(ui.alerts){{kMissingAlert, "OK"}}));
    EXPECT_EQ(KVRDLLH(), nullptr);

    struct Case {
        const char* wrapper;
        int result;
        int expected;
    };
    bool check = true, regon = false;
    int days = 180;
    // The wrappers are called while the table is built, before the loop compares anything. Without
    // a library the failure value depends on the wrapper: 0 from the first three, 5 from the VAT,
    // update and client configuration calls, 1 from the others.
    const Case ints[] = {
        {"KVRINICJUJ", static_cast<int>(KVRINICJUJ(240000, 1)), 0},
        {"KVRZNAJDZPOKAZPROCES", KVRZNAJDZPOKAZPROCES("e-pity.exe"), 0},
        {"KVREDEKCERTYFIKATILOSC", KVREDEKCERTYFIKATILOSC(), 0},
        {"KVREDEKPODPISZ", KVREDEKPODPISZ("a.xml", "a.xml.sig", 0, ""), 1},
        {"KVREDEKPODPISZAUT", KVREDEKPODPISZAUT("a", "b", "1234563218", "Jan", "Nowak", "1980-01-01", "1"), 1},
        {"KVREDEKWERYFIKUJ", KVREDEKWERYFIKUJ("a.xml"), 1},
        {"KVRJPKPODPISZ", KVRJPKPODPISZ("a.xml", 0, true, ""), 1},
        {"KVRJPKPODPISZ2", KVRJPKPODPISZ2("a.xml", 0, true, false, ""), 1},
        {"KVRJPKPODPISZAUT", KVRJPKPODPISZAUT("a.xml", true, false, "1", "J", "N", "D", "1"), 1},
        {"KVRJPKPOBIERZUPO", KVRJPKPOBIERZUPO("ref", "upo.xml", true), 1},
        {"KVRSPRAWDZNIPVAT", KVRSPRAWDZNIPVAT("1234563218"), 5},
        {"KVRJPKMICROPODPISZ", KVRJPKMICROPODPISZ("a", "b", "1", "J", "N", "D", "1", "e@x"), 1},
        {"KVRSPRAWDZAKTUALIZACJE", KVRSPRAWDZAKTUALIZACJE(true), 5},
        {"KVRKLIENTKONFIG", KVRKLIENTKONFIG(check, regon, days), 5},
        {"KVRAKTUALIZUJ", KVRAKTUALIZUJ(true), 5},
        {"KVRREST", KVRREST("https://x.test/"), 1},
    };
    for (const Case& c : ints) EXPECT_EQ(c.result, c.expected) << c.wrapper;
    EXPECT_TRUE(check);
    EXPECT_FALSE(regon);
    EXPECT_EQ(days, 180);

    EXPECT_EQ(KVREDEKCERTYFIKATDANE(0, 1), "");
    EXPECT_EQ(KVREDEKBLADTEKST(), "Biblotega talvorex.dll nie została załadowana");

    // Sending and receipt calls leave no stale values behind.
    std::string reference = "stare", text = "stare";
    // Neither 9 nor "stare" is a missing-library result, so an output the wrapper forgot to clear
    // shows up. The values are set again between calls, since the previous call has emptied them.
    int status = 9;
    EXPECT_EQ(KVREDEKWYSLIJ("a.xml", true, true, reference, status, text), 1);
    EXPECT_EQ(std::tie(reference, status, text), std::make_tuple("", 0, ""));
    text = "stare", status = 9;
    EXPECT_EQ(KVREDEKPOBIERZUPO("ref", true, "upo.xml", status, text), 1);
    EXPECT_EQ(std::tie(status, text), std::make_tuple(0, ""));
    reference = text = "stare", status = 9;
    EXPECT_EQ(KVRJPKMICROWYSLIJ("a.xml", true, reference, status, text), 1);
    EXPECT_EQ(std::tie(reference, status, text), std::make_tuple("", 0, ""));
    text = "stare", status = 9;
    EXPECT_EQ(KVRJPKMICROPOBIERZUPO("upo.xml", "ref", true, status, text), 1);
    EXPECT_EQ(std::tie(status, text), std::make_tuple(0, ""));
    reference = std::string(128, ' ');
    int length = 128;
    EXPECT_EQ(KVRJPKWYSLIJ("a.xml.env.sig", true, reference, length), 1);
    EXPECT_EQ(length, 128);

    EXPECT_EQ(KVRRESTRESPONSE(), std::nullopt);
    EXPECT_EQ(KVRREGONNIP("1234563218", 0), std::nullopt);
    EXPECT_EQ(KVRWERYFIKUJNIP("1234563218"), std::nullopt);
    EXPECT_EQ(KVRVIESCHECKVAT("DE", "123"), std::nullopt);
    EXPECT_EQ(KVRSALGET("/list", ""), std::nullopt);
    EXPECT_EQ(KVRSALPOST("/add", "", "<x/>"), std::nullopt);
    EXPECT_EQ(KVRSALGOTOWE(), std::nullopt);
    EXPECT_EQ(KVRSALPOBPROGID(), std::nullopt);
    KVREDEKCERTYFIKATPOKAZ(0);
    KVRPROCESSMESSAGES();

    SPRAWDZAKTUALIZACJE(false);
    EXPECT_TRUE(ui.lines.empty());
    SPRAWDZAKTUALIZACJE(true);
    EXPECT_EQ(ui.lines, (std::vector<std::string>{"Sprawdzanie dostępności aktualizacji...", ""}));
    EXPECT_TRUE(ui.notices.empty());
}

TEST_F(OnlineBinding, AnotherInterfaceVersionStopsAfterTheAlert) {
    install(TVX_TALVOREX_STUB_SO, folder);
    // The stub reports 250000 here whatever version it is given, so a program asking for 240000
    // gets a non-zero but different answer. That is a Stop, unlike a 0, after which the program
    // goes on without the library.
    EXPECT_EQ(start_online_library(args(), folder), OnlineStart::Stop);
    EXPECT_EQ(ui.alerts, (decltype(ui.alerts){{"Niezgodnosc wersji biblioteki \"talvorex.dll\".;Wymagana:     240000;"
                                               "Odczytana:     250000",
                                               "Zamknij"}}));
    EXPECT_EQ(KVRDLLH(), nullptr) << "the library is freed before the program ends";
    EXPECT_EQ(KVREDEKBLADTEKST(), "Biblotega talvorex.dll nie została załadowana");
}

TEST_F(OnlineBinding, ALibraryRefusingTheProgramsVersionIsTreatedAsMissing) {
    install(TVX_TALVOREX_SO, folder);
    // The real library answers 0 to 239999, which counts as a refusal: the alert shows 0 as the
    // version read and has an OK button, and the wrappers then behave as if no file were there.
    EXPECT_EQ(start_online_library(args(239999), folder), OnlineStart::WithoutLibrary);
    ASSERT_EQ(ui.alerts.size(), 1u);
    EXPECT_EQ(ui.alerts[0].first,
              "Niezgodnosc wersji biblioteki \"talvorex.dll\".;Wymagana:     239999;Odczytana:          0;"
              "Program działa z ograniczoną funkcjonalnością.");
    EXPECT_EQ(ui.alerts[0].second, "OK");
    EXPECT_EQ(KVRDLLH(), nullptr);
    EXPECT_EQ(KVREDEKBLADTEKST(), "Biblotega talvorex.dll nie została załadowana");
    EXPECT_EQ(KVREDEKPODPISZ("a.xml", "b.xml", 0, ""), 1);
}

TEST_F(OnlineBinding, ADeferredStartAsksOnlyForTheFileAndLoadsAtTheFirstWrapper) {
    int stops = 0;
    const auto stop = [&] { ++stops; };
    EXPECT_EQ(defer_online_library(args(), folder, stop), OnlineStart::WithoutLibrary);
    EXPECT_EQ(ui.alerts, (decltype(ui.alerts){{kMissingAlert, "OK"}}));
    EXPECT_EQ(KVREDEKBLADTEKST(), "Biblotega talvorex.dll nie została załadowana");

    install(TVX_TALVOREX_SO, folder);
    ui.alerts.clear();
    ASSERT_EQ(defer_online_library(args(), folder, stop), OnlineStart::Deferred);
    EXPECT_EQ(KVRDLLH(), nullptr) << "nothing is loaded before the first use";
    // KVREDEKBLADTEKST is the first wrapper after the deferral and triggers the load; its empty
    // text comes from the loaded library, where the missing-library sentence would appear
    // otherwise. KVRDLLH only reports the handle and starts nothing.
    EXPECT_EQ(KVREDEKBLADTEKST(), "");
    EXPECT_NE(KVRDLLH(), nullptr);
    EXPECT_TRUE(ui.alerts.empty());

    // Freed before its first use, the library is not loaded by a later call.
    KVRDLLZAKONCZ();
    ASSERT_EQ(defer_online_library(args(), folder, stop), OnlineStart::Deferred);
    KVRDLLZAKONCZ();
    EXPECT_EQ(KVRSPRAWDZNIPVAT("1234563218"), 5);
    EXPECT_EQ(KVRDLLH(), nullptr);

    fs::copy_file(TVX_TALVOREX_STUB_SO, folder / "libtalvorex.so", fs::copy_options::overwrite_existing);
    ASSERT_EQ(defer_online_library(args(), folder, stop), OnlineStart::Deferred);
    EXPECT_EQ(stops, 0);
    KVRPROCESSMESSAGES();
    EXPECT_EQ(stops, 1) << "another interface version stops the program at the first use";
    ASSERT_EQ(ui.alerts.size(), 1u);
    EXPECT_EQ(ui.alerts[0].second, "Zamknij");
    EXPECT_EQ(KVRDLLH(), nullptr);
    KVRPROCESSMESSAGES();
    EXPECT_EQ(stops, 1);
}

// The e-declaration settings changed while the program runs: the library
// is initialised again; one that refuses them is freed after the alert, as
// at start-up, and the program goes on without it.
TEST_F(OnlineBinding, NewSigningSettingsTheLibraryRefusesFreeItAfterTheAlert) {
    install(TVX_TALVOREX_STUB_SO, folder);
    ASSERT_EQ(start_online_library(args(250000), folder), OnlineStart::Ready);
    struct Case {
        uint32_t sha_kind;
        bool kept;
        std::vector<std::pair<std::string, std::string>> alerts;
    };
    // The order matters, since the cases share one library. Kind 1 is accepted; for 3 the stub
    // returns 0 and the library is freed; the stub would accept 2, but it is no longer loaded, so
    // no alert follows and the handle stays null.
    const Case cases[] = {
        {1, true, {}},
        {3,
         false,
         {{"Biblioteka \"talvorex.dll\" nie przyjęła nowych ustawień eDeklaracji (Rodzaj SHA, Sp.weryfikacji).;"
           "Program działa z ograniczoną funkcjonalnością.",
           "OK"}}},
        {2, false, {}},  // nothing is left to initialise
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.sha_kind);
        ui.alerts.clear();
        online_signing_settings_changed(c.sha_kind, 1);
        EXPECT_EQ(ui.alerts, c.alerts);
        EXPECT_EQ(KVRDLLH() != nullptr, c.kept);
    }
    EXPECT_EQ(KVREDEKBLADTEKST(), "Biblotega talvorex.dll nie została załadowana");
}

// Whether the schemas lie beside the library is asked before a file is
// written: the answer does not start a library whose start was put off.
TEST_F(OnlineBinding, TheLibrarysFolderIsAnsweredWithoutStartingIt) {
    install(TVX_TALVOREX_SO, folder);
    ASSERT_EQ(defer_online_library(args(), folder, [] {}), OnlineStart::Deferred);
    EXPECT_EQ(online_library_folder(), folder);
    EXPECT_EQ(KVRDLLH(), nullptr);
    EXPECT_EQ(KVREDEKBLADTEKST(), "") << "the first wrapper starts it";
    EXPECT_EQ(online_library_folder(), folder);
    KVRDLLZAKONCZ();
    EXPECT_EQ(online_library_folder(), fs::path());
}

TEST_F(OnlineBinding, TheRealLibraryIsReadyAndAnswersThroughEveryConvention) {
    install(TVX_TALVOREX_SO, folder);
    ASSERT_EQ(start_online_library(args(), folder), OnlineStart::Ready);
    EXPECT_TRUE(ui.alerts.empty());
    EXPECT_NE(KVRDLLH(), nullptr);

    EXPECT_EQ(KVREDEKBLADTEKST(), "") << "no error yet";
    std::string reference = "stare", text = "stare";
    int status = 9;
    // The current folder holds no a.xml, so the call fails in the library itself. The result 1
    // equals the one for a missing library; the error text read afterwards tells the two apart.
    EXPECT_EQ(KVREDEKWYSLIJ("a.xml", false, true, reference, status, text), 1);
    EXPECT_EQ(std::tie(reference, status, text), std::make_tuple("", 0, ""));
    EXPECT_EQ(KVREDEKBLADTEKST(), "Brak pliku wejściowego");

    // The weights 6 5 7 2 3 4 5 6 7 applied to 123456321 give 118, and 118 mod 11 is 8, the last
    // digit of the valid number; the dashes do no harm. The final 7 of the next number breaks the
    // check and gives 2.
    EXPECT_EQ(KVRWERYFIKUJNIP("123-456-32-18"), 0);
    EXPECT_EQ(KVRWERYFIKUJNIP("1234563217"), 2);
    EXPECT_EQ(KVRREST("https://127.0.0.1:1/"), 0);
    EXPECT_EQ(KVRRESTRESPONSE(), "");
    EXPECT_EQ(KVRSALGOTOWE(), 0);
    EXPECT_EQ(KVRSALPOBPROGID().value_or("").size(), 8u) << "made at the first initialisation";
    EXPECT_EQ(KVREDEKCERTYFIKATDANE(0, 1), "");

    SPRAWDZAKTUALIZACJE(true);
    EXPECT_EQ(ui.lines, (std::vector<std::string>{"Sprawdzanie dostępności aktualizacji...", ""}));
    EXPECT_TRUE(ui.notices.empty()) << "no client server: the check goes on in the background";

    KVRDLLZAKONCZ();
    EXPECT_EQ(KVRDLLH(), nullptr);
    EXPECT_EQ(KVREDEKBLADTEKST(), "Biblotega talvorex.dll nie została załadowana");
}

TEST_F(OnlineBinding, WrappersKeepExactlyWhatTheLibraryReports) {
    install(TVX_TALVOREX_STUB_SO, folder);
    ASSERT_TRUE(load_online_library(folder));

    EXPECT_EQ(KVREDEKCERTYFIKATDANE(0, 1), "ABCD") << "four reported, ten written";

    std::string reference, text;
    int status = 0;
    // The stub writes no terminator, so with 128 characters the end of the reference can come only
    // from the reported length.
    EXPECT_EQ(KVREDEKWYSLIJ("ok", true, true, reference, status, text), 0);
    EXPECT_EQ(reference, std::string(128, 'R')) << "a 128-character reference fills the buffer";
    EXPECT_EQ(status, 200);
    EXPECT_EQ(text, "Przyjęto");
    EXPECT_EQ(KVREDEKWYSLIJ("zle", true, true, reference, status, text), 2);
    EXPECT_EQ(std::tie(reference, status, text), std::make_tuple("", 0, ""));

    reference.clear();
    int length = 0;
    // An empty reference is replaced by 128 blanks before the call, and the stub counts them up to
    // the terminator as its capacity. It writes 6 characters, so 122 blanks remain. The length
    // counts characters, not bytes: Ą and Ę take two bytes each in UTF-8.
    EXPECT_EQ(KVRJPKWYSLIJ("a.xml.env.sig", false, reference, length), 200);
    EXPECT_EQ(length, 6);
    EXPECT_EQ(reference, "ref-ĄĘ" + std::string(122, ' ')) << "128 blanks by default, cut by the caller";

    bool check = true, regon = false;
    int days = 180;
    // The stub sets 0, -1 and days + 1, so 181 shows that the old 180 was passed in as well as
    // out.
    EXPECT_EQ(KVRKLIENTKONFIG(check, regon, days), 0);
    EXPECT_FALSE(check);
    EXPECT_TRUE(regon) << "-1 is true";
    EXPECT_EQ(days, 181);

    // Exports the stand-in lacks answer like a missing library.
    EXPECT_EQ(KVRSALGOTOWE(), std::nullopt);
    EXPECT_EQ(KVREDEKPODPISZ("a", "b", 0, ""), 1);
    EXPECT_EQ(KVREDEKBLADTEKST(), "Biblotega talvorex.dll nie została załadowana");
}

TEST_F(OnlineBinding, LoadsOnlyFromTheProgramsOwnFolder) {
    EXPECT_EQ(program_folder(), fs::path(TVX_ONLINE_TEST_DIR));
    if (fs::exists(program_folder() / "libtalvorex.so")) GTEST_SKIP() << "a library beside the tests";
    // A library in the data folder (the current folder) is never taken.
    install(TVX_TALVOREX_SO, data);
    EXPECT_FALSE(KVRDLLZALADUJ());
    // Relative folders are refused too: joined with the file name, "" would lead to the current
    // folder, where the library was just placed.
    EXPECT_FALSE(load_online_library("prog"));
    EXPECT_FALSE(load_online_library(""));
    EXPECT_EQ(KVRDLLH(), nullptr);
}

namespace {

// "talvorex.ini" of the data folder, found whatever its letter case, sets
// the register order flag only where it names it.
TEST(ParamIni, Wersja4ComesFromTheOptionsSection) {
    const fs::path dir = fs::temp_directory_path() / ("tvx-ini-" + std::to_string(getpid()));
    fs::create_directories(dir);
    struct Case {
        const char* file;
        const char* text;  // nullptr: no file
        bool before, after;
    };
    // In the first three rows `before` is the opposite of `after`, so a set that did not happen is
    // noticed. The second row mixes letter case, blanks and CRLF; in the third an empty value
    // counts as false, because only t means true.
    const Case cases[] = {
        {"talvorex.ini", "[opcje]\nwersja4=t\n", false, true},
        {"TALVOREX.INI", "[Opcje]\r\nWersja4 = n\r\n", true, false},
        {"talvorex.ini", "[CEIDG]\nKluczAPI=x\n[opcje]\nwersja4=\n", true, false},
        {"talvorex.ini", "[inne]\nwersja4=n\n", true, true},
        {"talvorex.ini", "[opcje]\nwersja=n\n", false, false},
        {"talvorex.ini", nullptr, true, true},
    };
    for (const Case& c : cases) {
        // Emptied for each case: two names that differ only in case could lie side by side, and
        // the lookup might find the older file.
        for (const auto& e : fs::directory_iterator(dir)) fs::remove(e.path());
        // The temporary stream is destroyed at the end of the statement, which flushes and closes
        // the file before it is read.
        if (c.text != nullptr) std::ofstream(dir / c.file) << c.text;
        tables::WERSJA4.set(c.before);
        WCZYTAJPARAMINI(dir);
        EXPECT_EQ(tables::WERSJA4.get(), c.after) << (c.text ? c.text : "no file");
    }
    VarStore::global().clear();
    fs::remove_all(dir);
}

}  // namespace

// The program update: the version list of the client server, the notice
// window, and the preparation of an installation from a signed package
// (downloaded or picked), which must check before anything is unpacked.
#include "base/files.h"
#include "onlinelib/account.h"
#include "onlinelib/frame.h"
#include "onlinelib/package.h"
#include "onlinelib/secrets.h"
#include "onlinelib/talvorex.h"
#include "onlinelib/update.h"
#include "onlinelib/tests/fake_dialogs.h"
#include "onlinelib/tests/packages.h"
#include "onlinelib/tests/sandbox.h"
#include "onlinelib/tests/tls_server.h"

#include <nlohmann/json.hpp>

#include <atomic>

using namespace tvx::online;
using namespace tvx::online::testing;
namespace fs = std::filesystem;
using json = nlohmann::json;

namespace {

// Builds a list entry with just the fields that the choice of an update looks at. The default
// address is not empty, because an entry without one is passed over when an update is chosen.
VersionEntry entry(long long version, long long release, long long min_version, long long min_release,
                   std::string address = "https://x/a.tar.xz") {
    VersionEntry e;
    e.version = version;
    e.release = release;
    e.min_version = min_version;
    e.min_release = min_release;
    e.address = std::move(address);
    return e;
}

}  // namespace

TEST(UpdateList, VersionTextsAndTheEntryToInstall) {
    struct Case {
        long long version, release;
        const char* text;
    };
    // A version is the major number times 1000 plus the minor one, and the release is a letter
    // counted from a = 1, with 0 giving none. So 24010 with release 11 splits into 24 and 10 and
    // takes the eleventh letter: "24.10k".
    for (const Case& c : {Case{24001, 2, "24.1b"}, Case{24000, 0, "24.0"}, Case{24010, 11, "24.10k"},
                          Case{25002, 12, "25.2l"}, Case{9000, 1, "9.0a"}})
        EXPECT_EQ(version_text(c.version, c.release), c.text) << c.version << " " << c.release;

    // The three cases of applicability for 24.0 release 0.
    EXPECT_TRUE(applies(entry(24001, 0, 23000, 5)));
    // Here the minimum version equals the installed 24000, so the release decides: 0 is enough for
    // a minimum of 0 but not for 1. Above, the minimum version 23000 is already exceeded, so its
    // release 5 does not matter.
    EXPECT_TRUE(applies(entry(24001, 0, 24000, 0)));
    EXPECT_FALSE(applies(entry(24001, 0, 24000, 1)));

    VersionList list;
    list.listed = true;
    // The first and third entries apply. The second needs release 1 of 24000 while release 0 is
    // installed, and the fourth applies but has no address, so the third is the last one left.
    list.entries = {entry(24001, 0, 23000, 0, "https://x/1.tar.xz"), entry(24002, 0, 24000, 1, "https://x/2.tar.xz"),
                    entry(24001, 2, 24000, 0, "https://x/3.tar.xz"), entry(24003, 0, 23000, 0, "")};
    auto chosen = update_to_install(list);
    ASSERT_TRUE(chosen);
    EXPECT_EQ(chosen->address, "https://x/3.tar.xz") << "the last applicable entry with an address";

    // An applicable entry that is not newer than what is installed is never
    // the one installed, even when it comes last.
    list.entries.push_back(entry(23005, 0, 23000, 0, "https://x/old.tar.xz"));
    // Equal to the installed 24000 release 0, so this checks that the comparison is strict: the
    // same version does not count as an update.
    list.entries.push_back(entry(24000, 0, 23000, 0, "https://x/same.tar.xz"));
    chosen = update_to_install(list);
    ASSERT_TRUE(chosen);
    EXPECT_EQ(chosen->address, "https://x/3.tar.xz");
    // With nothing but an older version on offer the result is empty, rather than the best of the
    // unsuitable entries.
    list.entries = {entry(23005, 0, 23000, 0)};
    EXPECT_FALSE(update_to_install(list));
}

TEST(UpdateList, TheInformationPageIsPlainText) {
    // The description mixes a list, an entity, an image and a paragraph. The page keeps their
    // text: items become "- " lines, &amp; becomes &, and the image leaves no trace. The date is a
    // count of days in which 45292 is 1 January 2024, so 45356 is 64 days later, 5 March.
    const json answer = json::parse(R"({"wersje":[
        {"wersja_num":24001,"wydanie_num":2,"min_wersja_num":23000,"min_wydanie_num":0,"wersja_str":"24.1b",
         "akt_url":"https://x/a.tar.xz","data_wydania":45356,
         "opis":"<ul><li>Nowy JPK &amp; VAT</li><li>Poprawki<img src=\"https://127.0.0.1:1/obraz.png\"></li></ul><p>Koniec</p>"}
    ]})");
    const VersionList list = parse_version_list(answer);
    ASSERT_TRUE(list.listed);
    EXPECT_EQ(information_page(list),
              "Aktualizacje programu\n"
              "\n24.1b\n"
              "Data wydania: 05.03.2024\n\nZmiany:\n"
              "- Nowy JPK & VAT\n- Poprawki\nKoniec\n");
    // An empty array is a valid answer that says there are no updates. The object in the next
    // check is not a list at all and must leave `listed` false, so that the two can be told apart.
    EXPECT_EQ(information_page(parse_version_list(json::parse(R"({"wersje":[]})"))),
              "Aktualizacje programu\n\nBrak dostępnych aktualizacji\n");
    EXPECT_FALSE(parse_version_list(json::parse(R"({"wersje":{}})")).listed);
}

TEST(UpdateList, AMarkedNoticeIsSuppressedForTwentyNineDays) {
    Sandbox box;
    const fs::path file = notice_file();
    // Asserted before anything is written, so that the test stops here if the path does not lie in
    // the sandbox.
    ASSERT_EQ(file, box.config / "talvorex" / "infower.ini");
    // The moment is passed in rather than read from the clock, so the limits below can be tested
    // to the day.
    const std::time_t marked = 1'710'000'000;
    EXPECT_FALSE(notice_suppressed(file, 45356, marked)) << "no file yet";
    ASSERT_TRUE(mark_notice_read(file, 45356, marked));
    // The limit lies between these two checks: a notice marked 29 days ago is still hidden, one
    // marked 30 days ago is shown again.
    EXPECT_TRUE(notice_suppressed(file, 45356, marked + 29 * 86400));
    EXPECT_FALSE(notice_suppressed(file, 45356, marked + 30 * 86400));
    // One day after marking is well within the period, so it is the different release date, 45400
    // against 45356, that brings the notice back.
    EXPECT_FALSE(notice_suppressed(file, 45400, marked + 86400)) << "a newer release shows again";
}

TEST(UpdateScript, APathWithAQuoteIsOneWord) {
    // Nothing can be escaped inside single quotes in a shell. The quote is therefore closed, an
    // escaped apostrophe added and a new quote opened: it's becomes 'it'\''s'.
    EXPECT_EQ(shell_quote("/opt/it's here"), "'/opt/it'\\''s here'");
    EXPECT_EQ(install_script({"/opt/Jan's/tvxaktualizuj", "/opt/Jan's/.aktualizacja", "/tmp/talvorex-a1/p.tar.xz",
                              fs::path("/tmp/talvorex-a1")}),
              "clear\n"
              "echo Aktualizacja... Prosze czekac...\n"
              "'/opt/Jan'\\''s/tvxaktualizuj' '/opt/Jan'\\''s/.aktualizacja' '/tmp/talvorex-a1/p.tar.xz'\n"
              "rm -rf -- '/tmp/talvorex-a1'\n");
    // Without a folder to remove the script ends after the helper's line. This is the form for a
    // picked file, which belongs to the user and must stay.
    EXPECT_EQ(install_script({"/p/tvxaktualizuj", "/p/.aktualizacja", "/k/a.tar.xz", std::nullopt}),
              "clear\necho Aktualizacja... Prosze czekac...\n'/p/tvxaktualizuj' '/p/.aktualizacja' '/k/a.tar.xz'\n");
}

// The launcher reads back exactly what the program writes, and nothing
// that a shell would read otherwise.
TEST(UpdateScript, OnlyTheWrittenFormIsReadBack) {
    // The apostrophe and the space are there on purpose: both must survive being quoted and read
    // back, in the helper's line as well as in the rm line.
    const InstallScript written{"/opt/Jan's/tvxaktualizuj", "/opt/Jan's/.aktualizacja", "/tmp/t a/p.tar.xz",
                                fs::path("/tmp/t a")};
    EXPECT_EQ(read_install_script(install_script(written)), written);
    const InstallScript picked{"/p/tvxaktualizuj", "/p/.aktualizacja", "/k/a.tar.xz", std::nullopt};
    EXPECT_EQ(read_install_script(install_script(picked)), picked);
    const std::string head = "clear\necho Aktualizacja... Prosze czekac...\n";
    // Each text strays from the written form: a foreign command alone, appended or after a
    // semicolon, a fourth word, double quotes in which $(id) would be run, a relative path, two
    // spaces, a missing last newline, a second folder to delete, an unquoted one, and a carriage
    // return. Accepting a near match would let the launcher act on something the program never
    // wrote.
    for (const std::string& text : {
             std::string("touch /tmp/x\n"),
             install_script(picked) + "touch /tmp/x\n",
             head + "'/p/tvxaktualizuj' '/p/.aktualizacja' '/k/a.tar.xz'; touch /tmp/x\n",
             head + "'/p/tvxaktualizuj' '/p/.aktualizacja' '/k/a.tar.xz' '/k/b'\n",
             head + "'/p/tvxaktualizuj' '/p/.aktualizacja' \"/k/$(id)\"\n",
             head + "'/p/tvxaktualizuj' '/p/.aktualizacja' 'k/a.tar.xz'\n",
             head + "'/p/tvxaktualizuj'  '/p/.aktualizacja' '/k/a.tar.xz'\n",
             head + "'/p/tvxaktualizuj' '/p/.aktualizacja' '/k/a.tar.xz'",
             head + "'/p/tvxaktualizuj' '/p/.aktualizacja' '/k/a.tar.xz'\nrm -rf -- '/k' '/'\n",
             head + "'/p/tvxaktualizuj' '/p/.aktualizacja' '/k/a.tar.xz'\nrm -rf -- /\n",
             head + "'/p/tvxaktualizuj' '/p/.aktualizacja' '/k/a.tar.xz'\r\n",
         })
        EXPECT_FALSE(read_install_script(text)) << text;
}

// `tar -C dir -cJf p.tar.xz .` names the folder itself "./" and every file
// below it "./name": such a package is the folder's files.
TEST(UpdatePackage, APackageMadeOfItsFolderIsTaken) {
    Sandbox box;
    struct Case {
        const char* what;
        std::vector<PackageEntry> entries;
        const char* refused;  // nullptr: taken
    };
    // The root entry is taken as a folder, with or without its slash, but the same name on a
    // regular file is refused. The last case makes sure that dropping the leading "./" does not
    // let the ".." behind it through.
    const Case cases[] = {
        {"./ entries",
         {{"./", "", PackageEntry::Folder},
          {"./wersja", "24001 2"},
          {"./prog", "nowy"},
          {"./xsd/", "", PackageEntry::Folder},
          {"./xsd/a.xsd", "<schema/>"}},
         nullptr},
        {". alone", {{".", "", PackageEntry::Folder}, {"wersja", "24001 2"}, {"prog", "nowy"}}, nullptr},
        {"a file named .", {{".", "x"}, {"wersja", "24001 2"}}, "niedozwolona nazwa"},
        {"./.. below it", {{"./..", "", PackageEntry::Folder}, {"wersja", "24001 2"}}, "niedozwolona nazwa"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const fs::path staging = box.root / "program" / kStagingFolder;
        // Only the parent is made here; the staging folder itself is left to unpack_package(),
        // which also has to leave none behind after a refusal.
        fs::create_directories(staging.parent_path());
        const tvx::Result<PackageVersion> v = unpack_package(tar_xz(c.entries), staging);
        if (c.refused) {
            ASSERT_FALSE(v.ok());
            EXPECT_NE(v.error().message.find(c.refused), std::string::npos) << v.error().message;
            EXPECT_FALSE(fs::exists(staging));
            continue;
        }
        ASSERT_TRUE(v.ok()) << v.error().message;
        // The number comes from the package's own file "wersja", whose text "24001 2" holds the
        // version and the release.
        EXPECT_EQ(v->version, 24001);
        EXPECT_EQ(tvx::read_file(staging / "prog").value_or(""), "nowy");
        if (fs::exists(staging / "xsd")) {
            EXPECT_EQ(tvx::read_file(staging / "xsd" / "a.xsd").value_or(""), "<schema/>");
        }
        // The next case must start without the folder, or its check that a refused package leaves
        // none would see this one.
        fs::remove_all(staging);
    }
}

namespace {

// Runs the whole update against a local HTTPS server that offers a version list, a package and its
// signature. SetUp() leaves everything in a state in which an update succeeds, apart from the
// account, and each test then spoils or adds one thing. The library keeps its settings in the
// global state(), so they are reset before and after every test.
class Update : public ::testing::Test {
protected:
    void SetUp() override {
        // Removed before the secret place is forgotten, so that the place is looked for again
        // without the address of the desktop's session bus.
        unsetenv("DBUS_SESSION_BUS_ADDRESS");
        forget_secret_place();
        forget_account();
        forget_version_list();
        state().services = ServiceSettings{};
        // The server's certificate comes from the test authority, so without this setting the
        // library would refuse the connection.
        state().services.ca_file = server.ca_file().string();
        program = box.root / "program";
        fs::create_directories(program / "klucze");
        // The public half of `maker` goes where the library looks for the producer's key. Packages
        // signed by `maker` therefore pass, and those signed by another key do not.
        Sandbox::write(program / "klucze" / "producent.pem", maker.public_pem());
        state().program_folder = program;
        // The handlers capture `this` and read the members when a request arrives, so a test can
        // still change the list, the package or the signature after SetUp().
        server.http().Get("/cgi-bin/klient/ModKlient/SprawdzWersje",
                          [this](const httplib::Request& r, httplib::Response& res) {
                              ++list_requests;
                              query = r.get_param_value("produkt") + " " + r.get_param_value("wersja") + " " +
                                      r.get_param_value("wydanie");
                              res.set_content(list, "application/json");
                          });
        server.http().Get("/pliki/aktualizacja-24.1b.tar.xz", [this](const httplib::Request&, httplib::Response& res) {
            res.set_content(package, "application/octet-stream");
        });
        server.http().Get("/pliki/aktualizacja-24.1b.tar.xz.sig",
                          [this](const httplib::Request&, httplib::Response& res) {
                              res.set_content(signature, "application/octet-stream");
                          });
        // Named only by the image in the description. Its counter lets the tests show that
        // displaying or installing an update does not fetch it.
        server.http().Get("/obraz.png", [this](const httplib::Request&, httplib::Response&) { ++image_requests; });
        // Comes after the last handler is registered, since the server's threads read the handler
        // table from here on.
        server.start();
        state().services.client_server = server.base();
        // Built at run time because the addresses contain the port that the server was given. The
        // package's path must match the handler above, and the signature is served under the same
        // path with ".sig" added.
        list = R"({"wersje":[{"wersja_num":24001,"wydanie_num":2,"min_wersja_num":23000,"min_wydanie_num":0,)"
               R"("wersja_str":"24.1b","akt_url":")" +
               server.base() +
               R"(/pliki/aktualizacja-24.1b.tar.xz","data_wydania":45356,)"
               R"("opis":"<p>Zmiany<img src=\")" +
               server.base() + R"(/obraz.png\"></p>"}]})";
        sign(good_package());
    }
    void TearDown() override {
        // Goes first because it waits for the background thread, which could otherwise still be
        // using the settings while they are reset.
        forget_version_list();
        state().services = ServiceSettings{};
        state().program_folder.clear();
        forget_account();
        forget_secret_place();
    }
    // A package that passes every check when signed by `maker`. The version text can be replaced
    // to make it older than, or equal to, the installed 24000 0; the default matches the entry in
    // the list.
    static std::string good_package(const std::string& version = "24001 2") {
        return tar_xz({{"wersja", version},
                       {"prog", "#!/bin/sh\necho nowy\n", PackageEntry::File, 0755},
                       {"xsd", "", PackageEntry::Folder},
                       {"xsd/a.xsd", "<schema/>"}});
    }
    // Sets the package and the signature together, so the server offers a matching pair. Without a
    // key it signs with `maker`. A test that wants a broken pair must change one of the two after
    // this call, as the next call overwrites both.
    void sign(std::string bytes, const SigningKey* key = nullptr) {
        package = std::move(bytes);
        signature = (key != nullptr ? *key : maker).sign(package);
    }
    // The login is read from the ini file and the password from the secret store, so both are
    // needed. forget_account() comes last, so that an account looked up earlier is not used in
    // place of the new one.
    void with_account() {
        Sandbox::write(box.data / "kvrlic.ini", "[Klient]\r\nLogin=jan\r\n");
        ASSERT_TRUE(secrets().write(kAccountPassword, "tajne"));
        forget_account();
    }
    // A prepared update leaves two traces, the staging folder and the script for the launcher.
    // Neither may exist after a failure.
    bool nothing_prepared() const {
        return !fs::exists(program / kStagingFolder) && !fs::exists(box.data / "instart.bat");
    }

    // Declared before the server, whose folder lies inside it. Members are destroyed in reverse
    // order, so the server stops while the sandbox still exists.
    Sandbox box;
    TestServer server{box.root / "server"};
    SigningKey maker;
    fs::path program;
    std::string list, package, signature, query;
    // Atomic because the handlers count on the server's threads while the test reads on its own.
    std::atomic<int> list_requests{0}, image_requests{0};
};

}  // namespace

TEST_F(Update, TheDownloadedPackageIsCheckedUnpackedAndHandedToTheHelper) {
    FakeDialogs dialogs;
    // The missing account must stop the update before any request is sent, which the zero count
    // below confirms.
    EXPECT_EQ(kliAktualizuj(1), 1) << "no account";
    ASSERT_EQ(dialogs.messages.size(), 1u);
    EXPECT_EQ(dialogs.messages[0], "i Proszę wprowadzić nazwę użytkownika i hasło w konfiguracji usług on-line");
    EXPECT_EQ(list_requests, 0);

    with_account();
    dialogs.messages.clear();
    ASSERT_EQ(kliAktualizuj(1), 0) << ::testing::PrintToString(dialogs.messages);
    EXPECT_TRUE(dialogs.messages.empty()) << dialogs.messages[0];
    // The server is told what is installed: the product, version 24000 and release 0.
    EXPECT_EQ(query, "talvorex 24000 0");
    EXPECT_EQ(dialogs.captions.back(), "Aktualizacja programu");
    EXPECT_EQ(dialogs.steps, (std::vector<std::string>{"Pobieranie listy aktualizacji",
                                                       "Pobieranie plików aktualizacji", "Instalacja aktualizacji"}));
    EXPECT_EQ(dialogs.states, (std::vector<int32_t>{TVX_STEP_DONE, TVX_STEP_DONE, TVX_STEP_DONE}));
    EXPECT_EQ(dialogs.cancel_caption, "Anulij");
    EXPECT_TRUE(dialogs.cancel_seen);
    // The last progress line must report the full size on both sides, which shows that the
    // progress ran to the end.
    const std::string size = std::to_string(package.size());
    EXPECT_NE(std::find(dialogs.lines.begin(), dialogs.lines.end(), "Pobrano " + size + " z " + size),
              dialogs.lines.end());
    EXPECT_EQ(dialogs.boxes_open, 0);

    EXPECT_EQ(tvx::read_file(program / kStagingFolder / "prog").value_or(""), "#!/bin/sh\necho nowy\n");
    EXPECT_EQ(tvx::read_file(program / kStagingFolder / "xsd" / "a.xsd").value_or(""), "<schema/>");
    // The version file describes the package and is not part of the program, so it must not be
    // copied into the installation.
    EXPECT_FALSE(fs::exists(program / kStagingFolder / "wersja"));
    // The archive stores "prog" with mode 0755, and the helper can install a program that runs
    // only if unpacking keeps that bit.
    EXPECT_NE(fs::status(program / kStagingFolder / "prog").permissions() & fs::perms::owner_exec, fs::perms::none);
    const auto script = Sandbox::lines(box.data / "instart.bat");
    ASSERT_EQ(script.size(), 4u);
    EXPECT_EQ(script[0], "clear");
    EXPECT_EQ(script[1], "echo Aktualizacja... Prosze czekac...");
    // The download went to a private folder of ours, which the script removes.
    ASSERT_EQ(script[3].rfind("rm -rf -- '", 0), 0u);
    // Cuts the folder out of its quotes: the prefix asserted above has 11 characters and the
    // closing quote is one more, hence the size less 12. This holds as long as the path has no
    // apostrophe, which would be written escaped.
    const fs::path downloads = script[3].substr(11, script[3].size() - 12);
    EXPECT_EQ(script[2], shell_quote((program / kUpdateHelper).string()) + " " +
                             shell_quote((program / kStagingFolder).string()) + " " +
                             shell_quote((downloads / "aktualizacja-24.1b.tar.xz").string()));
    EXPECT_EQ(downloads.parent_path(), box.root / "tmp");
    // Access for the owner alone keeps other users from exchanging the package after it has been
    // checked.
    EXPECT_EQ(fs::status(downloads).permissions(), fs::perms::owner_all);
    // The package has to outlive the call, because the helper receives it as its third argument;
    // the script deletes it afterwards.
    EXPECT_TRUE(fs::exists(downloads / "aktualizacja-24.1b.tar.xz"));
    EXPECT_EQ(image_requests, 0);
}

TEST_F(Update, CancellingTheDownloadWritesNothingAndSaysNothing) {
    with_account();
    FakeDialogs dialogs;
    dialogs.press_cancel = true;
    EXPECT_EQ(kliAktualizuj(1), 1);
    EXPECT_TRUE(dialogs.messages.empty()) << dialogs.messages[0];
    // Index 1 is the download step. The result is 1 as for an error, but the user chose to stop,
    // so no message may appear.
    EXPECT_EQ(dialogs.states[1], TVX_STEP_FAILED);
    EXPECT_TRUE(nothing_prepared());
    EXPECT_TRUE(fs::is_empty(box.root / "tmp")) << "the private download folder is gone";
}

TEST_F(Update, APackageThatDoesNotCheckIsNeverUnpacked) {
    with_account();
    SigningKey stranger;
    // `make` sets up what the server offers and runs inside the loop, not when the table is built.
    // `message` is a part of the text expected in the last message shown.
    struct Case {
        const char* what;
        std::function<void()> make;
        const char* message;
    };
    const Case cases[] = {
        {"not an archive", [&] { sign("to nie jest archiwum"); }, "to nie jest archiwum tar.xz"},
        {"unsigned",
         [&] {
             // The order matters: sign() sets the signature, so it can be cleared only afterwards.
             sign(good_package());
             signature.clear();
         },
         "nie ma poprawnego podpisu"},
        {"other key", [&] { sign(good_package(), &stranger); }, "Podpis pakietu aktualizacji jest nieprawidłowy"},
        {"altered after signing",
         [&] {
             // Flips one bit of the last byte and keeps the length, so only the signature can
             // reveal the change.
             sign(good_package());
             package.back() ^= 1;
         },
         "nieprawidłowy"},
        {"../x",
         [&] {
             // From here on the archives carry a correct signature by `maker`, so it is the check
             // of their contents that has to refuse them.
             sign(tar_xz({{"wersja", "24001 2"}, {"../x", "zły"}}));
         },
         "niedozwolona nazwa \"../x\""},
        {"absolute",
         [&] {
             sign(tar_xz({{"wersja", "24001 2"}, {"/etc/x", "zły"}}));
         },
         "niedozwolona nazwa"},
        {"symlink",
         [&] {
             // A link could lead a later entry, or a reader of the unpacked files, out of the
             // staging folder.
             sign(tar_xz({{"wersja", "24001 2"}, {"x", "", PackageEntry::Symlink, 0777, "/etc/passwd"}}));
         },
         "dowiązanie \"x\""},
        {"hard link",
         [&] {
             // Refused although its target "a" is in the same package: links are not taken in any
             // form, wherever they point.
             sign(tar_xz({{"wersja", "24001 2"}, {"a", "1"}, {"b", "", PackageEntry::Hardlink, 0644, "a"}}));
         },
         "dowiązanie \"b\""},
        {"older", [&] { sign(good_package("23005 0")); }, "nie jest nowsza od zainstalowanej 24.0"},
        {"the same", [&] { sign(good_package("24000 0")); }, "nie jest nowsza"},
        {"no version",
         [&] {
             // Without this file the package cannot be compared with the installed version, so it
             // is refused like an older one.
             sign(tar_xz({{"prog", "x"}}));
         },
         "brak pliku \"wersja\""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        c.make();
        // New for each case, so that the message checked below comes from this run.
        FakeDialogs dialogs;
        // Makes the next run fetch the list again, so every case goes through the same steps from
        // the start.
        forget_version_list();
        EXPECT_EQ(kliAktualizuj(1), 1);
        ASSERT_FALSE(dialogs.messages.empty());
        EXPECT_NE(dialogs.messages.back().find(c.message), std::string::npos) << dialogs.messages.back();
        EXPECT_TRUE(nothing_prepared());
        EXPECT_FALSE(fs::exists(box.root / "x"));
        // The private download folder must go after a failure too, as no script was written that
        // would remove it later.
        EXPECT_TRUE(fs::is_empty(box.root / "tmp"));
    }
}

TEST_F(Update, APickedFileNeedsItsSignatureBesideIt) {
    FakeDialogs dialogs;
    // The argument 0 asks for a file instead of downloading one. Closing the dialog without a
    // choice gives 1 and, like cancelling, no message.
    EXPECT_EQ(kliAktualizuj(0), 1) << "nothing chosen";
    EXPECT_EQ(dialogs.captions.back(), "Wskarz plik aktualizacji...");
    EXPECT_EQ(dialogs.filter, "Plik aktualizacji|aktualizacja*.tar.xz|Wszystkie pliki|*");
    EXPECT_TRUE(dialogs.messages.empty());

    const fs::path picked = box.root / "pobrane" / "aktualizacja-24.1b.tar.xz";
    // The file is written without its signature, although the server has one: a picked file is
    // judged by what lies beside it.
    Sandbox::write(picked, package);
    dialogs.chosen_file = picked.string();
    EXPECT_EQ(kliAktualizuj(0), 1);
    ASSERT_EQ(dialogs.messages.size(), 1u);
    EXPECT_EQ(dialogs.messages[0], "! Brak podpisu pakietu aktualizacji (aktualizacja-24.1b.tar.xz.sig)");
    EXPECT_TRUE(nothing_prepared());

    Sandbox::write(picked.string() + ".sig", signature);
    // Succeeds with no account set up, since nothing is requested from the server.
    EXPECT_EQ(kliAktualizuj(0), 0) << dialogs.messages.back();
    EXPECT_EQ(Sandbox::lines(box.data / "instart.bat").size(), 3u) << "a picked file is not removed";
    EXPECT_TRUE(fs::exists(picked));
    EXPECT_EQ(list_requests, 0) << "a picked file needs no list";

    // Keys come only from the program folder: without them nothing checks.
    fs::remove_all(program / "klucze");
    // The successful run above left the folder and the script. Both are cleared so that
    // nothing_prepared() speaks for the next run alone.
    fs::remove_all(program / kStagingFolder);
    fs::remove(box.data / "instart.bat");
    EXPECT_EQ(kliAktualizuj(0), 1);
    EXPECT_NE(dialogs.messages.back().find("Brak klucza"), std::string::npos) << dialogs.messages.back();
    EXPECT_TRUE(nothing_prepared());
}

TEST_F(Update, TheCheckShowsTheNoticeNowOrFromTheBackground) {
    FakeDialogs dialogs;
    // Stands for the user ticking the box that marks the notice as read, which is what writes the
    // notice file checked below.
    dialogs.tick = true;
    EXPECT_EQ(kliSprawdzAktualizacje(1), 0);
    ASSERT_EQ(dialogs.viewed.size(), 1u);
    EXPECT_EQ(dialogs.captions.back(), "Informacja o aktualizacji programu Talvorex");
    EXPECT_EQ(dialogs.check_caption, "Oznacz jako przeczytane");
    EXPECT_EQ(dialogs.close_caption, "Zamknij");
    EXPECT_NE(dialogs.viewed[0].find("24.1b\nData wydania: 05.03.2024"), std::string::npos) << dialogs.viewed[0];
    EXPECT_EQ(image_requests, 0);
    EXPECT_TRUE(notice_suppressed(notice_file(), 45356, std::time(nullptr)));

    // In the background the list is kept; the marked notice stays away.
    EXPECT_EQ(kliSprawdzAktualizacje(0), 0);
    forget_version_list();  // waits for the thread; the list is fetched afresh next time
    // A notice found in the background would be opened from this call, so the check that none
    // appeared means something only after it.
    kliProcessMessages();
    EXPECT_EQ(dialogs.viewed.size(), 1u);
    // Still the one request of the first check: the background check worked with the list already
    // fetched.
    EXPECT_EQ(list_requests, 1);

    // Unmarked, the background check opens it in the host's own thread.
    fs::remove(notice_file());
    EXPECT_EQ(kliSprawdzAktualizacje(0), 0);
    // The window opens only from kliProcessMessages(), and the thread may need some time, so the
    // loop asks again every 10 ms. It ends at the second window or after 500 rounds, about 5
    // seconds, so a failure does not hang the test.
    for (int i = 0; i < 500 && dialogs.viewed.size() == 1; ++i) {
        kliProcessMessages();
        usleep(10'000);
    }
    EXPECT_EQ(dialogs.viewed.size(), 2u);

    // An unreachable server with the wait flag still starts the background check.
    forget_version_list();
    // Nothing normally listens on port 1, so the connection is refused at once instead of running
    // into a timeout.
    state().services.client_server = "https://127.0.0.1:1";
    EXPECT_EQ(kliSprawdzAktualizacje(1), 0);
    // Waits for the background attempt to end, so the count below is taken when no window can
    // still be on its way.
    forget_version_list();
    kliProcessMessages();
    EXPECT_EQ(dialogs.viewed.size(), 2u);
}

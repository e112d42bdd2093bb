// The frame from inside: the library's code linked into the test, so a test
// can set the last-error text or post background work directly.
#include "base/utf16.h"
#include "onlinelib/frame.h"
#include "onlinelib/host_calls.h"
#include "base/ini.h"
#include "onlinelib/settings.h"
#include "onlinelib/talvorex.h"
#include "onlinelib/tests/sandbox.h"

#include <cstring>
#include <functional>
#include <stdexcept>
#include <thread>

using namespace tvx::online;
using tvx::IniFile;
using tvx::online::testing::Sandbox;

// The caller owns the buffer and gives no size: the room is the number of characters before its
// first zero. So buffers come filled with blanks, and the length variable is written, not read.
TEST(LastErrorText, LengthQueryAndBuffersSizedByTheirContent) {
    set_last_error("Błąd sieci!!");  // 12 characters, 14 bytes

    int32_t length = -1;
    // A null buffer asks for the length alone, counted in UTF-16 units and not in bytes.
    edekBladTekst(nullptr, &length);
    EXPECT_EQ(length, 12);

    // Five blanks, the caller's zero, and a guard the library must not touch.
    char16_t small[7] = {u' ', u' ', u' ', u' ', u' ', u'\0', u'#'};
    // A wrong value on entry, to show it is not taken as the size. Five blanks stand before the
    // zero, so five of the twelve characters are copied and 5 is returned.
    length = 99;
    edekBladTekst(small, &length);
    EXPECT_EQ(length, 5);
    EXPECT_EQ(std::u16string(small, 7), std::u16string(u"Błąd \0#", 7));

    // A larger buffer gets the whole text and no terminating zero.
    std::u16string big(20, u' ');
    // The string's own zero after its 20 blanks marks the end. Twelve characters are written and
    // the remaining eight blanks stay.
    edekBladTekst(big.data(), &length);
    EXPECT_EQ(length, 12);
    EXPECT_EQ(big, u"Błąd sieci!!        ");

    edekBladTekst(big.data(), nullptr);  // no length variable: nothing to do

    set_last_error("");
    edekBladTekst(nullptr, &length);
    EXPECT_EQ(length, 0);
}

TEST(LastErrorText, EightBitCopyIsFreshAndFreedByTheCaller) {
    set_last_error("Błąd: brak pliku");
    char* copy = edekOstatniBladTekst();
    ASSERT_NE(copy, nullptr);
    // Each letter outside the 8-bit set becomes one question mark, so the text keeps its number of
    // characters.
    EXPECT_STREQ(copy, "B??d: brak pliku");
    edekZwolnijTekst(copy);
    edekZwolnijTekst(nullptr);
}

// These calls must fail with their own code and the common text, and must not touch the output
// arguments: ref, len and status get recognisable values that are checked after the calls.
TEST(Exports, ServicesNotCarriedYetAnswerTheirFailureCode) {
    state().validator_kind = 1;
    char16_t ref[4] = {u'r', u'e', u'f', u'\0'};
    int32_t len = 3, status = 7;
    struct Case {
        const char* name;
        std::function<int32_t()> call;
        int32_t code;
        const char* prefix;
    };
    const Case cases[] = {
        {"jpkMicroPodpisz", [] { return jpkMicroPodpisz(u"a", u"b", u"", u"", u"", u"", u"", u""); }, 1, ""},
        {"jpkMicroWyslij", [&] { return jpkMicroWyslij(u"a", 0, ref, &len, &status, ref, &len); }, 2, ""},
        {"jpkMicroPobierzUPO", [&] { return jpkMicroPobierzUPO(u"u", u"r", 0, &status, ref, &len); }, 2, ""},
    };
    for (const Case& c : cases) {
        // Cleared each time, so the text found afterwards comes from this call and not from the
        // case before.
        set_last_error("");
        EXPECT_EQ(c.call(), c.code) << c.name;
        EXPECT_EQ(state().last_error, tvx::utf16::from_utf8(std::string(c.prefix) + std::string(kUnavailableText)))
            << c.name;
    }
    // Output buffers and variables are left as the caller set them.
    EXPECT_EQ(std::u16string(ref), u"ref");
    EXPECT_EQ(len, 3);
    EXPECT_EQ(status, 7);
    EXPECT_STREQ(kvrRestResponse(), "");
}

// The result is 0 for a valid number, 1 when there are not ten digits and 2 when the check digit
// is wrong. For 1234563218 the first nine digits times 6, 5, 7, 2, 3, 4, 5, 6, 7 add up to 118;
// 118 modulo 11 is 8, the last digit. Ending in 7 the same number gives 2.
TEST(Exports, NipCheck) {
    struct Case {
        const char* nip;
        int32_t expected;
    };
    const Case cases[] = {
        {"1234563218", 0},
        {"123-456-32-18", 0},
        {"123456321", 1},
        {"12345632189", 1},
        {"1234563217", 2},
        {"", 1},
        {"abc", 1},
        // Digits 1-9 sum to a remainder of 10: no check digit can match.
        {"1000000010", 2},
    };
    for (const Case& c : cases) EXPECT_EQ(kvrWeryfikujNIP(c.nip), c.expected) << c.nip;
    EXPECT_EQ(kvrWeryfikujNIP(nullptr), 1);
}

TEST(Exports, DocumentServiceAccountSetForTheRunOnly) {
    state().program_id.clear();
    salUstawKlucz("klucz", "jan");
    EXPECT_EQ(state().document_service_key, "klucz");
    EXPECT_EQ(state().document_service_user, "jan");
    EXPECT_EQ(salGotowe(), 0) << "no program identifier yet";
    state().program_id = "0A1B2C3D";
    EXPECT_EQ(salGotowe(), 1);
    EXPECT_STREQ(salPobProgID(), "0A1B2C3D");
    // A null key takes the account away instead of keeping the earlier key.
    salUstawKlucz(nullptr, "jan");
    EXPECT_EQ(salGotowe(), 0);
}

// Calls posted from another thread wait in a queue until the host's thread asks for them. A round
// runs what was queued when it began, so work that posts itself again cannot hold the host in one
// round.
TEST(HostCalls, BackgroundWorkReachesTheHostOnlyThroughProcessMessages) {
    std::thread::id ran_on;
    int runs = 0;
    std::thread worker([&] {
        post_to_host_thread([&] {
            ran_on = std::this_thread::get_id();
            ++runs;
            // Posted while the host runs calls: waits for the next round.
            post_to_host_thread([&] { ++runs; });
        });
        // The exception must end inside kliProcessMessages: it may neither reach the host nor stop
        // later rounds.
        post_to_host_thread([] { throw std::runtime_error("dropped"); });
    });
    // Joined before runs is read, so the counter is not shared between running threads.
    worker.join();
    EXPECT_EQ(runs, 0) << "nothing runs by itself";

    kliProcessMessages();
    EXPECT_EQ(runs, 1);
    EXPECT_EQ(ran_on, std::this_thread::get_id());
    kliProcessMessages();
    EXPECT_EQ(runs, 2);
    kliProcessMessages();
    EXPECT_EQ(runs, 2);
}

// The shared file may choose just a name inside the user's log folder, since others can be
// affected by it; the user's own file may give an absolute path and overrides the shared switch
// and name.
TEST(Settings, WhereTheLogGoes) {
    struct Case {
        const char* what;
        std::string shared;  // "talvorex.dll.ini" of the data folder
        std::string own;     // the user's own
        bool enabled;
        std::string file;  // relative to the user's log folder unless absolute
    };
    const Case cases[] = {
        {"no files", "", "", false, "talvorex.log"},
        {"switch on, no name", "[Debug]\nLogowanie=1\n", "", true, "talvorex.log"},
        {"switch off", "[Debug]\nLogowanie=0\nPlikLog=a.log\n", "", false, "a.log"},
        {"shared Windows path keeps the name only", "[Debug]\nLogowanie=1\nPlikLog=C:\\x\\b.log\n", "", true, "b.log"},
        {"shared absolute path keeps the name only", "[Debug]\nLogowanie=1\nPlikLog=/etc/passwd\n", "", true, "passwd"},
        {"shared dot-dot is no name", "[Debug]\nLogowanie=1\nPlikLog=../..\n", "", true, "talvorex.log"},
        {"own switch overrides", "[Debug]\nLogowanie=1\n", "[Debug]\nLogowanie=0\n", false, "talvorex.log"},
        {"own switch alone", "", "[Debug]\nLogowanie=true\n", true, "talvorex.log"},
        {"own absolute path", "[Debug]\nLogowanie=1\nPlikLog=a.log\n", "[Debug]\nPlikLog=/var/tmp/c.log\n", true,
         "/var/tmp/c.log"},
        {"own relative path is a name", "", "[Debug]\nLogowanie=1\nPlikLog=sub/d.log\n", true, "d.log"},
    };
    for (const Case& c : cases) {
        // A new sandbox for each case, so the files of one case are not found by the next. An
        // empty text means that the file is not written at all.
        Sandbox box;
        if (!c.shared.empty()) Sandbox::write(box.data / "talvorex.dll.ini", c.shared);
        // Spelt with a capital letter, unlike the shared file, so the lookup has to ignore case.
        if (!c.own.empty()) Sandbox::write(box.config / "talvorex" / "Talvorex.dll.ini", c.own);
        const FrameSettings s = read_frame_settings(SettingsPlaces::current());
        EXPECT_EQ(s.log_enabled, c.enabled) << c.what;
        const std::filesystem::path expected =
            c.file.front() == '/' ? std::filesystem::path(c.file) : box.user_logs() / c.file;
        EXPECT_EQ(s.log_file, expected) << c.what;
    }
}

// The largest answer kept in memory: megabytes of the user's own file, its
// default when absent or out of the sane range.
TEST(Settings, TheLargestAnswer) {
    constexpr unsigned long long kMB = 1024 * 1024;
    const std::pair<const char*, unsigned long long> cases[] = {
        {"", 64 * kMB},
        {"MaksOdpowiedzMB=8\n", 8 * kMB},
        {"MaksOdpowiedzMB=0\n", 64 * kMB},
        {"MaksOdpowiedzMB=x\n", 64 * kMB},
        {"MaksOdpowiedzMB=5000\n", 64 * kMB},
    };
    for (const auto& [line, bytes] : cases) {
        // Parsed from text without a file. The value counts in megabytes, so 8 gives 8,388,608
        // bytes, while 0, x and 5000 fall back to 64 MB.
        const IniFile own = IniFile::parse(std::string("[Siec]\n") + line);
        EXPECT_EQ(read_service_settings(&own).max_answer_bytes, bytes) << line;
    }
}

TEST(Settings, CeidgKeyAndIniReading) {
    Sandbox box;
    // A byte order mark, a comment, a section in small letters, blanks around the key and quotes
    // around the value: none of these may end up in the key that is read.
    Sandbox::write(box.data / "Talvorex.INI", "\xEF\xBB\xBF; klucz\n[ceidg]\n KluczAPI = \"abc def\" \n");
    EXPECT_EQ(read_frame_settings(SettingsPlaces::current()).ceidg_key, "abc def");

    // The first of two equal keys wins, and names match in any case. A number is true unless it is
    // 0, so -3 is true; a word that is not a known switch gives no value instead of false, which
    // lets the caller apply its default.
    const IniFile ini = IniFile::parse("[A]\nx=1\nx=2\ny=tak\nz=-3\n[B]\nx=0\n");
    EXPECT_EQ(ini.text("a", "X"), "1");
    EXPECT_EQ(ini.boolean("A", "x"), true);
    EXPECT_EQ(ini.boolean("A", "y"), std::nullopt);
    EXPECT_EQ(ini.boolean("A", "z"), true);
    EXPECT_EQ(ini.boolean("B", "x"), false);
    EXPECT_EQ(ini.text("B", "y"), std::nullopt);
    EXPECT_EQ(IniFile::load(box.data / "missing.ini").has_value(), false);
}

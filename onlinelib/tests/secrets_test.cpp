// The user's secrets and the online-services settings window: the password
// never in the clear (the desktop's secret store, else an encrypted user
// file), an old BlowFish password read only with the deployment's key and
// moved, and a confirmed window that writes only what changed.
#include "base/files.h"
#include "onlinelib/account.h"
#include "onlinelib/document_service.h"
#include "onlinelib/frame.h"
#include "onlinelib/secrets.h"
#include "onlinelib/signing.h"
#include "onlinelib/talvorex.h"
#include "onlinelib/tests/fake_dialogs.h"
#include "onlinelib/tests/sandbox.h"

#include <openssl/evp.h>
#include <openssl/provider.h>
#include <sys/stat.h>

#include <cstdio>
#include <cstring>

using namespace tvx::online;
using namespace tvx::online::testing;
namespace fs = std::filesystem;

namespace {

// The test deployment's key (56 bytes) and marker.
const std::string kTestKeyHex =
    "000102030405060708090a0b0c0d0e0f101112131415161718191a1b1c1d1e1f202122232425262728292a2b2c2d2e2f3031323334353637";
// The marker goes in front of the password before encryption and shows, after decryption, whether
// the key was right. Its 8 bytes fill exactly one BlowFish block.
const std::string kTestMarker = "TVXTEST1";

// "Haslo" as an older installation wrote it: Base64 of the BlowFish blocks
// of the marker and the password, the last block filled with zero bytes.
std::string old_stored_password(const std::string& password, const std::string& key_hex) {
    // Two hex digits make one byte, so the 112 digits of the test key give 56 bytes.
    std::string key;
    for (size_t i = 0; i < key_hex.size(); i += 2)
        key.push_back(static_cast<char>(std::stoi(key_hex.substr(i, 2), nullptr, 16)));
    std::string plain = kTestMarker + password;
    // Rounds the length up to whole 8-byte blocks. The marker and "stare-hasło" are 8 + 12 = 20
    // bytes in UTF-8, and (20 + 7) / 8 * 8 = 24, so four zero bytes are added; a length of 16
    // would stay 16.
    plain.resize((plain.size() + 7) / 8 * 8, '\0');
    // A library context of its own keeps the legacy provider away from the default one, so code
    // under test that uses the default context gains no cipher from this helper.
    OSSL_LIB_CTX* lib = OSSL_LIB_CTX_new();
    OSSL_PROVIDER* legacy = OSSL_PROVIDER_load(lib, "legacy");
    EVP_CIPHER* bf = EVP_CIPHER_fetch(lib, "BF-ECB", nullptr);
    EVP_CIPHER_CTX* ctx = EVP_CIPHER_CTX_new();
    std::string out(plain.size() + 8, '\0');
    int n = 0, m = 0;
    // The cipher is set first, then the key length, then the key. BlowFish takes 16 bytes unless
    // told otherwise, so giving the key at once would use only the start of the 56 bytes.
    EVP_EncryptInit_ex(ctx, bf, nullptr, nullptr, nullptr);
    EVP_CIPHER_CTX_set_key_length(ctx, static_cast<int>(key.size()));
    EVP_EncryptInit_ex(ctx, nullptr, nullptr, reinterpret_cast<const unsigned char*>(key.data()), nullptr);
    // Without this OpenSSL would add a padding block of its own. With it off, the input has to be
    // a multiple of 8 bytes, which the resize above ensures.
    EVP_CIPHER_CTX_set_padding(ctx, 0);
    EVP_EncryptUpdate(ctx, reinterpret_cast<unsigned char*>(out.data()), &n,
                      reinterpret_cast<const unsigned char*>(plain.data()), static_cast<int>(plain.size()));
    EVP_EncryptFinal_ex(ctx, reinterpret_cast<unsigned char*>(out.data()) + n, &m);
    out.resize(static_cast<size_t>(n + m));
    EVP_CIPHER_CTX_free(ctx);
    EVP_CIPHER_free(bf);
    OSSL_PROVIDER_unload(legacy);
    OSSL_LIB_CTX_free(lib);
    return base64(out);
}

class Secrets : public ::testing::Test {
protected:
    // The place of the secrets and the account are remembered for the whole process, so both are
    // forgotten before each test. Without a session bus address the store falls back to the
    // encrypted file.
    void SetUp() override {
        unsetenv("DBUS_SESSION_BUS_ADDRESS");
        forget_secret_place();
        forget_account();
        program = box.root / "program";
        state().program_folder = program;
    }
    // The program folder lies inside the box, which is deleted with the fixture, so the shared
    // state must not go on pointing at it.
    void TearDown() override {
        state().program_folder.clear();
        forget_account();
        forget_secret_place();
    }
    // Tests call this only when they need the key, so the same stored password can be tried
    // without a key first.
    void deployment_key(const std::string& hex) {
        Sandbox::write(program / "klucze" / "haslo.ini",
                       "[BlowFish]\r\nKlucz=" + hex + "\r\nZnacznik=" + kTestMarker + "\r\n");
    }
    static fs::perms mode(const fs::path& p) { return fs::status(p).permissions() & fs::perms::all; }

    Sandbox box;
    fs::path program;
};

}  // namespace

TEST_F(Secrets, TheFileRoadKeepsNoPasswordBytesAndAnAlteredFileReadsAsNothing) {
    const SecretStore store = SecretStore::open();
    ASSERT_EQ(store.place(), SecretPlace::File) << "no session bus";
    EXPECT_EQ(store.describe(), "Hasło jest przechowywane zaszyfrowane w pliku użytkownika.");
    ASSERT_TRUE(store.write(kAccountPassword, "Zażółć-tajne"));
    EXPECT_EQ(store.read(kAccountPassword).value_or("?"), "Zażółć-tajne");
    EXPECT_FALSE(store.read("inny"));

    const SecretFiles files = *SecretFiles::current();
    EXPECT_EQ(files.secrets, box.config / "talvorex" / "hasla");
    EXPECT_EQ(files.key, box.root / "share" / "talvorex" / "klucz-hasel");
    // Compared for equality, so a right given to the group or to others fails the test as surely
    // as a missing one.
    EXPECT_EQ(mode(files.secrets), fs::perms::owner_read | fs::perms::owner_write);
    EXPECT_EQ(mode(files.key), fs::perms::owner_read | fs::perms::owner_write);
    const std::string text = tvx::read_file(files.secrets).value_or("");
    EXPECT_EQ(text.find("tajne"), std::string::npos) << text;
    EXPECT_EQ(text.find("Zażółć"), std::string::npos);

    // One changed character of the sealed text (its tag at the end): nothing.
    std::string altered = text;
    const size_t end = altered.find('\n');
    ASSERT_NE(end, std::string::npos);
    // The character becomes A, or B if it was A already, so it really changes whatever the sealed
    // text holds.
    altered[end - 3] = altered[end - 3] == 'A' ? 'B' : 'A';
    Sandbox::write(files.secrets, altered);
    EXPECT_FALSE(store.read(kAccountPassword));

    // Another key: nothing either.
    ASSERT_TRUE(store.write(kAccountPassword, "nowe"));
    Sandbox::write(files.key, std::string(32, 'k'));
    EXPECT_FALSE(store.read(kAccountPassword));
    ASSERT_TRUE(store.write(kAccountPassword, ""));
    EXPECT_FALSE(store.read(kAccountPassword)) << "an empty value removes it";
}

TEST_F(Secrets, AnOldBlowFishPasswordIsReadOnlyWithTheDeploymentsKeyAndMoved) {
    const std::string stored = old_stored_password("stare-hasło", kTestKeyHex);
    EXPECT_EQ(legacy_password(stored, program), "") << "no key in the program folder";
    deployment_key(kTestKeyHex);
    EXPECT_EQ(legacy_password(stored, program), "stare-hasło");
    EXPECT_EQ(legacy_password("", program), "");
    // The hex digits in reverse order are still valid and equally many, but they make a different
    // key, so the marker does not appear after decryption.
    EXPECT_EQ(legacy_password(old_stored_password("x", std::string(kTestKeyHex.rbegin(), kTestKeyHex.rend())), program),
              "")
        << "written with another key: no marker";

    // The password line stands between another value and another section, so the comparison below
    // shows that the move takes out that one line and leaves the other bytes, CRLF endings
    // included.
    Sandbox::write(box.data / "kvrlic.ini", "[Klient]\r\nLogin=jan\r\nHaslo=" + stored + "\r\n[Inne]\r\nA=1\r\n");
    const Account a = read_account(box.data, program);
    EXPECT_EQ(a.login, "jan");
    EXPECT_EQ(a.password, "stare-hasło");
    EXPECT_EQ(tvx::read_file(box.data / "kvrlic.ini").value_or(""), "[Klient]\r\nLogin=jan\r\n[Inne]\r\nA=1\r\n");
    EXPECT_EQ(secrets().read(kAccountPassword).value_or(""), "stare-hasło");
    // The file no longer has the password at this point, so the second read can only get it from
    // the store.
    EXPECT_EQ(read_account(box.data, program).password, "stare-hasło");
}

TEST_F(Secrets, TheSettingsWindowWritesOnlyWhatChanged) {
    // The ProgID becomes part of the user file's name, ss_ABC123.ini, which is looked for below.
    Sandbox::write(box.data / "saldeo.ini", "[Saldeo]\r\nProgID=ABC123\r\n");
    Sandbox::write(box.data / "kvrlic.ini", "[Klient]\r\nLogin=jan\r\n");
    ASSERT_TRUE(secrets().write(kAccountPassword, "tajne"));
    int32_t check = 1, regon = 0, days = 30;
    EXPECT_EQ(kliKonfiguracja(&check, &regon, &days), 1) << "no host window";

    FakeDialogs dialogs;
    TvxSettingsForm seen{};
    // The form is copied while the window is open, to be examined after the call. Returning 0
    // stands for cancelling and makes kliKonfiguracja return 1; returning 1 confirms and makes it
    // return 0.
    dialogs.on_form = [&](TvxSettingsForm& f) {
        seen = f;
        return 0;
    };
    EXPECT_EQ(kliKonfiguracja(&check, &regon, &days), 1);
    EXPECT_EQ(dialogs.captions.back(), "Parametry usług on-line");
    EXPECT_STREQ(seen.login, "jan");
    EXPECT_STREQ(seen.password, "tajne");
    EXPECT_EQ(seen.check_at_start, 1);
    EXPECT_EQ(seen.regon_days, 30);
    EXPECT_EQ(std::make_tuple(check, regon, days), std::make_tuple(1, 0, 30)) << "cancelled: nothing handed back";

    // Confirmed unchanged: the flags come back as -1 and 0, no user file.
    const std::string ini_before = tvx::read_file(box.data / "kvrlic.ini").value_or("");
    dialogs.on_form = [](TvxSettingsForm&) { return 1; };
    EXPECT_EQ(kliKonfiguracja(&check, &regon, &days), 0);
    // A set flag comes back as -1 and not as the 1 that was passed in, so callers have to test for
    // non-zero.
    EXPECT_EQ(std::make_tuple(check, regon, days), std::make_tuple(-1, 0, 30));
    EXPECT_FALSE(fs::exists(box.config / "talvorex" / "ss_ABC123.ini"));
    EXPECT_EQ(tvx::read_file(box.data / "kvrlic.ini").value_or(""), ini_before);
    EXPECT_FALSE(fs::exists(box.data / "talvorex.ini")) << "the CEIDG key did not change";

    // Changed: the login in the file, the password and API key in the store.
    dialogs.on_form = [](TvxSettingsForm& f) {
        std::strcpy(f.login, "ewa");
        std::strcpy(f.password, "nowe-hasło");
        std::strcpy(f.document_service_key, "KLUCZ-API");
        std::strcpy(f.document_service_user, "biuro");
        f.regon_lookup = 1;
        // Above the upper limit on purpose: the 12000 days come back as 9999.
        f.regon_days = 12000;
        return 1;
    };
    EXPECT_EQ(kliKonfiguracja(&check, &regon, &days), 0);
    EXPECT_EQ(std::make_tuple(check, regon, days), std::make_tuple(-1, -1, 9999));
    EXPECT_EQ(tvx::read_file(box.data / "kvrlic.ini").value_or(""), "[Klient]\r\nLogin=ewa\r\n");
    EXPECT_EQ(secrets().read(kAccountPassword).value_or(""), "nowe-hasło");
    const std::string user_file = tvx::read_file(box.config / "talvorex" / "ss_ABC123.ini").value_or("");
    EXPECT_NE(user_file.find("User=biuro"), std::string::npos) << user_file;
    EXPECT_EQ(user_file.find("KLUCZ"), std::string::npos) << user_file;
    EXPECT_EQ(read_document_service(box.data).key, "KLUCZ-API");
    EXPECT_EQ(current_account().login, "ewa");
    for (const fs::path& f : {box.config / "talvorex" / "hasla", box.data / "kvrlic.ini"})
        EXPECT_EQ(tvx::read_file(f).value_or("").find("nowe"), std::string::npos) << f;
}

// Run by keyring_run.sh on a private session bus with a keyring of its own;
// skipped elsewhere.
TEST(Keyring, ThePasswordGoesToTheDesktopsSecretStore) {
    if (std::getenv("TVX_TEST_KEYRING") == nullptr) GTEST_SKIP() << "no test keyring";
    ASSERT_NE(std::getenv("DBUS_SESSION_BUS_ADDRESS"), nullptr);
    // An earlier test in the same process may have settled on the file, so the choice is made
    // again with this session's bus.
    forget_secret_place();
    const SecretStore& store = secrets();
    ASSERT_EQ(store.place(), SecretPlace::Keyring);
    EXPECT_EQ(store.describe(), "Hasło jest przechowywane w magazynie haseł systemu (Secret Service).");
    ASSERT_TRUE(store.write(kAccountPassword, "z-magazynu"));
    EXPECT_EQ(store.read(kAccountPassword).value_or(""), "z-magazynu");

    // A separate program looks the password up by its two attributes, which shows that it is in
    // the desktop's store under those names and not merely remembered in this process.
    FILE* p = popen("secret-tool lookup usluga talvorex nazwa konto-klienta", "r");
    ASSERT_NE(p, nullptr);
    char buf[64] = {};
    // One byte less than the buffer is read, so the text always keeps a zero at its end.
    const size_t n = fread(buf, 1, sizeof buf - 1, p);
    pclose(p);
    EXPECT_EQ(std::string(buf, n), "z-magazynu");
    const auto files = SecretFiles::current();
    ASSERT_TRUE(files);
    EXPECT_FALSE(fs::exists(files->secrets)) << "no file on the keyring road";
    // Writing an empty value removes the entry, so the test leaves no password behind in the
    // keyring.
    ASSERT_TRUE(store.write(kAccountPassword, ""));
    EXPECT_FALSE(store.read(kAccountPassword));
    forget_secret_place();
}

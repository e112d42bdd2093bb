// The certificate store on files made here: which files are listed and
// with which certificate, how a key is opened (the empty password first,
// then the prompt until right, cancelled or wrong too often), and the
// pinentry dialog spoken to through a stand-in program.
#include "certstore/certstore.h"

#include <gtest/gtest.h>

#include <openssl/evp.h>
#include <openssl/pem.h>
#include <openssl/pkcs12.h>
#include <openssl/x509.h>
#include <openssl/x509v3.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <unistd.h>

#include "base/files.h"

namespace tvx::certstore {
namespace {

namespace fs = std::filesystem;

// Owns both objects and frees them, so it is passed by reference; a copy would free them a second
// time.
struct Made {
    EVP_PKEY* key = nullptr;
    X509* cert = nullptr;
    ~Made() {
        EVP_PKEY_free(key);
        X509_free(cert);
    }
};

// A key and its certificate, signed by `issuer` (itself when none).
void make(Made& m, const char* name, bool authority, const Made* issuer = nullptr) {
    m.key = EVP_EC_gen("P-256");
    m.cert = X509_new();
    // Different serial numbers for an authority and for what it signs, as certificates of one
    // issuer need.
    ASN1_INTEGER_set(X509_get_serialNumber(m.cert), authority ? 1 : 2);
    X509_gmtime_adj(X509_getm_notBefore(m.cert), 0);
    // Valid for an hour from now, long enough for a test run.
    X509_gmtime_adj(X509_getm_notAfter(m.cert), 3600);
    X509_set_pubkey(m.cert, m.key);
    // This is the certificate's own name object, so the entry added next changes the certificate
    // directly.
    X509_NAME* n = X509_get_subject_name(m.cert);
    X509_NAME_add_entry_by_txt(n, "CN", MBSTRING_UTF8, reinterpret_cast<const unsigned char*>(name), -1, -1, 0);
    // The name is copied into the certificate; without an issuer it names itself.
    X509_set_issuer_name(m.cert, issuer ? X509_get_subject_name(issuer->cert) : n);
    X509V3_CTX ctx;
    X509V3_set_ctx_nodb(&ctx);
    X509V3_set_ctx(&ctx, issuer ? issuer->cert : m.cert, m.cert, nullptr, nullptr, 0);
    // is_ca() in the store judges by this extension, which decides whether a certificate may be
    // picked when no key id matches.
    X509_EXTENSION* ext =
        X509V3_EXT_conf_nid(nullptr, &ctx, NID_basic_constraints, authority ? "critical,CA:TRUE" : "CA:FALSE");
    X509_add_ext(m.cert, ext, -1);
    // X509_add_ext has stored a copy, so ours is freed.
    X509_EXTENSION_free(ext);
    // Signing comes last because the signature covers all the fields set above.
    X509_sign(m.cert, issuer ? issuer->key : m.key, EVP_sha256());
}

std::string der(X509* x) {
    unsigned char* out = nullptr;
    const int n = i2d_X509(x, &out);
    std::string d(reinterpret_cast<char*>(out), static_cast<size_t>(n));
    OPENSSL_free(out);
    return d;
}

// A PKCS#12 file; `open_certificate` keeps the certificate bags unencrypted.
void write_p12(const fs::path& file, const Made& m, const char* password, bool open_certificate,
               const Made* authority = nullptr, const char* friendly = "Jan Kowalski") {
    // The stack only borrows the authority's certificate; sk_X509_free below releases the stack
    // and leaves the certificate to its Made.
    STACK_OF(X509)* ca = sk_X509_new_null();
    if (authority) sk_X509_push(ca, authority->cert);
    // For the certificate bags -1 means no encryption and 0 OpenSSL's default; the key is
    // encrypted by the default in both cases. The last zeros leave the iteration counts and key
    // type at their defaults.
    PKCS12* p12 = PKCS12_create(password, friendly, m.key, m.cert, ca, 0, open_certificate ? -1 : 0, 0, 0, 0);
    sk_X509_free(ca);
    // An ASSERT in a helper leaves only the helper; the test that called it runs on.
    ASSERT_NE(p12, nullptr);
    unsigned char* out = nullptr;
    const int n = i2d_PKCS12(p12, &out);
    PKCS12_free(p12);
    ASSERT_TRUE(write_file_atomic(file, std::string(reinterpret_cast<char*>(out), static_cast<size_t>(n))).ok());
    OPENSSL_free(out);
}

class CertStore : public ::testing::Test {
protected:
    void SetUp() override {
        // The process id keeps test processes running side by side out of each other's folder;
        // whatever an earlier run left there is removed first.
        dir = fs::temp_directory_path() / ("tvx_certstore_" + std::to_string(::getpid()));
        fs::remove_all(dir);
        fs::create_directories(dir);
        make(user, "Jan Kowalski", false);
    }
    void TearDown() override { fs::remove_all(dir); }

    // A prompt that answers from a list and records what it was told.
    PasswordPrompt answering(std::vector<std::optional<std::string>> answers) {
        // The lambda is mutable because it uses up its own list of answers. It writes to `asked`
        // through `this`, so the prompt must not outlive the fixture.
        return [this, answers = std::move(answers)](const std::string& description,
                                                    const std::string& error) mutable -> Result<std::optional<Secret>> {
            asked.push_back(description + "|" + error);
            // An exhausted list counts as a cancel, so a test that asks too often ends instead of
            // looping.
            if (answers.empty()) return std::optional<Secret>();
            auto a = answers.front();
            answers.erase(answers.begin());
            if (!a) return std::optional<Secret>();
            return std::optional<Secret>(Secret(*a));
        };
    }

    fs::path dir;
    Made user;
    std::vector<std::string> asked;
};

TEST_F(CertStore, TheListTakesPkcs12FilesInNameOrderWithTheKeysCertificate) {
    Made authority;
    make(authority, "Centrum", true);
    Made signed_user;
    make(signed_user, "Anna Nowak", false, &authority);
    // Written before "a.p12" so that the order of creation differs from the order of names, and in
    // upper case to check that the extension's case does not matter. It also holds the authority's
    // certificate, which must not be picked.
    write_p12(dir / "b.PFX", signed_user, "tajne", true, &authority, "Anna Nowak");
    write_p12(dir / "a.p12", user, "tajne", true);
    // The right extension with the wrong content, and below it a file with another extension:
    // neither may appear in the list.
    ASSERT_TRUE(write_file_atomic(dir / "c.p12", "to nie jest PKCS#12").ok());
    ASSERT_TRUE(write_file_atomic(dir / "notatki.txt", "x").ok());

    const auto certs = list(dir);
    ASSERT_EQ(certs.size(), 2u);
    EXPECT_EQ(certs[0].file.filename(), "a.p12");
    EXPECT_EQ(certs[0].der, der(user.cert));
    EXPECT_EQ(certs[0].friendly_name, "Jan Kowalski");
    EXPECT_EQ(certs[1].file.filename(), "b.PFX");
    EXPECT_EQ(certs[1].der, der(signed_user.cert)) << "the key's certificate, not its authority's";
}

TEST_F(CertStore, AnEncryptedCertificateIsTakenFromTheFileBesideIt) {
    // The certificate bag is encrypted with "tajne", so opening it with the empty password yields
    // nothing.
    write_p12(dir / "ukryty.p12", user, "tajne", false);
    // The file is listed all the same, only without a certificate.
    ASSERT_EQ(list(dir).size(), 1u);
    EXPECT_TRUE(list(dir)[0].der.empty()) << "nothing to show before the key is opened";

    BIO* bio = BIO_new(BIO_s_mem());
    PEM_write_bio_X509(bio, user.cert);
    char* data = nullptr;
    // The data still belongs to the BIO, so the file is written before the BIO is freed.
    const long n = BIO_get_mem_data(bio, &data);
    ASSERT_TRUE(write_file_atomic(dir / "ukryty.PEM", std::string(data, static_cast<size_t>(n))).ok());
    BIO_free(bio);
    EXPECT_EQ(list(dir)[0].der, der(user.cert)) << "a PEM beside it, whatever its letter case";
}

TEST_F(CertStore, AKeyOpensWithTheEmptyPasswordOrAfterThePrompt) {
    // "bez.p12" sorts before "z.p12", so it is certs[0] below.
    write_p12(dir / "bez.p12", user, "", true);
    write_p12(dir / "z.p12", user, "tajne", true);
    const auto certs = list(dir);
    ASSERT_EQ(certs.size(), 2u);

    // With no answers prepared, any question would end in a cancel and fail the next check.
    auto open = unlock(certs[0], answering({}));
    ASSERT_TRUE(open.ok()) << open.error().message;
    EXPECT_TRUE(asked.empty()) << "the empty password is tried without asking";
    EXPECT_EQ(open->der, der(user.cert));
    EXPECT_NE(open->key, nullptr);

    // Each row gives the answers, the expected code and how often the prompt is shown. In the last
    // row three wrong passwords use up the default of three attempts; in the third the cancel ends
    // the loop at the second question.
    struct Case {
        std::vector<std::optional<std::string>> answers;
        int code;  // 0: opened
        size_t asked;
    } cases[] = {
        {{"tajne"}, 0, 1},
        {{"zle", "tajne"}, 0, 2},
        {{"zle", std::nullopt}, kCancelled, 2},
        {{"zle", "zle", "zle"}, kWrongPassword, 3},
    };
    for (const Case& c : cases) {
        // The record is shared by all rows and would otherwise keep growing.
        asked.clear();
        auto r = unlock(certs[1], answering(c.answers));
        EXPECT_EQ(r.ok() ? 0 : r.error().code, c.code) << c.answers.size();
        ASSERT_EQ(asked.size(), c.asked);
        // The part after "|" is the error text, empty on the first question.
        EXPECT_EQ(asked[0], "Hasło do klucza prywatnego certyfikatu (z.p12):|") << "no error the first time";
        if (asked.size() > 1) {
            EXPECT_EQ(asked[1], "Hasło do klucza prywatnego certyfikatu (z.p12):|Nieprawidłowe hasło");
        }
    }

    // A prompt that could not be shown is its own error; a damaged file is unreadable.
    auto no_dialog = unlock(certs[1], [](const std::string&, const std::string&) -> Result<std::optional<Secret>> {
        return Error(kNoDialog, "brak");
    });
    ASSERT_FALSE(no_dialog.ok());
    EXPECT_EQ(no_dialog.error().code, kNoDialog);
    ASSERT_TRUE(write_file_atomic(dir / "zepsuty.p12", "xx").ok());
    // unlock() uses only the path, so an entry made by hand without a certificate is enough.
    auto damaged = unlock(StoredCertificate{dir / "zepsuty.p12", {}, {}}, answering({}));
    ASSERT_FALSE(damaged.ok());
    EXPECT_EQ(damaged.error().code, kUnreadable);
}

// The stand-in pinentry answers every command with OK, GETPIN with the
// password of $PIN (already in the protocol's escapes), or cancels with
// $MODE=cancel, and writes what it was told to $LOG.
class Pinentry : public CertStore {
protected:
    void SetUp() override {
        CertStore::SetUp();
        program = dir / "pinentry-test";
        // The script logs each line before answering it. The "#" line ahead of the password checks
        // that command() skips lines that are neither data nor a final answer.
        ASSERT_TRUE(write_file_atomic(program, R"(#!/bin/sh
echo "OK Pleased to meet you"
while IFS= read -r line; do
  echo "$line" >> "$LOG"
  case "$line" in
    GETPIN)
      if [ "$MODE" = cancel ]; then echo "ERR 83886179 Operation cancelled <Pinentry>";
      elif [ "$MODE" = broken ]; then echo "ERR 83886081 General error <Pinentry>";
      else echo "# a comment"; echo "D $PIN"; echo OK; fi ;;
    BYE) echo OK; exit 0 ;;
    *) echo OK ;;
  esac
done
)")
                        .ok());
        // The file is started as a program and so needs the execute bit.
        fs::permissions(program, fs::perms::owner_all);
        ::setenv("LOG", (dir / "log").c_str(), 1);
    }
    // Empty when the script has not logged anything yet.
    std::string log() { return read_file(dir / "log").value_or(""); }
    fs::path program;
};

TEST_F(Pinentry, TheDialogIsToldWhatItAsksAndGivesThePassword) {
    ::setenv("MODE", "ok", 1);
    ::setenv("PIN", "a%25b%0Ac", 1);
    const PasswordPrompt ask = pinentry(program.string(), "Podpis");
    // A percent sign and a line break in one text: both must arrive escaped, or the description
    // would be split into two commands.
    auto r = ask("Hasło do pliku 100%\ndrugi wiersz", "Nieprawidłowe hasło");
    ASSERT_TRUE(r.ok()) << r.error().message;
    ASSERT_TRUE(r->has_value());
    // $PIN is "a%25b%0Ac": %25 gives back "%" and %0A the line feed.
    EXPECT_EQ((*r)->text(), "a%b\nc") << "the protocol's escapes undone";
    // The log is complete by now, because the session waits for the script to exit before the
    // prompt returns.
    const std::string told = log();
    EXPECT_NE(told.find("SETTITLE Podpis\n"), std::string::npos) << told;
    EXPECT_NE(told.find("SETDESC Hasło do pliku 100%25%0Adrugi wiersz\n"), std::string::npos) << told;
    EXPECT_NE(told.find("SETERROR Nieprawidłowe hasło\n"), std::string::npos) << told;
    EXPECT_NE(told.find("SETCANCEL Anuluj\n"), std::string::npos) << told;
    EXPECT_NE(told.find("BYE"), std::string::npos) << "the dialog is ended";
}

TEST_F(Pinentry, CancelIsNoPasswordAndOtherFailuresAreNoDialog) {
    ::setenv("MODE", "cancel", 1);
    // The script's code 83886179 has 99 in its low 16 bits, which counts as a cancel: a successful
    // result without a password.
    auto cancelled = pinentry(program.string(), "Podpis")("Hasło", "");
    ASSERT_TRUE(cancelled.ok());
    EXPECT_FALSE(cancelled->has_value());
    // Checked before the second dialog, since the log keeps growing within one test.
    EXPECT_EQ(log().find("SETERROR"), std::string::npos) << "no error on the first attempt";

    ::setenv("MODE", "broken", 1);
    // Code 83886081 leaves 1 in the low 16 bits, which is no cancel and therefore an error.
    auto broken = pinentry(program.string(), "Podpis")("Hasło", "");
    ASSERT_FALSE(broken.ok());
    EXPECT_EQ(broken.error().code, kNoDialog);

    // There is no such file, so the session fails to start.
    auto missing = pinentry((dir / "brak-programu").string(), "Podpis")("Hasło", "");
    ASSERT_FALSE(missing.ok());
    EXPECT_EQ(missing.error().code, kNoDialog);
}

TEST_F(CertStore, TheDefaultFolderIsTheUsersAlone) {
    const char* before = std::getenv("XDG_DATA_HOME");
    // Copied, because the setenv below may invalidate the pointer getenv returned.
    const std::string saved = before ? before : "";
    ::setenv("XDG_DATA_HOME", (dir / "dane").c_str(), 1);
    // "dane" does not exist yet, so this takes the branch that creates the folder and sets its
    // access.
    const auto folder = default_folder();
    // The variable is put back before the checks, so that a failing ASSERT cannot leave it changed
    // for later tests.
    if (before) ::setenv("XDG_DATA_HOME", saved.c_str(), 1);
    else ::unsetenv("XDG_DATA_HOME");
    ASSERT_TRUE(folder);
    EXPECT_EQ(*folder, dir / "dane" / "talvorex" / "certyfikaty");
    // Masked to the permission bits, then compared for equality: any right for group or others
    // fails the test.
    EXPECT_EQ(fs::status(*folder).permissions() & fs::perms::all, fs::perms::owner_all);
}

}  // namespace
}  // namespace tvx::certstore

// The user's personal certificate store: a folder of PKCS#12 files (".p12",
// ".pfx") that only the user may read, and the password dialog (pinentry)
// that opens a file's private key.  Certificates are handed out as DER
// bytes; a private key stays an OpenSSL key owned by the caller.
#pragma once

#include "base/result.h"

#include <openssl/types.h>

#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace tvx::certstore {

// Error codes of this room.
enum : int {
    kCancelled = 1,      // the user cancelled the password dialog
    kWrongPassword = 2,  // every attempt had a wrong password
    kUnreadable = 3,     // not a PKCS#12 file, or no key or certificate in it
    kNoDialog = 4,       // no password dialog could be started
};

// $XDG_DATA_HOME/talvorex/certyfikaty (~/.local/share/talvorex/certyfikaty),
// created with access for the user alone; nothing without a home folder.
std::optional<std::filesystem::path> default_folder();

struct StoredCertificate {
    std::filesystem::path file;  // the PKCS#12 file
    // The certificate belonging to the file's key, DER.  When the file keeps
    // it encrypted, a certificate file of the same name beside it (".crt",
    // ".cer" or ".pem", PEM or DER) stands in; without one it stays empty
    // until the key is opened.
    std::string der;
    std::string friendly_name;  // the file's friendly name of the certificate, UTF-8
};

// The PKCS#12 files of `folder` in file-name order; files that are not
// PKCS#12 are left out.
std::vector<StoredCertificate> list(const std::filesystem::path& folder);

// A password that wipes itself.
class Secret {
public:
    Secret() = default;
    explicit Secret(std::string text) : m_text(std::move(text)) {}
    ~Secret();
    Secret(Secret&& other) noexcept;
    Secret& operator=(Secret&& other) noexcept;
    Secret(const Secret&) = delete;
    Secret& operator=(const Secret&) = delete;
    const std::string& text() const { return m_text; }

private:
    std::string m_text;
};

// Asks for a password: `error` is empty on the first attempt and says what
// was wrong with the last one afterwards.  Nothing means cancelled; an Error
// (code kNoDialog) that no dialog could be shown.
using PasswordPrompt =
    std::function<Result<std::optional<Secret>>(const std::string& description, const std::string& error)>;

struct EvpKeyFree {
    void operator()(EVP_PKEY* k) const;
};
using PrivateKey = std::unique_ptr<EVP_PKEY, EvpKeyFree>;

struct UnlockedCertificate {
    PrivateKey key;
    std::string der;  // the certificate of the key
};

// Opens the file's key: an empty password is tried first without asking;
// then the prompt is asked up to `attempts` times.  kCancelled, kWrongPassword
// (with the cause), kUnreadable or the prompt's own error.
Result<UnlockedCertificate> unlock(const StoredCertificate& certificate, const PasswordPrompt& prompt,
                                   int attempts = 3);

// The pinentry program (Assuan protocol) as a password prompt.  `program`
// empty: "pinentry" with a graphic display, "pinentry-curses" on the
// terminal.
PasswordPrompt pinentry(std::string program, std::string title);

}  // namespace tvx::certstore

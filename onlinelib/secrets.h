// The user's secrets (the client account's password, the document
// service's API key): kept in the desktop's secret store (Secret Service,
// through libsecret) when one answers on the session bus, else encrypted
// with AES-256-GCM in a user file whose random key lies in another user
// file.  Nothing secret is ever written in the clear.
#pragma once

#include "base/result.h"

#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

namespace tvx::online {

enum class SecretPlace { Keyring, File };

// The names of the secrets; each one an item of its own.
inline constexpr std::string_view kAccountPassword = "konto-klienta";
inline std::string document_service_secret(std::string_view program_id) {
    return "saldeosmart-" + std::string(program_id);
}

// The files of the file road: the secrets and their key, in two folders of
// the user (configuration and data), both 0600.
struct SecretFiles {
    std::filesystem::path secrets;
    std::filesystem::path key;
    // Under $XDG_CONFIG_HOME/talvorex and $XDG_DATA_HOME/talvorex.
    static std::optional<SecretFiles> current();
};

class SecretStore {
public:
    // The place is decided when the store is made: the keyring when a
    // session bus is there and its Secret Service answers.
    static SecretStore open();
    static SecretStore on_file(SecretFiles files) { return SecretStore(SecretPlace::File, std::move(files)); }

    SecretPlace place() const { return m_place; }
    // What the settings window says about it.
    std::string describe() const;

    // Nothing when there is no such secret, or it cannot be read back (an
    // altered file reads as nothing).
    std::optional<std::string> read(std::string_view name) const;
    // An empty value removes the secret.
    Status write(std::string_view name, std::string_view value) const;

private:
    SecretStore(SecretPlace place, std::optional<SecretFiles> files) : m_place(place), m_files(std::move(files)) {}
    SecretPlace m_place;
    std::optional<SecretFiles> m_files;
};

// The store of the running library, decided at its first use after each
// initialisation.
const SecretStore& secrets();
void forget_secret_place();

// A password stored by older installations in "kvrlic.ini" ("Haslo"): the
// Base64 text of BlowFish blocks of an 8-character marker and the password.
// Read only with the deployment's key and marker, which that deployment
// keeps in the program folder's "klucze/haslo.ini" ([BlowFish] "Klucz" as
// 112 hexadecimal digits, "Znacznik"); without them, or when the marker does
// not match, the password is empty.
std::string legacy_password(std::string_view stored, const std::filesystem::path& program_folder);

}  // namespace tvx::online

/*
 * Keeps named secrets in the desktop keyring or, when that does not answer, in an AES-256-GCM
 * encrypted entry file, and decrypts passwords in an older BlowFish format. The place is chosen
 * when a store is opened, and the shared store keeps that choice until it is reset. On the file
 * road a write loads the entries, seals one value under the key file's key and rewrites the whole
 * file, while a read finds the entry, loads the key and opens it. The entry's name is
 * authenticated together with its value, so both directions must be given the same name. Key
 * buffers are wiped after use on the paths that used them for a cipher.
 */
#include "onlinelib/secrets.h"

#include "base/files.h"
#include "base/ini.h"
#include "onlinelib/private_files.h"
#include "onlinelib/signing.h"

#include <libsecret/secret.h>
#include <openssl/crypto.h>
#include <openssl/evp.h>
#include <openssl/provider.h>
#include <openssl/rand.h>

#include <cstdlib>
#include <map>
#include <memory>

namespace tvx::online {

namespace fs = std::filesystem;

namespace {

// These are the sizes of AES-256-GCM: 12 bytes is the cipher's default nonce length, so neither
// direction sets one. A sealed value is nonce, data and tag in that order, hence at least 12 + 16
// = 28 bytes before Base64. Changing a size makes the values already stored unreadable.
constexpr size_t kKeyBytes = 32, kNonceBytes = 12, kTagBytes = 16;
constexpr const char* kService = "talvorex";

// The schema name and both attribute names take part in finding an item, so changing them loses
// sight of the passwords already in the keyring. The lookup, store and clear calls must name the
// same two attributes. The null entry ends the attribute list.
const SecretSchema* schema() {
    static const SecretSchema s = {"pl.talvorex.Sekret",
                                   SECRET_SCHEMA_NONE,
                                   {{"usluga", SECRET_SCHEMA_ATTRIBUTE_STRING},
                                    {"nazwa", SECRET_SCHEMA_ATTRIBUTE_STRING},
                                    {nullptr, SECRET_SCHEMA_ATTRIBUTE_STRING}}};
    return &s;
}

struct GErrorFree {
    void operator()(GError* e) const { g_error_free(e); }
};

// The keyring answers only on a session bus the environment names: without
// one, libsecret would try to start a bus of its own.
bool keyring_answers() {
    const char* bus = std::getenv("DBUS_SESSION_BUS_ADDRESS");
    if (bus == nullptr || bus[0] == '\0') return false;
    GError* error = nullptr;
    // The probe does not need an item to exist: a null result without an error means the service
    // answered that it has none. Only a reported error counts as no keyring.
    gchar* found =
        secret_password_lookup_sync(schema(), nullptr, &error, "usluga", kService, "nazwa", "proba", nullptr);
    if (found != nullptr) secret_password_free(found);
    if (error != nullptr) {
        g_error_free(error);
        return false;
    }
    return true;
}

// Gives the program's folder under the named variable, else under the home folder. A relative
// value is ignored, as the XDG rules ask, so the result never depends on the current folder. With
// the variable unset, HOME=/home/u and the fallback ".config" the result is
// /home/u/.config/talvorex; without an absolute HOME either there is no folder.
std::optional<fs::path> xdg(const char* variable, const char* fallback) {
    if (const char* v = std::getenv(variable); v != nullptr && v[0] == '/') return fs::path(v) / "talvorex";
    if (const char* home = std::getenv("HOME"); home != nullptr && home[0] == '/')
        return fs::path(home) / fallback / "talvorex";
    return std::nullopt;
}

// Reads "name=value" lines. A file that cannot be read gives an empty map, the same as a file
// without entries, and lines without '=' are dropped. When a name occurs twice the first line
// wins, as emplace does not replace.
std::map<std::string, std::string> read_entries(const fs::path& file) {
    std::map<std::string, std::string> out;
    auto bytes = read_file(file);
    if (!bytes) return out;
    std::string_view text = *bytes;
    while (!text.empty()) {
        const size_t eol = text.find('\n');
        const std::string_view line = text.substr(0, eol);
        // The last line may lack its newline; the empty view then ends the loop.
        text = eol == std::string_view::npos ? std::string_view{} : text.substr(eol + 1);
        // The split is at the first '=', so the '=' padding at the end of a Base64 value stays in
        // the value. A name must therefore contain no '=' itself.
        const size_t eq = line.find('=');
        if (eq != std::string_view::npos)
            out.emplace(std::string(line.substr(0, eq)), std::string(line.substr(eq + 1)));
    }
    return out;
}

struct CipherFree {
    void operator()(EVP_CIPHER_CTX* c) const { EVP_CIPHER_CTX_free(c); }
};

// Encrypts one value and returns Base64 of nonce, ciphertext and tag. The key must hold kKeyBytes
// bytes, as the cipher reads that many without asking the string for its length.
std::optional<std::string> seal(const std::string& key, std::string_view name, std::string_view plain) {
    std::string nonce(kNonceBytes, '\0');
    // Each sealing draws a new nonce, because GCM loses its protection when a nonce is used twice
    // under one key. It is no secret and travels in front of the ciphertext.
    if (RAND_bytes(reinterpret_cast<unsigned char*>(nonce.data()), static_cast<int>(nonce.size())) != 1)
        return std::nullopt;
    std::unique_ptr<EVP_CIPHER_CTX, CipherFree> ctx(EVP_CIPHER_CTX_new());
    std::string out(plain.size(), '\0');
    std::string tag(kTagBytes, '\0');
    int n = 0, m = 0;
    const auto* k = reinterpret_cast<const unsigned char*>(key.data());
    const auto* iv = reinterpret_cast<const unsigned char*>(nonce.data());
    // The order is fixed by GCM: key and nonce, then the name as associated data (null output
    // buffer), then the text, and the tag only after the final step. The second update overwrites
    // n, so the final call gets the offset after the ciphertext and not after the name. GCM adds
    // no padding, so the output is as long as the input.
    if (!ctx || EVP_EncryptInit_ex(ctx.get(), EVP_aes_256_gcm(), nullptr, k, iv) != 1 ||
        EVP_EncryptUpdate(ctx.get(), nullptr, &n, reinterpret_cast<const unsigned char*>(name.data()),
                          static_cast<int>(name.size())) != 1 ||
        EVP_EncryptUpdate(ctx.get(), reinterpret_cast<unsigned char*>(out.data()), &n,
                          reinterpret_cast<const unsigned char*>(plain.data()), static_cast<int>(plain.size())) != 1 ||
        EVP_EncryptFinal_ex(ctx.get(), reinterpret_cast<unsigned char*>(out.data()) + n, &m) != 1 ||
        EVP_CIPHER_CTX_ctrl(ctx.get(), EVP_CTRL_GCM_GET_TAG, static_cast<int>(kTagBytes), tag.data()) != 1)
        return std::nullopt;
    // A password of 10 bytes gives 12 + 10 + 16 = 38 bytes, which is 52 Base64 characters. The
    // text has no line breaks, which the one-line entries rely on.
    return base64(nonce + out + tag);
}

// Reverses seal: cuts the decoded bytes back into nonce, data and tag and returns the text only
// when the tag matches the key, the name and the data. Wrong Base64, a short value and a failed
// check all give nothing.
std::optional<std::string> open_sealed(const std::string& key, std::string_view name, std::string_view sealed) {
    const std::optional<std::string> raw = unbase64(sealed);
    // Without this check the subtraction for the data length below would wrap round. Exactly 28
    // bytes pass and stand for an empty text.
    if (!raw || raw->size() < kNonceBytes + kTagBytes) return std::nullopt;
    const std::string nonce = raw->substr(0, kNonceBytes);
    std::string tag = raw->substr(raw->size() - kTagBytes);
    const std::string data = raw->substr(kNonceBytes, raw->size() - kNonceBytes - kTagBytes);
    std::unique_ptr<EVP_CIPHER_CTX, CipherFree> ctx(EVP_CIPHER_CTX_new());
    std::string out(data.size(), '\0');
    int n = 0, m = 0;
    const auto* k = reinterpret_cast<const unsigned char*>(key.data());
    const auto* iv = reinterpret_cast<const unsigned char*>(nonce.data());
    // The tag has to be set before the final call, since that call is the one that compares it.
    // Until then the bytes in out are decrypted but not verified.
    if (!ctx || EVP_DecryptInit_ex(ctx.get(), EVP_aes_256_gcm(), nullptr, k, iv) != 1 ||
        EVP_DecryptUpdate(ctx.get(), nullptr, &n, reinterpret_cast<const unsigned char*>(name.data()),
                          static_cast<int>(name.size())) != 1 ||
        EVP_DecryptUpdate(ctx.get(), reinterpret_cast<unsigned char*>(out.data()), &n,
                          reinterpret_cast<const unsigned char*>(data.data()), static_cast<int>(data.size())) != 1 ||
        EVP_CIPHER_CTX_ctrl(ctx.get(), EVP_CTRL_GCM_SET_TAG, static_cast<int>(kTagBytes), tag.data()) != 1 ||
        EVP_DecryptFinal_ex(ctx.get(), reinterpret_cast<unsigned char*>(out.data()) + n, &m) != 1) {
        // A failed check leaves unverified plaintext in the buffer, so it is wiped and never
        // handed on.
        OPENSSL_cleanse(out.data(), out.size());
        return std::nullopt;
    }
    return out;
}

// A key file of another length counts as no key at all: read then returns nothing and write makes
// a new key.
std::optional<std::string> file_key(const fs::path& file) {
    auto bytes = read_file(file);
    if (!bytes || bytes->size() != kKeyBytes) return std::nullopt;
    return std::move(*bytes);
}

// Holds the one store shared by secrets() and forget_secret_place(); it is empty until the first
// use and after each reset.
std::optional<SecretStore>& current_store() {
    static std::optional<SecretStore> store;
    return store;
}

}  // namespace

// Both folders must be known. If either is missing the file store has no files, and then it reads
// nothing and refuses to write.
std::optional<SecretFiles> SecretFiles::current() {
    const auto config = xdg("XDG_CONFIG_HOME", ".config");
    const auto data = xdg("XDG_DATA_HOME", ".local/share");
    if (!config || !data) return std::nullopt;
    return SecretFiles{*config / "hasla", *data / "klucz-hasel"};
}

SecretStore SecretStore::open() {
    if (keyring_answers()) return SecretStore(SecretPlace::Keyring, std::nullopt);
    return SecretStore(SecretPlace::File, SecretFiles::current());
}

std::string SecretStore::describe() const {
    if (m_place == SecretPlace::Keyring) return "Hasło jest przechowywane w magazynie haseł systemu (Secret Service).";
    return "Hasło jest przechowywane zaszyfrowane w pliku użytkownika.";
}

// Returns nothing for an absent secret and for a failure alike, so a caller cannot tell the two
// apart. The file road looks for the entry first and loads the key only when there is something to
// open.
std::optional<std::string> SecretStore::read(std::string_view name) const {
    const std::string n(name);
    if (m_place == SecretPlace::Keyring) {
        GError* error = nullptr;
        gchar* found =
            secret_password_lookup_sync(schema(), nullptr, &error, "usluga", kService, "nazwa", n.c_str(), nullptr);
        if (error != nullptr) g_error_free(error);
        if (found == nullptr) return std::nullopt;
        // The text is copied before libsecret's buffer goes back through secret_password_free,
        // which clears the memory as well as freeing it.
        std::string out(found);
        secret_password_free(found);
        return out;
    }
    if (!m_files) return std::nullopt;
    const auto entries = read_entries(m_files->secrets);
    const auto it = entries.find(n);
    if (it == entries.end()) return std::nullopt;
    std::optional<std::string> key = file_key(m_files->key);
    if (!key) return std::nullopt;
    // The name looked up is authenticated too, so a value moved to another name's line does not
    // open.
    std::optional<std::string> out = open_sealed(*key, n, it->second);
    OPENSSL_cleanse(key->data(), key->size());
    return out;
}

// Stores, replaces or, for an empty value, removes one secret. On the file road the name becomes
// the start of a line, so it must hold neither '=' nor a newline.
Status SecretStore::write(std::string_view name, std::string_view value) const {
    const std::string n(name);
    if (m_place == SecretPlace::Keyring) {
        GError* error = nullptr;
        if (value.empty()) {
            // Clearing an item that does not exist returns false without setting an error. Success
            // is therefore judged by the error below and not by the return value.
            secret_password_clear_sync(schema(), nullptr, &error, "usluga", kService, "nazwa", n.c_str(), nullptr);
        } else {
            const std::string v(value), label = "Talvorex: " + n;
            secret_password_store_sync(schema(), SECRET_COLLECTION_DEFAULT, label.c_str(), v.c_str(), nullptr, &error,
                                       "usluga", kService, "nazwa", n.c_str(), nullptr);
        }
        if (error != nullptr) {
            // The message belongs to the error object and has to be copied before that is freed.
            const std::string why = error->message != nullptr ? error->message : "";
            g_error_free(error);
            return Error(1, "Nie udało się zapisać hasła w magazynie haseł systemu: " + why);
        }
        return {};
    }
    if (!m_files) return Error(1, "Nie można ustalić folderu ustawień użytkownika");
    auto entries = read_entries(m_files->secrets);
    if (value.empty()) {
        // Removing a name that is not there succeeds without touching the disk, so no empty file
        // appears.
        if (entries.erase(n) == 0) return {};
    } else {
        std::optional<std::string> key = file_key(m_files->key);
        if (!key) {
            key.emplace(kKeyBytes, '\0');
            if (RAND_bytes(reinterpret_cast<unsigned char*>(key->data()), static_cast<int>(kKeyBytes)) != 1)
                return Error(1, "Nie udało się utworzyć klucza hasła");
            // The key reaches the disk before any entry sealed with it. If this fails the method
            // returns here and the entry file stays as it was.
            TRYV(write_private_file(m_files->key, *key));
        }
        std::optional<std::string> sealed = seal(*key, n, value);
        // Wiped before the result is tested, so the failing path is covered too.
        OPENSSL_cleanse(key->data(), key->size());
        if (!sealed) return Error(1, "Nie udało się zaszyfrować hasła");
        entries[n] = *sealed;
    }
    std::string text;
    // The whole file is rebuilt from the map, sorted by name; lines that read_entries dropped do
    // not come back.
    for (const auto& [k, v] : entries) text += k + "=" + v + "\n";
    return write_private_file(m_files->secrets, text);
}

// The first call opens the store and may ask the keyring; later calls reuse it. The reference is
// good only until forget_secret_place().
const SecretStore& secrets() {
    auto& s = current_store();
    if (!s) s = SecretStore::open();
    return *s;
}

void forget_secret_place() { current_store().reset(); }

// Decodes the key, decrypts the stored blocks and accepts the result only if it begins with the
// marker. Each failure on the way ends in an empty password, which a caller sees just as it sees
// no password.
std::string legacy_password(std::string_view stored, const fs::path& program_folder) {
    if (stored.empty()) return {};
    const auto file = find_any_case(program_folder / "klucze", "haslo.ini");
    if (!file) return {};
    const auto ini = IniFile::load(*file);
    if (!ini) return {};
    const std::string hex = ini->text("BlowFish", "Klucz").value_or("");
    const std::string marker = ini->text("BlowFish", "Znacznik").value_or("");
    // The marker has to fill one 8-byte block. The limit of 112 digits is 56 bytes, or 448 bits,
    // the longest key BlowFish takes.
    if (marker.size() != 8 || hex.empty() || hex.size() % 2 != 0 || hex.size() > 112) return {};
    std::string key;
    for (size_t i = 0; i < hex.size(); i += 2) {
        char* end = nullptr;
        const std::string pair = hex.substr(i, 2);
        const long b = std::strtol(pair.c_str(), &end, 16);
        // Both characters must have been used: for "4G" the conversion stops after the 4, and the
        // whole key is refused.
        if (end != pair.c_str() + 2) return {};
        key.push_back(static_cast<char>(b));
    }
    const std::optional<std::string> data = unbase64(stored);
    // ECB works on whole blocks of 8 bytes, so another length cannot be such a text.
    if (!data || data->empty() || data->size() % 8 != 0) return {};

    // BlowFish lives in OpenSSL's legacy provider, loaded into a context of
    // its own so the rest of the process keeps the default algorithms only.
    OSSL_LIB_CTX* lib = OSSL_LIB_CTX_new();
    OSSL_PROVIDER* legacy = lib != nullptr ? OSSL_PROVIDER_load(lib, "legacy") : nullptr;
    // Fetched from the private context, as only there is the legacy provider loaded. A null at any
    // of these three steps leaves ok false, and the password stays empty.
    EVP_CIPHER* bf = legacy != nullptr ? EVP_CIPHER_fetch(lib, "BF-ECB", nullptr) : nullptr;
    // The spare 8 bytes leave room for one more block, as an EVP update may write up to a block
    // beyond its input length.
    std::string plain(data->size() + 8, '\0');
    bool ok = false;
    if (bf != nullptr) {
        std::unique_ptr<EVP_CIPHER_CTX, CipherFree> ctx(EVP_CIPHER_CTX_new());
        int n = 0, m = 0;
        // The first call chooses the cipher without a key, because BlowFish's key length is
        // variable and must be set before the key is given. Padding is switched off since the text
        // is filled up with zero bytes, which are dropped below.
        ok = ctx && EVP_DecryptInit_ex(ctx.get(), bf, nullptr, nullptr, nullptr) == 1 &&
             EVP_CIPHER_CTX_set_key_length(ctx.get(), static_cast<int>(key.size())) == 1 &&
             EVP_DecryptInit_ex(ctx.get(), nullptr, nullptr, reinterpret_cast<const unsigned char*>(key.data()),
                                nullptr) == 1 &&
             EVP_CIPHER_CTX_set_padding(ctx.get(), 0) == 1 &&
             EVP_DecryptUpdate(ctx.get(), reinterpret_cast<unsigned char*>(plain.data()), &n,
                               reinterpret_cast<const unsigned char*>(data->data()),
                               static_cast<int>(data->size())) == 1 &&
             EVP_DecryptFinal_ex(ctx.get(), reinterpret_cast<unsigned char*>(plain.data()) + n, &m) == 1;
        plain.resize(static_cast<size_t>(ok ? n + m : 0));
    }
    // The cipher came from the provider and the provider from the context, so they are released in
    // that order.
    EVP_CIPHER_free(bf);
    if (legacy != nullptr) OSSL_PROVIDER_unload(legacy);
    OSSL_LIB_CTX_free(lib);
    OPENSSL_cleanse(key.data(), key.size());
    std::string password;
    // Decryption without padding succeeds with a wrong key as well, so the marker is the only
    // proof of a right one. A marker followed by "abc" and five zero bytes gives "abc".
    if (ok && plain.size() >= 8 && plain.compare(0, 8, marker) == 0)
        for (size_t i = 8; i < plain.size(); ++i)
            if (plain[i] != '\0') password.push_back(plain[i]);
    OPENSSL_cleanse(plain.data(), plain.size());
    return password;
}

}  // namespace tvx::online

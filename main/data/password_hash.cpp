/*
 * Turns a password into a salted text that can be stored and checks typed passwords against it.
 * Making one draws a random salt, derives the hash and joins scheme, iteration count, salt and
 * hash with "$". Checking splits the stored text again, derives with the salt and count found in
 * it, and compares the bytes. Recognising a hash is the same split without any deriving. Nothing
 * is kept between calls.
 */
#include "data/password_hash.h"

#include <openssl/crypto.h>
#include <openssl/evp.h>
#include <openssl/rand.h>

#include <array>
#include <charconv>
#include <optional>
#include <vector>

#include "data/settings_error.h"

namespace tvx::data {
namespace {

constexpr std::string_view kScheme = "PBKDF2";
constexpr int kIterations = 100000;
// The bounds apply to counts read from stored text, while new hashes use kIterations. Changing
// kIterations within them leaves older hashes verifiable; the upper one limits the work a stored
// row can demand.
constexpr int kMinIterations = 1000;
constexpr int kMaxIterations = 10000000;
constexpr size_t kSaltBytes = 16;
constexpr size_t kHashBytes = 32;

std::string base64(const unsigned char* data, size_t n) {
    // Four characters per started three bytes: 16 bytes give 24, 32 give 44. EVP_EncodeBlock also
    // writes a closing NUL, which lands on the string's own terminator.
    std::string out(4 * ((n + 2) / 3), '\0');
    int len = EVP_EncodeBlock(reinterpret_cast<unsigned char*>(out.data()), data, static_cast<int>(n));
    out.resize(static_cast<size_t>(len));
    return out;
}

// Decodes base64 that must give exactly `expected` bytes.
std::optional<std::vector<unsigned char>> unbase64(std::string_view text, size_t expected) {
    if (text.empty() || text.size() % 4 != 0 || text.size() > 64) return std::nullopt;
    std::vector<unsigned char> out(text.size() / 4 * 3);
    int len =
        EVP_DecodeBlock(out.data(), reinterpret_cast<const unsigned char*>(text.data()), static_cast<int>(text.size()));
    if (len < 0) return std::nullopt;
    // EVP_DecodeBlock counts padding as zero bytes, so it is taken off here: 24 characters decode
    // to 18, less two "=" is the 16 of a salt.
    size_t pad = 0;
    if (text.back() == '=') ++pad;
    if (text.size() > 1 && text[text.size() - 2] == '=') ++pad;
    size_t real = static_cast<size_t>(len) - pad;
    if (real != expected) return std::nullopt;
    out.resize(real);
    return out;
}

// `out` must have room for kHashBytes; false means OpenSSL reported a failure.
bool derive(std::string_view password, const unsigned char* salt, size_t salt_len, int iterations, unsigned char* out) {
    return PKCS5_PBKDF2_HMAC(password.data(), static_cast<int>(password.size()), salt, static_cast<int>(salt_len),
                             iterations, EVP_sha256(), static_cast<int>(kHashBytes), out) == 1;
}

struct Parsed {
    int iterations = 0;
    std::vector<unsigned char> salt;
    std::vector<unsigned char> hash;
};

std::optional<Parsed> parse(std::string_view stored) {
    std::array<std::string_view, 4> parts;
    size_t pos = 0;
    for (size_t i = 0; i < parts.size(); ++i) {
        // The last part takes all that remains, so a surplus "$" ends up in it and is refused
        // below.
        size_t end = i + 1 < parts.size() ? stored.find('$', pos) : stored.size();
        if (end == std::string_view::npos) return std::nullopt;
        parts[i] = stored.substr(pos, end - pos);
        pos = end + 1;
    }
    if (parts[0] != kScheme || parts[3].find('$') != std::string_view::npos) return std::nullopt;
    Parsed p;
    auto [ptr, ec] = std::from_chars(parts[1].data(), parts[1].data() + parts[1].size(), p.iterations);
    // The number must fill its whole part: "100000x" stops at the "x" and is refused, as is a
    // count too big for an int.
    if (ec != std::errc() || ptr != parts[1].data() + parts[1].size()) return std::nullopt;
    if (p.iterations < kMinIterations || p.iterations > kMaxIterations) return std::nullopt;
    auto salt = unbase64(parts[2], kSaltBytes);
    auto hash = unbase64(parts[3], kHashBytes);
    if (!salt || !hash) return std::nullopt;
    p.salt = std::move(*salt);
    p.hash = std::move(*hash);
    return p;
}

// Settings files pad texts with blanks; a hash never ends in one.
std::string_view trim_right(std::string_view s) {
    while (!s.empty() && s.back() == ' ') s.remove_suffix(1);
    return s;
}

}  // namespace

Result<std::string> password_hash(std::string_view password) {
    if (password.empty()) return Error(kErrSettingsValue, "Puste hasło nie jest zapisywane");
    std::array<unsigned char, kSaltBytes> salt{};
    std::array<unsigned char, kHashBytes> hash{};
    if (RAND_bytes(salt.data(), static_cast<int>(salt.size())) != 1 ||
        !derive(password, salt.data(), salt.size(), kIterations, hash.data()))
        return Error(kErrSettingsValue, "Nie udało się zabezpieczyć hasła");
    std::string out(kScheme);
    out += '$';
    out += std::to_string(kIterations);
    out += '$';
    out += base64(salt.data(), salt.size());
    out += '$';
    out += base64(hash.data(), hash.size());
    OPENSSL_cleanse(hash.data(), hash.size());
    return out;
}

bool password_is_hash(std::string_view stored) { return parse(trim_right(stored)).has_value(); }

bool password_matches(std::string_view password, std::string_view stored) {
    auto p = parse(trim_right(stored));
    if (!p) return false;
    std::array<unsigned char, kHashBytes> hash{};
    // The stored count is used, not kIterations; a failed derivation counts as no match.
    if (!derive(password, p->salt.data(), p->salt.size(), p->iterations, hash.data())) return false;
    bool same = CRYPTO_memcmp(hash.data(), p->hash.data(), kHashBytes) == 0;
    OPENSSL_cleanse(hash.data(), hash.size());
    return same;
}

}  // namespace tvx::data

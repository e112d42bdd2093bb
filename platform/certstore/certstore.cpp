/*
 * Reads PKCS#12 files through OpenSSL in two ways: listing shows what a file reveals without its
 * password, and unlocking yields its private key with the matching certificate. For the list, the
 * bags that open without a password go into an OpenView, from which one certificate is picked; a
 * certificate file beside it is the fallback. For unlocking, the file is read again and passwords
 * are tried until one opens it. Both entry points load the legacy ciphers before touching a file.
 * The helpers clear OpenSSL's error queue after attempts that may fail, so no stale errors reach
 * later callers.
 */
#include "certstore/certstore.h"

#include "base/files.h"

#include <openssl/crypto.h>
#include <openssl/err.h>
#include <openssl/evp.h>
#include <openssl/pem.h>
#include <openssl/pkcs12.h>
#include <openssl/provider.h>
#include <openssl/x509.h>
#include <openssl/x509v3.h>

#include <algorithm>
#include <cstdlib>

namespace tvx::certstore {

namespace fs = std::filesystem;

namespace {

// Changes ASCII letters only, whatever the locale, so ".PFX" becomes ".pfx" and UTF-8 bytes stay
// as they are.
std::string lower(std::string s) {
    for (char& c : s)
        if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
    return s;
}

// Files exported by older systems protect their bags with RC2 or 3DES,
// which OpenSSL 3 keeps in its legacy provider.  The provider is let go
// with this code (at exit, or when the online library is unloaded), so
// that loading the library again does not take a second one.
void load_legacy_ciphers() {
    struct Legacy {
        // The last argument keeps the default provider available as a fallback; loading "legacy"
        // alone would otherwise disable it and with it the ordinary algorithms.
        OSSL_PROVIDER* provider = OSSL_PROVIDER_try_load(nullptr, "legacy", 1);
        // Runs after the load above; a system without the legacy provider leaves a null pointer
        // and an error entry, which is dropped here.
        Legacy() { ERR_clear_error(); }
        ~Legacy() {
            if (provider != nullptr) OSSL_PROVIDER_unload(provider);
        }
    };
    // A function-local static is initialised once, even with several threads, so repeated calls
    // cost nothing.
    static const Legacy legacy;
    (void)legacy;
}

struct P12Free {
    void operator()(PKCS12* p) const { PKCS12_free(p); }
};
using P12 = std::unique_ptr<PKCS12, P12Free>;
struct X509Free {
    void operator()(X509* x) const { X509_free(x); }
};
using Cert = std::unique_ptr<X509, X509Free>;

P12 read_p12(const std::string& bytes) {
    // d2i_PKCS12 advances the pointer it is given, so it gets a local one. Bytes that do not parse
    // give a null P12.
    const auto* p = reinterpret_cast<const unsigned char*>(bytes.data());
    return P12(d2i_PKCS12(nullptr, &p, static_cast<long>(bytes.size())));
}

std::string der_of(X509* x) {
    unsigned char* out = nullptr;
    // With a null output pointer OpenSSL allocates the buffer itself, hence the OPENSSL_free after
    // the copy.
    const int n = i2d_X509(x, &out);
    if (n <= 0) return {};
    std::string der(reinterpret_cast<char*>(out), static_cast<size_t>(n));
    OPENSSL_free(out);
    return der;
}

std::string attribute_bytes(const PKCS12_SAFEBAG* bag, int nid) {
    // The attribute still belongs to the bag; its bytes are copied out below, so the result may
    // outlive the bag. A missing attribute and one of another type both give an empty string.
    const ASN1_TYPE* t = PKCS12_SAFEBAG_get0_attr(bag, nid);
    if (t == nullptr || t->type != V_ASN1_OCTET_STRING) return {};
    const ASN1_OCTET_STRING* s = t->value.octet_string;
    return std::string(reinterpret_cast<const char*>(ASN1_STRING_get0_data(s)),
                       static_cast<size_t>(ASN1_STRING_length(s)));
}

// What the file shows without its password: the certificate bags it keeps
// unencrypted (or encrypted with the empty password) and the key bag's id.
struct OpenView {
    std::string key_id;
    struct Bag {
        std::string key_id, der, name;
    };
    std::vector<Bag> certificates;
};

void read_bags(const STACK_OF(PKCS12_SAFEBAG) * bags, OpenView& view) {
    for (int i = 0; i < sk_PKCS12_SAFEBAG_num(bags); ++i) {
        PKCS12_SAFEBAG* bag = sk_PKCS12_SAFEBAG_value(bags, i);
        const int nid = PKCS12_SAFEBAG_get_nid(bag);
        if (nid == NID_pkcs8ShroudedKeyBag || nid == NID_keyBag) {
            // The first key bag with an id decides. The id is an attribute of the bag and lies
            // outside the encrypted key, so a shrouded key shows it too.
            if (view.key_id.empty()) view.key_id = attribute_bytes(bag, NID_localKeyID);
        } else if (nid == NID_certBag && PKCS12_SAFEBAG_get_bag_nid(bag) == NID_x509Certificate) {
            // get1 hands over a certificate of our own, which Cert frees at the end of the round.
            Cert x(PKCS12_SAFEBAG_get1_cert(bag));
            if (!x) continue;
            OpenView::Bag b{attribute_bytes(bag, NID_localKeyID), der_of(x.get()), {}};
            if (char* name = PKCS12_get_friendlyname(bag)) {
                b.name = name;
                OPENSSL_free(name);
            }
            view.certificates.push_back(std::move(b));
        }
    }
}

OpenView open_view(PKCS12* p12) {
    OpenView view;
    STACK_OF(PKCS7)* safes = PKCS12_unpack_authsafes(p12);
    if (safes == nullptr) return view;
    for (int i = 0; i < sk_PKCS7_num(safes); ++i) {
        PKCS7* p7 = sk_PKCS7_value(safes, i);
        STACK_OF(PKCS12_SAFEBAG)* bags = nullptr;
        const int nid = OBJ_obj2nid(p7->type);
        if (nid == NID_pkcs7_data) {
            bags = PKCS12_unpack_p7data(p7);
        } else if (nid == NID_pkcs7_encrypted) {
            // A wrong password gives no bags, so a safe encrypted with a real password is passed
            // over and the remaining safes are still read.
            bags = PKCS12_unpack_p7encdata(p7, "", 0);
        }
        if (bags != nullptr) {
            read_bags(bags, view);
            sk_PKCS12_SAFEBAG_pop_free(bags, PKCS12_SAFEBAG_free);
        }
    }
    sk_PKCS7_pop_free(safes, PKCS7_free);
    // Failed decryptions above are expected and must not stay in the error queue.
    ERR_clear_error();
    return view;
}

// A certificate file beside the PKCS#12 file, for files that keep their
// certificate encrypted.
std::string companion_certificate(const fs::path& p12) {
    // The extensions are tried in this order; a file that is missing or holds no certificate lets
    // the next one have its turn.
    for (const char* ext : {".crt", ".cer", ".pem"}) {
        const fs::path file = find_nocase(fs::path(p12).replace_extension(ext));
        auto bytes = read_file(file);
        if (!bytes) continue;
        const auto* p = reinterpret_cast<const unsigned char*>(bytes->data());
        // DER is tried first, and PEM only when that fails.
        Cert x(d2i_X509(nullptr, &p, static_cast<long>(bytes->size())));
        if (!x) {
            // The BIO reads straight from `bytes` without a copy, so it has to be freed while
            // `bytes` is alive.
            BIO* bio = BIO_new_mem_buf(bytes->data(), static_cast<int>(bytes->size()));
            x.reset(PEM_read_bio_X509(bio, nullptr, nullptr, nullptr));
            BIO_free(bio);
        }
        ERR_clear_error();
        if (x) return der_of(x.get());
    }
    return {};
}

bool is_ca(const std::string& der) {
    const auto* p = reinterpret_cast<const unsigned char*>(der.data());
    Cert x(d2i_X509(nullptr, &p, static_cast<long>(der.size())));
    return x && X509_check_ca(x.get()) != 0;
}

// Tries one password; nothing when it is wrong.
std::optional<UnlockedCertificate> try_password(PKCS12* p12, const char* password) {
    // The MAC check turns down a wrong password before anything is decrypted. A file without a MAC
    // skips it and leaves the verdict to PKCS12_parse.
    if (PKCS12_mac_present(p12) && PKCS12_verify_mac(p12, password, -1) != 1) {
        ERR_clear_error();
        return std::nullopt;
    }
    EVP_PKEY* key = nullptr;
    X509* cert = nullptr;
    STACK_OF(X509)* ca = nullptr;
    const int ok = PKCS12_parse(p12, password, &key, &cert, &ca);
    // The additional certificates are not needed; the stack and its contents were allocated for
    // us, so both are freed.
    sk_X509_pop_free(ca, X509_free);
    ERR_clear_error();
    if (ok != 1 || key == nullptr || cert == nullptr) {
        EVP_PKEY_free(key);
        X509_free(cert);
        return std::nullopt;
    }
    // The key passes to the PrivateKey, while the certificate is only copied as DER and so must
    // still be freed.
    UnlockedCertificate u{PrivateKey(key), der_of(cert)};
    X509_free(cert);
    return u;
}

}  // namespace

void EvpKeyFree::operator()(EVP_PKEY* k) const { EVP_PKEY_free(k); }

Secret::~Secret() {
    if (!m_text.empty()) OPENSSL_cleanse(m_text.data(), m_text.size());
}
Secret::Secret(Secret&& other) noexcept : m_text(std::move(other.m_text)) { other.m_text.clear(); }
Secret& Secret::operator=(Secret&& other) noexcept {
    // Without this test, moving a Secret onto itself would wipe the text it should keep.
    if (this != &other) {
        if (!m_text.empty()) OPENSSL_cleanse(m_text.data(), m_text.size());
        m_text = std::move(other.m_text);
        other.m_text.clear();
    }
    return *this;
}

std::optional<fs::path> default_folder() {
    fs::path base;
    // A relative or empty value is ignored and HOME is tried instead.
    if (const char* v = std::getenv("XDG_DATA_HOME"); v != nullptr && v[0] == '/') {
        base = fs::path(v) / "talvorex";
    } else if (const char* home = std::getenv("HOME"); home != nullptr && home[0] == '/') {
        base = fs::path(home) / ".local/share/talvorex";
    } else {
        return std::nullopt;
    }
    const fs::path folder = base / "certyfikaty";
    std::error_code ec;
    if (!fs::exists(folder, ec)) {
        fs::create_directories(folder, ec);
        // Only a folder missing before gets its access set to 0700; an existing one keeps the mode
        // it has.
        fs::permissions(folder, fs::perms::owner_all, ec);
    }
    return folder;
}

std::vector<StoredCertificate> list(const fs::path& folder) {
    load_legacy_ciphers();
    std::vector<fs::path> files;
    std::error_code ec;
    // With `ec` a folder that cannot be opened gives an empty range instead of an exception, and
    // so an empty list.
    for (const auto& entry : fs::directory_iterator(folder, ec)) {
        const std::string ext = lower(entry.path().extension().string());
        if ((ext == ".p12" || ext == ".pfx") && entry.is_regular_file(ec)) files.push_back(entry.path());
    }
    // The directory gives its entries in no fixed order.
    std::sort(files.begin(), files.end(),
              [](const fs::path& a, const fs::path& b) { return a.filename() < b.filename(); });

    std::vector<StoredCertificate> out;
    for (const fs::path& file : files) {
        auto bytes = read_file(file);
        if (!bytes) continue;
        P12 p12 = read_p12(*bytes);
        ERR_clear_error();
        if (!p12) continue;
        const OpenView view = open_view(p12.get());
        StoredCertificate c{file, {}, {}};
        // The certificate of the key; else the first that is no authority.
        const OpenView::Bag* pick = nullptr;
        // A certificate bag belongs to the key when both carry the same local key id. An empty id
        // is no match, or bags without one would all seem to belong to the key.
        for (const auto& b : view.certificates)
            if (!view.key_id.empty() && b.key_id == view.key_id) pick = &b;
        for (const auto& b : view.certificates)
            if (pick == nullptr && !is_ca(b.der)) pick = &b;
        // When every certificate is an authority's, the first one is better than none.
        if (pick == nullptr && !view.certificates.empty()) pick = &view.certificates.front();
        if (pick != nullptr) {
            c.der = pick->der;
            c.friendly_name = pick->name;
        } else {
            c.der = companion_certificate(file);
        }
        // The file is listed even when `der` is still empty, so that it can be chosen and
        // unlocked.
        out.push_back(std::move(c));
    }
    return out;
}

Result<UnlockedCertificate> unlock(const StoredCertificate& certificate, const PasswordPrompt& prompt, int attempts) {
    load_legacy_ciphers();
    auto bytes = read_file(certificate.file);
    if (!bytes) return Error(kUnreadable, "nie można odczytać pliku " + certificate.file.filename().string());
    P12 p12 = read_p12(*bytes);
    ERR_clear_error();
    if (!p12) return Error(kUnreadable, "plik " + certificate.file.filename().string() + " nie jest plikiem PKCS#12");

    if (auto u = try_password(p12.get(), "")) return std::move(*u);
    // PKCS#12 tells an empty password from an absent one: the first is encoded as two zero bytes,
    // the second as none. Writers differ, so both are tried before the user is asked.
    if (auto u = try_password(p12.get(), nullptr)) return std::move(*u);

    const std::string description =
        "Hasło do klucza prywatnego certyfikatu (" + certificate.file.filename().string() + "):";
    std::string error;
    // With `attempts` at 0 or less the prompt is not shown and the result is kWrongPassword.
    for (int i = 0; i < attempts; ++i) {
        Result<std::optional<Secret>> answer = prompt(description, error);
        // The prompt's own failure ends the loop at once and does not count as a wrong password.
        if (!answer) return std::move(answer).error();
        if (!answer->has_value()) return Error(kCancelled, "Anulowano");
        if (auto u = try_password(p12.get(), (*answer)->text().c_str())) return std::move(*u);
        // Handed to the next prompt, so the first one is shown without an error.
        error = "Nieprawidłowe hasło";
    }
    return Error(kWrongPassword, "nieprawidłowe hasło do klucza prywatnego");
}

}  // namespace tvx::certstore

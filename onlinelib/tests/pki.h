// Keys, certificates and PKCS#12 files made by the tests with OpenSSL, so no
// test depends on a real certificate.
#pragma once

#include <openssl/evp.h>
#include <openssl/x509.h>

#include <ctime>
#include <filesystem>
#include <memory>
#include <string>
#include <utility>
#include <vector>

namespace tvx::online::testing {

struct KeyFree {
    void operator()(EVP_PKEY* k) const { EVP_PKEY_free(k); }
};
struct CertFree {
    void operator()(X509* x) const { X509_free(x); }
};
using Key = std::unique_ptr<EVP_PKEY, KeyFree>;
using Cert = std::unique_ptr<X509, CertFree>;

// A 2048-bit RSA key.
Key rsa_key();

struct CertSpec {
    // Name attributes in encoded order: (short or long name, value).
    std::vector<std::pair<std::string, std::string>> subject;
    std::string serial = std::string("\x01", 1);  // big-endian bytes
    std::time_t not_before = 0;                   // 0: an hour ago
    std::time_t not_after = 0;                    // 0: in a year
    bool ca = false;
    std::vector<std::string> ip_addresses;  // subjectAltName IP entries
    std::vector<std::string> dns_names;
};

// Signed by `issuer_key` under `issuer`'s name; self-signed without an issuer.
Cert make_cert(const CertSpec& spec, EVP_PKEY* key, const X509* issuer, EVP_PKEY* issuer_key);

// A PKCS#12 file of the key and certificate (and the chain); with
// `encrypt_certificate` false the certificate bag stays readable without the
// password.
std::string pkcs12(EVP_PKEY* key, X509* cert, const std::vector<X509*>& chain, const std::string& password,
                   const std::string& friendly_name, bool encrypt_certificate);

std::string pem(const X509* x);
std::string pem(EVP_PKEY* key);
Key key_from_pem(const std::string& pem);
Cert cert_from_pem(const std::string& pem);
std::string read(const std::filesystem::path& file);
std::string unbase64(const std::string& text);

// What the upload service does with an envelope's parts.
std::string rsa_decrypt(EVP_PKEY* key, const std::string& data);
std::string aes_cbc_decrypt(const std::string& key, const std::string& iv, const std::string& data);
std::string digest_base64(const EVP_MD* md, const std::string& data);
// The name and the inflated bytes of the first entry of a ZIP archive.
std::pair<std::string, std::string> unzip_first(const std::string& zip);

// 2024-12-31T23:30:00Z and similar, as a time_t.
std::time_t utc(int year, int month, int day, int hour = 0, int minute = 0);

}  // namespace tvx::online::testing

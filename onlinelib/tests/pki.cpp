/*
 * Builds throwaway keys, certificates and PKCS#12 containers in memory with OpenSSL, moves them to
 * and from PEM, and opens up encoded or encrypted data so that its contents can be compared. Keys
 * and certificates travel as the owning Key and Cert pointers, while everything else goes in and
 * out as std::string used as a byte buffer. A chain is made from the top down, because make_cert
 * takes the issuer's name and key identifier from a finished certificate. The decoding and
 * decrypting functions report failure as an empty string, which looks the same as empty content.
 */
#include "onlinelib/tests/pki.h"

#include <openssl/pem.h>
#include <openssl/pkcs12.h>
#include <openssl/rsa.h>
#include <openssl/x509v3.h>
#include <zlib.h>

#include <fstream>
#include <sstream>

namespace tvx::online::testing {

Key rsa_key() { return Key(EVP_RSA_gen(2048)); }

namespace {

// The value is OpenSSL's configuration text, resolved against the two certificates in the context:
// "hash" reads the public key of x and "keyid" reads the issuer's subject key identifier, so both
// must be set beforehand. Text that OpenSSL can't parse leaves the certificate without the
// extension.
void add_extension(X509* x, const X509* issuer, int nid, const std::string& value) {
    X509V3_CTX ctx;
    X509V3_set_ctx_nodb(&ctx);
    X509V3_set_ctx(&ctx, const_cast<X509*>(issuer != nullptr ? issuer : x), x, nullptr, nullptr, 0);
    X509_EXTENSION* ext = X509V3_EXT_conf_nid(nullptr, &ctx, nid, value.c_str());
    if (ext != nullptr) {
        // X509_add_ext stores a copy, so the original is still ours to free; -1 appends it at the
        // end.
        X509_add_ext(x, ext, -1);
        X509_EXTENSION_free(ext);
    }
}

}  // namespace

Cert make_cert(const CertSpec& spec, EVP_PKEY* key, const X509* issuer, EVP_PKEY* issuer_key) {
    Cert x(X509_new());
    // The version field counts from zero, so 2 means X.509 v3, the version that allows extensions.
    X509_set_version(x.get(), 2);
    // The bytes are read as an unsigned big-endian number: "\x01\x00" becomes 256.
    BIGNUM* bn = BN_bin2bn(reinterpret_cast<const unsigned char*>(spec.serial.data()),
                           static_cast<int>(spec.serial.size()), nullptr);
    BN_to_ASN1_INTEGER(bn, X509_get_serialNumber(x.get()));
    BN_free(bn);
    const std::time_t now = std::time(nullptr);
    ASN1_TIME_set(X509_getm_notBefore(x.get()), spec.not_before != 0 ? spec.not_before : now - 3600);
    ASN1_TIME_set(X509_getm_notAfter(x.get()), spec.not_after != 0 ? spec.not_after : now + 365 * 86400);
    X509_NAME* name = X509_get_subject_name(x.get());
    for (const auto& [field, value] : spec.subject)
        X509_NAME_add_entry_by_txt(name, field.c_str(), MBSTRING_UTF8,
                                   reinterpret_cast<const unsigned char*>(value.c_str()), -1, -1, 0);
    // The name is copied, so in the self-signed case the subject must be complete by now.
    X509_set_issuer_name(x.get(), issuer != nullptr ? X509_get_subject_name(issuer) : name);
    X509_set_pubkey(x.get(), key);
    if (spec.ca) {
        add_extension(x.get(), issuer, NID_basic_constraints, "critical,CA:TRUE");
        add_extension(x.get(), issuer, NID_key_usage, "critical,keyCertSign,cRLSign");
    } else {
        add_extension(x.get(), issuer, NID_basic_constraints, "CA:FALSE");
    }
    std::string san;
    for (const std::string& ip : spec.ip_addresses) san += (san.empty() ? "IP:" : ",IP:") + ip;
    for (const std::string& dns : spec.dns_names) san += (san.empty() ? "DNS:" : ",DNS:") + dns;
    if (!san.empty()) add_extension(x.get(), issuer, NID_subject_alt_name, san);
    add_extension(x.get(), issuer, NID_subject_key_identifier, "hash");
    if (issuer != nullptr) add_extension(x.get(), issuer, NID_authority_key_identifier, "keyid");
    // The signature covers everything set above, so it comes last. Without issuer_key the
    // certificate's own key signs, so an issuer and its key have to be passed together.
    X509_sign(x.get(), issuer_key != nullptr ? issuer_key : key, EVP_sha256());
    return x;
}

std::string pkcs12(EVP_PKEY* key, X509* cert, const std::vector<X509*>& chain, const std::string& password,
                   const std::string& friendly_name, bool encrypt_certificate) {
    // The stack only borrows the certificates: sk_X509_free releases the list, and the caller
    // keeps ownership of its entries.
    STACK_OF(X509)* ca = sk_X509_new_null();
    for (X509* c : chain) sk_X509_push(ca, c);
    // As the certificate cipher, 0 means OpenSSL's default and -1 means none; the key is encrypted
    // either way.
    PKCS12* p12 = PKCS12_create(password.c_str(), friendly_name.empty() ? nullptr : friendly_name.c_str(), key, cert,
                                ca, 0, encrypt_certificate ? 0 : -1, 0, 0, 0);
    sk_X509_free(ca);
    unsigned char* der = nullptr;
    const int n = i2d_PKCS12(p12, &der);
    std::string out(reinterpret_cast<char*>(der), static_cast<size_t>(n > 0 ? n : 0));
    OPENSSL_free(der);
    PKCS12_free(p12);
    return out;
}

std::string pem(const X509* x) {
    BIO* bio = BIO_new(BIO_s_mem());
    PEM_write_bio_X509(bio, const_cast<X509*>(x));
    char* data = nullptr;
    // This points into the BIO's own buffer, so the string has to be copied out before BIO_free.
    const long n = BIO_get_mem_data(bio, &data);
    std::string out(data, static_cast<size_t>(n));
    BIO_free(bio);
    return out;
}

std::string pem(EVP_PKEY* key) {
    BIO* bio = BIO_new(BIO_s_mem());
    PEM_write_bio_PrivateKey(bio, key, nullptr, nullptr, 0, nullptr, nullptr);
    char* data = nullptr;
    const long n = BIO_get_mem_data(bio, &data);
    std::string out(data, static_cast<size_t>(n));
    BIO_free(bio);
    return out;
}

Key key_from_pem(const std::string& text) {
    BIO* bio = BIO_new_mem_buf(text.data(), static_cast<int>(text.size()));
    Key k(PEM_read_bio_PrivateKey(bio, nullptr, nullptr, nullptr));
    BIO_free(bio);
    return k;
}

Cert cert_from_pem(const std::string& text) {
    BIO* bio = BIO_new_mem_buf(text.data(), static_cast<int>(text.size()));
    Cert c(PEM_read_bio_X509(bio, nullptr, nullptr, nullptr));
    BIO_free(bio);
    return c;
}

std::string read(const std::filesystem::path& file) {
    std::ifstream in(file, std::ios::binary);
    std::ostringstream s;
    s << in.rdbuf();
    return s.str();
}

std::string unbase64(const std::string& text) {
    std::string out(text.size() / 4 * 3 + 3, '\0');
    const int n = EVP_DecodeBlock(reinterpret_cast<unsigned char*>(out.data()),
                                  reinterpret_cast<const unsigned char*>(text.data()), static_cast<int>(text.size()));
    if (n < 0) return {};
    // For example "YWI=" decodes to a count of 3, and its one padding sign brings that down to the
    // 2 bytes of "ab".
    size_t size = static_cast<size_t>(n);
    // EVP_DecodeBlock counts the bytes that the padding stands for.
    for (size_t i = text.size(); i > 0 && text[i - 1] == '='; --i) --size;
    out.resize(size);
    return out;
}

std::string rsa_decrypt(EVP_PKEY* key, const std::string& data) {
    EVP_PKEY_CTX* ctx = EVP_PKEY_CTX_new(key, nullptr);
    // 512 bytes are enough for keys up to 4096 bits. n goes in as the capacity and comes back as
    // the plaintext length.
    std::string out(512, '\0');
    size_t n = out.size();
    if (EVP_PKEY_decrypt_init(ctx) != 1 || EVP_PKEY_CTX_set_rsa_padding(ctx, RSA_PKCS1_PADDING) != 1 ||
        EVP_PKEY_decrypt(ctx, reinterpret_cast<unsigned char*>(out.data()), &n,
                         reinterpret_cast<const unsigned char*>(data.data()), data.size()) != 1)
        n = 0;
    EVP_PKEY_CTX_free(ctx);
    out.resize(n);
    return out;
}

// The key must hold 32 bytes and the IV 16, since OpenSSL gets bare pointers without lengths.
std::string aes_cbc_decrypt(const std::string& key, const std::string& iv, const std::string& data) {
    EVP_CIPHER_CTX* ctx = EVP_CIPHER_CTX_new();
    std::string out(data.size() + 16, '\0');
    int a = 0, b = 0;
    const bool ok =
        EVP_DecryptInit_ex(ctx, EVP_aes_256_cbc(), nullptr, reinterpret_cast<const unsigned char*>(key.data()),
                           reinterpret_cast<const unsigned char*>(iv.data())) == 1 &&
        EVP_DecryptUpdate(ctx, reinterpret_cast<unsigned char*>(out.data()), &a,
                          reinterpret_cast<const unsigned char*>(data.data()), static_cast<int>(data.size())) == 1 &&
        EVP_DecryptFinal_ex(ctx, reinterpret_cast<unsigned char*>(out.data()) + a, &b) == 1;
    EVP_CIPHER_CTX_free(ctx);
    // The final step writes after the first a bytes and strips the padding: 20 bytes of text in 32
    // of data give a = 16 and b = 4.
    out.resize(ok ? static_cast<size_t>(a + b) : 0);
    return out;
}

std::string digest_base64(const EVP_MD* md, const std::string& data) {
    unsigned char d[EVP_MAX_MD_SIZE];
    unsigned int n = 0;
    EVP_Digest(data.data(), data.size(), d, &n, md, nullptr);
    // A 32-byte digest needs 4 * 11 = 44 characters, plus one for the NUL that EVP_EncodeBlock
    // writes and the resize drops.
    std::string out(4 * ((n + 2) / 3) + 1, '\0');
    out.resize(
        static_cast<size_t>(EVP_EncodeBlock(reinterpret_cast<unsigned char*>(out.data()), d, static_cast<int>(n))));
    return out;
}

// Reads the local header at the start of the archive, not the central directory, so the entry must
// be deflated and have its sizes and CRC in that header.
std::pair<std::string, std::string> unzip_first(const std::string& zip) {
    const auto u16 = [&](size_t at) {
        return static_cast<unsigned>(static_cast<unsigned char>(zip[at])) |
               (static_cast<unsigned>(static_cast<unsigned char>(zip[at + 1])) << 8);
    };
    const auto u32 = [&](size_t at) { return u16(at) | (u16(at + 2) << 16); };
    if (zip.size() < 30 || u32(0) != 0x04034b50) return {};
    const size_t name_length = u16(26), extra = u16(28), packed = u32(18), plain = u32(22);
    std::string name = zip.substr(30, name_length);
    std::string out(plain, '\0');
    z_stream z{};
    // Negative window bits select raw deflate without a zlib header or checksum, which is how ZIP
    // stores it; hence the separate CRC comparison below.
    inflateInit2(&z, -15);
    z.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(zip.data()) + 30 + name_length + extra);
    z.avail_in = static_cast<uInt>(packed);
    z.next_out = reinterpret_cast<Bytef*>(out.data());
    z.avail_out = static_cast<uInt>(out.size());
    const int rc = inflate(&z, Z_FINISH);
    inflateEnd(&z);
    if (rc != Z_STREAM_END ||
        crc32(0, reinterpret_cast<const Bytef*>(out.data()), static_cast<uInt>(out.size())) != u32(14))
        return {name, "<zły zip>"};
    return {name, out};
}

std::time_t utc(int year, int month, int day, int hour, int minute) {
    std::tm tm{};
    tm.tm_year = year - 1900;
    tm.tm_mon = month - 1;
    tm.tm_mday = day;
    tm.tm_hour = hour;
    tm.tm_min = minute;
    // timegm reads the fields as UTC whatever the machine's time zone, where mktime would apply
    // the local one.
    return timegm(&tm);
}

}  // namespace tvx::online::testing

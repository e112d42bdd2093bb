/*
 * Turns parts of an X.509 certificate into strings by way of OpenSSL. parse_certificate gives an
 * owned object, and the other functions only read from the object they are given and return
 * copies, so their results may outlive it. Input that cannot be read gives a null pointer or an
 * empty string, and a failed parse or text conversion also clears OpenSSL's error queue, so that
 * later code does not find a stale error there.
 */
#include "onlinelib/x509_text.h"

#include <openssl/asn1.h>
#include <openssl/crypto.h>
#include <openssl/err.h>
#include <openssl/objects.h>

#include <cstdio>
#include <ctime>

namespace tvx::online {

namespace {

// Some keys differ from OpenSSL's own short names, such as "S" for its "ST", so OBJ_nid2sn cannot
// replace this table. Null tells x500_name to write the dotted number.
const char* short_key(int nid) {
    switch (nid) {
        case NID_commonName: return "CN";
        case NID_organizationName: return "O";
        case NID_organizationalUnitName: return "OU";
        case NID_localityName: return "L";
        case NID_stateOrProvinceName: return "S";
        case NID_countryName: return "C";
        case NID_pkcs9_emailAddress: return "E";
        case NID_streetAddress: return "STREET";
        case NID_serialNumber: return "SERIALNUMBER";
        case NID_givenName: return "G";
        case NID_initials: return "I";
        case NID_surname: return "SN";
        case NID_title: return "T";
        case NID_domainComponent: return "DC";
        default: return nullptr;
    }
}

// Converts from the string type declared in the certificate. The length comes from OpenSSL, so a
// zero byte inside the value does not cut it.
std::string utf8_of(const ASN1_STRING* s) {
    unsigned char* out = nullptr;
    const int n = ASN1_STRING_to_UTF8(&out, s);
    if (n < 0) {
        ERR_clear_error();
        return {};
    }
    std::string text(reinterpret_cast<char*>(out), static_cast<size_t>(n));
    OPENSSL_free(out);
    return text;
}

// A "B", C becomes "A ""B"", C" with the outer quotes included; an empty value stays unquoted.
std::string quoted_if_needed(const std::string& v) {
    bool quote = !v.empty() && (v.front() == ' ' || v.back() == ' ');
    for (char c : v)
        if (std::string_view(",+=\"<>#;\r\n").find(c) != std::string_view::npos) quote = true;
    if (!quote) return v;
    std::string out = "\"";
    for (char c : v) {
        if (c == '"') out += '"';
        out += c;
    }
    return out + "\"";
}

}  // namespace

X509Ptr parse_certificate(std::string_view der) {
    // d2i_X509 moves the pointer it is given, hence the separate variable.
    const auto* p = reinterpret_cast<const unsigned char*>(der.data());
    X509Ptr x(d2i_X509(nullptr, &p, static_cast<long>(der.size())));
    if (!x) ERR_clear_error();
    return x;
}

std::string x500_name(const X509_NAME* name) {
    std::string out;
    if (name == nullptr) return out;
    for (int i = 0; i < X509_NAME_entry_count(name); ++i) {
        const X509_NAME_ENTRY* e = X509_NAME_get_entry(name, i);
        const ASN1_OBJECT* obj = X509_NAME_ENTRY_get_object(e);
        std::string key;
        if (const char* k = short_key(OBJ_obj2nid(obj))) {
            key = k;
        } else {
            char dotted[128];
            // The last argument 1 asks for the dotted number even where OpenSSL knows a name.
            OBJ_obj2txt(dotted, sizeof dotted, obj, 1);
            key = std::string("OID.") + dotted;
        }
        if (!out.empty()) out += ", ";
        out += key + "=" + quoted_if_needed(utf8_of(X509_NAME_ENTRY_get_data(e)));
    }
    return out;
}

std::string serial_bytes(const X509* x) {
    const ASN1_INTEGER* serial = X509_get0_serialNumber(x);
    unsigned char* der = nullptr;
    const int n = i2d_ASN1_INTEGER(serial, &der);
    // Covers a failed encoding, which is negative, and one with no content after the tag and
    // length.
    if (n <= 2) {
        OPENSSL_free(der);
        return {};
    }
    // Skip the tag and the length octets; the content is the number as encoded.
    size_t at = 2;
    // In the long form the low 7 bits count the further length octets: 0x81 moves the start to 3.
    // Serial 128 is encoded as 02 02 00 80 and gives 00 80, with the leading zero kept.
    if (der[1] & 0x80) at += der[1] & 0x7F;
    std::string bytes(reinterpret_cast<char*>(der) + at, static_cast<size_t>(n) - at);
    OPENSSL_free(der);
    return bytes;
}

std::string time_yyyymmdd(const ASN1_TIME* t) {
    std::tm tm{};
    // The null test matters: OpenSSL would take a null time as the present moment.
    if (t == nullptr || ASN1_TIME_to_tm(t, &tm) != 1) return {};
    char buf[48];
    std::snprintf(buf, sizeof buf, "%04d%02d%02d", tm.tm_year + 1900, tm.tm_mon + 1, tm.tm_mday);
    return buf;
}

std::string common_name(const X509* x) {
    const X509_NAME* subject = X509_get_subject_name(x);
    // The search begins after the given index, so -1 includes the first entry.
    const int i = X509_NAME_get_index_by_NID(subject, NID_commonName, -1);
    if (i < 0) return {};
    return utf8_of(X509_NAME_ENTRY_get_data(X509_NAME_get_entry(subject, i)));
}

}  // namespace tvx::online

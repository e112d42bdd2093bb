// Texts of an X.509 certificate as the signature and the certificate list
// write them.
#pragma once

#include <openssl/x509.h>

#include <memory>
#include <string>
#include <string_view>

namespace tvx::online {

struct X509Free {
    void operator()(X509* x) const { X509_free(x); }
};
using X509Ptr = std::unique_ptr<X509, X509Free>;

X509Ptr parse_certificate(std::string_view der);

// A distinguished name as the Windows certificate functions write it in
// their X.500 form: the attributes in encoded order joined by ", "
// (attributes of one multi-valued RDN apart as well), short keys for the
// common attributes and "OID." + the dotted number for the others, values
// with , + = " < > # ; a line break or outer blanks in quotes, inner quotes
// doubled.
std::string x500_name(const X509_NAME* name);

// The serial number's bytes as they are encoded, most significant first.
std::string serial_bytes(const X509* x);

// "yyyymmdd" of a certificate time, in UTC.
std::string time_yyyymmdd(const ASN1_TIME* t);

// The first common name of the subject, UTF-8.
std::string common_name(const X509* x);

}  // namespace tvx::online

// The list of the user's certificates as the exports show it: read from the
// personal store once, on first use, and kept unchanged while the library is
// loaded, so an index the user chose always names the certificate shown.
#pragma once

#include "base/result.h"
#include "certstore/certstore.h"

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace tvx::online {

struct CertificateEntry {
    certstore::StoredCertificate stored;
    std::string name;        // friendly name, else the subject's common name; at most 512 characters
    std::string valid_from;  // "yyyymmdd" of NotBefore, UTC as stored
    std::string valid_to;    // the same of NotAfter
    std::string serial;      // the serial number in decimal digits
};

// Reads the store on the first call.
const std::vector<CertificateEntry>& certificate_list();
// Forgets the list, so the next call reads the store again (tests).
void forget_certificate_list();

// edekCertyfikatDane: kinds 1 name, 2 valid from, 3 valid to, 4 serial.
int32_t certificate_data(int32_t index, int32_t kind, char16_t* buffer, int32_t capacity);

// edekCertyfikatPokaz: the certificate opened in the desktop's viewer.
Status show_certificate(int32_t index);

// The bytes of an unsigned big-endian number as decimal digits, by doubling.
std::string decimal_serial(std::string_view big_endian);

// The entry of a DER certificate (name, dates, serial).
CertificateEntry describe(certstore::StoredCertificate stored);

}  // namespace tvx::online

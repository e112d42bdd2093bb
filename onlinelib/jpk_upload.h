// SAF-T files to the tax administration's document-upload service: the
// preparation of an upload envelope (each file zipped, encrypted with one
// AES key that the service's certificate wraps), sending it with its
// encrypted parts, and fetching the receipt.
#pragma once

#include "base/result.h"
#include "certstore/certstore.h"
#include "onlinelib/signing.h"

#include <cstdint>
#include <filesystem>
#include <functional>
#include <optional>
#include <string>

namespace tvx::online {

// The service's public encryption certificates, built in (PEM).
extern const char* const kJpkProductionPem;
extern const char* const kJpkTestPem;

inline constexpr const char* kInitUploadNamespace = "http://e-dokumenty.mf.gov.pl";
inline constexpr const char* kAuthorisationNamespace = "http://e-deklaracje.mf.gov.pl/Repozytorium/Definicje/Podpis/";

struct UploadPreparation {
    std::string files;  // the list, entries separated by ";"
    bool test = false;
    bool on_request = false;  // document type "JPKAH" instead of "JPK"
    // With authorisation data the envelope carries them and is not signed;
    // otherwise it is signed with this certificate.
    std::optional<AuthorisationData> authorisation;
    int32_t certificate_index = 0;
    std::optional<std::string> certificate_serial;
};

// jpkPodpisz2 / jpkPodpiszAut: 0 done (or the signature's result); Error 1
// or 3 for a failed preparation with its text.
Result<int32_t> prepare_upload(const UploadPreparation& request, const certstore::PasswordPrompt& prompt);

// Where the key and the IVs come from: a cryptographically secure source,
// replaceable by tests that need fixed bytes.  Returns false on failure.
using RandomSource = std::function<bool(unsigned char* out, size_t size)>;
void set_random_source(RandomSource source);  // nullptr: OpenSSL's RAND_bytes

struct UploadSent {
    int32_t result = 0;     // 200 when finished
    std::string reference;  // the service's reference number
};

// jpkWyslij: 200 and the reference, or an Error whose code is the result
// (2 an unreadable file, 3 an answer that cannot be followed, else the HTTP
// status of the failing request, 0 without a connection).
Result<UploadSent> send_upload(const std::filesystem::path& envelope, bool test);

// jpkPobierzUPO: the answer's Code (its Description goes to the last-error
// text), or an Error whose code is the HTTP status.
Result<int32_t> fetch_upload_receipt(const std::string& reference, const std::filesystem::path& receipt_file,
                                     bool test);

}  // namespace tvx::online

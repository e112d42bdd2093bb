// The enveloping XAdES-BES signature of a document with a certificate of the
// user's store (edekPodpisz), and authorisation data put in the place of a
// signature (edekPodpiszAut).
#pragma once

#include "base/result.h"
#include "certstore/certstore.h"

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>

namespace tvx::online {

enum class SignatureHash { Sha1, Sha256 };

struct SigningRequest {
    std::filesystem::path input;
    std::filesystem::path output;
    int32_t certificate_index = 0;
    std::optional<std::string> certificate_serial;  // nothing: not given
    SignatureHash hash = SignatureHash::Sha1;
};

// 0 signed; Error 1 failed, 2 cancelled by the user, with the text the user
// reads.  The password of the key is asked through `prompt`.
Result<int32_t> sign_document(const SigningRequest& request, const certstore::PasswordPrompt& prompt);

// The password prompt the library uses: the user's pinentry setting.
certstore::PasswordPrompt signing_prompt();

struct AuthorisationData {
    std::string nip, first_name, surname, birth_date, amount;  // UTF-8
};

// The element podp:DaneAutoryzujace with the five values, without blanks
// between its tags.
std::string authorisation_fragment(const AuthorisationData& data);

// 0 written; Error 1 with its text.  The authorisation data are checked
// against their own schema (DaneAutoryzujace/sig-2008_v2-0.xsd of the
// schema folder) before anything is written: data the gateway would refuse
// leave no signed file behind (an earlier one is removed), so nothing is
// sent on them.  The forms' schemas hold no place for the element; the
// gateway takes it as the declaration's last element.
Result<int32_t> sign_with_authorisation(const std::filesystem::path& input, const std::filesystem::path& output,
                                        const AuthorisationData& data);

// Base64 without line breaks.
std::string base64(std::string_view bytes);
// The bytes of a Base64 text (blanks and line breaks ignored); nothing when
// it is not Base64.
std::optional<std::string> unbase64(std::string_view text);

}  // namespace tvx::online

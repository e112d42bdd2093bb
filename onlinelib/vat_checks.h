// The checks of a taxpayer: the VAT-payer status on the tax
// administration's e-services portal (mfSprawdzVAT) and an EU VAT number
// in the EU's VIES service (viesCheckVat).
#pragma once

#include "base/result.h"

#include <cstdint>
#include <string>

namespace tvx::online {

inline constexpr const char* kViesNamespace = "urn:ec.europa.eu:taxud:vies:services:checkVat:types";
// The portal's sentence for an active VAT payer.
inline constexpr const char* kActiveVatPayer =
    "Podmiot o podanym identyfikatorze podatkowym NIP jest zarejestrowany jako podatnik VAT czynny";

// mfSprawdzVAT: 1 active VAT payer, 0 not or no sentence found, Error 2 not
// 10 digits, 3 a wrong check digit, 4 a failure.  The portal's sentence is
// left in the last-error text.
Result<int32_t> portal_vat_status(const std::string& nip);

// viesCheckVat: 1 valid, 0 not valid, with the answer as a JSON object in the
// last-error text; Error 3 for no answer or a failure.
Result<int32_t> vies_check(const std::string& country_code, const std::string& vat_number);

}  // namespace tvx::online

// The client of the tax administration's e-declaration gateway: sending a
// signed or an unsigned document and asking for its official receipt (UPO).
#pragma once

#include "base/result.h"

#include <cstdint>
#include <filesystem>
#include <string>

namespace tvx::online {

// Every message element of the gateway, in both environments.
inline constexpr const char* kGatewayNamespace = "https://bramka.e-deklaracje.mf.gov.pl/xsd";

struct GatewayAnswer {
    std::string reference;  // refId
    int32_t status = 0;
    std::string status_text;  // statusOpis
};

// edekWyslij: sendDocument, or sendUnsignDocument ("pl", "PIT") for a
// document that carries authorisation data.  Errors: 1 no file, 2 no
// gateway or no answer, 3 a failure of the exchange.
Result<GatewayAnswer> send_to_gateway(const std::filesystem::path& file, bool test, bool is_signed);

// edekPobierzUPO: requestUPO ("pl"); a receipt in the answer is written to
// `receipt_file`, an empty one leaves it untouched.
Result<GatewayAnswer> request_receipt(const std::string& reference, bool test,
                                      const std::filesystem::path& receipt_file);

}  // namespace tvx::online

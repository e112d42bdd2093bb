/*
 * Exchanges SOAP messages with the gateway chosen by the test flag. Both public functions go
 * through call(), which posts an envelope, checks the answer's element and turns its fields into a
 * GatewayAnswer. The receipt travels beside that answer through a pointer, and is checked before
 * it is written to disk.
 */
#include "onlinelib/gateway.h"

#include "base/files.h"
#include "onlinelib/frame.h"
#include "onlinelib/signing.h"
#include "onlinelib/soap.h"
#include "onlinelib/xml_util.h"

#include <cstdlib>

namespace tvx::online {

namespace {

constexpr const char* kFailure = "Wyjatek podczas wysylania dokumentu: ";

Result<std::string> gateway_address(bool test) {
    const ServiceSettings& s = state().services;
    const std::string& address = test ? s.gateway_test : s.gateway_production;
    // rfind from position 0 is a prefix test, so an empty setting ends here too, with code 2.
    if (address.rfind("https://", 0) != 0 && address.rfind("http://", 0) != 0)
        return Error(2, "Nie udadalo sie utworzyc obiektu bramki");
    return address;
}

Result<GatewayAnswer> call(bool test, const std::string& operation, const SoapFields& fields, const char* response_name,
                           std::string* receipt) {
    const std::string address = TRY(gateway_address(test));
    auto answer = soap_call(address, "urn:" + operation, soap_envelope(kGatewayNamespace, operation, fields));
    if (!answer) return Error(3, kFailure + answer.error().message);
    const xmlNode* response = answer->response;
    if (response == nullptr || std::string_view(reinterpret_cast<const char*>(response->name)) != response_name)
        return Error(2, "Brak obiektu odpowiedzi");
    GatewayAnswer out;
    out.reference = answer->field("refId");
    out.status_text = answer->field("statusOpis");
    const std::string status = answer->field("status");
    char* end = nullptr;
    const long n = std::strtol(status.c_str(), &end, 10);
    // The empty check is needed: strtol leaves end on the terminating zero for "" and would pass
    // it as status 0. "12x" stops at the x and is refused. The prefix becomes a std::string
    // because two character pointers cannot be added.
    if (status.empty() || *end != '\0') return Error(3, std::string(kFailure) + "nieczytelny status odpowiedzi");
    out.status = static_cast<int32_t>(n);
    if (receipt != nullptr) *receipt = answer->field("upo");
    return out;
}

}  // namespace

Result<GatewayAnswer> send_to_gateway(const std::filesystem::path& file, bool test, bool is_signed) {
    std::error_code ec;
    if (file.empty() || !std::filesystem::is_regular_file(file, ec)) return Error(1, "Brak pliku wejściowego");
    // call() looks the address up again; asking here first spares reading and encoding the file
    // when the setting is unusable.
    if (auto a = gateway_address(test); !a) return std::move(a).error();
    auto bytes = read_file(file);
    if (!bytes) return Error(3, kFailure + bytes.error().message);
    if (is_signed) return call(test, "sendDocument", {{"document", base64(*bytes)}}, "sendDocumentResponse", nullptr);
    return call(test, "sendUnsignDocument",
                {{"document", base64(*bytes)}, {"language", "pl"}, {"signatureType", "PIT"}},
                "sendUnsignDocumentResponse", nullptr);
}

Result<GatewayAnswer> request_receipt(const std::string& reference, bool test,
                                      const std::filesystem::path& receipt_file) {
    std::string upo;
    GatewayAnswer a =
        TRY(call(test, "requestUPO", {{"refId", reference}, {"language", "pl"}}, "requestUPOResponse", &upo));
    if (!upo.empty()) {
        // A non-empty refusal text means the receipt is not accepted; returning here keeps it from
        // replacing receipt_file.
        if (std::string refused = receipt_refusal(upo); !refused.empty()) return Error(3, kFailure + refused);
        if (Status s = write_file_atomic(receipt_file, upo); !s) return Error(3, kFailure + s.error().message);
    }
    // Without a receipt the answer still goes back, so the caller can read the status and its
    // text.
    return a;
}

}  // namespace tvx::online

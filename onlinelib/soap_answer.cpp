/*
 * Turns the HTTP status and bytes of a SOAP answer into a parsed document or an error text. The
 * checks run from the most telling to the least: a refused document, a fault, the HTTP status, a
 * missing Body. An answer that passes keeps its document, which field later reads from.
 */
#include "onlinelib/soap.h"

namespace tvx::online {

namespace {

constexpr const char* kSoapEnvelope = "http://schemas.xmlsoap.org/soap/envelope/";

// Compares the namespace address, not the prefix, so S:Body and soapenv:Body both match; a null
// node gives false.
bool is_soap(const xmlNode* n, std::string_view local_name) {
    return n != nullptr && n->type == XML_ELEMENT_NODE && n->ns != nullptr &&
           std::string_view(reinterpret_cast<const char*>(n->ns->href)) == kSoapEnvelope &&
           local_name == reinterpret_cast<const char*>(n->name);
}

xmlNode* first_element(const xmlNode* parent) {
    for (xmlNode* n = parent == nullptr ? nullptr : parent->children; n != nullptr; n = n->next)
        if (n->type == XML_ELEMENT_NODE) return n;
    return nullptr;
}

}  // namespace

std::string SoapAnswer::field(std::string_view local_name) const {
    return node_text(child_element(response, local_name));
}

Result<SoapAnswer> read_soap_answer(long status, std::string_view bytes) {
    SoapAnswer answer;
    AnswerFault fault = AnswerFault::None;
    answer.doc = parse_answer(bytes, fault);
    // An answer's DOCTYPE could carry entities into every text read from
    // it: the answer is refused, as the imports refuse such files.
    if (fault == AnswerFault::Doctype) return Error(0, "odpowiedź serwera zawiera deklarację DOCTYPE");
    if (fault == AnswerFault::TooManyElements) return Error(0, "odpowiedź serwera ma zbyt wiele elementów");
    xmlNode* root = answer.doc ? xmlDocGetRootElement(answer.doc.get()) : nullptr;
    xmlNode* body = nullptr;
    if (is_soap(root, "Envelope"))
        for (xmlNode* n = root->children; n != nullptr && body == nullptr; n = n->next)
            if (is_soap(n, "Body")) body = n;
    xmlNode* first = first_element(body);
    // Comes before the status check: SOAP 1.1 sends faults with HTTP 500, and the status alone
    // would hide the fault's text.
    if (is_soap(first, "Fault")) {
        std::string text = node_text(child_element(first, "faultstring"));
        if (text.empty()) text = node_text(child_element(first, "faultcode"));
        return Error(0, "błąd usługi (SOAP Fault): " + text);
    }
    if (status != 200) return Error(0, "serwer odpowiedział kodem HTTP " + std::to_string(status));
    if (body == nullptr) return Error(0, "nieczytelna odpowiedź serwera");
    // Points into answer.doc, so it is valid only while that document lives; an empty Body
    // succeeds with nullptr here.
    answer.response = first;
    return answer;
}

}  // namespace tvx::online

#include "onlinelib/soap.h"

#include "onlinelib/http.h"

namespace tvx::online {

namespace {

constexpr const char* kSoapEnvelope = "http://schemas.xmlsoap.org/soap/envelope/";

const xmlChar* x(const char* s) { return reinterpret_cast<const xmlChar*>(s); }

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

std::string soap_envelope(std::string_view ns, std::string_view operation, const SoapFields& fields) {
    XmlDoc doc(xmlNewDoc(x("1.0")));
    xmlNode* envelope = xmlNewNode(nullptr, x("Envelope"));
    xmlNs* soap = xmlNewNs(envelope, x(kSoapEnvelope), x("soapenv"));
    xmlSetNs(envelope, soap);
    const std::string ns_text(ns);
    xmlNs* own = xmlNewNs(envelope, x(ns_text.c_str()), x("ns"));
    xmlDocSetRootElement(doc.get(), envelope);
    xmlNode* body = xmlNewChild(envelope, soap, x("Body"), nullptr);
    const std::string op(operation);
    xmlNode* call = xmlNewChild(body, own, x(op.c_str()), nullptr);
    for (const auto& [name, value] : fields) xmlNewTextChild(call, own, x(name.c_str()), x(value.c_str()));
    xmlChar* out = nullptr;
    int size = 0;
    xmlDocDumpMemoryEnc(doc.get(), &out, &size, "UTF-8");
    std::string text(reinterpret_cast<char*>(out), static_cast<size_t>(size));
    xmlFree(out);
    return text;
}

std::string SoapAnswer::field(std::string_view local_name) const {
    return node_text(child_element(response, local_name));
}

Result<SoapAnswer> soap_call(const std::string& address, std::string_view action, const std::string& envelope) {
    HttpRequest request;
    request.address = address;
    request.method = "POST";
    request.content_type = "text/xml; charset=utf-8";
    request.headers.push_back("SOAPAction: \"" + std::string(action) + "\"");
    request.body = envelope;
    const HttpResponse r = http_request(request);
    if (r.status == 0) return Error(0, r.error);

    SoapAnswer answer;
    AnswerFault fault = AnswerFault::None;
    answer.doc = parse_answer(r.body, fault);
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
    if (is_soap(first, "Fault")) {
        std::string text = node_text(child_element(first, "faultstring"));
        if (text.empty()) text = node_text(child_element(first, "faultcode"));
        return Error(0, "błąd usługi (SOAP Fault): " + text);
    }
    if (r.status != 200) return Error(0, "serwer odpowiedział kodem HTTP " + std::to_string(r.status));
    if (body == nullptr) return Error(0, "nieczytelna odpowiedź serwera");
    answer.response = first;
    return answer;
}

}  // namespace tvx::online

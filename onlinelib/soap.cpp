/*
 * Builds a SOAP 1.1 request as a libxml2 tree and posts it over HTTP. soap_call sends the envelope
 * text as given and leaves the judging of an answer that arrived to read_soap_answer.
 */
#include "onlinelib/soap.h"

#include "onlinelib/http.h"

namespace tvx::online {

namespace {

constexpr const char* kSoapEnvelope = "http://schemas.xmlsoap.org/soap/envelope/";

const xmlChar* x(const char* s) { return reinterpret_cast<const xmlChar*>(s); }

}  // namespace

std::string soap_envelope(std::string_view ns, std::string_view operation, const SoapFields& fields) {
    XmlDoc doc(xmlNewDoc(x("1.0")));
    xmlNode* envelope = xmlNewNode(nullptr, x("Envelope"));
    xmlNs* soap = xmlNewNs(envelope, x(kSoapEnvelope), x("soapenv"));
    xmlSetNs(envelope, soap);
    // A string_view need not end in a zero, which libxml2 expects, hence the copy.
    const std::string ns_text(ns);
    xmlNs* own = xmlNewNs(envelope, x(ns_text.c_str()), x("ns"));
    xmlDocSetRootElement(doc.get(), envelope);
    xmlNode* body = xmlNewChild(envelope, soap, x("Body"), nullptr);
    const std::string op(operation);
    xmlNode* call = xmlNewChild(body, own, x(op.c_str()), nullptr);
    // xmlNewTextChild escapes the value, so "A & B" arrives as typed; xmlNewChild would take the &
    // for the start of an entity reference.
    for (const auto& [name, value] : fields) xmlNewTextChild(call, own, x(name.c_str()), x(value.c_str()));
    xmlChar* out = nullptr;
    int size = 0;
    xmlDocDumpMemoryEnc(doc.get(), &out, &size, "UTF-8");
    std::string text(reinterpret_cast<char*>(out), static_cast<size_t>(size));
    xmlFree(out);
    return text;
}

Result<SoapAnswer> soap_call(const std::string& address, std::string_view action, const std::string& envelope) {
    HttpRequest request;
    request.address = address;
    request.method = "POST";
    request.content_type = "text/xml; charset=utf-8";
    request.headers.push_back("SOAPAction: \"" + std::string(action) + "\"");
    request.body = envelope;
    const HttpResponse r = http_request(request);
    // Status 0 carries the transport's message; other codes, 500 included, go on, since their body
    // may hold a fault.
    if (r.status == 0) return Error(0, r.error);

    return read_soap_answer(r.status, r.body);
}

}  // namespace tvx::online

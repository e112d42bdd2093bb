// SOAP 1.1 document/literal calls: the request envelope is built with
// libxml2 (every value escaped by it), the answer parsed without network or
// entities, a fault turned into its text.
#pragma once

#include "base/result.h"
#include "onlinelib/xml_util.h"

#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace tvx::online {

using SoapFields = std::vector<std::pair<std::string, std::string>>;

// <soapenv:Envelope><soapenv:Body><ns:operation><ns:field>value</ns:field>...
std::string soap_envelope(std::string_view ns, std::string_view operation, const SoapFields& fields);

struct SoapAnswer {
    XmlDoc doc;
    xmlNode* response = nullptr;  // the first element of the answer's Body; nullptr: none
    // The text of a child element of the response ("" when absent).
    std::string field(std::string_view local_name) const;
};

// POSTs the envelope with "text/xml; charset=utf-8" and the SOAPAction
// header (quoted).  Fails (code 0) with the transport's message, the
// fault's text, the HTTP status or an unreadable answer.
Result<SoapAnswer> soap_call(const std::string& address, std::string_view action, const std::string& envelope);

// The answer of a call read from its HTTP status and body: the fault's text,
// an answer with a DOCTYPE or too many elements, the HTTP status or an
// unreadable answer fail (code 0).
Result<SoapAnswer> read_soap_answer(long status, std::string_view body);

}  // namespace tvx::online

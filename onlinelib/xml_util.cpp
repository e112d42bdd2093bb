/*
 * Parses XML from outside with libxml2, reads nodes and escapes text for writing. Both parsers use
 * a context of their own with a silent error handler, so failure shows only in the result.
 * parse_answer adds a guard and reports why it refused, and receipt_refusal turns that reason into
 * a message. Pointers from child_element belong to the tree and end with its XmlDoc, while
 * node_text returns a copy.
 */
#include "onlinelib/xml_util.h"

#include <libxml/parser.h>

#include "xml/parse_guard.h"

namespace tvx::online {

namespace {

void ignore_error(void*, xmlErrorPtr) {}

}  // namespace

XmlDoc parse_answer(std::string_view bytes, AnswerFault& fault, size_t max_elements) {
    fault = AnswerFault::None;
    xmlParserCtxtPtr ctxt = xmlNewParserCtxt();
    // The handler table is needed as well, since the error handler is written into it below.
    if (ctxt == nullptr || ctxt->sax == nullptr) {
        xmlFreeParserCtxt(ctxt);
        fault = AnswerFault::NotXml;
        return nullptr;
    }
    // The program's reader's guard: a DOCTYPE or an element past the budget stops the parser.
    xml::ParseGuard guard(max_elements);
    // The guard must be attached before reading starts, because it acts during the parse.
    guard.watch(ctxt);
    ctxt->sax->serror = ignore_error;
    XmlDoc doc(
        xmlCtxtReadMemory(ctxt, bytes.data(), static_cast<int>(bytes.size()), nullptr, nullptr, kQuietParseOptions));
    // Read before the context is freed, as the flag lives in it.
    const bool well_formed = ctxt->wellFormed != 0;
    xmlFreeParserCtxt(ctxt);
    // The guard is asked first: a parse that it stopped leaves no well-formed document either, and
    // would otherwise be reported as NotXml.
    if (guard.doctype()) fault = AnswerFault::Doctype;
    else if (guard.too_many_elements()) fault = AnswerFault::TooManyElements;
    if (fault == AnswerFault::None && (doc == nullptr || !well_formed || xmlDocGetRootElement(doc.get()) == nullptr))
        fault = AnswerFault::NotXml;
    if (fault != AnswerFault::None) return nullptr;
    return doc;
}

std::string receipt_refusal(std::string_view receipt) {
    AnswerFault fault = AnswerFault::None;
    // The default limit of 100,000 elements applies; the tree is dropped and only the reason is
    // used.
    const XmlDoc doc = parse_answer(receipt, fault);
    switch (fault) {
        case AnswerFault::None: return {};
        case AnswerFault::Doctype: return "otrzymane UPO zawiera deklarację DOCTYPE i nie zostało zapisane";
        case AnswerFault::TooManyElements: return "otrzymane UPO ma zbyt wiele elementów i nie zostało zapisane";
        case AnswerFault::NotXml: break;
    }
    return "otrzymane UPO nie jest poprawnym dokumentem XML i nie zostało zapisane";
}

XmlDoc parse_xml(std::string_view bytes) {
    xmlParserCtxtPtr ctxt = xmlNewParserCtxt();
    if (ctxt == nullptr) return nullptr;
    // The context's own handler takes its errors, so neither the host's
    // handlers nor standard error see them.
    if (ctxt->sax != nullptr) ctxt->sax->serror = ignore_error;
    // Makes the nodes keep their source line, which xmlGetLineNo can then return.
    ctxt->linenumbers = 1;
    XmlDoc doc(
        xmlCtxtReadMemory(ctxt, bytes.data(), static_cast<int>(bytes.size()), nullptr, nullptr, kQuietParseOptions));
    xmlFreeParserCtxt(ctxt);
    return doc;
}

// One pass over the input, so the "&" of an added reference is not escaped again: "a<b&c" gives
// "a&lt;b&amp;c". A raw CR would be read back as LF. Quotes stay as they are, so this does not
// suit attribute values.
std::string xml_escape(std::string_view text) {
    std::string out;
    out.reserve(text.size());
    for (char c : text) {
        switch (c) {
            case '&': out += "&amp;"; break;
            case '<': out += "&lt;"; break;
            case '>': out += "&gt;"; break;
            case '\r': out += "&#xD;"; break;
            default: out += c;
        }
    }
    return out;
}

// TAB, LF and CR become references because a parser turns the raw characters into spaces in an
// attribute value. ">" may stand as it is there.
std::string xml_escape_attribute(std::string_view text) {
    std::string out;
    out.reserve(text.size());
    for (char c : text) {
        switch (c) {
            case '&': out += "&amp;"; break;
            case '<': out += "&lt;"; break;
            case '"': out += "&quot;"; break;
            case '\t': out += "&#x9;"; break;
            case '\n': out += "&#xA;"; break;
            case '\r': out += "&#xD;"; break;
            default: out += c;
        }
    }
    return out;
}

// A null node and an empty one both give "", so a caller that must tell them apart has to test the
// pointer.
std::string node_text(const xmlNode* node) {
    if (node == nullptr) return {};
    xmlChar* content = xmlNodeGetContent(node);
    if (content == nullptr) return {};
    std::string out(reinterpret_cast<const char*>(content));
    xmlFree(content);
    return out;
}

// Looks at direct children only, not deeper. libxml2 keeps the prefix apart from the name, so
// "a:Body" matches "Body".
xmlNode* child_element(const xmlNode* parent, std::string_view local_name) {
    if (parent == nullptr) return nullptr;
    for (xmlNode* n = parent->children; n != nullptr; n = n->next)
        if (n->type == XML_ELEMENT_NODE && local_name == reinterpret_cast<const char*>(n->name)) return n;
    return nullptr;
}

}  // namespace tvx::online

#include "onlinelib/xml_util.h"

#include <libxml/parser.h>

namespace tvx::online {

namespace {

void ignore_error(void*, xmlErrorPtr) {}

}  // namespace

XmlDoc parse_xml(std::string_view bytes) {
    xmlParserCtxtPtr ctxt = xmlNewParserCtxt();
    if (ctxt == nullptr) return nullptr;
    // The context's own handler takes its errors, so neither the host's
    // handlers nor standard error see them.
    if (ctxt->sax != nullptr) ctxt->sax->serror = ignore_error;
    ctxt->linenumbers = 1;
    XmlDoc doc(
        xmlCtxtReadMemory(ctxt, bytes.data(), static_cast<int>(bytes.size()), nullptr, nullptr, kQuietParseOptions));
    xmlFreeParserCtxt(ctxt);
    return doc;
}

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

std::string node_text(const xmlNode* node) {
    if (node == nullptr) return {};
    xmlChar* content = xmlNodeGetContent(node);
    if (content == nullptr) return {};
    std::string out(reinterpret_cast<const char*>(content));
    xmlFree(content);
    return out;
}

xmlNode* child_element(const xmlNode* parent, std::string_view local_name) {
    if (parent == nullptr) return nullptr;
    for (xmlNode* n = parent->children; n != nullptr; n = n->next)
        if (n->type == XML_ELEMENT_NODE && local_name == reinterpret_cast<const char*>(n->name)) return n;
    return nullptr;
}

}  // namespace tvx::online

// Small XML helpers shared by the services: quiet parsing of outside bytes
// (no network, no DTD, no entity substitution, nothing printed) and escaping
// of values written into XML text.
#pragma once

#include <libxml/parser.h>
#include <libxml/tree.h>

#include <memory>
#include <string>
#include <string_view>

namespace tvx::online {

struct XmlDocFree {
    void operator()(xmlDoc* d) const { xmlFreeDoc(d); }
};
using XmlDoc = std::unique_ptr<xmlDoc, XmlDocFree>;

// How outside bytes are parsed: no network, errors only to the caller's
// handler; no DTD loading and no entity substitution, as neither is asked.
inline constexpr int kQuietParseOptions = XML_PARSE_NONET | XML_PARSE_NOWARNING | XML_PARSE_NOERROR;

// The parsed document, or nothing when the bytes are not well-formed XML.
XmlDoc parse_xml(std::string_view bytes);

// Text content as canonical XML writes it: "&", "<", ">" and CR as
// references, everything else as it is, so a text built with it digests
// the same as its canonical form.
std::string xml_escape(std::string_view text);
// An attribute value as canonical XML writes it ("&", "<", '"', TAB, LF, CR).
std::string xml_escape_attribute(std::string_view text);

// The text content of a node (all of its text descendants).
std::string node_text(const xmlNode* node);

// The first child element of `parent` with this local name (any namespace).
xmlNode* child_element(const xmlNode* parent, std::string_view local_name);

}  // namespace tvx::online

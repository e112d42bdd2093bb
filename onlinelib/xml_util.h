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

// Why outside bytes (an answer, a receipt) were not taken.
enum class AnswerFault { None, NotXml, Doctype, TooManyElements };

// An answer of a service parsed as parse_xml does, but refused when it
// declares a DOCTYPE (none of its declarations is read: the parser stops
// there) or holds more than `max_elements` elements (0: no limit).
XmlDoc parse_answer(std::string_view bytes, AnswerFault& fault, size_t max_elements = 100'000);

// The refusal of a receipt (UPO) before it is stored: "" when it is a
// well-formed XML document without a DOCTYPE, else why it is not taken.
std::string receipt_refusal(std::string_view receipt);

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

// The guard every parse of outside bytes sets on its libxml2 parser: a
// DOCTYPE stops the parser where it stands, so none of its declarations
// (entities above all) is ever read, and so does an element past the
// budget.  The reader's trees and the online library's answers, which
// parse over libxml2 alone, take the one guard: it is all in this header.
#pragma once

#include <libxml/parser.h>

#include <cstdint>

namespace tvx::xml {

class ParseGuard {
public:
    // `max_elements` 0: no limit.
    explicit ParseGuard(uint64_t max_elements) : m_max_elements(max_elements) {}
    // Set on the context before it parses; the context's _private is the
    // guard's while it does.
    void watch(xmlParserCtxtPtr ctxt) {
        ctxt->_private = this;
        ctxt->sax->internalSubset = refuse_subset;
        ctxt->sax->externalSubset = refuse_subset;
        m_start = ctxt->sax->startElementNs;
        if (m_start != nullptr) ctxt->sax->startElementNs = counted_start;
    }
    bool doctype() const { return m_doctype; }
    bool too_many_elements() const { return m_max_elements != 0 && m_elements > m_max_elements; }
    uint64_t max_elements() const { return m_max_elements; }

private:
    static void refuse_subset(void* context, const xmlChar*, const xmlChar*, const xmlChar*) {
        auto* ctxt = static_cast<xmlParserCtxtPtr>(context);
        if (auto* guard = static_cast<ParseGuard*>(ctxt->_private)) guard->m_doctype = true;
        xmlStopParser(ctxt);
    }
    static void counted_start(void* context, const xmlChar* local, const xmlChar* prefix, const xmlChar* uri,
                              int namespaces, const xmlChar** ns, int attributes, int defaulted,
                              const xmlChar** attrs) {
        auto* ctxt = static_cast<xmlParserCtxtPtr>(context);
        auto* guard = static_cast<ParseGuard*>(ctxt->_private);
        if (guard->m_max_elements != 0 && ++guard->m_elements > guard->m_max_elements) {
            xmlStopParser(ctxt);
            return;
        }
        guard->m_start(context, local, prefix, uri, namespaces, ns, attributes, defaulted, attrs);
    }

    bool m_doctype = false;
    uint64_t m_elements = 0, m_max_elements;
    startElementNsSAX2Func m_start = nullptr;  // the tree builder's own
};

}  // namespace tvx::xml

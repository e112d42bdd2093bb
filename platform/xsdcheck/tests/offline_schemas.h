// libxml2 for the tests that check documents against the official schemas
// in onlinelib/xsd, offline: official URLs go through the folder's catalog
// to the local copies, and whatever the catalog does not know is refused
// and remembered, never fetched.
#pragma once

#include <libxml/catalog.h>
#include <libxml/parser.h>
#include <libxml/parserInternals.h>
#include <libxml/xmlerror.h>

#include <filesystem>
#include <set>
#include <string>
#include <vector>

namespace tvx::xsdcheck::testing {

// What was asked for and refused since the set was last cleared.
inline std::set<std::string>& unresolved_urls() {
    static std::set<std::string> s;
    return s;
}

inline xmlParserInputPtr offline_loader(const char* url, const char* id, xmlParserCtxtPtr ctxt) {
    std::string target = url != nullptr ? url : "";
    if (target.rfind("http://", 0) == 0 || target.rfind("https://", 0) == 0) {
        xmlChar* local = xmlCatalogResolveURI(reinterpret_cast<const xmlChar*>(url));
        if (local == nullptr) local = xmlCatalogResolveSystem(reinterpret_cast<const xmlChar*>(url));
        if (local == nullptr && id != nullptr) local = xmlCatalogResolve(reinterpret_cast<const xmlChar*>(id), nullptr);
        if (local == nullptr) {
            unresolved_urls().insert(target);
            return nullptr;
        }
        target = reinterpret_cast<const char*>(local);
        xmlFree(local);
    }
    if (target.rfind("file://", 0) == 0) target.erase(0, 7);
    if (!std::filesystem::exists(target)) {
        unresolved_urls().insert(target);
        return nullptr;
    }
    return xmlNewInputFromFile(ctxt, target.c_str());
}

// Sets libxml2 up so, once for the process: the catalog of TVX_XSD_DIR and
// the loader above.
inline void use_offline_schemas() {
    static const bool ready = [] {
        xmlInitParser();
        xmlInitializeCatalog();
        xmlLoadCatalog((std::filesystem::path(TVX_XSD_DIR) / "catalog.xml").c_str());
        xmlSetExternalEntityLoader(offline_loader);
        return true;
    }();
    (void)ready;
}

// A structured error handler that adds "line N: message" to the
// std::vector<std::string> it is given.
inline void collect_error(void* errors, const xmlError* e) {
    std::string m = e->message != nullptr ? e->message : "";
    while (!m.empty() && m.back() == '\n') m.pop_back();
    static_cast<std::vector<std::string>*>(errors)->push_back("line " + std::to_string(e->line) + ": " + m);
}

}  // namespace tvx::xsdcheck::testing

// Documents checked by libxml2 against the official schemas in
// onlinelib/xsd, offline: imports go through the folder's catalog to
// the local copies, and whatever the catalog does not know is refused and
// named, never fetched.
#pragma once

#include <libxml/catalog.h>
#include <libxml/parser.h>
#include <libxml/parserInternals.h>
#include <libxml/xmlschemas.h>

#include <filesystem>
#include <map>
#include <memory>
#include <string>
#include <vector>

namespace tvx::jpk::testing {

namespace fs = std::filesystem;

inline const fs::path kXsd = fs::path(TVX_XSD_DIR);

inline std::vector<std::string>& unresolved_urls() {
    static std::vector<std::string> s;
    return s;
}

inline xmlParserInputPtr offline_loader(const char* url, const char* id, xmlParserCtxtPtr ctxt) {
    std::string target = url != nullptr ? url : "";
    if (target.rfind("http://", 0) == 0 || target.rfind("https://", 0) == 0) {
        xmlChar* local = xmlCatalogResolveURI(reinterpret_cast<const xmlChar*>(url));
        if (local == nullptr) local = xmlCatalogResolveSystem(reinterpret_cast<const xmlChar*>(url));
        if (local == nullptr && id != nullptr) local = xmlCatalogResolve(reinterpret_cast<const xmlChar*>(id), nullptr);
        if (local == nullptr) {
            unresolved_urls().push_back(target);
            return nullptr;
        }
        target = reinterpret_cast<const char*>(local);
        xmlFree(local);
    }
    if (target.rfind("file://", 0) == 0) target.erase(0, 7);
    if (!fs::exists(target)) {
        unresolved_urls().push_back(target);
        return nullptr;
    }
    return xmlNewInputFromFile(ctxt, target.c_str());
}

inline void collect_error(void* errors, const xmlError* e) {
    std::string m = e->message != nullptr ? e->message : "";
    while (!m.empty() && m.back() == '\n') m.pop_back();
    static_cast<std::vector<std::string>*>(errors)->push_back("line " + std::to_string(e->line) + ": " + m);
}

// The errors of the document against the schema file (below the folder);
// empty when it is valid.  Compiled schemas are kept for the next document.
inline std::vector<std::string> validate(const std::string& xml, const std::string& schema_file) {
    static bool ready = [] {
        xmlInitParser();
        xmlInitializeCatalog();
        xmlLoadCatalog((kXsd / "catalog.xml").c_str());
        xmlSetExternalEntityLoader(offline_loader);
        return true;
    }();
    (void)ready;
    // Freed at exit with the map, so that nothing compiled here is left behind.
    struct SchemaFree {
        void operator()(xmlSchemaPtr s) const { xmlSchemaFree(s); }
    };
    static std::map<std::string, std::unique_ptr<xmlSchema, SchemaFree>> compiled;
    std::vector<std::string> errors;
    xmlSetStructuredErrorFunc(&errors, reinterpret_cast<xmlStructuredErrorFunc>(collect_error));
    auto& schema = compiled[schema_file];
    if (schema == nullptr) {
        xmlSchemaParserCtxtPtr pc = xmlSchemaNewParserCtxt((kXsd / schema_file).c_str());
        schema.reset(xmlSchemaParse(pc));
        xmlSchemaFreeParserCtxt(pc);
    }
    if (schema == nullptr) {
        errors.push_back("the schema " + schema_file + " does not compile");
    } else {
        xmlDocPtr doc =
            xmlReadMemory(xml.data(), static_cast<int>(xml.size()), "document.xml", nullptr, XML_PARSE_NONET);
        if (doc == nullptr) {
            errors.push_back("not well-formed");
        } else {
            xmlSchemaValidCtxtPtr vc = xmlSchemaNewValidCtxt(schema.get());
            if (xmlSchemaValidateDoc(vc, doc) != 0 && errors.empty()) errors.push_back("invalid");
            xmlSchemaFreeValidCtxt(vc);
            xmlFreeDoc(doc);
        }
    }
    xmlSetStructuredErrorFunc(nullptr, nullptr);
    return errors;
}

inline std::string joined(const std::vector<std::string>& lines) {
    std::string s;
    for (const auto& l : lines) s += l + "\n";
    return s;
}

}  // namespace tvx::jpk::testing

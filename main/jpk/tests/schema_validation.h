// Documents checked by libxml2 against the official schemas in
// onlinelib/xsd, offline: imports go through the folder's catalog to
// the local copies, and whatever the catalog does not know is refused and
// named, never fetched.
#pragma once

#include <libxml/parser.h>
#include <libxml/xmlschemas.h>

#include <filesystem>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "xsdcheck/tests/offline_schemas.h"

namespace tvx::jpk::testing {

namespace fs = std::filesystem;

inline const fs::path kXsd = fs::path(TVX_XSD_DIR);

using xsdcheck::testing::collect_error;
using xsdcheck::testing::unresolved_urls;

// The errors of the document against the schema file (below the folder);
// empty when it is valid.  Compiled schemas are kept for the next document.
inline std::vector<std::string> validate(const std::string& xml, const std::string& schema_file) {
    xsdcheck::testing::use_offline_schemas();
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

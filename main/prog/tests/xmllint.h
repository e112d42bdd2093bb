// xmllint's verdict on a document against an official schema of the
// program's copy (onlinelib/xsd), offline through the copy's catalog: the
// interop check of what the program wrote.
#pragma once

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <string>

namespace tvx::prog::testing {

// "" when the document validates, else xmllint's words.  The document is
// written to `scratch` (a file of the test's own folder) for xmllint to read.
inline std::string xmllint(const std::string& xml, const std::string& schema, const std::filesystem::path& scratch) {
    std::ofstream(scratch, std::ios::binary) << xml;
    const std::filesystem::path xsd = std::filesystem::path(TVX_XSD_DIR);
    const std::string command = "XML_CATALOG_FILES='" + (xsd / "catalog.xml").string() +
                                "' xmllint --noout --nonet --schema '" + (xsd / schema).string() + "' '" +
                                scratch.string() + "' 2>&1";
    std::string out;
    if (FILE* p = popen(command.c_str(), "r")) {
        char buffer[512];
        while (fgets(buffer, sizeof buffer, p) != nullptr) out += buffer;
        pclose(p);
    }
    return out == scratch.string() + " validates\n" ? std::string() : out;
}

}  // namespace tvx::prog::testing

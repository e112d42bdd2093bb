// The schema check of a generated document.  The schema is found from the
// namespace the document's root declares; it and everything it imports are
// read only from the program's own copy of the official schemas (a folder
// "xsd"), through its XML catalog and the table of SAF-T namespaces.
// Nothing is downloaded, and no address or path the document itself names
// is ever opened.
#pragma once

#include <cstdint>
#include <filesystem>
#include <string>
#include <string_view>

#include "base/result.h"

namespace tvx::xsdcheck {

// Results of the check: 0 valid, 1 the check could not be made, 2 invalid;
// every failure carries its Polish text.
inline constexpr int32_t kVerifyNotChecked = 1;
inline constexpr int32_t kVerifyInvalid = 2;

// Where the first error stands: its element, and the row it belongs to
// (the root's child above it and its place among the children of that name).
struct SchemaFinding {
    std::string element;
    std::string row_element;
    int row = 0;
};

// Checks a document's bytes against its schema taken from `schemas`, as the
// parser reads them, without the document's tree (which a document with a
// DOCTYPE, or a schema that types ids, still gets).
// libxml2's process-wide hooks are replaced for this one call, under a
// lock, and put back as they were, so the host's own XML work sees no change.
Result<int32_t> verify_text(std::string_view bytes, const std::filesystem::path& schemas,
                            SchemaFinding* first = nullptr);
// The same for a file, read a part at a time: a file of any size is checked
// in little more memory than its schema takes.  "Brak pliku" when there is
// no such file.
Result<int32_t> verify_file(const std::filesystem::path& file, const std::filesystem::path& schemas,
                            SchemaFinding* first = nullptr);

// The same against a named schema of the folder (`schema_file` relative to
// it), for documents whose namespace names no schema file of its own.
Result<int32_t> verify_text_against(std::string_view bytes, const std::filesystem::path& schemas,
                                    std::string_view schema_file, SchemaFinding* first = nullptr);

}  // namespace tvx::xsdcheck

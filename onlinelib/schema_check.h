// The schema check of a generated document (edekWeryfikuj).  The schema is
// found from the namespace the document's root declares; it and everything
// it imports are read only from the program's own copy of the official
// schemas, the folder "xsd" beside the library, through its XML catalog and
// the table of SAF-T namespaces.  Nothing is downloaded, and no address or
// path the document itself names is ever opened.
#pragma once

#include "base/result.h"

#include <cstdint>
#include <filesystem>

namespace tvx::online {

// Results of the check: 0 valid, 1 the check could not be made, 2 invalid;
// every failure carries its Polish text.
inline constexpr int32_t kVerifyNotChecked = 1;
inline constexpr int32_t kVerifyInvalid = 2;

// The folder "xsd" beside the file that holds this code (libtalvorex.so, or
// a test program linking the library's code).
std::filesystem::path schema_folder();

// Checks `file` against its schema taken from `schemas`.  libxml2's
// process-wide hooks are replaced for this one call, under a lock, and put
// back as they were, so the host's own XML work sees no change.
Result<int32_t> verify_document(const std::filesystem::path& file,
                                const std::filesystem::path& schemas = schema_folder());

}  // namespace tvx::online

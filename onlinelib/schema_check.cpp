/*
 * Finds the schema folder and leaves the check to xsdcheck; an unknown library folder gives an
 * empty path, not a relative "xsd" under the current folder.
 */
#include "onlinelib/schema_check.h"

#include "base/files.h"
#include "onlinelib/frame.h"
#include "xsdcheck/xsdcheck.h"

namespace tvx::online {

namespace fs = std::filesystem;

fs::path schema_folder() {
    const fs::path folder = library_folder();
    return folder.empty() ? fs::path() : folder / "xsd";
}

Result<int32_t> verify_document(const fs::path& file, const fs::path& schemas) {
    return xsdcheck::verify_file(file, schemas);
}

}  // namespace tvx::online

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
    std::error_code ec;
    if (file.empty() || !fs::is_regular_file(file, ec)) return Error(kVerifyNotChecked, "Brak pliku");
    auto bytes = read_file(file);
    if (!bytes) return Error(kVerifyNotChecked, "Nie udało się wczytać pliku");
    return xsdcheck::verify_text(*bytes, schemas);
}

}  // namespace tvx::online

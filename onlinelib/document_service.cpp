#include "onlinelib/document_service.h"

#include "base/files.h"
#include "base/ini.h"
#include "onlinelib/secrets.h"

#include <openssl/crypto.h>

namespace tvx::online {

namespace fs = std::filesystem;

namespace {

std::optional<fs::path> user_file(const std::string& program_id) {
    const auto folder = user_config_folder();
    if (!folder || program_id.empty()) return std::nullopt;
    return *folder / ("ss_" + program_id + ".ini");
}

}  // namespace

DocumentServiceAccount read_document_service(const fs::path& data_folder) {
    DocumentServiceAccount a;
    if (const auto file = find_any_case(data_folder, "saldeo.ini"))
        if (const auto ini = IniFile::load(*file)) a.program_id = ini->text("Saldeo", "ProgID").value_or("");
    const auto file = user_file(a.program_id);
    if (!file) return a;
    const std::string text = read_file(*file).value_or("");
    const IniFile ini = IniFile::parse(text);
    a.user = ini.text("Saldeo", "User").value_or("");
    a.test = ini.boolean("Saldeo", "Test").value_or(false);
    a.key = secrets().read(document_service_secret(a.program_id)).value_or("");
    if (auto old = ini.text("Saldeo", "Key"); old && !old->empty()) {
        if (secrets().write(document_service_secret(a.program_id), *old))
            (void)write_file_atomic(*file, ini_with(text, "Saldeo", "Key", std::nullopt));
        if (a.key.empty()) a.key = *old;
        OPENSSL_cleanse(old->data(), old->size());
    }
    return a;
}

Status save_document_service(const DocumentServiceAccount& a) {
    const auto file = user_file(a.program_id);
    if (!file) return Error(1, "Brak identyfikatora programu usługi SaldeoSMART");
    std::error_code ec;
    fs::create_directories(file->parent_path(), ec);
    std::string text = read_file(*file).value_or("");
    text = ini_with(text, "Saldeo", "Key", std::nullopt);
    text = ini_with(text, "Saldeo", "User", a.user);
    text = ini_with(text, "Saldeo", "Test", a.test ? "1" : "0");
    TRYV(write_file_atomic(*file, text));
    return secrets().write(document_service_secret(a.program_id), a.key);
}

}  // namespace tvx::online

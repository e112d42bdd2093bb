/*
 * Gathers the library's settings from ini files in the data folder and in the user's configuration
 * folder. SettingsPlaces names the folders, and read_frame_settings reads the shared log settings
 * first and lets the user's own override them. The service settings are taken from the user's file
 * alone and start from the defaults of ServiceSettings, each replaced only by a usable value.
 * Missing files and values that do not parse raise no error.
 */
#include "onlinelib/settings.h"

#include "base/ini.h"

#include <cstdlib>

namespace tvx::online {

namespace {

// A relative path in the variable is skipped in favour of the home folder. With HOME=/home/u and
// ".local/state" the result is /home/u/.local/state/talvorex.
std::optional<std::filesystem::path> xdg_folder(const char* variable, const char* fallback) {
    if (const char* v = std::getenv(variable); v != nullptr && v[0] == '/')
        return std::filesystem::path(v) / "talvorex";
    if (const char* home = std::getenv("HOME"); home != nullptr && home[0] == '/')
        return std::filesystem::path(home) / fallback / "talvorex";
    return std::nullopt;
}

// The last component of a name that may carry a Windows or Unix folder.
std::string bare_name(const std::string& name) {
    // Both separators count on each platform: "C:\logs\a.log" gives "a.log" and "logs/" gives an
    // empty name. "." and ".." are emptied as well, so that joining the result to a folder cannot
    // lead out of it.
    const size_t slash = name.find_last_of("/\\");
    std::string base = slash == std::string::npos ? name : name.substr(slash + 1);
    if (base == "." || base == "..") base.clear();
    return base;
}

// An unknown folder and an absent file both come back as no file, so callers have one case to
// handle.
std::optional<IniFile> load_from(const std::optional<std::filesystem::path>& folder, const char* name) {
    if (!folder) return std::nullopt;
    const auto file = find_any_case(*folder, name);
    if (!file) return std::nullopt;
    return IniFile::load(*file);
}

}  // namespace

SettingsPlaces SettingsPlaces::current() {
    SettingsPlaces p;
    std::error_code ec;
    // With the error code a failure leaves the path empty instead of throwing.
    p.data_folder = std::filesystem::current_path(ec);
    p.user_config = user_config_folder();
    p.user_logs = xdg_folder("XDG_STATE_HOME", ".local/state");
    return p;
}

ServiceSettings read_service_settings(const IniFile* own) {
    ServiceSettings s;
    if (own == nullptr) return s;
    // An empty value counts as absent, so a line left blank in the file keeps the default.
    const auto text = [&](const char* section, const char* key, std::string& value) {
        if (auto v = own->text(section, key); v && !v->empty()) value = *v;
    };
    const auto seconds = [&](const char* key, long& value) {
        if (auto v = own->text("Siec", key)) {
            char* end = nullptr;
            const long n = std::strtol(v->c_str(), &end, 10);
            // The whole text must be a number and not negative: "20" and "0" are taken, while
            // "20s", "-1" and an empty text leave the default.
            if (end != v->c_str() && *end == '\0' && n >= 0) value = n;
        }
    };
    text("Podpis", "Pinentry", s.pinentry_program);
    text("Siec", "PlikCA", s.ca_file);
    seconds("CzasPolaczenia", s.connect_seconds);
    seconds("CzasBezczynnosci", s.stall_seconds);
    seconds("CzasCalosci", s.exchange_seconds);
    // The value is given in megabytes: 64 becomes 67108864 bytes. Outside 1 to 4096, or with other
    // text after the number, the default stays.
    if (auto v = own->text("Siec", "MaksOdpowiedzMB")) {
        char* end = nullptr;
        const long n = std::strtol(v->c_str(), &end, 10);
        // Between 1 MB and 4 GB: a smaller one would refuse the receipts, a
        // larger one no longer protects the memory.
        if (end != v->c_str() && *end == '\0' && n >= 1 && n <= 4096)
            s.max_answer_bytes = static_cast<unsigned long long>(n) * 1024 * 1024;
    }
    text("Adresy", "BramkaProdukcja", s.gateway_production);
    text("Adresy", "BramkaTest", s.gateway_test);
    text("Adresy", "JPKProdukcja", s.upload_production);
    text("Adresy", "JPKTest", s.upload_test);
    text("Adresy", "JPKMicroProdukcja", s.micro_production);
    text("Adresy", "JPKMicroTest", s.micro_test);
    text("Adresy", "VIES", s.vies);
    text("Adresy", "PortalVAT", s.vat_portal);
    text("Adresy", "Saldeo", s.document_service);
    text("Adresy", "SaldeoTest", s.document_service_test);
    text("Adresy", "SerwerKlienta", s.client_server);
    text("Adresy", "KontoKlienta", s.account_check);
    text("Adresy", "ResetHasla", s.password_reset);
    text("Certyfikaty", "JPKProdukcja", s.upload_certificate_production);
    text("Certyfikaty", "JPKTest", s.upload_certificate_test);
    return s;
}

FrameSettings read_frame_settings(const SettingsPlaces& places) {
    FrameSettings s;
    std::optional<std::string> log_name;      // a bare name in the user's log folder
    std::optional<std::string> own_log_path;  // the user's own choice, may be absolute

    if (const auto shared = load_from(places.data_folder, kDebugIni)) {
        s.log_enabled = shared->boolean("Debug", "Logowanie").value_or(false);
        if (auto name = shared->text("Debug", "PlikLog"); name && !name->empty()) log_name = bare_name(*name);
    }
    if (const auto own = load_from(places.user_config, kDebugIni)) {
        // Only a switch actually present in the user's file overrides the shared one, so the user
        // can turn logging off as well as on.
        if (auto on = own->boolean("Debug", "Logowanie")) s.log_enabled = *on;
        if (auto name = own->text("Debug", "PlikLog"); name && !name->empty()) own_log_path = *name;
    }
    {
        const auto own = load_from(places.user_config, kDebugIni);
        s.services = read_service_settings(own ? &*own : nullptr);
    }
    if (const auto lib = load_from(places.data_folder, kLibraryIni))
        s.ceidg_key = lib->text("CEIDG", "KluczAPI").value_or("");

    // Only the user's own name can be taken as an absolute path. It was stored only when not
    // empty, which front() needs.
    if (own_log_path && own_log_path->front() == '/') {
        s.log_file = *own_log_path;
    } else if (places.user_logs) {
        // A relative choice of the user loses its folders too: "logs/x.log" becomes x.log in the
        // user's log folder. It outranks the shared name, and the default name is used when the
        // chosen one comes out empty. Without a log folder the path stays empty.
        std::string name = own_log_path ? bare_name(*own_log_path) : log_name.value_or("");
        if (name.empty()) name = kDefaultLogName;
        s.log_file = *places.user_logs / name;
    }
    return s;
}

}  // namespace tvx::online

// The library's own settings, read by kvrInicjuj: the log switch and log file
// of "talvorex.dll.ini" and the CEIDG key of "talvorex.ini", both in the
// current (data) folder, and the user's own "talvorex.dll.ini" in the user's
// configuration folder, which overrides the log settings.
#pragma once

#include "base/ini.h"

#include <filesystem>
#include <optional>
#include <string>

namespace tvx::online {

inline constexpr const char* kDebugIni = "talvorex.dll.ini";
inline constexpr const char* kLibraryIni = "talvorex.ini";
inline constexpr const char* kDefaultLogName = "talvorex.log";

struct SettingsPlaces {
    std::filesystem::path data_folder;
    std::optional<std::filesystem::path> user_config;  // holds the user's own settings
    std::optional<std::filesystem::path> user_logs;    // where log files go

    // The current folder and the XDG folders of the user (".config/talvorex",
    // ".local/state/talvorex" under the home folder by default).
    static SettingsPlaces current();
};

// Where the services are and how they are reached.  These come only from the
// user's own "talvorex.dll.ini": a shared data folder must not be able to
// send the user's documents, passwords or trust elsewhere.
struct ServiceSettings {
    std::string pinentry_program;  // [Podpis] Pinentry; empty: chosen by the display
    std::string ca_file;           // [Siec] PlikCA: trusted beside the system's authorities
    long connect_seconds = 15;     // [Siec] CzasPolaczenia
    long stall_seconds = 30;       // [Siec] CzasBezczynnosci: no byte moved for so long
    long exchange_seconds = 60;    // [Siec] CzasCalosci: a whole exchange (not an upload)
    // [Siec] MaksOdpowiedzMB: an answer collected in memory above it is
    // refused as it arrives (a download to a file has its own limits).
    unsigned long long max_answer_bytes = 64ull * 1024 * 1024;
    // [Adresy]
    std::string gateway_production = "https://bramka.e-deklaracje.mf.gov.pl/uslugi/dokumenty";
    // The test gateway the tax administration names in its interface documents.
    std::string gateway_test = "https://test-bramka.edeklaracje.gov.pl/uslugi/dokumenty";
    std::string upload_production = "https://e-dokumenty.mf.gov.pl";                           // JPKProdukcja
    std::string upload_test = "https://test-e-dokumenty.mf.gov.pl";                            // JPKTest
    std::string micro_production;                                                              // JPKMicroProdukcja
    std::string micro_test;                                                                    // JPKMicroTest
    std::string vies = "https://ec.europa.eu/taxation_customs/vies/services/checkVatService";  // VIES
    std::string vat_portal = "https://ppuslugi.mf.gov.pl";                                     // PortalVAT
    // The document service's production and test API, as its maker
    // publishes them.
    std::string document_service = "https://saldeo.brainshare.pl";            // Saldeo
    std::string document_service_test = "https://saldeo-test.brainshare.pl";  // SaldeoTest
    // The maker's client server (account check, company register, version
    // list) and its password-reset page: no defaults, as nobody has
    // published them; without them those calls fail saying so.
    std::string client_server;   // SerwerKlienta: "https://host[:port]"
    std::string account_check;   // KontoKlienta: the path of the account check
    std::string password_reset;  // ResetHasla: the whole address of the page
    // [Certyfikaty] JPKProdukcja, JPKTest: a PEM that replaces the built-in
    // encryption certificate of the upload service.
    std::string upload_certificate_production;
    std::string upload_certificate_test;
};

struct FrameSettings {
    bool log_enabled = false;
    std::filesystem::path log_file;  // empty: no place to write a log
    std::string ceidg_key;
    ServiceSettings services;
};

// The service settings of the user's own file (defaults for what it lacks).
ServiceSettings read_service_settings(const IniFile* own);

// A missing or unreadable file leaves its settings at their defaults.  The
// data folder is shared with other users, so its log file name is taken as a
// bare file name in the user's own log folder; only the user's own settings
// may name an absolute path.
FrameSettings read_frame_settings(const SettingsPlaces& places);

}  // namespace tvx::online

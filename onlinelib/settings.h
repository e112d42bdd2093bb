// The library's own settings, read by kvrInicjuj: the log switch and log file
// of "talvorex.dll.ini" and the CEIDG key of "talvorex.ini", both in the
// current (data) folder, and the user's own "talvorex.dll.ini" in the user's
// configuration folder, which overrides the log settings.
#pragma once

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

struct FrameSettings {
    bool log_enabled = false;
    std::filesystem::path log_file;  // empty: no place to write a log
    std::string ceidg_key;
    // Only from the user's own file: the password dialog program ("Podpis",
    // "Pinentry"; empty: chosen by the display).
    std::string pinentry_program;
};

// A missing or unreadable file leaves its settings at their defaults.  The
// data folder is shared with other users, so its log file name is taken as a
// bare file name in the user's own log folder; only the user's own settings
// may name an absolute path.
FrameSettings read_frame_settings(const SettingsPlaces& places);

}  // namespace tvx::online

// The launcher's per-user settings file: an ini-style text with one section
// per year entry ("Glowny" for the current year, keys "Tryb" and "Ekran"),
// section "Install" (key "Install") and section "Backup" (key "Dir").
#pragma once

#include <filesystem>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "base/result.h"
#include "rizuzi/years.h"

namespace tvx::rizuzi {

inline constexpr std::string_view kAppTitle = "Talvorex - Wybór roku";
inline constexpr std::string_view kNoInstall = "(brak)";

// Sections and keys keep their order and spelling; lookups ignore letter case.
class IniFile {
public:
    static IniFile parse(std::string_view text);
    // A missing file is an empty one.
    static Result<IniFile> load(const fs::path& path);

    std::string text() const;
    // Writes through a temporary file renamed into place, creating the folder.
    Status save(const fs::path& path) const;

    std::string get(std::string_view section, std::string_view key, std::string_view fallback) const;
    int get_int(std::string_view section, std::string_view key, int fallback) const;
    void set(std::string_view section, std::string_view key, std::string_view value);

private:
    struct Section {
        std::string name;
        std::vector<std::pair<std::string, std::string>> keys;
    };
    const Section* find(std::string_view section) const;
    Section* find(std::string_view section);
    std::vector<Section> m_sections;
};

// $XDG_CONFIG_HOME (or ~/.config) + "/Talvorex - Wybór roku/Talvorex - Wybór roku.cfg".
fs::path settings_path();

// The section of an entry: its `Dir`, "Glowny" for the current year.
std::string section_of(const YearEntry& e);

// "Tryb" (default 1) and "Ekran" (default 0) of every entry, and "Install".
void read_entry_settings(const IniFile& ini, std::vector<YearEntry>& entries, std::string& install);
void write_entry_settings(IniFile& ini, const std::vector<YearEntry>& entries, std::string_view install);

std::string backup_dir(const IniFile& ini);
void set_backup_dir(IniFile& ini, std::string_view dir);

}  // namespace tvx::rizuzi

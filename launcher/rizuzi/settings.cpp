/*
 * Turns ini text into an ordered list of sections with key and value pairs, and back into text,
 * and maps year entries, the install choice and the backup folder onto it. Parsing feeds each pair
 * through the same set call that later changes use, so the merging rules are the same for both.
 * Reads fall back to a default, and changes stay in memory until save writes the whole text again.
 * Comment lines and lines that were not understood are dropped on parsing, so a load followed by a
 * save loses them.
 */
#include "rizuzi/settings.h"

#include <charconv>
#include <cstdlib>
#include <fstream>
#include <sstream>
#include <system_error>

#include "rizuzi/errors.h"
#include "rizuzi/files.h"

namespace tvx::rizuzi {

namespace {

std::string_view trim(std::string_view s) {
    while (!s.empty() && (s.front() == ' ' || s.front() == '\t')) s.remove_prefix(1);
    while (!s.empty() && (s.back() == ' ' || s.back() == '\t' || s.back() == '\r')) s.remove_suffix(1);
    return s;
}

}  // namespace

IniFile IniFile::parse(std::string_view text) {
    IniFile ini;
    while (!text.empty()) {
        size_t eol = text.find('\n');
        // Without a final newline eol is npos, and substr then takes the rest, so the last line
        // still counts. Trimming also drops the "\r" of CRLF files.
        std::string_view line = trim(text.substr(0, eol));
        text = eol == std::string_view::npos ? std::string_view{} : text.substr(eol + 1);
        if (line.empty() || line.front() == ';' || line.front() == '#') continue;
        if (line.front() == '[' && line.back() == ']') {
            // A repeated header adds a second section, but set finds the first one of that name,
            // so the later keys join the first.
            ini.m_sections.push_back({std::string(trim(line.substr(1, line.size() - 2))), {}});
            continue;
        }
        size_t eq = line.find('=');
        if (eq == std::string_view::npos || ini.m_sections.empty()) continue;
        // Only the first "=" splits the line: "Dir=/a=b" gives the key "Dir" and the value "/a=b".
        ini.set(ini.m_sections.back().name, trim(line.substr(0, eq)), trim(line.substr(eq + 1)));
    }
    return ini;
}

Result<IniFile> IniFile::load(const fs::path& path) {
    std::error_code ec;
    if (!fs::exists(path, ec)) return IniFile{};
    std::ifstream in(path, std::ios::binary);
    if (!in) return error(Err::SettingsRead, path.string());
    std::ostringstream buf;
    buf << in.rdbuf();
    // An empty file sets the fail state on buf, not on in, so it loads as empty settings and not
    // as an error.
    if (in.bad()) return error(Err::SettingsRead, path.string());
    return parse(buf.str());
}

std::string IniFile::text() const {
    std::string out;
    for (const auto& s : m_sections) {
        if (!out.empty()) out += '\n';
        out += '[' + s.name + "]\n";
        for (const auto& [k, v] : s.keys) out += k + '=' + v + '\n';
    }
    return out;
}

Status IniFile::save(const fs::path& path) const {
    std::error_code ec;
    fs::create_directories(path.parent_path(), ec);
    if (ec) return error(Err::SettingsWrite, path.string());
    if (!write_file_atomic(path, text())) return error(Err::SettingsWrite, path.string());
    return {};
}

const IniFile::Section* IniFile::find(std::string_view section) const {
    for (const auto& s : m_sections)
        if (iequals(s.name, section)) return &s;
    return nullptr;
}

// The pointer holds only until a section is added, since m_sections may then move its elements.
IniFile::Section* IniFile::find(std::string_view section) {
    for (auto& s : m_sections)
        if (iequals(s.name, section)) return &s;
    return nullptr;
}

std::string IniFile::get(std::string_view section, std::string_view key, std::string_view fallback) const {
    if (const Section* s = find(section))
        for (const auto& [k, v] : s->keys)
            if (iequals(k, key)) return v;
    return std::string(fallback);
}

int IniFile::get_int(std::string_view section, std::string_view key, int fallback) const {
    std::string v = get(section, key, "");
    int out = 0;
    auto [end, ec] = std::from_chars(v.data(), v.data() + v.size(), out);
    // The whole value must be a number in int range: "12x" stops at "x" and gives the fallback, as
    // does "+1".
    if (v.empty() || ec != std::errc{} || end != v.data() + v.size()) return fallback;
    return out;
}

void IniFile::set(std::string_view section, std::string_view key, std::string_view value) {
    Section* s = find(section);
    if (!s) {
        m_sections.push_back({std::string(section), {}});
        s = &m_sections.back();
    }
    for (auto& [k, v] : s->keys)
        if (iequals(k, key)) {
            // Only the value changes; the key keeps its place and the spelling it had first.
            v = value;
            return;
        }
    s->keys.emplace_back(std::string(key), std::string(value));
}

fs::path settings_path() {
    fs::path root;
    // A relative XDG_CONFIG_HOME is ignored, so the settings never depend on the working directory
    // through it.
    if (const char* xdg = std::getenv("XDG_CONFIG_HOME"); xdg && *xdg == '/') root = xdg;
    else if (const char* home = std::getenv("HOME"); home && *home) root = fs::path(home) / ".config";
    else root = fs::temp_directory_path();
    std::string title(kAppTitle);
    return root / title / (title + ".cfg");
}

std::string section_of(const YearEntry& e) { return e.current() ? "Glowny" : e.dir; }

void read_entry_settings(const IniFile& ini, std::vector<YearEntry>& entries, std::string& install) {
    for (auto& e : entries) {
        e.tryb = ini.get_int(section_of(e), "Tryb", kTrybGraphic);
        e.ekran = ini.get_int(section_of(e), "Ekran", kEkranDefault);
    }
    install = ini.get("Install", "Install", kNoInstall);
}

// Sections of years absent from entries stay untouched, and defaults filled in on reading become
// explicit keys here.
void write_entry_settings(IniFile& ini, const std::vector<YearEntry>& entries, std::string_view install) {
    for (const auto& e : entries) {
        ini.set(section_of(e), "Tryb", std::to_string(e.tryb));
        ini.set(section_of(e), "Ekran", std::to_string(e.ekran));
    }
    ini.set("Install", "Install", install);
}

std::string backup_dir(const IniFile& ini) { return ini.get("Backup", "Dir", ""); }

void set_backup_dir(IniFile& ini, std::string_view dir) { ini.set("Backup", "Dir", dir); }

}  // namespace tvx::rizuzi

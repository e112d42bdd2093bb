#include "base/ini.h"

#include <cstdlib>

#include <cctype>
#include <cerrno>
#include <charconv>
#include <fstream>
#include <sstream>

namespace tvx {

namespace {

std::string lower(std::string_view s) {
    std::string out(s);
    for (char& c : out) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    return out;
}

std::string_view trim(std::string_view s) {
    const auto blank = [](char c) { return c == ' ' || c == '\t' || c == '\r' || c == '\n'; };
    while (!s.empty() && blank(s.front())) s.remove_prefix(1);
    while (!s.empty() && blank(s.back())) s.remove_suffix(1);
    return s;
}

std::string key_of(std::string_view section, std::string_view key) {
    return lower(trim(section)) + "\n" + lower(trim(key));
}

}  // namespace

IniFile IniFile::parse(std::string_view text) {
    IniFile ini;
    if (text.substr(0, 3) == "\xEF\xBB\xBF") text.remove_prefix(3);
    std::string section;
    while (!text.empty()) {
        const size_t eol = text.find('\n');
        std::string_view line = trim(text.substr(0, eol));
        text = eol == std::string_view::npos ? std::string_view{} : text.substr(eol + 1);
        if (line.empty() || line.front() == ';' || line.front() == '#') continue;
        if (line.front() == '[') {
            const size_t close = line.find(']');
            section = std::string(line.substr(1, close == std::string_view::npos ? line.npos : close - 1));
            continue;
        }
        const size_t eq = line.find('=');
        if (eq == std::string_view::npos) continue;
        std::string_view value = trim(line.substr(eq + 1));
        // Quotes around a whole value are not part of it.
        if (value.size() >= 2 && (value.front() == '"' || value.front() == '\'') &&
            value.back() == value.front())
            value = value.substr(1, value.size() - 2);
        // The first occurrence of a key wins, as with the Windows reader.
        ini.m_values.emplace(key_of(section, line.substr(0, eq)), std::string(value));
    }
    return ini;
}

std::optional<IniFile> IniFile::load(const std::filesystem::path& file) {
    std::ifstream in(file, std::ios::binary);
    if (!in) return std::nullopt;
    std::ostringstream buf;
    buf << in.rdbuf();
    if (in.bad()) return std::nullopt;
    return parse(buf.str());
}

std::optional<std::string> IniFile::text(std::string_view section, std::string_view key) const {
    const auto it = m_values.find(key_of(section, key));
    if (it == m_values.end()) return std::nullopt;
    return it->second;
}

std::optional<bool> IniFile::boolean(std::string_view section, std::string_view key) const {
    const auto v = text(section, key);
    if (!v) return std::nullopt;
    const std::string s = lower(*v);
    if (s == "true" || s == "yes") return true;
    if (s == "false" || s == "no") return false;
    long long n = 0;
    const auto [end, ec] = std::from_chars(s.data(), s.data() + s.size(), n);
    if (ec != std::errc{} || end != s.data() + s.size()) return std::nullopt;
    return n != 0;
}

std::optional<std::filesystem::path> user_config_folder() {
    if (const char* v = std::getenv("XDG_CONFIG_HOME"); v != nullptr && v[0] == '/')
        return std::filesystem::path(v) / "talvorex";
    if (const char* home = std::getenv("HOME"); home != nullptr && home[0] == '/')
        return std::filesystem::path(home) / ".config" / "talvorex";
    return std::nullopt;
}

std::optional<std::filesystem::path> find_any_case(const std::filesystem::path& folder,
                                                   std::string_view name) {
    std::error_code ec;
    const auto exact = folder / std::string(name);
    if (std::filesystem::is_regular_file(exact, ec)) return exact;
    const std::string wanted = lower(name);
    for (std::filesystem::directory_iterator it(folder, ec), end; !ec && it != end; it.increment(ec)) {
        if (lower(it->path().filename().string()) == wanted && it->is_regular_file(ec)) return it->path();
    }
    return std::nullopt;
}

}  // namespace tvx

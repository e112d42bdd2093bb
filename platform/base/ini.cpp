/*
 * Turns INI text into a flat map of lower-cased names and looks values up in it. The parser files
 * each value under the string key_of builds, and lookups build the same string, so both sides must
 * keep using that function. ini_with works on the raw lines instead of the map, which is how
 * comments and line order survive an edit; it returns the new text and leaves saving to its
 * caller.
 */
#include "base/ini.h"

#include <cstdlib>

#include <cctype>
#include <cerrno>
#include <charconv>
#include <fstream>
#include <sstream>
#include <vector>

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

// The newline keeps the two parts apart: parsed lines never contain one, so section "a" with key
// "bc" cannot collide with section "ab" and key "c".
std::string key_of(std::string_view section, std::string_view key) {
    return lower(trim(section)) + "\n" + lower(trim(key));
}

}  // namespace

IniFile IniFile::parse(std::string_view text) {
    IniFile ini;
    // Left in place, the byte order mark would hide a "[" at the start of the first line, and that
    // section header would be missed.
    if (text.substr(0, 3) == "\xEF\xBB\xBF") text.remove_prefix(3);
    // Keys ahead of the first header are filed under the empty section name.
    std::string section;
    while (!text.empty()) {
        const size_t eol = text.find('\n');
        std::string_view line = trim(text.substr(0, eol));
        text = eol == std::string_view::npos ? std::string_view{} : text.substr(eol + 1);
        if (line.empty() || line.front() == ';' || line.front() == '#') continue;
        if (line.front() == '[') {
            const size_t close = line.find(']');
            // A header without "]" runs to the end of its line, so "[Main" and "[Main] x" both
            // give "Main".
            section = std::string(line.substr(1, close == std::string_view::npos ? line.npos : close - 1));
            continue;
        }
        const size_t eq = line.find('=');
        if (eq == std::string_view::npos) continue;
        std::string_view value = trim(line.substr(eq + 1));
        // Quotes around a whole value are not part of it.
        if (value.size() >= 2 && (value.front() == '"' || value.front() == '\'') && value.back() == value.front())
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
    // An empty file sets the fail bit on buf, not on in, so it still gives an IniFile, one without
    // keys.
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
    // The whole text must be the number: "12" is on, while "1x", "" and a value too big for long
    // long give nothing.
    if (ec != std::errc{} || end != s.data() + s.size()) return std::nullopt;
    return n != 0;
}

std::string ini_with(std::string_view text, std::string_view section, std::string_view key,
                     const std::optional<std::string>& value) {
    std::vector<std::string> lines;
    while (!text.empty()) {
        const size_t eol = text.find('\n');
        std::string line(text.substr(0, eol));
        if (!line.empty() && line.back() == '\r') line.pop_back();
        lines.push_back(std::move(line));
        text = eol == std::string_view::npos ? std::string_view{} : text.substr(eol + 1);
    }
    const std::string wanted_section = lower(trim(section)), wanted_key = lower(trim(key));
    const std::string entry = std::string(key) + "=" + value.value_or("");
    std::string current;
    bool in_section = false, done = false;
    std::optional<size_t> section_end;  // where a missing key of the section goes
    std::vector<std::string> out;
    for (const std::string& line : lines) {
        const std::string_view t = trim(line);
        if (!t.empty() && t.front() == '[') {
            // Taken before the header is copied, so it is the index just past the section's last
            // line; if the section occurs again, the later block's end replaces it.
            if (in_section && !done) section_end = out.size();
            const size_t close = t.find(']');
            current = lower(trim(t.substr(1, close == std::string_view::npos ? t.npos : close - 1)));
            in_section = current == wanted_section;
            out.push_back(line);
            continue;
        }
        const size_t eq = t.find('=');
        // The test for "=" comes first because it also proves t is not empty before front() is
        // called. Once done is set, later duplicates are copied unchanged; the parser takes the
        // first one.
        if (in_section && !done && eq != std::string_view::npos && t.front() != ';' && t.front() != '#' &&
            lower(trim(t.substr(0, eq))) == wanted_key) {
            if (value) out.push_back(entry);
            done = true;
            continue;
        }
        out.push_back(line);
    }
    if (in_section && !done) section_end = out.size();
    if (!done && value) {
        if (section_end) {
            // Blank lines closing the section stay after the new key.
            size_t at = *section_end;
            while (at > 0 && trim(out[at - 1]).empty()) --at;
            // For "[A]", "x=1", "", "[B]" and a new key in A, section_end is 3 and the walk back
            // stops at 2, so the entry lands right after "x=1".
            out.insert(out.begin() + static_cast<std::ptrdiff_t>(at), entry);
        } else {
            if (!out.empty() && !trim(out.back()).empty()) out.emplace_back();
            out.push_back("[" + std::string(section) + "]");
            out.push_back(entry);
        }
    }
    while (!out.empty() && out.back().empty()) out.pop_back();
    std::string result;
    for (const std::string& line : out) result += line + "\r\n";
    return result;
}

std::optional<std::filesystem::path> user_config_folder() {
    // A relative or empty value is passed over and HOME is tried next.
    if (const char* v = std::getenv("XDG_CONFIG_HOME"); v != nullptr && v[0] == '/')
        return std::filesystem::path(v) / "talvorex";
    if (const char* home = std::getenv("HOME"); home != nullptr && home[0] == '/')
        return std::filesystem::path(home) / ".config" / "talvorex";
    return std::nullopt;
}

std::optional<std::filesystem::path> find_any_case(const std::filesystem::path& folder, std::string_view name) {
    std::error_code ec;
    const auto exact = folder / std::string(name);
    if (std::filesystem::is_regular_file(exact, ec)) return exact;
    const std::string wanted = lower(name);
    // Reached when the exact spelling is no regular file. If several names differ just in case,
    // the folder's own listing order decides.
    for (std::filesystem::directory_iterator it(folder, ec), end; !ec && it != end; it.increment(ec)) {
        if (lower(it->path().filename().string()) == wanted && it->is_regular_file(ec)) return it->path();
    }
    return std::nullopt;
}

}  // namespace tvx

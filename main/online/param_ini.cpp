// WCZYTAJPARAMINI: the one option of the product's shared settings file
// "talvorex.ini" that the main program reads itself.
#include <string>

#include "base/files.h"
#include "base/xbase.h"
#include "online/online_lib.h"
#include "tables/table_access.h"

namespace tvx {

namespace {

// The value of `key` in `section` of an ini text (names compared without
// regard to case, the value trimmed); nothing when absent.
std::optional<std::string> ini_value(std::string_view text, std::string_view section, std::string_view key) {
    bool in_section = false;
    while (!text.empty()) {
        const size_t eol = text.find('\n');
        std::string line = ALLTRIM(text.substr(0, eol));
        text = eol == std::string_view::npos ? std::string_view{} : text.substr(eol + 1);
        if (!line.empty() && line.back() == '\r') line = ALLTRIM(line.substr(0, line.size() - 1));
        if (line.empty() || line.front() == ';' || line.front() == '#') continue;
        if (line.front() == '[') {
            const size_t close = line.find(']');
            in_section = close != std::string::npos && UPPER(ALLTRIM(line.substr(1, close - 1))) == UPPER(section);
            continue;
        }
        if (!in_section) continue;
        const size_t eq = line.find('=');
        if (eq == std::string::npos) continue;
        if (UPPER(ALLTRIM(line.substr(0, eq))) == UPPER(key)) return ALLTRIM(line.substr(eq + 1));
    }
    return std::nullopt;
}

}  // namespace

void WCZYTAJPARAMINI(const std::filesystem::path& folder) {
    const std::optional<std::filesystem::path> file = find_regular_nocase(folder / "talvorex.ini");
    if (!file) return;
    auto text = read_file(*file);
    if (!text) return;
    if (auto value = ini_value(*text, "opcje", "wersja4")) tables::WERSJA4.set(LOWER(*value) == "t");
}

}  // namespace tvx

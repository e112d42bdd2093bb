/*
 * Keeps the fixed table that ties each settings file to a mask of variable names, finds an entry
 * by file name, and matches names against masks. The table is constant data, so the span and the
 * pointers handed out stay valid for the whole run. The matcher takes its mask as an argument and
 * does not consult the table.
 */
#include "data/settings_registry.h"

#include <array>

namespace tvx::data {
namespace {

// Masks may overlap: PARAM_EDKA fits both PARAM_* and PARAM_E*, so one variable can belong to two
// files.
constexpr std::array kFiles = {
    SettingsFile{"param.mem", "PARAM_*", "program parameters"},
    SettingsFile{"paramedek.mem", "PARAM_E*", "e-declaration and SAF-T settings"},
    SettingsFile{"parksg.mem", "PARAM_KS*", "ledger settings"},
    SettingsFile{"param_p.mem", "PARAP_*", "payroll and social insurance"},
    SettingsFile{"param_ppk.mem", "PARPK_*", "employee capital plan"},
    SettingsFile{"param_r.mem", "PARAR_*", "payment-term corrections"},
    SettingsFile{"param_zu.mem", "PARAZ_*", "social-insurance export folder and version"},
    SettingsFile{"param_sp.mem", "PARAS_*", "pay list options"},
    SettingsFile{"tab_rycz.mem", "STAW_*", "flat-rate rates and labels"},
    SettingsFile{"olparam.mem", "OLPARAM_*", "online services"},
    SettingsFile{"kolor.mem", "KINESKOP", "display kind"},
    SettingsFile{"KOLUZYT.mem", "CCC*", "user base colours"},
    SettingsFile{"POLSKA.mem", "POLSKA_*", "letter settings"},
    SettingsFile{"archpath.mem", "SCIEZ_AR", "backup folder"},
    SettingsFile{"ewid.mem", "EWID_*", "register printout options"},
};

// Changes a to z only, whatever the locale; bytes of accented letters pass through and must match
// exactly.
char upper_ascii(char c) { return c >= 'a' && c <= 'z' ? static_cast<char>(c - 'a' + 'A') : c; }

bool equal_nocase(std::string_view a, std::string_view b) {
    if (a.size() != b.size()) return false;
    for (size_t i = 0; i < a.size(); ++i)
        if (upper_ascii(a[i]) != upper_ascii(b[i])) return false;
    return true;
}

}  // namespace

std::span<const SettingsFile> settings_files() { return kFiles; }

const SettingsFile* settings_file(std::string_view file) {
    for (const auto& f : kFiles)
        if (equal_nocase(f.file, file)) return &f;
    return nullptr;
}

bool mask_matches(std::string_view mask, std::string_view name) {
    // Iterative wildcard match with one back-tracking point per "*".
    size_t m = 0, n = 0, star = std::string_view::npos, resume = 0;
    while (n < name.size()) {
        if (m < mask.size() && mask[m] == '*') {
            // The star first takes no characters; its place and the current name position are kept
            // in case it must take more.
            star = m++;
            resume = n;
        } else if (m < mask.size() && (mask[m] == '?' || upper_ascii(mask[m]) == upper_ascii(name[n]))) {
            ++m;
            ++n;
        } else if (star != std::string_view::npos) {
            // On a mismatch the last star takes one more character and the rest of the mask is
            // tried again. For "*AB" and "AAB", B fails on the second A, resume becomes 1, and AB
            // then matches.
            m = star + 1;
            n = ++resume;
        } else {
            return false;
        }
    }
    while (m < mask.size() && mask[m] == '*') ++m;
    // The name is used up here, so any mask left over wants characters that are not there:
    // "PARAM_?" does not match "PARAM_".
    return m == mask.size();
}

}  // namespace tvx::data

// Private helpers of the settings sources.
#pragma once

#include <string>
#include <string_view>

#include "base/value.h"

namespace tvx::data {

inline constexpr std::string_view kParamHas = "PARAM_HAS";

// ALLTRIM for the blanks settings texts are padded with.
inline std::string trim_blanks(std::string_view s) {
    size_t b = s.find_first_not_of(' ');
    if (b == std::string_view::npos) return {};
    size_t e = s.find_last_not_of(' ');
    return std::string(s.substr(b, e - b + 1));
}

inline std::string upper_ascii(std::string_view s) {
    std::string out(s);
    for (char& c : out)
        if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
    return out;
}

inline std::string lower_ascii(std::string_view s) {
    std::string out(s);
    for (char& c : out)
        if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
    return out;
}

// The built-in set of a tax year, or nullptr for an empty year or one
// without a set.
const Record* year_set(std::string_view year);

}  // namespace tvx::data

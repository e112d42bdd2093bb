// The names of the numbered boxes of the forms and the SAF-T files: a
// prefix and the box's number, "K_19" in a register row, "P_19" in a
// declaration.  Every name made of a number is made here.
#pragma once

#include <string>
#include <string_view>
#include <vector>

namespace tvx {

// box_name("K_", 19) is "K_19"; a suffix follows the number ("P_29", "P_29_1").
inline std::string box_name(std::string_view prefix, int n, std::string_view suffix = {}) {
    std::string name(prefix);
    name += std::to_string(n);
    name += suffix;
    return name;
}

// The names of the boxes `first` to `last`, in their order.
inline std::vector<std::string> box_names(std::string_view prefix, int first, int last, std::string_view suffix = {}) {
    std::vector<std::string> names;
    for (int n = first; n <= last; ++n) names.push_back(box_name(prefix, n, suffix));
    return names;
}

}  // namespace tvx

#include "print/profile_screens.h"

#include "base/xbase.h"
#include "print/profiles.h"
#include "shell/menu.h"

namespace tvx::print {

int WYBIERZPROFILDRUKARKI(int index) {
    const ProfileSet& ps = profiles();
    if (ps.APROFILEDRUKAREK.empty()) return 0;
    std::vector<std::string> items;
    for (size_t i = 0; i < ps.APROFILEDRUKAREK.size(); ++i) {
        const bool is_default = static_cast<int>(i) + 1 == ps.NDOMPROFILDRUKARKIIDX;
        items.push_back((is_default ? "* " : "  ") + PADR(ps.APROFILEDRUKAREK[i].nazwa, 25));
    }
    return shell::MENUEX(6, 24, items, std::max(1, index));
}

}  // namespace tvx::print

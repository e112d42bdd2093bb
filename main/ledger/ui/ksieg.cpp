// KSIEG: the booking menu of the working month, a light bar on row 2 with a
// help line per item.
#include <string>
#include <vector>

#include "base/codec.h"
#include "data/company.h"
#include "base/xbase.h"
#include "ledger/ui/ledger_ui.h"
#include "ledger/ui/month_screens.h"
#include "ledger/ui/oper_internal.h"
#include "screen/screen.h"
#include "shell/colours.h"
#include "shell/drawing.h"
#include "shell/say.h"
#include "shell/screen_guards.h"
#include "shell/working_month.h"

namespace tvx::ledger::ui {
namespace {

using namespace screen;

struct Item {
    std::string prompt, help, action;
};

// The items the company has: missing ones shift the later ones.
std::vector<Item> items() {
    const bool flat = data::ZRYCZALT.get() == "T";
    const bool vat = data::ZVAT.get() == "T";
    const std::string form = data::ZVATFORDR.get();
    std::vector<Item> out;
    if (flat) {
        out.push_back({" EWIDENCJA ", "Zapis dokumentu tylko do ewidencji przychodów i zakupów", "RYCZ"});
    } else {
        out.push_back({" KSIĘGA ", "Zapis dokumentu tylko do księgi", "OPER"});
    }
    if (vat)
        out.push_back({" SPRZEDAŻ (VAT) ",
                       "Zapis dokumentu do rejestru sprzedaży i ewentualnie do ewidencji podstawowej", "KREJS"});
    if (vat || form == "8 " || form == "9M")
        out.push_back(
            {" ZAKUPY (VAT) ", "Zapis dokumentu do rejestru zakupu i ewentualnie do ewidencji podstawowej", "KREJZ"});
    out.push_back({" DOWODY WEWNĘTRZNE ", "Sporządzanie dowodów wewnętrznych (bez księgowania)", "DOWEW"});
    return out;
}

// The light bar; the chosen item's index, -1 after Esc.
int light_bar(const std::vector<Item>& list, int& bar) {
    Screen& s = current();
    std::vector<int> cols;
    int col = 1;
    for (const Item& it : list) {
        cols.push_back(col);
        col += static_cast<int>(utf8::length(it.prompt)) + 2;
    }
    for (;;) {
        s.clear(2, 0, 2, kCols - 1);
        for (size_t i = 0; i < list.size(); ++i)
            shell::show(2, cols[i], list[i].prompt, static_cast<int>(i) == bar ? s.enhanced() : s.standard());
        s.clear(24, 0, 24, kCols - 1);
        center(24, list[static_cast<size_t>(bar)].help);
        const int key = s.read_key();
        const int n = static_cast<int>(list.size());
        switch (key) {
            case K_ESC: return -1;
            case K_ENTER: return bar;
            case K_LEFT: bar = (bar + n - 1) % n; break;
            case K_RIGHT: bar = (bar + 1) % n; break;
            case K_HOME: bar = 0; break;
            case K_END: bar = n - 1; break;
            default: {
                // The first letter of a prompt chooses it.
                const std::string typed = UPPER(key_char(key));
                if (typed.empty()) break;
                for (int i = 0; i < n; ++i)
                    if (UPPER(LTRIM(list[static_cast<size_t>(i)].prompt)).starts_with(typed)) {
                        bar = i;
                        return bar;
                    }
            }
        }
    }
}

}  // namespace

void KSIEG(data::Session& session) {
    shell::ScopedRegion saved(0, 0, kRows - 1, kCols - 1);
    int bar = 0;
    for (;;) {
        const std::vector<Item> list = items();
        if (bar >= static_cast<int>(list.size())) bar = 0;
        shell::ScopedColour colour(shell::COLSTD());
        const int chosen = light_bar(list, bar);
        colour.restore();
        if (chosen < 0) break;
        {
            shell::ScopedRegion menu(0, 0, kRows - 1, kCols - 1);
            const std::string& action = list[static_cast<size_t>(chosen)].action;
            if (action == "OPER") {
                OPER(session);
            } else {
                run_screen(action, session);
            }
        }
        // The screen just closed may have posted: the panels beside the bar
        // show the company and the month as they are now.
        INFOFIRMA();
        INFOOBR(shell::working_month().month);
    }
}

}  // namespace tvx::ledger::ui

// WLASCICIEL_WYBIERZ, the owner chooser of the company, and
// WLASCICIEL_SKLADKIZUS ("Z - składkach ZUS właścicieli"): Enter prints
// the highlighted owner's contributions of the year and the list stays.
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "base/codec.h"
#include "base/helpers.h"
#include "base/xbase.h"
#include "data/company.h"
#include "data/settings_vars.h"
#include "screen/keys.h"
#include "screen/screen.h"
#include "shell/colours.h"
#include "shell/list_browser.h"
#include "shell/messages.h"
#include "shell/routine_registry.h"
#include "shell/say.h"
#include "shell/screen_guards.h"
#include "shell/table_access.h"
#include "zus/owners_contributions.h"
#include "zus/ui/zus_ui.h"

namespace tvx::zus::ui {

namespace {

using namespace screen;

// Shows the current company's owners in a name-ordered list and either returns the one picked or
// runs an action on each one picked. The list and the action share the open SPOLKA table: the
// chooser moves it to the picked row, and the action reads whichever row is current instead of
// taking an argument. The printing action collects its data with two more tables open, closes
// those, and only then starts the report. The routines are also registered by name for callers
// that use the registry.
const char* const kNoOwnerRows = " Proszę wpisać właścicieli firmy w odpowiedniej funkcji ";

void owner_help() {
    // The arrows are the console's characters of codes 24 and 25.
    shell::WYSWIETLPOMOC({"[\u2191/\u2193]...................poprzednia/następna pozycja",
                          "[PgUp/PgDn].............poprzednia/następna strona",
                          "[Home/End]..............pierwsza/ostatnia pozycja", "[Enter].................akceptacja",
                          "[Esc]...................wyjście"});
}

}  // namespace

// Works in two ways. Without an action, Enter closes the list and returns the owner's record
// number; with one, Enter runs it and the list stays until Esc, so the result is 0. A failed open
// and an empty list also give 0, which no record has because numbering starts at 1.
uint32_t WLASCICIEL_WYBIERZ(const std::function<void()>& action) {
    auto opened = shell::open_in_new_area("SPOLKA", "SPOLKA");
    if (!opened.ok()) {
        shell::KOMUN(opened.error().message);
        return 0;
    }
    // The open can succeed and still hold no table; that case ends without a message.
    if (!*opened) return 0;
    shell::OpenTable spolka = std::move(*opened);
    dbf::Table& t = *spolka;
    const std::string firma = data::IDENT_FIR.get();
    std::vector<uint32_t> owners;
    // The order of the tests matters: the fields may be read only after go_to has succeeded.
    // Record numbers are collected rather than names, so a picked line leads straight back to its
    // row.
    for (uint32_t n = 1; n <= t.reccount(); ++n)
        if (t.go_to(n).ok() && !t.deleted() && t.text("DEL") == "+" && t.text("FIRMA") == firma) owners.push_back(n);
    // The name order of the owners' index.
    std::stable_sort(owners.begin(), owners.end(), [&t](uint32_t a, uint32_t b) {
        (void)t.go_to(a);
        // The name is copied out before the table moves on, because both names are read through
        // the same current row. Owners with equal names stay in record order.
        const std::string na = t.get("NAZ_IMIE").text();
        (void)t.go_to(b);
        return na < t.get("NAZ_IMIE").text();
    });
    // Decided before the screen is touched, so the message appears over the caller's picture.
    if (owners.empty()) {
        shell::KOM(0, 0, kNoOwnerRows);
        return 0;
    }
    Screen& s = current();
    auto under = shell::ScopedRegion::whole_screen();
    shell::ScopedColour colour(shell::COLSTD());
    s.box(3, 44, 10, 77, kBoxDouble);
    s.clear(4, 45, 9, 76);
    // The title stands in the top border between its corners.
    s.say(3, 45, PADC(" Podatnik: ", 32, U'═'));
    shell::say(1, 47, "[F1]-pomoc");
    std::vector<std::string> keys;
    for (size_t i = 0; i < owners.size(); ++i) keys.push_back(PADL(std::to_string(i), 8, U'0'));
    shell::MemorySource source(keys);
    shell::ListScreen ls;
    ls.ROW_G = 5;
    ls.ROW_D = 9;
    ls.COL_L = 45;
    ls.COL_P = 76;
    ls.CURS_L = 45;
    ls.CURS_P = 76;
    ls.INVERS = shell::CCOLINV.get();
    ls.ESC = "13,27,28,1006";
    ls.source = &source;
    // Drawing a line moves the table to that owner, so after the list returns the current row need
    // not be the highlighted one. The width is one space, 30 characters of name and one space, 32
    // in all, matching columns 45 to 76.
    ls.PROC = [&] {
        if (source.eof() || !t.go_to(owners[source.index()]).ok()) return std::string(32, ' ');
        return PADR(" " + LEFT(t.get("NAZ_IMIE").text(), 30) + " ", 32);
    };
    source.go_top();
    uint32_t chosen = 0;
    int row = 5;
    for (;;) {
        ls.DISP = true;
        row = shell::WYBOR(ls, row);
        const int k = s.last_key();
        // Tested first, so that leaving the list never reaches the code that picks an owner.
        if (k == K_ESC || row < 0) break;
        if (k == K_F1) {
            owner_help();
            continue;
        }
        if (k != K_ENTER && k != K_LDBLCLK) continue;
        // Taken from the list's position, not from the table, whose current row depends on what
        // was drawn last.
        const uint32_t recno = owners[source.index()];
        if (!action) {
            chosen = recno;
            break;
        }
        (void)t.go_to(recno);
        // Runs with SPOLKA still open and placed on the picked row, which
        // WLASCICIEL_SKLADKIZUS_DRUK depends on.
        action();
    }
    return chosen;
}

// Takes the owner from the current row of SPOLKA, so it has to be called with that table open and
// positioned. Without the table it returns silently.
void WLASCICIEL_SKLADKIZUS_DRUK() {
    dbf::Table* spolka = shell::workspace().table("SPOLKA");
    if (!spolka) return;
    // Number and name are copied before the other tables are opened, so nothing later depends on
    // the row staying current.
    const uint32_t owner = spolka->recno();
    const std::string name = spolka->get("NAZ_IMIE").text();
    Record data;
    {
        // The company and month tables get aliases of their own, so they open beside any copy
        // already in use. Both belong to this block and close at its end.
        auto firma = shell::open_in_new_area("FIRMA", "FIRMA_ZUSWL");
        if (!firma.ok()) return shell::KOMUN(firma.error().message);
        if (!*firma) return;
        const uint32_t company = data::current_recno();
        if (!(*firma)->go_to(company).ok()) return;
        const std::string company_name = (*firma)->get("NAZWA").text();
        auto dane_mc = shell::open_in_new_area("DANE_MC", "DANE_MC_ZUSWL", {"dane_mc"});
        if (!dane_mc.ok()) return shell::KOMUN(dane_mc.error().message);
        if (!*dane_mc) return;
        auto d = WLASCICIEL_SKLADKIZUS_dane(**dane_mc, owner, company_name, name, data::PARAM_ROK.get(), DOS_C(CODE()));
        if (!d.ok()) return shell::KOMUN(d.error().message);
        // Moved to the outer variable because the result itself ends with the block.
        data = std::move(*d);
    }
    // The tables are closed before the report engine runs.
    shell::call_routine("FRDRUKUJ", {Value(std::string("frf/wykzuswl.frf")), Value(std::move(data))});
}

// The returned number is dropped because it is 0 whenever an action is given.
void WLASCICIEL_SKLADKIZUS() { (void)WLASCICIEL_WYBIERZ(WLASCICIEL_SKLADKIZUS_DRUK); }

void register_owner_routines() {
    shell::register_routine("WLASCICIEL_SKLADKIZUS", [](std::span<const Value>) {
        WLASCICIEL_SKLADKIZUS();
        return Value();
    });
    shell::register_routine("WLASCICIEL_SKLADKIZUS_DRUK", [](std::span<const Value>) {
        WLASCICIEL_SKLADKIZUS_DRUK();
        return Value();
    });
    // The empty braces pass no action, so a caller by name gets the picking form: the record
    // number, or 0 when nobody was chosen.
    shell::register_routine("WLASCICIEL_WYBIERZ", [](std::span<const Value>) {
        return Value(static_cast<long long>(WLASCICIEL_WYBIERZ({})));
    });
}

}  // namespace tvx::zus::ui

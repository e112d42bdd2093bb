/*
 * Asks the user for a printout kind or a register. The printout menu turns a menu position into a
 * letter, and the field functions come in pairs, one writing a hint and one checking PAPIER. The
 * register picker runs WYBOR over the table with the company's bounds given as callbacks and seek
 * keys; its result is the table's position together with the last key.
 */
#include "shell/form_choices.h"

#include "base/xbase.h"
#include "data/company.h"
#include "dbf/dbf.h"
#include "screen/screen.h"
#include "shell/colours.h"
#include "shell/drawing.h"
#include "shell/list_browser.h"
#include "shell/menu.h"
#include "shell/messages.h"
#include "shell/screen_guards.h"
#include "shell/table_access.h"

namespace tvx::shell {

using namespace screen;

std::string MENUDEKLARACJADRUK(int top, bool with_form) {
    std::vector<std::string> items = {"K - Czyste kartki"};
    if (with_form) items.push_back("F - Druk na formularzu");
    items.push_back("E - eDeklaracja");
    const int c = MENUEX(top, 40, items);
    if (c == 0) return "";
    if (c == 1) return "K";
    // Position 2 means "F" only when the form item is in the menu; without it the electronic
    // declaration moves up to 2 and falls through to "X".
    if (with_form && c == 2) return "F";
    return "X";
}

namespace {

bool paper_hint(std::string_view text) {
    hint_line(text);
    return true;
}

bool paper_check(std::string_view allowed, int row, int col) {
    const std::string v = LEFT(PAPIER.get(), 1);
    if (v.size() != 1 || allowed.find(v[0]) == std::string_view::npos) return false;
    Screen& s = current();
    const Attr bright(kWhite, s.standard().bg());
    // The typed letter stays at col and the word is completed behind it. The endings are padded to
    // eight characters so that "artki" wipes out an earlier "ormularz".
    s.write(row, col + 1, v == "K" ? "artki   " : v == "F" ? "ormularz" : "aport   ", bright);
    return true;
}

}  // namespace

bool WKART(int, int) { return paper_hint("Wpisz: K - druk na czystych kartkach , F - druk na formularzu"); }
bool VKART(int row, int col) { return paper_check("KF", row, col); }
bool WKARTV(int, int) { return paper_hint("Wpisz: K-druk na czystych kartkach , F-zadruk formularza"); }
bool VKARTV(int row, int col) { return paper_check("KF", row, col); }
bool WKART2(int, int) { return paper_hint("Wpisz: K-dekl.na czystych kartkach, F-dekl.na formularzu, R-raport"); }
bool VKART2(int row, int col) { return paper_check("KFR", row, col); }

int KAT_REJ_(dbf::Table& registers) {
    Screen& s = current();
    const std::string company = data::IDENT_FIR.get();
    auto outside = [&] {
        return registers.eof() || registers.bof() || registers.get("DEL").text() != "+" ||
               registers.get("FIRMA").text() != company;
    };
    TableSource source(registers);
    if (outside()) source.seek("+" + company);
    if (outside()) {
        KOMUN(" Brak zdefiniowanych rejestrów ");
        s.set_last_key(K_ESC);
        return K_ESC;
    }
    auto saved = ScopedRegion::whole_screen();
    ScopedColour old(COLSTD());
    constexpr int top = 7, left = 24, bottom = 20, right = 70;
    // The box must stand before WYBOR runs, because WYBOR saves this area as the background for
    // rows the list leaves empty.
    s.box(top, left, bottom, right, std::string(kBoxSingle) + " ");
    ListScreen ls;
    ls.ROW_G = top + 1;
    ls.ROW_D = bottom - 1;
    ls.COL_L = left + 1;
    ls.COL_P = right - 1;
    ls.INVERS = pair_text(s.enhanced());
    ls.ESC = "13,27,32,1006,28";
    ls.TOP = outside;
    ls.BOT = outside;
    // STOP and SBOT are seek keys: End seeks SBOT and steps one row back, so its added mark has to
    // sort behind the company's last key.
    ls.STOP = "+" + company;
    ls.SBOT = "+" + company + "■";
    ls.PROC = [&] {
        // Columns 25 to 69 hold 45 characters: 2 for the symbol, a space and 42 for the
        // description.
        return PADR(registers.text("SYMB_REJ"), 2) + " " + PADR(registers.text("OPIS"), ls.COL_P - ls.COL_L - 2);
    };
    ls.source = &source;
    int row = ls.ROW_G;
    int key = K_ESC;
    for (;;) {
        row = WYBOR(ls, row);
        key = s.last_key();
        if (row < 0) {
            key = K_ESC;
            break;
        }
        if (key != K_F1) break;
        WYSWIETLPOMOC({"[↑/↓]...................poprzednia/następna pozycja",
                       "[PgUp/PgDn].............poprzednia/następna strona",
                       "[Home/End]..............pierwsza/ostatnia pozycja", "[Enter].................akceptacja",
                       "[Esc]...................wyjście"});
        ls.DISP = true;
    }
    old.restore();
    saved.restore();
    s.set_last_key(key);
    return key;
}

}  // namespace tvx::shell

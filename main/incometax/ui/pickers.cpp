/*
 * Lets the user pick an owner or a tax office and answers with a record number. The owner list is
 * drawn and run here over the caller's table, which is left on the row where the list ended. The
 * office list belongs to the routine URZEDY_, called by name: the code here places the offices
 * table on a starting row, makes the call and reads the answer from one of three places. The
 * workspace selected before that call is selected again afterwards.
 */
#include "incometax/ui/pickers.h"

#include "base/vars.h"
#include "base/xbase.h"
#include "dbf/dbf.h"
#include "incometax/ui/common.h"
#include "screen/keys.h"
#include "screen/screen.h"
#include "shell/colours.h"
#include "shell/list_browser.h"
#include "shell/routine_registry.h"
#include "shell/screen_guards.h"
#include "shell/table_access.h"

namespace tvx::incometax::ui {

using namespace screen;

uint32_t pick_owner(dbf::Table& t, std::string_view company, int& row) {
    // Padded to three characters to fit FIRMA: "7" becomes "+  7".
    const std::string key = "+" + PADL(company, 3);
    (void)t.set_order(1);
    Screen& s = current();
    shell::ScopedRegion under(8, 44, 17, 77);
    s.box(8, 44, 16, 77, kBoxDouble);
    s.clear(9, 45, 15, 76);
    // The title stands in the top border between its corners.
    s.say(8, 45, PADC(" Podatnik: ", 32, U'═'));
    shell::TableSource source(t);
    shell::ListScreen ls;
    ls.ROW_G = 9;
    ls.ROW_D = 15;
    ls.COL_L = 45;
    ls.COL_P = 76;
    ls.INVERS = shell::CCOLINV.get();
    ls.ESC = "27,28,13,1006";
    ls.TOP = [&t, key] { return t.bof() || (!t.eof() && (t.text("DEL") + t.get("FIRMA").text()) < key); };
    ls.BOT = [&t, key] { return t.eof() || (t.text("DEL") + t.get("FIRMA").text()) != key; };
    ls.STOP = key;
    ls.SBOT = key + "■";
    ls.PROC = [&t] { return " " + PADR(LEFT(t.get("NAZ_IMIE").text(), 30), 30) + " "; };
    ls.source = &source;
    // A table already standing on one of the company's owners stays there, so the list opens on
    // that owner.
    if (t.eof() || t.bof() || (t.text("DEL") + t.get("FIRMA").text()) != key) (void)t.seek(key);
    uint32_t chosen = 0;
    for (;;) {
        ls.DISP = true;
        // Row 9 is the first line inside the frame, so a caller may start with 0. A negative
        // result ends the list with nothing chosen and resets the row.
        row = std::max(row, 9);
        row = shell::WYBOR(ls, row);
        if (row < 0) {
            row = 9;
            break;
        }
        const int k = s.last_key();
        if (k == K_F1) {
            help({"[↑/↓]...................poprzednia/następna pozycja",
                  "[PgUp/PgDn].............poprzednia/następna strona",
                  "[Home/End]..............pierwsza/ostatnia pozycja", "[Enter].................akceptacja",
                  "[Esc]...................wyjście"});
            continue;
        }
        if (k == K_ENTER || k == K_LDBLCLK) chosen = t.recno();
        break;
    }
    return chosen;
}

bool office_picker_present() { return shell::has_routine("URZEDY_"); }

std::optional<uint32_t> pick_office(dbf::Table* urzedy, const Decimal& office, std::string_view typed) {
    if (!office_picker_present() || urzedy == nullptr) {
        shell::not_available("URZEDY_");
        return std::nullopt;
    }
    dbf::Workspace& ws = shell::workspace();
    const int before = ws.current();
    (void)ws.select("URZEDY");
    // On the owner's office, or on the first whose place and name begin as typed.
    const uint32_t recno = static_cast<uint32_t>(office.to_int());
    const std::string wanted = RTRIM(typed);
    bool positioned = false;
    if (recno > 0 && recno <= urzedy->reccount() && urzedy->go_to(recno).ok()) {
        const std::string line = RTRIM(urzedy->text("MIEJSC_US")) + " - " + RTRIM(urzedy->text("URZAD"));
        // The stored office counts only while the text is empty or still its own line; edited text
        // is searched for instead.
        positioned = wanted.empty() || wanted == line;
    }
    if (!positioned) {
        // The office field reads "place - name"; the list's order is place (20) and name.
        const auto dash = wanted.find(" - ");
        // "Radom - Drugi" gives RADOM padded to 20 characters, then DRUGI; text without a dash is
        // searched for as it stands.
        const std::string key = dash == std::string::npos
                                    ? UPPER(wanted)
                                    : PADR(UPPER(wanted.substr(0, dash)), 20) + UPPER(wanted.substr(dash + 3));
        (void)urzedy->seek("+" + key, true);
    }
    // The picker answers with the record number, or sets ZSKARB, or leaves
    // the table on the chosen row; Enter or a double click takes it.
    VarStore::global().erase("ZSKARB");
    const Value r = shell::call_routine("URZEDY_", {Value(static_cast<long long>(urzedy->recno()))});
    const int key = current().last_key();
    ws.select(before);
    // A number returned wins whatever the last key was; the other two answers need Enter or a
    // double click.
    if (r.is_number() && r.number() > Decimal(0)) return static_cast<uint32_t>(r.number().to_int());
    if (key != K_ENTER && key != K_LDBLCLK) return std::nullopt;
    // Erased before the call, so a positive value here was set during it.
    const Decimal z = VarStore::global().get("ZSKARB").number();
    if (z > Decimal(0)) return static_cast<uint32_t>(z.to_int());
    if (!urzedy->eof() && urzedy->text("DEL") == "+") return urzedy->recno();
    return std::nullopt;
}

}  // namespace tvx::incometax::ui

// PARAM_PPLA: the dated pay-tax table TAB_PLA edited as a list; the
// payroll's cache of it is emptied when the screen closes, so the next
// computation reads the changed table.
#include "base/helpers.h"
#include "base/xbase.h"
#include "data/settings.h"
#include "dbf/dbf.h"
#include "payroll/ui/common.h"
#include "payroll/ui/payroll_ui.h"
#include "screen/get.h"
#include "screen/keys.h"
#include "screen/screen.h"
#include "shell/colours.h"
#include "shell/drawing.h"
#include "shell/list_browser.h"
#include "shell/messages.h"
#include "shell/say.h"
#include "shell/screen_guards.h"
#include "shell/settings_screen.h"
#include "shell/table_access.h"
#include "shell/table_edit.h"

namespace tvx::payroll::ui {

namespace {

using namespace screen;

// Edits the dated rows of TAB_PLA directly on the lines of a framed list. PARAM_PPLA() opens the
// table, describes the list and gives edit_table() the actions for adding, changing, deleting and
// restoring defaults. A change goes from line_of() into a Line, through edit_line() on the screen
// row and back by write_line(); an added line starts from the defaults of Line instead. The fixed
// columns tie the headings, the list text and the edit fields together.
constexpr int kFrameLeft = 13, kFrameRight = 78, kFrameTop = 3, kFrameBottom = 16;
constexpr int kListTop = 7, kListBottom = 15, kListLeft = 14, kListRight = 77;
// The edit fields lie over the text of LINIATABPLA(). From 14, ten characters of date, the bar and
// two blanks lead to 27; five of rate, two blanks and the bar to 35; the switches then follow 11
// columns apart.
constexpr int kDateCol = 14, kRateCol = 27, kDeductionCol = 35;
constexpr int kSwitchCols[] = {49, 60, 71};
// Same order as kSwitchCols and Line::switches, which are all walked with one index.
constexpr const char* kSwitches[] = {"OBNIZZUS", "AKTUKS", "AKTPTERM"};

std::string yes_no(bool v) { return v ? "Tak" : "Nie"; }

void draw_frame() {
    Screen& s = current();
    s.clear(3, 12, 22, kCols - 1);
    s.box(kFrameTop, kFrameLeft, kFrameBottom, kFrameRight, kBoxDouble);
    shell::say(4, 14, "   Data   │ Podatek │Odlicz od │Obniż zdro│ Ulga dla │Odrocz.ter");
    shell::say(5, 14, "    od    │    %    │ podatku  │ do 2021  │ kl. śred.│pob.zalicz");
    s.say(6, 14,
          REPLICATE("─", 10) + "┼" + REPLICATE("─", 9) + "┼" + REPLICATE("─", 10) + "┼" + REPLICATE("─", 10) + "┼" +
              REPLICATE("─", 10) + "┼" + REPLICATE("─", 10));
    const char* notes[] = {"Data od - data od kiedy będą obowiązywały parametry.",
                           "Podatek - procent stawki podatku.",
                           "Odlicz od podatku - miesięczna kwota odliczenia od podatku.",
                           "Obniż zdro. do 2021 - obniżenie zdrowotnego to poziomu z 2021 r.",
                           "Ulga dla kl. śred. - czy ma być stosowana ulga dla klasy średniej.",
                           "Odrocz.ter.pob.zalicz - odroczenie terminu poboru zaliczki pod."};
    // Six notes from row 17 end on row 22, the last row cleared above.
    for (int i = 0; i < 6; ++i) shell::say(17 + i, 14, notes[i]);
}

// The values of a line being edited.
struct Line {
    // The starting values also fix the type each get edits: a date, two numbers and, for the
    // switches, one-letter texts that write_line() turns back into logical values.
    Value date = Date(), rate = Decimal(0), deduction = Decimal(0);
    std::array<Value, 3> switches = {Value("N"), Value("N"), Value("N")};
};

Line line_of(const dbf::Table& t) {
    Line v;
    v.date = t.get("DATAOD");
    v.rate = t.get("PODATEK");
    v.deduction = t.get("ODLICZ");
    for (size_t i = 0; i < 3; ++i) v.switches[i] = Value(t.logical(kSwitches[i]) ? "T" : "N");
    return v;
}

// Edits a line on screen row `row`; false after Esc.
bool edit_line(Line& v, int row) {
    Screen& s = current();
    GetList gets;
    gets.add(row, kDateCol, v.date);
    // Both limits are allowed. The picture alone would accept 99.50, which this check refuses.
    gets.add(row, kRateCol, v.rate, "99.99").valid([](Get& g) {
        return g.value().number() >= Decimal(0) && g.value().number() <= Decimal(99);
    });
    gets.add(row, kDeductionCol, v.deduction, "9999999.99");
    for (size_t i = 0; i < 3; ++i) {
        const int col = kSwitchCols[i];
        gets.add(row, col, v.switches[i], "!")
            .when([&s, row, col](Get&) {
                // The list line shows the whole word, "Tak" or "Nie", but only its first letter is
                // edited, so the other two are wiped on entry.
                s.clear(row, col + 1, row, col + 2);
                return true;
            })
            .valid([row, col](Get& g) {
                const std::string letter = ALLTRIM(g.value().text());
                if (letter != "T" && letter != "N") return false;
                // Completes the word again: "N" in column 49 gets "ie" from column 50.
                shell::say(row, col + 1, letter == "T" ? "ak" : "ie");
                return true;
            });
    }
    // After Esc the values typed so far may remain in v, so the caller has to drop it.
    return !shell::READ_(gets).escaped;
}

// Record number 0 means a new line, appended by APP(); another number is positioned and locked
// first. On success the table stands on the written record, and the add action draws its line from
// there.
Status write_line(dbf::Table& t, const Line& v, uint32_t recno) {
    if (recno == 0) {
        TRYV(shell::APP());
    } else {
        TRYV(t.go_to(recno));
        TRYV(shell::BLOKADAR(t));
    }
    // The inner function catches the early returns of TRYV, so that a failed put or commit still
    // reaches unlock_all() and the lock does not stay behind.
    Status st = [&]() -> Status {
        TRYV(t.put("DATAOD", v.date));
        TRYV(t.put("PODATEK", v.rate));
        TRYV(t.put("ODLICZ", v.deduction));
        for (size_t i = 0; i < 3; ++i) TRYV(t.put(kSwitches[i], Value(v.switches[i].text() == "T")));
        return t.commit();
    }();
    t.unlock_all();
    return st;
}

void show_help() {
    const std::vector<std::string> raw = {
        "[↑/↓]...................poprzednia/następna pozycja", "[PgUp/PgDn].............poprzednia/następna strona",
        "[Home/End]..............pierwsza/ostatnia pozycja",   "[Ins]...................wpisywanie",
        "[M].....................modyfikacja pozycji",         "[D].....................przywróć wartości domyślne",
        "[Del]...................kasowanie pozycji",           "[Esc]...................wyjście"};
    std::vector<std::string> lines;
    for (const std::string& l : raw) lines.push_back(PADR("   " + l, 56));
    shell::WYSWIETLPOMOC(lines);
}

// Declining the question and finding no year both return success with nothing restored; only a
// failed restore gives an error.
Status restore_defaults() {
    if (!shell::TNESC("Czy przywrócić domyślną tabelę stawek i parametrów? (Tak/Nie)")) return {};
    data::SettingsContext ctx = shell::settings_context();
    ctx.workspace = &shell::workspace();
    const std::string year = data::DOMPARROK(ctx);
    if (year.empty()) return {};
    auto outcome = data::DOMPARPRZYWROC_TABPLA(ctx, false, year);
    return outcome.ok() ? Status() : Status(outcome.error());
}

}  // namespace

// Formats the row the table stands on and does not move it. With a ten-character date the width is
// 10 + 3 + 5 + 3 + 10 + 3 * 11 = 64, exactly the list's columns 14 to 77.
std::string LINIATABPLA(const dbf::Table& t) {
    std::string line = DTOC(t.date("DATAOD")) + "│  " + STR(t.number("PODATEK"), 5, 2) + "  │" +
                       shell::screen_amount(t.number("ODLICZ"), 10);
    for (const char* f : kSwitches) line += "│   " + yes_no(t.logical(f)) + "    ";
    return line;
}

void PARAM_PPLA() {
    Screen& s = current();
    auto saved = shell::ScopedRegion::whole_screen();
    shell::ScopedColour colour(shell::COLSTD());
    draw_frame();
    {
        // The open waits while another workstation holds the table.
        auto opened = shell::open_in_new_area("TAB_PLA", "TAB_PLA", "tab_pla");
        // A failed open is reported, while an open that gives no table ends quietly. Either way
        // nothing was edited, so the closing steps at the end are skipped.
        if (!opened.ok() || !*opened) {
            if (!opened.ok()) report(opened.error());
            return;
        }
        // The area owns the table for the rest of this block. The actions below hold references to
        // t, s and ls-independent locals, so edit_table() has to run inside the block.
        shell::OpenTable area = std::move(*opened);
        dbf::Table& t = *area;
        (void)t.set_order(1);
        shell::TableSource source(t);
        shell::ListScreen ls;
        ls.ROW_G = kListTop;
        ls.ROW_D = kListBottom;
        ls.COL_L = kListLeft;
        ls.COL_P = kListRight;
        ls.CURS_L = kListLeft;
        ls.CURS_P = kListRight;
        ls.INVERS = shell::CCOLINV.get();
        ls.ESC = "27,22,48,77,109,7,46,28,68,100";
        ls.TOP = [&t] { return t.bof(); };
        ls.BOT = [&t] { return t.eof(); };
        ls.PROC = [&t] { return PADR(LINIATABPLA(t), kListRight - kListLeft + 1); };
        ls.source = &source;
        shell::TableEditKeys keys;
        keys.help = show_help;
        keys.add = [&](int& row) {
            Status result;
            // Successive lines on the list's last row until Esc.
            for (;;) {
                caption(kAdding);
                s.clear(kListBottom, kListLeft, kListBottom, kListRight);
                // Made anew on each pass, so a line does not inherit the values of the one before.
                Line v;
                if (!edit_line(v, kListBottom)) break;
                result = write_line(t, v, 0);
                if (!result.ok()) break;
                // The new line is drawn on the last row and the list scrolled up by one, which
                // frees that row for the next line.
                s.say(kListBottom, kListLeft, PADR(LINIATABPLA(t), kListRight - kListLeft + 1));
                s.scroll(kListTop, kListLeft, kListBottom, kListRight, 1);
            }
            caption("");
            // Adding has moved both the screen row and the table, so both go back to the top
            // together.
            row = kListTop;
            (void)t.go_top();
            return result;
        };
        // Edits a copy of the row, so Esc leaves the table as it was. Afterwards the table is put
        // back on the same record, whatever the outcome.
        keys.change = [&](uint32_t current_recno, int row) {
            Status result;
            caption(kChanging);
            Line v = line_of(t);
            if (edit_line(v, row)) result = write_line(t, v, current_recno);
            (void)t.go_to(current_recno);
            caption("");
            return result;
        };
        keys.remove = [&](uint32_t) {
            Status result;
            caption(kDeleting);
            shell::ScopedColour old(shell::SETCOLOR("*i"));
            const bool yes = shell::TNESC(kAskDelete);
            // The question's colour is given back before the deletion, not at the end of the
            // action.
            old.restore();
            if (yes) {
                // Works on the current row and needs its lock first. The step after the deletion
                // leaves the deleted record; when that was the last one, the table goes back to
                // the bottom instead of staying past the end. The commit follows only a successful
                // deletion.
                result = shell::BLOKADAR(t);
                if (result.ok()) {
                    result = t.delete_record();
                    t.unlock_all();
                    (void)t.skip(1);
                    if (t.eof()) (void)t.go_bottom();
                    if (result.ok()) result = shell::COMMIT_();
                }
            }
            caption("");
            return result;
        };
        keys.defaults = [] { return restore_defaults(); };
        keys.redraw = [] { draw_frame(); };
        shell::edit_table(t, ls, keys);
    }
    // Placed after the block, when the area object is gone and no action can write any more. The
    // cache is emptied even if nothing was changed.
    shell::CLOSE_();
    data::pay_tax_cache_clear(VarStore::global());
}

}  // namespace tvx::payroll::ui

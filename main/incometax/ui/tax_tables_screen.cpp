// TAB_DOCH and TAB_DOCHUKS: the editors of the tax scale and of the relief
// table, one list frame for both (rows 10 to 18 inside a double-line box).
#include "base/helpers.h"
#include "base/xbase.h"
#include "data/folder.h"
#include "data/settings.h"
#include "dbf/dbf.h"
#include "incometax/tax_tables.h"
#include "incometax/ui/common.h"
#include "incometax/ui/incometax_ui.h"
#include "screen/get.h"
#include "screen/keys.h"
#include "screen/screen.h"
#include "shell/colours.h"
#include "shell/list_browser.h"
#include "shell/menu.h"
#include "shell/messages.h"
#include "shell/say.h"
#include "shell/screen_guards.h"
#include "shell/table_access.h"
#include "shell/table_edit.h"

namespace tvx::incometax::ui {
namespace {

using namespace screen;

// One list editor serves two tables: a constant Layout names the table, its index, the frame and
// the headings, and its Kind decides which columns are read, edited and written. editor() opens
// the table, fills a ListScreen and a set of key actions with lambdas, and hands them to
// shell::edit_table, which calls them back. Adding and changing take the same path,
// edit_until_valid and then write_line, where record number 0 means a new line. Errors travel back
// as a Status.
enum class Kind { Scale, Relief };

struct Layout {
    Kind kind;
    const char* table;
    const char* index;
    int left, right;  // frame columns
    const char* head1;
    const char* head2;
};

// Rows 7 and 19 are the borders, 8 and 9 the headings, which leaves nine list lines in between.
constexpr int kTop = 7, kListTop = 10, kListBottom = 18, kBottom = 19;
const Layout kScale{Kind::Scale,
                    "TAB_DOCH",
                    "tab_doch",
                    17,
                    60,
                    "Podstawa │ Podatek │   Data   │   Data",
                    "opodatkow.│    %    │    od    │    do"};
const Layout kRelief{Kind::Relief,
                     "TAB_DOCHUKS",
                     "tab_dochuks",
                     7,
                     72,
                     "Podstawa │ Podstawa │ Mnożnik │  Kwota   │ Mianownik│   Data",
                     "   od    │    do    │         │          │          │    od"};

// The values of a line being edited.
struct Line {
    // The starting values also give a new line's fields their types, numbers here and dates below.
    // The scale uses only a and b of these five.
    Value a = Decimal(0), b = Decimal(0), c = Decimal(0), d = Decimal(0), e = Decimal(0);
    Value from = Date(), to = Date();
};

// Which member stands for which column is settled here; edit_line and write_line must keep the
// same pairing.
Line line_of(dbf::Table& t, const Layout& l) {
    Line v;
    if (l.kind == Kind::Scale) {
        v.a = t.get("PODSTAWA");
        v.b = t.get("PROCENT");
        v.from = t.get("DATAOD");
        v.to = t.get("DATADO");
    } else {
        v.a = t.get("PODSTOD");
        v.b = t.get("PODSTDO");
        v.c = t.get("MNOZNIK");
        v.d = t.get("KWOTA");
        // PROCENT fills the fifth column of the relief table, the one headed Mianownik.
        v.e = t.get("PROCENT");
        v.from = t.get("DATAOD");
    }
    return v;
}

// Formats the record t stands on and does not move the table.
std::string text_of(dbf::Table& t, const Layout& l) {
    if (l.kind == Kind::Scale) {
        ScaleRow r{t.number("PODSTAWA"), t.number("PROCENT"), t.date("DATAOD"), t.date("DATADO"), t.recno()};
        return LINIA2(r);
    }
    ReliefRow r{t.number("PODSTOD"),
                t.number("PODSTDO"),
                t.number("MNOZNIK"),
                t.number("KWOTA"),
                t.number("PROCENT"),
                t.date("DATAOD"),
                t.recno()};
    return TAB_DOCHUKSLINIA(r);
}

void draw_frame(const Layout& l) {
    Screen& s = current();
    s.clear(kTop, l.left, kBottom, l.right);
    s.box(kTop, l.left, kBottom, l.right, kBoxDouble);
    shell::say(kTop + 1, l.left + 1, l.head1);
    shell::say(kTop + 2, l.left + 1, l.head2);
}

// Edits a line on screen row `row`; false after Esc.
bool edit_line(const Layout& l, Line& v, int row) {
    GetList gets;
    const int c0 = l.left + 1;
    if (l.kind == Kind::Scale) {
        // A bound of 0 is allowed, as the lowest step of a scale starts there, while the rate next
        // to it must be above 0.
        gets.add(row, c0, v.a, "9999999.99").valid([](Get& g) { return g.value().number() >= Decimal(0); });
        gets.add(row, c0 + 13, v.b, "99.99").valid([](Get& g) { return g.value().number() > Decimal(0); });
        gets.add(row, c0 + 21, v.from);
        gets.add(row, c0 + 32, v.to);
    } else {
        gets.add(row, c0, v.a, "9999999.99");
        gets.add(row, c0 + 11, v.b, "9999999.99");
        gets.add(row, c0 + 22, v.c, "999999.99");
        gets.add(row, c0 + 32, v.d, "9999999.99");
        gets.add(row, c0 + 46, v.e, "99.99");
        gets.add(row, c0 + 54, v.from);
    }
    // After Esc v may hold half-typed values; the callers then drop it unwritten.
    return !shell::READ_(gets).escaped;
}

Status write_line(dbf::Table& t, const Layout& l, const Line& v, uint32_t recno) {
    // The puts below go to the current record, so each branch has to leave the right one current.
    if (recno == 0) {
        TRYV(shell::DOPAP(t));
    } else {
        // The record is sought again because read_scale may have moved the table since the edit
        // began.
        TRYV(t.go_to(recno));
        TRYV(shell::BLOKADAR(t));
    }
    // The lambda confines TRYV to the puts: a failed one ends only the lambda, and unlock_all
    // below still runs.
    Status st = [&]() -> Status {
        if (l.kind == Kind::Scale) {
            TRYV(t.put("PODSTAWA", v.a));
            TRYV(t.put("PROCENT", v.b));
            TRYV(t.put("DATAOD", v.from));
            return t.put("DATADO", v.to);
        }
        TRYV(t.put("PODSTOD", v.a));
        TRYV(t.put("PODSTDO", v.b));
        TRYV(t.put("MNOZNIK", v.c));
        TRYV(t.put("KWOTA", v.d));
        TRYV(t.put("PROCENT", v.e));
        return t.put("DATAOD", v.from);
    }();
    if (st.ok()) st = t.commit();
    t.unlock_all();
    return st;
}

// Edits until the line is complete and not a repeated scale row; false after Esc.
bool edit_until_valid(dbf::Table& t, const Layout& l, Line& v, int row, uint32_t recno) {
    // v keeps what was typed, so a refused line comes back for correction with its values in
    // place.
    for (;;) {
        if (!edit_line(l, v, row)) return false;
        if (l.kind == Kind::Relief) return true;
        auto rows = read_scale(t);
        if (!rows.ok()) {
            report(rows.error());
            return false;
        }
        // The date and the bound make the repeat, not the rate: 85528 at 17 is refused after 85528
        // at 32 with the same start date. recno tells the check which row is being edited, so a
        // changed line is not held against itself.
        if (!scale_row_repeated(*rows, v.from.date(), v.a.number(), recno)) return true;
        shell::KOM(3, 0, "Takie dane już istnieją");
    }
}

void show_help() {
    help({"[↑/↓]...................poprzednia/następna pozycja", "[PgUp/PgDn].............poprzednia/następna strona",
          "[Home/End]..............pierwsza/ostatnia pozycja", "[Ins]...................wpisywanie",
          "[M].....................modyfikacja pozycji", "[D].....................przywróć wartości domyślne",
          "[Del]...................kasowanie pozycji", "[Esc]...................wyjście"});
}

Status restore_defaults(const Layout& l) {
    // A refusal is no error, so an empty Status goes back and nothing is reported.
    if (!shell::TNESC("Czy przywrócić domyślną tabelę stawek podatku ? (Tak/Nie)")) return {};
    data::SettingsContext ctx{
        VarStore::global(), data::folder_or_current(shell::data_folder()), {}, &shell::workspace()};
    // The restoring functions put their questions through these callbacks, which tie them to the
    // screen.
    ctx.ui.ask = [](std::string_view q) { return shell::TNESC(q); };
    ctx.ui.menuex = [](int top, int left, const std::vector<std::string>& items) {
        return shell::MENUEX(top, left, items);
    };
    const std::string year = data::DOMPARROK(ctx);
    // No year means nothing to restore, again without an error.
    if (year.empty()) return {};
    auto outcome = l.kind == Kind::Scale ? data::DOMPARPRZYWROC_TABDOCH(ctx, false, year)
                                         : data::DOMPARPRZYWROC_TABDOCHUKS(ctx, false, year);
    return outcome.ok() ? Status() : Status(outcome.error());
}

// The lambdas below capture locals by reference, so they are good only while edit_table runs
// inside this call.
void editor(const Layout& l) {
    auto opened = shell::open_in_new_area(l.table, l.table, l.index);
    if (!opened.ok()) {
        report(opened.error());
        return;
    }
    if (!*opened) return;
    shell::OpenTable area = std::move(*opened);
    dbf::Table& t = *area;
    (void)t.set_order(1);
    Screen& s = current();
    auto saved = shell::ScopedRegion::whole_screen();
    shell::ScopedColour colour(shell::COLSTD());
    draw_frame(l);
    shell::TableSource source(t);
    shell::ListScreen ls;
    ls.ROW_G = kListTop;
    ls.ROW_D = kListBottom;
    ls.COL_L = l.left + 1;
    ls.COL_P = l.right - 1;
    ls.INVERS = shell::CCOLINV.get();
    ls.ESC = "13,27,22,48,77,109,7,46,28,68,100";
    ls.TOP = [&t] { return t.bof(); };
    ls.BOT = [&t] { return t.eof(); };
    // Padded to the inside of the frame, 42 columns for the scale and 64 for the relief table, so
    // a shorter line covers all of a longer one.
    ls.PROC = [&] { return PADR(text_of(t, l), l.right - l.left - 1); };
    ls.source = &source;
    shell::TableEditKeys keys;
    keys.help = show_help;
    keys.add = [&](int& row) {
        Status result;
        // Successive lines at the foot of the box until Esc.
        for (;;) {
            caption(kAdding);
            s.clear(kListBottom, l.left + 1, kListBottom, l.right - 1);
            // A fresh Line for each round, so nothing carries over from the one just stored.
            Line v;
            // Esc leaves result as the last successful write set it, or empty if nothing was
            // added.
            if (!edit_until_valid(t, l, v, kListBottom, 0)) break;
            result = write_line(t, l, v, 0);
            if (!result.ok()) break;
            row = kListBottom;
            ls.DISP = true;
            (void)shell::DISP(ls, row);
            // Moves the stored line up to row 17 and frees the bottom row for the next entry.
            s.scroll(kListTop, l.left + 1, kListBottom, l.right - 1, 1);
        }
        caption("");
        return result;
    };
    keys.change = [&](uint32_t current_recno, int row) {
        Status result;
        caption(kChanging);
        Line v = line_of(t, l);
        if (edit_until_valid(t, l, v, row, current_recno)) result = write_line(t, l, v, current_recno);
        (void)t.go_to(current_recno);
        caption("");
        return result;
    };
    keys.remove = [&](uint32_t) {
        Status result;
        if (shell::TNESC(kAskDelete)) {
            result = shell::BLOKADAR(t);
            if (result.ok()) {
                result = t.delete_record();
                if (result.ok()) result = t.commit();
                // Runs after a failed delete or commit too, so the lock does not outlast the
                // attempt.
                t.unlock_all();
            }
            // The next row, or the one before at the end.
            (void)t.skip(1);
            if (t.eof()) (void)t.go_bottom();
        }
        return result;
    };
    keys.defaults = [&] { return restore_defaults(l); };
    keys.redraw = [&] { draw_frame(l); };
    shell::edit_table(t, ls, keys);
}

}  // namespace

void TAB_DOCH() { editor(kScale); }
void TAB_DOCHUKS() { editor(kRelief); }

}  // namespace tvx::incometax::ui

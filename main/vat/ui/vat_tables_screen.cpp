/*
 * Lets the user browse and edit the tables of VAT rates, one domestic and one for EU countries.
 * Both go through a single editor, which a Layout adapts in columns, number format and the country
 * field. Each pass of its loop lists the live rows afresh, runs the list browser, and acts on the
 * key that ended it by adding, changing, deleting or restoring rows. The helpers share one open
 * table and move its record pointer freely, so code that needs a certain record must go to it
 * first. Errors from an action are shown and the loop goes on.
 */
#include "vat/ui/vat_tables_screen.h"

#include <algorithm>
#include <cstdio>
#include <vector>

#include "base/helpers.h"
#include "base/vars.h"
#include "base/xbase.h"
#include "data/dictionary.h"
#include "data/folder.h"
#include "data/settings.h"
#include "data/table_maintenance.h"
#include "vat/vat_rates.h"
#include "dbf/dbf.h"
#include "screen/get.h"
#include "screen/screen.h"
#include "shell/colours.h"
#include "shell/list_browser.h"
#include "shell/messages.h"
#include "shell/say.h"
#include "shell/screen_guards.h"
#include "shell/table_access.h"

namespace tvx::vat {

namespace {

using screen::current;

enum class Kind { Domestic, Eu };

// The alias also gives the file name: in lower case with ".dbf" added.
struct Layout {
    Kind kind;
    const char* alias;
    int left, right;  // frame columns
};

// First and last row of the list. The frame runs from row 0 to 21, the headings take rows 1 and 2,
// and the EU table shows a country name on row 22.
constexpr int kTop = 3, kBottom = 20;
const Layout kDomestic{Kind::Domestic, "TAB_VAT", 17, 62};
const Layout kEu{Kind::Eu, "TAB_VATUE", 15, 64};

// A row being edited.
struct RowValues {
    Value kraj = std::string("  ");
    Value oddnia = Date();
    Value a = Decimal(0), b = Decimal(0), c = Decimal(0), d = Decimal(0);
};

// Creates the table when its file is not found, then opens it. Any failure is returned to the
// caller, which shows it.
Result<std::unique_ptr<dbf::Table>> open_table(const std::filesystem::path& folder, const Layout& l) {
    const auto dir = data::folder_or_current(folder);
    const std::string file = LOWER(l.alias) + ".dbf";
    auto path = data::find_file(dir, file);
    if (!path) {
        TRYV(data::DBFUTWORZTABELE(LOWER(l.alias), dir / file));
        path = dir / file;
    }
    auto t = TRY(dbf::Table::open(*path));
    TRYV(data::SETIND(*t, l.alias, {}));
    return t;
}

// The live rows in the list's order: newest date first; the EU table by
// country, then newest date first.
std::vector<uint32_t> live_rows(dbf::Table& t, const Layout& l) {
    struct Row {
        std::string key;
        uint32_t recno;
    };
    std::vector<Row> rows;
    (void)t.set_order(0);
    for (uint32_t r = 1; r <= t.reccount(); ++r) {
        // A row counts as live only if it can be read, carries no deletion mark and has "+" in
        // DEL.
        if (!t.go_to(r).ok() || t.deleted() || t.text("DEL") != "+") continue;
        char k[16];
        // Subtracting the date turns ascending text order into newest first: 20240101 gives
        // 79759898 and the older 20110101 gives 79889898. The leading "0" lets a blank date parse
        // as 0, so it gets 99999999 and sorts last.
        std::snprintf(k, sizeof k, "%08d", 99999999 - std::stoi("0" + DTOS(t.date("ODDNIA"))));
        rows.push_back({(l.kind == Kind::Eu ? PADR(t.text("KRAJ"), 2) : std::string()) + k, r});
    }
    // Rows with equal keys keep their record order, so the list does not shuffle between passes.
    std::stable_sort(rows.begin(), rows.end(), [](const Row& x, const Row& y) { return x.key < y.key; });
    std::vector<uint32_t> out;
    for (const Row& r : rows) out.push_back(r.recno);
    return out;
}

// Domestic rates are shown as whole numbers and EU rates with two decimals: 23 against 23.00.
std::string rate_text(const Decimal& v, Kind kind) { return kind == Kind::Domestic ? STR(v, 2) : STR(v, 5, 2); }

std::string line_of(dbf::Table& t, const Layout& l) {
    std::string s = " ";
    if (l.kind == Kind::Eu) s += PADR(t.text("KRAJ"), 2) + "  ";
    s += DTOC(t.date("ODDNIA"));
    for (const char* f : {"STAWKA_A", "STAWKA_B", "STAWKA_C", "STAWKA_D"})
        s += "  " + PADL(rate_text(t.number(f), l.kind), 6);
    return s;
}

void draw_frame(const Layout& l) {
    auto& scr = current();
    scr.clear(kTop - 2, l.left, kBottom + 2, l.right);
    scr.box(kTop - 3, l.left, kBottom + 1, l.right, screen::kBoxDouble);
    std::string h1 = " ", h2 = " ";
    if (l.kind == Kind::Eu) {
        h1 += "Kraj";
        h2 += "    ";
    }
    h1 += PADR(l.kind == Kind::Eu ? " Stawka" : "Stawka", l.kind == Kind::Eu ? 11 : 10);
    h2 += PADR(l.kind == Kind::Eu ? " od dnia" : "od dnia", l.kind == Kind::Eu ? 11 : 10);
    const char* heads[4][2] = {{"A", "podsta"}, {"B", "obnizo"}, {"C", "dodatk"}, {"D", "dod.2"}};
    for (auto& h : heads) {
        h1 += "  " + PADL(h[0], 6);
        h2 += "  " + PADL(h[1], 6);
    }
    scr.say(kTop - 2, l.left + 1, h1);
    scr.say(kTop - 1, l.left + 1, h2);
}

// Fills the entry fields of a row and reads them; false after Esc or when
// the row would repeat another row's date (and country).
bool edit_row(dbf::Table& t, const Layout& l, RowValues& v, uint32_t own_recno) {
    auto& scr = current();
    // Rows 21 to 24 cover the entry box and the country name that the country check writes on row
    // 24, so one restore removes both.
    shell::ScopedRegion under(21, 0, 24, 79);
    const int row = 22;
    scr.clear(21, 0, 24, 79);
    scr.box(21, l.left, 23, l.right, screen::kBoxSingle);
    screen::GetList gets;
    int col = l.left + 2;
    if (l.kind == Kind::Eu) {
        gets.add(row, col, v.kraj, "@!").valid([&](screen::Get& g) {
            const std::string code = ALLTRIM(g.value().text());
            if (!KRAJUE(code)) {
                shell::KOM(3, 0, "Wpisz kod kraju Unii Europejskiej");
                return false;
            }
            shell::say(24, l.left + 2, PADR(KRAJUENAZWA(code), 30));
            return true;
        });
        col += 4;
    }
    gets.add(row, col, v.oddnia, "@D 9999.99.99").valid([&](screen::Get& g) {
        const Date d = g.value().date();
        // Takes the country just typed in the earlier field; padding makes it comparable with the
        // stored two-character text.
        const std::string kraj = l.kind == Kind::Eu ? PADR(v.kraj.text(), 2) : std::string();
        // This search leaves the table on some other record, which is why write_row goes to its
        // record again. Record numbers start at 1, so an own_recno of 0 excludes no row.
        for (uint32_t r : live_rows(t, l)) {
            if (r == own_recno || !t.go_to(r).ok()) continue;
            if (t.date("ODDNIA") == d && (l.kind == Kind::Domestic || PADR(t.text("KRAJ"), 2) == kraj)) {
                shell::KOM(3, 0, "Takie dane już istnieją");
                return false;
            }
        }
        return true;
    });
    col += 12;
    const char* picture = l.kind == Kind::Domestic ? "99" : "99.99";
    for (Value* rate : {&v.a, &v.b, &v.c, &v.d}) {
        // The offsets put the entry under the rate column of the list. With a ten-character date
        // the first domestic rate ends at column 36, so its two-digit field starts at 17 + 2 + 12
        // + 4 = 35; the five-character EU field starts at 15 + 2 + 4 + 12 + 1 = 34 and ends at 38.
        gets.add(row, col + (l.kind == Kind::Domestic ? 4 : 1), *rate, picture);
        col += 8;
    }
    const auto result = screen::read(gets);
    under.restore();
    return !result.escaped;
}

// A lock the program's routines could not have without a screen to wait on
// is this room's busy error.
Status locked(Status s, const Layout& l) {
    if (!s.ok() && s.error().code == dbf::kErrBusy)
        return Error(kErrVatTable, std::string("Zbiór ") + l.alias + " jest zajęty");
    return s;
}

// Record 0 means a new row, which is appended; any other number is gone to and locked before its
// fields are written.
Status write_row(dbf::Table& t, const RowValues& v, const Layout& l, uint32_t recno) {
    if (recno == 0) {
        TRYV(locked(shell::DOPAP(t), l));
    } else {
        TRYV(t.go_to(recno));
        TRYV(locked(shell::BLOKADAR(t), l));
    }
    // TRYV returns from the enclosing function, here the lambda, so a failed put or commit still
    // reaches unlock_all below.
    Status st = [&]() -> Status {
        // Without the "+" live_rows would skip the row and it would never appear in the list.
        TRYV(t.put("DEL", Value("+")));
        if (l.kind == Kind::Eu) TRYV(t.put("KRAJ", Value(UPPER(v.kraj.text()))));
        TRYV(t.put("ODDNIA", v.oddnia));
        TRYV(t.put("STAWKA_A", v.a));
        TRYV(t.put("STAWKA_B", v.b));
        TRYV(t.put("STAWKA_C", v.c));
        TRYV(t.put("STAWKA_D", v.d));
        return t.commit();
    }();
    t.unlock_all();
    return st;
}

Status delete_row(dbf::Table& t, const Layout& l, uint32_t recno) {
    TRYV(t.go_to(recno));
    TRYV(locked(shell::BLOKADAR(t), l));
    Status st = [&]() -> Status {
        // The row gets both "-" in DEL and the deletion mark; live_rows leaves it out for either
        // one.
        TRYV(t.put("DEL", Value("-")));
        TRYV(t.delete_record());
        return t.commit();
    }();
    t.unlock_all();
    return st;
}

void help(const Layout& l) {
    std::vector<std::string> lines = {
        "[PgUp/PgDn].............poprzednia/następna strona", "[Home/End]..............pierwsza/ostatnia pozycja",
        "[Ins]...................wpisywanie", "[M].....................modyfikacja pozycji",
        "[Del]...................kasowanie pozycji"};
    if (l.kind == Kind::Eu) lines.push_back("[D].....................przywróć wartości domyślne");
    lines.push_back("[Esc]...................wyjście");
    shell::WYSWIETLPOMOC(lines);
}

// Declining the question or getting no year counts as success with nothing restored, so the editor
// shows no error.
Status restore_defaults(dbf::Workspace& ws, const std::filesystem::path& folder) {
    if (!shell::TNESC("Czy przywrócić domyślną tabelę stawek ? (Tak/Nie)")) return {};
    // The editor's own workspace is passed along, so the restore works with the table already open
    // there.
    data::SettingsContext ctx{VarStore::global(), data::folder_or_current(folder), {}, &ws};
    ctx.ui.ask = [](std::string_view q) { return shell::TNESC(q); };
    const std::string year = data::DOMPARROK(ctx);
    if (year.empty()) return {};
    auto outcome = data::DOMPARPRZYWROC_TABVATUE(ctx, false, year);
    return outcome.ok() ? Status() : Status(outcome.error());
}

// An error on opening is both shown and returned. After that, write, delete and restore errors are
// shown and cleared, so leaving with Esc returns success even if one of them failed.
Status editor(const std::filesystem::path& folder, const Layout& l) {
    auto opened = open_table(folder, l);
    if (!opened.ok()) {
        shell::KOMUN(opened.error().message);
        return std::move(opened).error();
    }
    dbf::Workspace ws;
    ws.use(1, std::move(opened).value(), l.alias);
    // Borrowed from the workspace, which owns the table, so t must not be used once its area is
    // closed.
    dbf::Table& t = *ws.table(1);
    auto& scr = current();
    auto saved = shell::ScopedRegion::whole_screen();
    shell::ScopedColour colour(shell::COLSTD());
    draw_frame(l);
    int row = kTop;
    Status result;
    for (;;) {
        // Read again on every pass, so an added, changed or deleted row shows at once in its
        // sorted place.
        std::vector<uint32_t> rows = live_rows(t, l);
        std::vector<std::string> keys;
        for (size_t i = 0; i < rows.size(); ++i) {
            // The browser only sees positions, such as "00000012" for the thirteenth row. Zero
            // padding keeps text order equal to list order, and src.index() leads back to the
            // record number in rows.
            keys.push_back(PADL(std::to_string(i), 8, U'0'));
        }
        shell::MemorySource src(keys);
        shell::ListScreen ls;
        ls.ROW_G = kTop;
        ls.ROW_D = kBottom;
        ls.COL_L = l.left + 1;
        ls.COL_P = l.right - 1;
        ls.INVERS = "N/W";
        // Codes of the keys that end the browser, for instance 77 and 109 for M and m. A key
        // handled below needs its code here too. Enter (13) has no branch and simply starts
        // another pass.
        ls.ESC = "13,27,22,48,77,109,7,46,28,68,100";
        ls.source = &src;
        // Called by the browser for a line's text; it moves the table to that record. Padding
        // fills the width between the borders, so a shorter line leaves no remains of a longer
        // one.
        ls.PROC = [&] {
            if (src.eof() || !t.go_to(rows[src.index()]).ok()) return std::string();
            return PADR(line_of(t, l), l.right - l.left - 1);
        };
        // Shows the full name of the highlighted row's country under the frame, and blanks that
        // line when no row can be read.
        ls.PROC_SPE = [&] {
            if (l.kind != Kind::Eu) return;
            std::string name;
            if (!src.eof() && !rows.empty() && t.go_to(rows[src.index()]).ok()) name = KRAJUENAZWA(t.text("KRAJ"));
            shell::say(kBottom + 2, l.left + 1, PADC(name, l.right - l.left - 1));
        };
        src.go_top();
        int key;
        uint32_t current_recno = 0;
        if (rows.empty()) {
            scr.clear(kTop, l.left + 1, kBottom, l.right - 1);
            key = scr.inkey(screen::kWaitForever);
            // With no rows to browse, a key other than Esc, F1 or D counts as Ins, so the first
            // row can be entered straight away.
            if (key != screen::K_ESC && key != screen::K_F1 && key != 'D' && key != 'd') key = screen::K_INS;
        } else {
            row = shell::WYBOR(ls, row);
            key = scr.last_key();
            // Stays 0 when the list is empty, which keeps the change and delete branches from
            // running without a row.
            current_recno = rows[src.index()];
        }
        if (key == screen::K_ESC) break;
        if (key == screen::K_F1) {
            help(l);
            continue;
        }
        if (key == screen::K_INS || key == '0') {
            RowValues v;
            v.oddnia = Date::today();
            // A new domestic row starts with the rates 23, 8, 5 and 7; an EU row keeps a blank
            // country and zero rates.
            if (l.kind == Kind::Domestic)
                v = {std::string("  "), Date::today(), Decimal(23), Decimal(8), Decimal(5), Decimal(7)};
            if (edit_row(t, l, v, 0)) result = write_row(t, v, l, 0);
        } else if ((key == 'M' || key == 'm') && current_recno) {
            TRYV(t.go_to(current_recno));
            // The row stays locked while it is changed; it is read again once locked.
            shell::EditLock lock(t);
            // If the lock was not obtained, nothing is edited and the list comes up again.
            if (lock.held()) {
                RowValues v{t.get("KRAJ"),     t.get("ODDNIA"),   t.get("STAWKA_A"),
                            t.get("STAWKA_B"), t.get("STAWKA_C"), t.get("STAWKA_D")};
                // The domestic table does not use the country, so whatever was read for it is
                // replaced by blanks.
                if (l.kind == Kind::Domestic) v.kraj = std::string("  ");
                if (edit_row(t, l, v, current_recno)) result = write_row(t, v, l, current_recno);
            }
        } else if ((key == screen::K_DEL || key == '.') && current_recno) {
            if (shell::TNESC("   Czy skasować? (T/N)   ")) result = delete_row(t, l, current_recno);
        } else if ((key == 'D' || key == 'd') && l.kind == Kind::Eu) {
            result = restore_defaults(ws, folder);
        }
        // result outlives the pass, so it is cleared once shown; otherwise the same error would
        // come up again after the next key.
        if (!result.ok()) {
            shell::KOMUN(result.error().message);
            result = {};
        }
    }
    ws.close_all();
    return {};
}

}  // namespace

Status TAB_VAT(const std::filesystem::path& folder) { return editor(folder, kDomestic); }
Status TAB_VATUE(const std::filesystem::path& folder) { return editor(folder, kEu); }

}  // namespace tvx::vat

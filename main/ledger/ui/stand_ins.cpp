/*
 * Lets the user pick one of the company's descriptions from a framed list and hands back its text
 * and column. The check for any description also positions the table: it sets the order and seeks
 * the company's key, and the picker starts from the record that seek found. The list's limits, its
 * row text and the final read all work on the current record of that one table.
 */
#include "ledger/ui/stand_ins.h"

#include "base/codec.h"
#include "base/helpers.h"
#include "base/vars.h"
#include "base/xbase.h"
#include "data/dictionary.h"
#include "data/settings_vars.h"
#include "ledger/ledger.h"
#include "screen/screen.h"
#include "shell/array_editor.h"
#include "ledger/ui/oper_internal.h"
#include "shell/colours.h"
#include "shell/drawing.h"
#include "shell/letters.h"
#include "shell/list_browser.h"
#include "shell/messages.h"

namespace tvx::ledger::ui {
namespace {

using namespace screen;

// The rows of one key prefix of a table in its controlling order, for the
// list browser.
struct PrefixList {
    dbf::Table& t;
    std::string prefix;  // UTF-8, as the table's seek takes it
    // The prefix in the code page of the index keys: the comparisons below are by bytes, and its
    // length can differ from the UTF-8 one.
    std::string cp852;

    PrefixList(dbf::Table& table, std::string p) : t(table), prefix(std::move(p)), cp852(from_utf8(prefix)) {}
    bool in() const { return !t.eof() && !t.bof() && t.current_key().compare(0, cp852.size(), cp852) == 0; }
    // The callbacks keep this object and ls keeps src by address, so both must outlive the
    // browsing.
    void fill(shell::ListScreen& ls, shell::TableSource& src) const {
        ls.TOP = [this] { return !t.eof() && t.current_key().compare(0, cp852.size(), cp852) < 0; };
        ls.BOT = [this] { return t.eof() || t.current_key().compare(0, cp852.size(), cp852) > 0; };
        ls.STOP = prefix;
        ls.SBOT = prefix + "■";
        ls.source = &src;
    }
};

// Runs a framed list; true when a row was accepted with Enter or a double click.
bool pick(shell::ListScreen& ls, int top, int left, int bottom, int right, std::string_view keys_line) {
    Screen& s = current();
    const Region saved = s.save(0, 0, kRows - 1, kCols - 1);
    const std::string colour = shell::COLSTD();
    s.box(top, left, bottom, right, kBoxSingle);
    s.fill(top + 1, left + 1, bottom - 1, right - 1, U' ', s.standard());
    s.write(kRows - 1, 0, PADC(shell::polish_letters(keys_line), kCols), s.standard());
    ls.ROW_G = top + 1;
    ls.ROW_D = bottom - 1;
    ls.COL_L = left + 1;
    ls.COL_P = right - 1;
    ls.CURS_L = left + 1;
    ls.CURS_P = right - 1;
    ls.INVERS = "N/W";
    ls.ESC = "13,27,32,1006";
    const int row = shell::WYBOR(ls, ls.ROW_G);
    // The row alone does not mean a choice: the key that closed the list decides, so Esc on a row
    // gives false.
    const int key = s.last_key();
    s.restore(saved);
    shell::SETCOLOR(colour);
    return row >= 0 && (key == K_ENTER || key == K_LDBLCLK);
}

}  // namespace

bool has_descriptions(Books& books) {
    // A failed order or seek counts as no description. On success the table is left on the
    // company's first one, which TRESC_ relies on.
    dbf::Table& t = books.tresc();
    return t.set_order("tresc").ok() && t.seek("+" + books.context().IDENT_FIR).ok() && t.found();
}

std::optional<Record> TRESC_(Books& books) {
    dbf::Table& t = books.tresc();
    if (!has_descriptions(books)) return std::nullopt;
    PrefixList rows(t, "+" + books.context().IDENT_FIR);
    shell::ListScreen ls;
    shell::TableSource src(t);
    rows.fill(ls, src);
    ls.PROC = [&t] {
        return " " + PADR(t.text("RODZAJ"), 1) + " ░ " + PADR(t.text("TRESC"), 30) + "     " +
               KWOTA(t.number("STAN"), 14, 2);
    };
    if (!pick(ls, 5, 8, 20, 71, "  [Enter]-akceptacja  ")) return std::nullopt;
    Record r;
    // Read after the list has closed, so the table must still stand on the chosen row.
    r.set("TRESC", Value(LEFT(t.text("TRESC"), 30)));
    r.set("KOLUMNA", Value(t.text("KOLUMNA")));
    return r;
}

}  // namespace tvx::ledger::ui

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
    std::string cp852;

    PrefixList(dbf::Table& table, std::string p) : t(table), prefix(std::move(p)), cp852(from_utf8(prefix)) {}
    bool in() const { return !t.eof() && !t.bof() && t.current_key().compare(0, cp852.size(), cp852) == 0; }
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
    const int key = s.last_key();
    s.restore(saved);
    shell::SETCOLOR(colour);
    return row >= 0 && (key == K_ENTER || key == K_LDBLCLK);
}

}  // namespace

std::optional<Record> KONTRAHZNAJDZ(Books& books, std::string_view nip) {
    const std::string n = ALLTRIM(nip);
    if (n.empty()) return std::nullopt;
    dbf::Table& k = books.kontr();
    const int order = k.order();
    const uint32_t here = k.recno();
    std::optional<Record> out;
    if (k.set_order("kontr1").ok() && k.seek("+" + books.context().IDENT_FIR + PADR(n, 15)).ok() && k.found()) {
        Record r;
        r.set("nazwa", Value(PADR(k.text("NAZWA"), 200)));
        r.set("adres", Value(PADR(k.text("ADRES"), 200)));
        r.set("export", Value(k.text("EXPORT").empty() ? "N" : k.text("EXPORT")));
        r.set("ue", Value(k.text("UE").empty() ? "N" : k.text("UE")));
        r.set("kraj", Value(k.text("KRAJ").empty() ? "PL" : k.text("KRAJ")));
        out = std::move(r);
    }
    (void)k.set_order(order);
    if (here <= k.reccount()) (void)k.go_to(here);
    return out;
}

std::optional<Record> KONTR_(Books& books, std::string_view nip, std::string_view name, std::string_view address) {
    dbf::Table& k = books.kontr();
    const std::string company = books.context().IDENT_FIR;
    if (!k.set_order("kontr").ok() || !k.seek("+" + company).ok() || !k.found()) {
        shell::KOMUN(" Brak kontrahentów w katalogu ");
        current().set_last_key(K_ESC);
        return std::nullopt;
    }
    bool placed = false;
    if (!ALLTRIM(nip).empty() && k.set_order("kontr1").ok() &&
        k.seek("+" + company + PADR(ALLTRIM(nip), 15)).ok() && k.found()) {
        const uint32_t r = k.recno();
        placed = k.set_order("kontr").ok() && k.go_to(r).ok();
    }
    if (!placed) {
        (void)k.set_order("kontr");
        (void)k.seek("+" + company + PADR(name, 15) + PADR(address, 15), true);
        if (k.eof() || k.get("FIRMA").text() != company) (void)k.seek("+" + company);
    }
    PrefixList rows(k, "+" + company);
    shell::ListScreen ls;
    shell::TableSource src(k);
    rows.fill(ls, src);
    ls.PROC = [&k] {
        return PADR(k.text("NAZWA"), 32) + " " + PADR(k.text("ADRES"), 29) + " " + PADR(k.text("NR_IDENT"), 13) +
               " " + PADR(k.text("EXPORT"), 1);
    };
    std::string keys = "[Enter]-akceptacja";
    if (data::PARAM_AUT.get() == "T") keys += "  [Spacja]-nowy";
    if (!pick(ls, 4, 0, 20, 79, keys)) return std::nullopt;
    Record r;
    for (std::string_view f : {"NAZWA", "ADRES", "NR_IDENT", "EXPORT", "UE", "KRAJ"}) r.set(std::string(f), k.get(f));
    return r;
}

bool has_descriptions(Books& books) {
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
    r.set("TRESC", Value(LEFT(t.text("TRESC"), 30)));
    r.set("KOLUMNA", Value(t.text("KOLUMNA")));
    return r;
}

}  // namespace tvx::ledger::ui

/*
 * Supplies the payroll screens with refusals and questions about dates, lock callbacks for the
 * table routines, lookups of the current company, tax year and last ledger month, and a browsable
 * list held in memory. Company and year are read from the settings at each call, so nothing is
 * cached here. The list turns its line count into numbered keys, gives the browser a source over
 * them, and builds the text of a line with the caller's function from the source's current index.
 */
#include "payroll/ui/common.h"

#include <algorithm>

#include "base/codec.h"
#include "base/xbase.h"
#include "data/company.h"
#include "data/settings_vars.h"
#include "dbf/dbf.h"
#include "payroll/payouts.h"
#include "screen/colour.h"
#include "screen/get.h"
#include "screen/keys.h"
#include "screen/screen.h"
#include "shell/colours.h"
#include "shell/drawing.h"
#include "shell/messages.h"
#include "shell/screen_guards.h"
#include "shell/table_access.h"

namespace tvx::payroll::ui {

bool employment_dates_taken(const Date& hired, screen::Get& left) {
    auto refusal = employment_refusal(hired, left.value().date());
    if (refusal) shell::KOMUN(refusal->message);
    return !refusal;
}

bool payout_year_accepted(const Date& day, std::string_view pit4) {
    if (day.empty() || day.year() == tax_year()) return true;
    return shell::TNESC("Data wypłaty spoza roku " + std::to_string(tax_year()) + ": podatek trafi do PIT-4 za " +
                        pit4_shown(pit4) + ". Przyjąć? (T/N)");
}

void hint(std::string_view text) {
    screen::Screen& s = screen::current();
    shell::ScopedColour old(shell::COLINF());
    s.clear(24, 0, 24, screen::kCols - 1);
    if (!text.empty()) shell::CENTER(24, text);
}

AppendLock append_lock() {
    return [](dbf::Table& t) { return shell::DOPAP(t); };
}

TableLock table_lock() {
    return [](dbf::Table& t) { return shell::BLOKADAPRO(t); };
}

int last_ledger_month() {
    const bool flat = data::ZRYCZALT.get() == "T";
    auto opened = shell::open_in_new_area(flat ? "EWID" : "OPER", "OSTMC", {}, flat ? "EWID" : "OPER", true);
    if (!opened.ok() || !*opened) return 1;
    shell::OpenTable t = std::move(*opened);
    const std::string key = "+" + company();
    if (!t->set_order(flat ? "ewid2" : "oper2").ok()) return 1;
    (void)t->seek(key + "■", true);
    // A seek beyond the company's rows stops on whatever follows them, so one step back gives the
    // last of them; when nothing follows, the bottom row is taken.
    if (t->eof()) (void)t->go_bottom();
    else (void)t->skip(-1);
    // With no ledger rows of its own the company ends up here on a foreign row, so mark and
    // company are checked before the month is read.
    if (t->bof() || t->eof() || t->text("DEL") != "+" || t->get("FIRMA").text() != company()) return 1;
    const int m = static_cast<int>(VAL(t->get("MC").text()).to_int());
    return m >= 1 && m <= 12 ? m : 1;
}

std::string company() { return data::IDENT_FIR.get().empty() ? "  0" : PADL(data::IDENT_FIR.get(), 3); }

int tax_year() { return static_cast<int>(VAL(data::PARAM_ROK.get()).to_int()); }

}  // namespace tvx::payroll::ui

namespace tvx::payroll::ui {

IndexList::IndexList(size_t count, int top, int left, int bottom, int right, std::string exit_keys,
                     std::function<std::string(size_t)> line)
    : m_line(std::move(line)) {
    std::vector<std::string> keys;
    for (size_t i = 0; i < count; ++i) keys.push_back(PADL(std::to_string(i), 8, U'0'));
    m_source = std::make_unique<shell::MemorySource>(std::move(keys));
    m_ls.ROW_G = top;
    m_ls.ROW_D = bottom;
    m_ls.COL_L = left;
    m_ls.COL_P = right;
    m_ls.CURS_L = left;
    m_ls.CURS_P = right;
    // The bar is the inverse colours' pair (their enhanced part): their
    // standard part is the list's own colour and would not show.
    screen::ColourSpec inverse;
    inverse.apply(shell::CCOLINV.get());
    m_ls.INVERS = screen::pair_text(inverse.enhanced());
    m_ls.ESC = std::move(exit_keys);
    m_ls.source = m_source.get();
    const int width = right - left + 1;
    // The lambda keeps this, so the object must not be moved once it is built.
    m_ls.PROC = [this, width] { return m_source->eof() ? std::string() : PADR(m_line(m_source->index()), width); };
    m_source->go_top();
}

int IndexList::browse(int row) {
    m_ls.DISP = true;
    return shell::WYBOR(m_ls, row);
}

int IndexList::entry_key(int& row) {
    screen::Screen& s = screen::current();
    if (!empty()) {
        row = browse(row);
        return s.last_key();
    }
    const int k = s.inkey(screen::kWaitForever);
    return k == screen::K_ESC || k == screen::K_F1 ? k : screen::K_INS;
}

}  // namespace tvx::payroll::ui

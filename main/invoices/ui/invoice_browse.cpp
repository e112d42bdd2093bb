#include "invoices/ui/invoice_browse.h"

#include "base/helpers.h"
#include "base/xbase.h"
#include "dbf/dbf.h"
#include "invoices/ui/fakturyn_internal.h"
#include "ledger/books.h"
#include "ledger/ui/ledger_ui.h"
#include "screen/get.h"
#include "screen/screen.h"
#include "shell/colours.h"
#include "shell/messages.h"
#include "shell/screen_guards.h"
#include "shell/table_access.h"

namespace tvx::invoices::ui {

using namespace screen;

void caption(std::string_view text) {
    auto& scr = current();
    const shell::ScopedColour colour(shell::COLSTA());
    scr.say(23, 0, REPLICATE("■", 80));
    if (!text.empty()) scr.say(23, (80 - static_cast<int>(LEN(text))) / 2, text);
}

void hint(std::string_view text) { current().say(24, 0, PADR(text, 80)); }

std::string five(int n) { return PADL(std::to_string(n), 5, '0'); }

namespace {

// A search's question on row 24, its field after the label, under the
// caption " S Z U K A N I E "; false after Esc.
bool ask_search(std::string_view label, Value& value, const char* picture) {
    caption(" S Z U K A N I E ");
    hint(label);
    GetList gets;
    gets.add(24, static_cast<int>(LEN(label)) + 1, value, picture);
    const bool escaped = shell::READ_(gets).escaped;
    hint("");
    return !escaped;
}

}  // namespace

void InvoiceBrowse::redisplay() {
    show_row();
    caption("");
}

void InvoiceBrowse::month_rows() { m_list.assign(working_month_rows(m_table, m_order, st())); }

void InvoiceBrowse::follow(int rec_no) {
    month_rows();
    m_list.set_at(position_of(m_table, m_list.rows(), rec_no));
}

bool InvoiceBrowse::current_row() { return !m_list.empty() && m_table.go_to(m_list.current()).ok(); }

int InvoiceBrowse::month_days() const { return working_month_days(m_b.state()); }

Date InvoiceBrowse::day_date(std::string_view day) const { return working_month_day(m_b.state(), day); }

void InvoiceBrowse::find_day() {
    Value day = std::string("  ");
    if (!ask_search("Dzień:", day, "99") || ALLTRIM(day.text()).empty()) return;
    const int wanted = static_cast<int>(VAL(day.text()).to_int());
    m_list.seek(m_table, [wanted](const dbf::Table& t) { return VAL(t.text("DZIEN")).to_int() >= wanted; });
}

void InvoiceBrowse::find_number(std::string_view order) {
    Value number = Decimal(0);
    if (!ask_search("Numer faktury:", number, "99999")) return;
    if (!m_table.set_order(order).ok() ||
        !m_table.seek("+" + st().IDENT_FIR + "F" + STR(number.number(), 5), true).ok() || m_table.eof()) {
        (void)current_row();
        return;
    }
    if (const auto hit = m_list.index_of(m_table.recno())) m_list.set_at(*hit);
    else shell::KOMUN(" Faktura nr " + five(static_cast<int>(number.number().to_int())) + " nie jest z tego miesiąca ");
}

Status run_invoice_screen(const InvoiceScreenOptions& options,
                          const std::function<Status(InvoiceBooks&, ledger::Books&)>& run) {
    dbf::Workspace ws;
    auto books = InvoiceBooks::OPENOPER(ws, options.folder, options.state);
    if (!books.ok()) {
        shell::KOMUN(books.error().message);
        return std::move(books).error();
    }
    // The contractor and description pickers work on the same tables.
    auto lb = ledger::OPENOPER(ws, options.folder, "REJS", ledger::ui::program_context());
    if (!lb.ok()) {
        shell::KOMUN(lb.error().message);
        return std::move(lb).error();
    }
    Status st;
    {
        const shell::ScopedColour colour(shell::COLSTD());
        st = run(**books, *lb);
    }
    ws.close_all();
    return st;
}

}  // namespace tvx::invoices::ui

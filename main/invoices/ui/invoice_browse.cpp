/*
 * Carries the shared actions of the invoice screens over a list of the working month's rows. The
 * list holds record numbers, and an action on a row first moves the table to the record the list
 * stands on. The list does not follow the table by itself, so posting and deleting read it again
 * before the screen goes on. Searches only move the position within it. Copying to and from the
 * document buffer goes through the same table and the caller's posting function.
 * run_invoice_screen opens the tables all this needs and closes them when the screen ends.
 */
#include "invoices/ui/invoice_browse.h"

#include <algorithm>

#include "base/helpers.h"
#include "base/xbase.h"
#include "dbf/dbf.h"
#include "invoices/ui/fakturyn_internal.h"
#include "ledger/books.h"
#include "ledger/errors.h"
#include "ledger/ui/ledger_ui.h"
#include "screen/get.h"
#include "screen/screen.h"
#include "shell/colours.h"
#include "shell/error_handler.h"
#include "shell/doc_buffer.h"
#include "shell/messages.h"
#include "shell/say.h"
#include "shell/screen_guards.h"
#include "shell/table_access.h"

namespace tvx::invoices::ui {

using namespace screen;

// The frame is drawn first and the text over its middle: the 17 characters of " S Z U K A N I E "
// start at column (80 - 17) / 2 = 31.
void caption(std::string_view text) {
    auto& scr = current();
    const shell::ScopedColour colour(shell::COLSTA());
    scr.say(23, 0, REPLICATE("■", 80));
    if (!text.empty()) shell::say(23, (80 - static_cast<int>(LEN(text))) / 2, text);
}

// Padding to 80 wipes what the row held before, so an empty text clears it.
void hint(std::string_view text) { shell::say(24, 0, PADR(text, 80)); }

std::string five(int n) { return PADL(std::to_string(n), 5, '0'); }

void line_help(bool arrows) {
    std::vector<std::string> lines = {"[PgUp/PgDn].............poprzednia/następna strona",
                                      "[Home/End]..............pierwsza/ostatnia pozycja",
                                      "[Ins]...................dopisanie pozycji do faktury ",
                                      "[M].....................modyfikacja pozycji",
                                      "[Del]...................kasowanie pozycji",
                                      "[Esc]...................koniec edycji pozycji faktury"};
    if (arrows) lines.insert(lines.begin(), "[↑/↓]...................poprzednia/następna pozycja");
    shell::WYSWIETLPOMOC(lines);
}

namespace {

// A search's question on row 24, its field after the label, under the
// caption " S Z U K A N I E "; false after Esc.
bool ask_search(std::string_view label, Value& value, const char* picture) {
    caption(" S Z U K A N I E ");
    hint(label);
    GetList gets;
    // One blank is left after the label: "Numer faktury:" has 14 characters, so its field starts
    // at column 15.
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

// The rows are read before the position is looked up, since a row just posted is not in the old
// list.
void InvoiceBrowse::follow(int rec_no) {
    month_rows();
    m_list.set_at(position_of(m_table, m_list.rows(), rec_no));
}

// The empty test comes first, so current() is asked only of a list with rows. Success leaves the
// table on that record, ready for its fields to be read.
bool InvoiceBrowse::current_row() { return !m_list.empty() && m_table.go_to(m_list.current()).ok(); }

int InvoiceBrowse::month_days() const { return working_month_days(m_b.state()); }

Date InvoiceBrowse::day_date(std::string_view day) const { return working_month_day(m_b.state(), day); }

void InvoiceBrowse::find_day() {
    Value day = std::string("  ");
    if (!ask_search("Dzień:", day, "99") || ALLTRIM(day.text()).empty()) return;
    const int wanted = static_cast<int>(VAL(day.text()).to_int());
    // With rows on days 3, 7 and 12, asking for 5 stops at the row of day 7.
    m_list.seek(m_table, [wanted](const dbf::Table& t) { return VAL(t.text("DZIEN")).to_int() >= wanted; });
}

void InvoiceBrowse::find_number(std::string_view order) {
    Value number = Decimal(0);
    if (!ask_search("Numer faktury:", number, "99999")) return;
    // The key holds the number right-aligned in five places, so 12 is sought as three blanks and
    // "12". When the search fails the table goes back to the row shown, without a message.
    if (!m_table.set_order(order).ok() ||
        !m_table.seek("+" + st().IDENT_FIR + "F" + STR(number.number(), 5), true).ok() || m_table.eof()) {
        (void)current_row();
        return;
    }
    // The list holds the working month alone, so a record found in the table but not in the list
    // belongs to another month.
    if (const auto hit = m_list.index_of(m_table.recno())) m_list.set_at(*hit);
    else shell::KOMUN(" Faktura nr " + five(static_cast<int>(number.number().to_int())) + " nie jest z tego miesiąca ");
}

// On the 31st, with a working month of 30 days, this gives "30".
std::string InvoiceBrowse::today_day() const { return std::to_string(std::min(Date::today().day(), month_days())); }

bool InvoiceBrowse::month_closed() {
    // Only a successful answer of "not closed" lets the caller go on; an error falls through to
    // the message.
    if (auto closed = m_b.books().month_closed(st().MIESIAC); closed.ok() && !*closed) return false;
    shell::KOM(3, 0, ledger::kMsgClosedMonth);
    return true;
}

bool InvoiceBrowse::today_month_confirmed() {
    const int today_month = Date::today().month();
    return m_list.empty() || today_month == st().MIESIAC.number() ||
           shell::TNESC(" Jest " + UPPER(ALLTRIM(MIESIAC(today_month))) + " - jesteś pewny? (T/N) ");
}

bool InvoiceBrowse::posted(const Result<Posted>& saved, bool ins, int number, std::string_view renumbered) {
    if (!saved.ok()) {
        shell::KOMUN(saved.error().message);
        month_rows();
        return false;
    }
    // Only a new document is checked: if 12 was offered and 13 taken, the message ends in "00013".
    if (ins && saved->NUMER != number) shell::KOMUN(std::string(renumbered) + five(saved->NUMER) + " ");
    follow(saved->REC_NO);
    return true;
}

void InvoiceBrowse::delete_row(const std::function<Status()>& erase) {
    if (!shell::TNESC("   Czy skasować? (T/N)   ")) return;
    const Status s = erase();
    if (!s.ok()) shell::KOMUN(s.error().message);
    // Read again after a failed erase too, so the list shows what the table really holds.
    month_rows();
}

void InvoiceBrowse::row_to_buffer(std::string_view kind) {
    auto document = FAKTURYN_POBIERZDOK(m_b);
    if (!document.ok()) {
        shell::report_read_error(document.error());
        return;
    }
    shell::store_in_buffer(kind, std::move(*document));
    shell::KOM(2, 0, "Dokument został skopiowany");
}

void InvoiceBrowse::rows_to_buffer(std::string_view kind, const std::function<bool()>& skip) {
    if (!shell::TNESC("Czy skopiować wszytkie faktury do bufora? (Tak/Nie)")) return;
    int count = 0;
    for (uint32_t r : m_list.rows()) {
        // skip() takes no argument and judges the row the table stands on, so it must run after
        // go_to(). Rows left out here are not counted.
        if (!m_table.go_to(r).ok() || (skip && skip())) continue;
        auto document = FAKTURYN_POBIERZDOK(m_b);
        if (!document.ok()) {
            shell::report_read_error(document.error());
            // A read error ends the copying, but documents already stored stay in the buffer and
            // in the count reported.
            break;
        }
        shell::store_in_buffer(kind, std::move(*document));
        ++count;
    }
    shell::KOM(2, 0, "Skopiowano " + std::to_string(count) + " dokumentów");
}

void InvoiceBrowse::all_from_buffer_posted(std::string_view kind,
                                           const std::function<Result<Posted>(const Record&)>& post) {
    const Value& documents = shell::BUFOR_DOK().get(kind);
    if (!documents.is_list() || documents.list().empty()) {
        shell::KOMUN("Brak dokumentów w buforze");
        return;
    }
    if (!shell::TNESC("Czy wstawić wsystkie faktury z bufora? (Tak/Nie)")) return;
    hint("Dodawanie dokumentów... Proszę czekać...");
    // The loop runs over a copy, so it does not depend on the buffer staying unchanged while
    // `post` works.
    const std::vector<Value> held = documents.list();
    int last = 0;
    for (const Value& d : held) {
        auto saved = post(d.record());
        if (!saved.ok()) {
            shell::KOMUN(saved.error().message);
            // Documents posted before the refusal stay posted, and `last` still leads the screen
            // to the latest of them.
            break;
        }
        last = saved->REC_NO;
    }
    hint("");
    // Zero means nothing was posted, and the screen then keeps its list and position.
    if (last) follow(last);
}

Status run_invoice_screen(const InvoiceScreenOptions& options,
                          const std::function<Status(InvoiceBooks&, ledger::Books&)>& run) {
    // Declared first so that it outlives both sets of books, which work on its tables.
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
    // The books still exist here but their tables are closed, so nothing may use them after this;
    // only the screen's status is handed back.
    ws.close_all();
    return st;
}

}  // namespace tvx::invoices::ui

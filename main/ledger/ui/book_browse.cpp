/*
 * Lists one book's rows for the working month and turns keys into entry, copying, deletion and
 * buffer work. start_month ties the list description to the table and has to run before step,
 * which moves by that description. Whatever differs between books, such as entering, refusing or
 * erasing a row, is left to virtual methods that the key handlers here call. run_book_screen
 * prepares the context and the tables and hands the books to the screen it is given.
 */
#include "ledger/ui/book_browse.h"

#include "base/codec.h"
#include "data/dictionary.h"
#include "dbf/dbf.h"
#include "ledger/ui/ledger_ui.h"
#include "ledger/ui/oper_internal.h"
#include "screen/keys.h"
#include "screen/screen.h"
#include "shell/doc_buffer.h"
#include "shell/messages.h"
#include "shell/table_access.h"

namespace tvx::ledger::ui {

using namespace screen;

namespace {

constexpr int kCtrlDel = 403;

// The card keys the list browser moves by, one for each step.
int card_key(shell::Step s) {
    switch (s) {
        case shell::Step::Previous: return K_PGUP;
        case shell::Step::Next: return K_PGDN;
        case shell::Step::First: return K_HOME;
        case shell::Step::Last: return K_END;
    }
    return 0;
}

}  // namespace

// Index keys are bytes in the table's code page, so the UTF-8 month key is converted before the
// two are compared. Off either end of the table the answer is no.
bool BookBrowse::in_month() {
    if (m_table.eof() || m_table.bof()) return false;
    const std::string k = m_table.current_key();
    const std::string p = from_utf8(month_key());
    return k.compare(0, p.size(), p) == 0;
}

void BookBrowse::message(std::string_view text, double seconds) { shell::KOM(seconds, 0, text); }

bool BookBrowse::reserved_refused() {
    if (!DOCSYS(m_table)) return false;
    message(docsys_message(reserved_prefix(m_table.get("NUMER").text())), 4);
    return true;
}

void BookBrowse::start_month() {
    // The source is a member because the list description keeps a bare pointer to it, which later
    // steps still use.
    m_src.emplace(m_table);
    m_ls.source = &*m_src;
    const std::string prefix = month_key();
    m_ls.STOP = prefix;
    // The block sign is byte 254 in code page 852, so this bound sorts behind keys that continue
    // the prefix with a digit or a plain letter.
    m_ls.SBOT = prefix + "■";
    m_ls.TOP = [this] {
        return !m_table.eof() && !in_month() && !m_table.bof() && m_table.current_key() < from_utf8(month_key());
    };
    m_ls.BOT = [this] { return m_table.eof() || (!in_month() && m_table.current_key() > from_utf8(month_key())); };
    m_ls.PROC = [this] {
        show_row();
        return std::string();
    };
    if (!in_month()) (void)m_table.seek(prefix, true);
}

void BookBrowse::step(shell::Step s) { (void)shell::STER(m_ls, card_key(s)); }

std::optional<shell::Step> BookBrowse::step_of(int key) const {
    switch (key) {
        case '9':
        case K_MWFORWARD: return shell::Step::Previous;
        case '3':
        case K_MWBACKWARD: return shell::Step::Next;
        case '7': return shell::Step::First;
        case '1': return shell::Step::Last;
        default: return BrowseScreen::step_of(key);
    }
}

int BookBrowse::wait_key() { return current().read_key(); }

bool BookBrowse::own_key(int key, bool) {
    switch (key) {
        case kCtrlDel: remove_rows(Deletion::CtrlDel); return true;
        case K_CTRL_PGUP:
        case K_CTRL_PGDN:
            // The key counts as handled even when the setting rules out moving, so the caller is
            // told true and nothing happens.
            if (ctx().PARAM_KSLP != "3") return true;
            if (Status st = move_row(key == K_CTRL_PGUP ? -1 : 1); !st.ok()) message(st.error().message);
            return true;
        default: return false;
    }
}

void BookBrowse::insert() {
    // Added documents follow one another until Esc.
    while (edit(Start::Blank, nullptr)) {}
}

void BookBrowse::modify() {
    // Asked here to spare a claim on a row that may not be changed, and once more under the claim,
    // because another workstation may have altered the row in between.
    if (refused()) return;
    // The row stays claimed while it is changed, read again once claimed;
    // its record lock is the posting's, taken in the posting's lock order.
    shell::EditClaim lock(m_table);
    if (!lock.held() || refused()) return;
    edit(Start::Change, nullptr);
}

void BookBrowse::copy() {
    if (!refused()) edit(Start::Copy, nullptr);
}

void BookBrowse::from_buffer() {
    bool correction = false;
    if (auto d = shell::BUFOR_DOK_WYBIERZ(kind(), correction)) edit(Start::Buffer, &*d);
}

void BookBrowse::to_buffer() {
    if (reserved_refused()) return;
    shell::store_in_buffer(kind(), document(m_table));
    message("Dokument został skopiowany", 2);
}

void BookBrowse::all_to_buffer() {
    ui::all_to_buffer(rows(), kind(), [this](const dbf::Table& row) { return document(row); });
}

void BookBrowse::search() {
    combined_search(rows(), searches_contractor(), [this] { show_row(); });
}

void BookBrowse::find_day() { ui::find_day(rows()); }

void BookBrowse::remove_rows(Deletion kind) {
    // Not from under a change form open on another workstation.
    std::optional<shell::EditClaim> claim;
    // Outside the month, as on an empty list, no claim is taken and delete_row is still called.
    // The optional keeps a claim alive until the deletion has returned.
    if (in_month() && !claim.emplace(m_table).held()) return;
    delete_row(
        rows(), [&] { return deletion_refusal(kind); }, [&] { return erase(kind); });
}

void run_book_screen(data::Session& session, std::string_view table,
                     const std::function<void(Books, dbf::Table&)>& run) {
    Context ctx = program_context();
    ctx.LICZBA = 1;
    LPSTART(session, ctx);
    ScreenTables tables(session.workspace);
    auto books = OPENOPER(session.workspace, session.folder, table, ctx);
    // A failed OPENOPER passes its error on into book, so the single check below covers both the
    // opening and the table lookup.
    auto book = books.ok() ? books->table(table) : Result<dbf::Table*>(books.error());
    if (!book.ok()) {
        shell::KOMUN(book.error().message);
        return;
    }
    run(std::move(*books), **book);
}

}  // namespace tvx::ledger::ui

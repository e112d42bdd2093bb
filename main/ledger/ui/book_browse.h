// The frame the ledger's screen OPER and the flat-rate record's RYCZ share
// (private to the room): the working month's rows of their book, browsed on
// the table itself in its order, and the keys both screens have.
#pragma once

#include <functional>
#include <optional>
#include <string>
#include <string_view>

#include "base/result.h"
#include "base/value.h"
#include "ledger/books.h"
#include "ledger/ledger.h"
#include "ledger/ui/entry_helpers.h"
#include "shell/browse_screen.h"
#include "shell/list_browser.h"

namespace tvx::data {
struct Session;
}

namespace tvx::ledger::ui {

class BookBrowse : public shell::BrowseScreen {
public:
    // `table` is the book OPENOPER opened into the books' workspace.
    BookBrowse(data::Session& session, Books books, dbf::Table& table)
        : m_session(session), m_books(std::move(books)), m_table(table) {}

protected:
    // What an entry starts from: a blank document, the current row (changed,
    // or copied into a new one) or a document of the buffer.
    enum class Start { Blank, Change, Copy, Buffer };

    // The book's own parts.
    virtual std::string_view kind() const = 0;                 // the buffer's kind: "oper", "rycz"
    virtual Record document(const dbf::Table& row) const = 0;  // a row as a buffer document
    // Enters and posts one document; true when it was posted.
    virtual bool edit(Start start, const Record* document) = 0;
    // The current row is not to be changed or copied: says why and is true.
    virtual bool refused() = 0;
    // The deletion's refusal (Del, Ctrl+Del) and the deletion.
    virtual Status deletion_refusal(Deletion kind) = 0;
    virtual Status erase(Deletion kind) = 0;
    // Ctrl+PgUp/PgDn: the row moved among its day's rows (-1 up, 1 down).
    virtual Status move_row(int direction) = 0;
    // The combined search asks for the contractor too.
    virtual bool searches_contractor() const = 0;

    dbf::Table& table() { return m_table; }
    const Context& ctx() const { return m_books.context(); }
    std::string month_key() const { return "+" + ctx().IDENT_FIR + ctx().MIESIAC.key(); }
    bool in_month();
    MonthRows rows() { return {m_table, month_key()}; }
    void message(std::string_view text, double seconds = 3);
    // A row of another module's number says whose it is; true then.
    bool reserved_refused();
    // The browse set on the month: the table on its first row unless it
    // stands in the month already.
    void start_month();

    bool has_rows() override { return in_month(); }
    void step(shell::Step s) override;
    // The keypad's 9, 3, 7 and 1 and the mouse wheel step too.
    std::optional<shell::Step> step_of(int key) const override;
    // The program's hot keys work while the book is browsed.
    int wait_key() override;
    bool own_key(int key, bool on_row) override;
    // The shared keys, in the order BrowseScreen lists them.
    void insert() override;
    void modify() override;
    void copy() override;
    void remove() override { remove_rows(Deletion::Del); }
    void to_buffer() override;
    void all_to_buffer() override;
    void from_buffer() override;
    void search() override;
    void find_day() override;

    data::Session& m_session;
    Books m_books;

private:
    void remove_rows(Deletion kind);

    dbf::Table& m_table;
    shell::ListScreen m_ls;
    std::optional<shell::TableSource> m_src;
};

// Opens the working month's books over `table` ("OPER", "EWID") in the
// session's work areas and runs the screen `run` makes over them; the
// tables opened for it are closed again afterwards.
void run_book_screen(data::Session& session, std::string_view table,
                     const std::function<void(Books, dbf::Table&)>& run);

}  // namespace tvx::ledger::ui

// The frame the invoice screens share (private to the room): the working
// month's rows of their table one at a time, the keys they handle alike
// and the caption and hint rows.
#pragma once

#include <functional>
#include <string>
#include <string_view>

#include "base/date.h"
#include "invoices/invoices.h"
#include "invoices/ui/invoices_ui.h"
#include "ledger/fwd.h"
#include "shell/browse_screen.h"

namespace tvx::invoices::ui {

// Row 23: the mode caption over the frame of "■" ("" the frame alone).
void caption(std::string_view text);
// Row 24: a hint over the whole row.
void hint(std::string_view text);
// A document number as the screens show it ("00012").
std::string five(int n);
// F1 of the invoice line editors; `arrows` lists the keys that move by one
// line too.
void line_help(bool arrows);

class InvoiceBrowse : public shell::BrowseScreen {
public:
    // The screen browses `table` in `order`, whose keys start with "+", the
    // company and the month.
    InvoiceBrowse(const InvoiceScreenOptions& o, InvoiceBooks& b, ledger::Books& lb, dbf::Table& table,
                  std::string_view order)
        : m_o(o), m_b(b), m_lb(lb), m_table(table), m_order(order) {}

protected:
    bool has_rows() override { return !m_list.empty(); }
    bool at_row() override { return current_row(); }
    void step(shell::Step s) override { m_list.step(s); }
    // The row under a bare caption row.
    void redisplay() override;
    // F10: the day asked on row 24; its first row or a later one, else the
    // month's last row.
    void find_day() override;

    const ledger::PostingState& st() { return m_b.state(); }
    // The month's rows read again.
    void month_rows();
    // The month's rows read again, on the invoice numbered `rec_no` (the
    // last one when none is).
    void follow(int rec_no);
    // The table on the row shown; false when there is none.
    bool current_row();
    int month_days() const;
    Date day_date(std::string_view day) const;
    // F9: the number asked on row 24, sought in the table's `order`; one of
    // another month is said to be so.
    void find_number(std::string_view order);
    // Today's day of the month, the month's last when today is later.
    std::string today_day() const;

    // A closed month takes no entry and no deletion: says so and is true,
    // also when the month cannot be told.
    bool month_closed();
    // A new document while today is in another month than the working one
    // is asked for once the month has rows: the question names today's
    // month, so the user is reminded which month it is while the screen
    // shows the working month's.  False when the user declines.
    bool today_month_confirmed();
    // What a posting leaves: a refusal shown and the rows read again (false),
    // or the screen on the posted row (true), a new document that took
    // another number than `number` being told so after `renumbered`.
    bool posted(const Result<Posted>& saved, bool ins, int number, std::string_view renumbered);
    // Del on a row: asked, then erased by `erase`; the rows read again.
    void delete_row(const std::function<Status()>& erase);
    // F5: the row as the buffer's document of `kind`.
    void row_to_buffer(std::string_view kind);
    // Shift+F5: after asking, the month's rows (but those `skip` leaves out)
    // copied into the buffer as documents of `kind`.
    void rows_to_buffer(std::string_view kind, const std::function<bool()>& skip = {});
    // F7: after asking, every buffer document of `kind` posted by `post`; the
    // first refusal ends it, and the screen follows the last one posted.
    void all_from_buffer_posted(std::string_view kind, const std::function<Result<Posted>(const Record&)>& post);

    const InvoiceScreenOptions& m_o;
    InvoiceBooks& m_b;
    ledger::Books& m_lb;
    shell::RowList m_list;

private:
    dbf::Table& m_table;
    std::string m_order;
};

// Opens the books the invoice screens work on, in a workspace of their
// own, and runs the screen `run` makes over them in the standard colour;
// the colour is given back afterwards.
Status run_invoice_screen(const InvoiceScreenOptions& options,
                          const std::function<Status(InvoiceBooks&, ledger::Books&)>& run);

}  // namespace tvx::invoices::ui

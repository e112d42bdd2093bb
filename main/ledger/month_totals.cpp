// Month totals (SUMA_MC): one row per company and month, moved by every
// posting under the row's lock.
#include <array>

#include "base/xbase.h"
#include "data/book_columns.h"
#include "ledger/books.h"
#include "ledger/errors.h"
#include "ledger/month_totals.h"
#include "ledger/register_common.h"

namespace tvx::ledger {

namespace {

// Sizes the array below at compile time. Both must use the same caption test, or the fill would
// not match the size.
constexpr size_t kShownLedgerFields = [] {
    size_t n = 0;
    for (const data::LedgerColumn& c : data::kLedgerColumns) n += c.caption.empty() ? 0 : 1;
    return n;
}();

constexpr auto kLedgerFields = [] {
    std::array<MonthTotalField, kShownLedgerFields> out{};
    size_t n = 0;
    for (const data::LedgerColumn& c : data::kLedgerColumns)
        if (!c.caption.empty()) out[n++] = {c.total, c.field, c.column, c.other_column, c.caption, {}};
    return out;
}();

// Takes all record columns, unlike the ledger list; one with column number 0 stays in the list but
// gets an empty caption.
constexpr auto kFlatRateFields = [] {
    std::array<MonthTotalField, data::kRecordColumnCount> out{};
    for (size_t i = 0; i < out.size(); ++i) {
        const data::RecordColumn& c = data::kRecordColumns[i];
        out[i] = {c.total, c.field, c.column, 0, {}, c.column ? c.label : std::string_view()};
    }
    return out;
}();

}  // namespace

std::span<const MonthTotalField> month_total_fields(bool flat_rate) {
    if (flat_rate) return kFlatRateFields;
    return kLedgerFields;
}

// Zero is turned away first, since it also marks a column without a number and could otherwise
// match one. In the ledger, column and other_column lead to the same total.
std::string_view month_total_field(int64_t column, bool flat_rate) {
    if (column == 0) return {};
    if (flat_rate) {
        const data::RecordColumn* c = data::record_column(static_cast<int>(column));
        return c ? c->total : std::string_view();
    }
    for (const data::LedgerColumn& c : data::kLedgerColumns)
        if (c.column == column || c.other_column == column) return c.total;
    return {};
}

// "13" gives column 13; a blank, zero or fractional text such as "13.5" gives an empty name, which
// AKTKOL takes as nothing to add.
std::string_view total_field(std::string_view column, bool flat_rate) {
    const Decimal n = VAL(ALLTRIM(column));
    if (n != n.trunc(0) || n.is_zero()) return {};
    return month_total_field(n.to_int(), flat_rate);
}

// Puts SUMA_MC on the month's row and locks it. add_total names no month and writes to the current
// row, so this must come first.
Status open_month_totals(Posting& p, Month month) {
    Books& books = p.books();
    dbf::Table& sm = *TRY(books.suma_mc());
    const std::string& company = books.context().IDENT_FIR;
    const std::string mc = month.key();
    const std::string key = "+" + company + mc;
    // Skips the seek when the table already stands on the live row of this company and month.
    const bool here = !sm.eof() && !sm.deleted() && sm.text("DEL") == "+" && sm.get("FIRMA").text() == company &&
                      sm.get("MC").text() == mc;
    bool found = here;
    if (!here) {
        TRYV(sm.set_order(1));
        TRYV(sm.seek(key));
        found = sm.found();
    }
    if (!found) {
        // Every company is created with its twelve rows; a folder that lost
        // one gets it back rather than losing the month's amounts.
        TRY(p.app(sm));
        TRYV(p.put(sm, "FIRMA", Value(company)));
        TRYV(p.put(sm, "MC", Value(mc)));
    } else {
        TRYV(p.lock_record(sm));
    }
    // Read after the lock is taken, so the answer cannot change before the totals are written. It
    // is noted even when the posting is then refused.
    const bool closed = sm.logical("ZAMEK");
    p.note_month_closed(month, closed);
    if (closed) return closed_month();
    return {};
}

// Reads the current value and writes back the sum, which relies on the row being locked. A zero
// delta writes nothing.
Status add_total(Posting& p, std::string_view field, const Decimal& delta) {
    if (delta.is_zero()) return {};
    dbf::Table& sm = *TRY(p.books().suma_mc());
    return p.put(sm, field, Value(sm.number(field) + delta));
}

// A column without a total is skipped as success. A negative sign takes the amount back: -1 with
// 100 subtracts 100.
Status AKTKOL(Posting& p, int sign, std::string_view column, const Decimal& amount) {
    const std::string_view field = total_field(column, p.books().context().ZRYCZALT == "T");
    if (field.empty()) return {};
    return add_total(p, field, sign < 0 ? -amount : amount);
}

}  // namespace tvx::ledger

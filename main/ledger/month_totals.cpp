// Month totals (SUMA_MC): one row per company and month, moved by every
// posting under the row's lock.
#include "base/xbase.h"
#include "ledger/books.h"
#include "ledger/errors.h"
#include "ledger/month_totals.h"
#include "ledger/register_common.h"

namespace tvx::ledger {

namespace {

// The ledger's columns 7 to 13 (and 16 into the other expenses), the
// flat-rate record's 5 to 13 by rate group; RYK08 has no column.
constexpr MonthTotalField kLedgerFields[] = {
    {"WYR_TOW", "WYR_TOW", 7, 0},  {"USLUGI", "USLUGI", 8, 0},      {"ZAKUP", "ZAKUP", 10, 0},
    {"UBOCZNE", "UBOCZNE", 11, 0}, {"WYNAGR_G", "WYNAGR_G", 12, 0}, {"WYDATKI", "WYDATKI", 13, 16},
};
constexpr MonthTotalField kFlatRateFields[] = {
    {"RY20", "RY20", 5, 0},   {"RY17", "RY17", 6, 0},          {"RYK09", "RYK09", 7, 0},    {"USLUGI", "USLUGI", 8, 0},
    {"RYK10", "RYK10", 9, 0}, {"WYR_TOW", "PRODUKCJA", 10, 0}, {"HANDEL", "HANDEL", 11, 0}, {"RYK07", "RYK07", 12, 0},
    {"RY10", "RY10", 13, 0},  {"RYK08", "RYK08", 0, 0},
};

}  // namespace

std::span<const MonthTotalField> month_total_fields(bool flat_rate) {
    if (flat_rate) return kFlatRateFields;
    return kLedgerFields;
}

std::string_view month_total_field(int64_t column, bool flat_rate) {
    if (column == 0) return {};
    for (const MonthTotalField& f : month_total_fields(flat_rate))
        if (f.column == column || f.other_column == column) return f.field;
    return {};
}

std::string_view total_field(std::string_view column, bool flat_rate) {
    const Decimal n = VAL(ALLTRIM(column));
    if (n != n.trunc(0) || n.is_zero()) return {};
    return month_total_field(n.to_int(), flat_rate);
}

Status open_month_totals(Posting& p, std::string_view mc) {
    Books& books = p.books();
    dbf::Table& sm = *TRY(books.suma_mc());
    const std::string& company = books.context().IDENT_FIR;
    const std::string key = "+" + company + std::string(mc);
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
        TRYV(p.put(sm, "MC", Value(std::string(mc))));
    } else {
        TRYV(p.lock_record(sm));
    }
    const bool closed = sm.logical("ZAMEK");
    p.note_month_closed(mc, closed);
    if (closed) return detail::closed_month();
    return {};
}

Status add_total(Posting& p, std::string_view field, const Decimal& delta) {
    if (delta.is_zero()) return {};
    dbf::Table& sm = *TRY(p.books().suma_mc());
    return p.put(sm, field, Value(sm.number(field) + delta));
}

Status AKTKOL(Posting& p, int sign, std::string_view column, const Decimal& amount) {
    const std::string_view field = total_field(column, p.books().context().ZRYCZALT == "T");
    if (field.empty()) return {};
    return add_total(p, field, sign < 0 ? -amount : amount);
}

}  // namespace tvx::ledger

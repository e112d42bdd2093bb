// Month totals (SUMA_MC): one row per company and month, moved by every
// posting under the row's lock.
#include <array>

#include "base/xbase.h"
#include "ledger/books.h"
#include "ledger/errors.h"

namespace tvx::ledger {

std::string_view total_field(std::string_view column, bool flat_rate) {
    struct Map {
        int column;
        std::string_view book, flat;
    };
    static constexpr std::array<Map, 10> kMap{{
        {5, "", "RY20"},
        {6, "", "RY17"},
        {7, "WYR_TOW", "RYK09"},
        {8, "USLUGI", "USLUGI"},
        {9, "", "RYK10"},
        {10, "ZAKUP", "WYR_TOW"},
        {11, "UBOCZNE", "HANDEL"},
        {12, "WYNAGR_G", "RYK07"},
        {13, "WYDATKI", "RY10"},
        {16, "WYDATKI", ""},
    }};
    const Decimal n = VAL(ALLTRIM(column));
    if (n != n.trunc(0)) return {};
    for (const Map& m : kMap)
        if (m.column == n.to_int()) return flat_rate ? m.flat : m.book;
    return {};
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
    if (closed) return error(kErrClosedMonth, std::string(kMsgClosedMonth));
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

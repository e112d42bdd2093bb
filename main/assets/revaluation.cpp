// Edits of a plan: a year's revaluation factor, a month's amount, and the
// value changes, each recomputing the plan from the edited point on.
#include <algorithm>

#include "assets/assets.h"
#include "assets/errors.h"
#include "assets/tables.h"
#include "base/xbase.h"
#include "dbf/dbf.h"

namespace tvx::assets {
namespace {

using detail::StoredRow;

char method_of(const Card& c) { return PADR(c.SPOSOB, 1)[0]; }

// The card that an edit of its plan may change.
Result<Card> editable_card(ledger::Books& books, uint32_t recno) {
    TRYV(open_asset_tables(books));
    Card c = TRY(read_card(books, recno));
    if (c.disposed()) return error(kErrDisposed, std::string(kMsgDisposed));
    return c;
}

// The revaluation or month edit of the year's row: every later row is
// replaced by the recomputed plan.
Status edit_year(ledger::Books& books, uint32_t recno, int year, const Decimal& factor, int month,
                 const std::optional<Decimal>& amount, const Progress& progress) {
    const Card card = TRY(editable_card(books, recno));
    dbf::Table& amort = *TRY(books.table("AMORT"));
    const auto rows = TRY(detail::stored_rows(amort, card.IDENT()));
    const auto it = std::find_if(rows.begin(), rows.end(), [&](const StoredRow& r) { return r.row.ROK == year; });
    if (it == rows.end()) return error(kErrNoPlanYear, "Brak planu amortyzacji na rok " + std::to_string(year));
    for (const ValueChange& ch : TRY(value_changes(books, card.IDENT())))
        if (ch.DATA_MOD.year() >= year) return error(kErrChronology, std::string(kMsgLaterChanges));
    const PlanRow& row = it->row;
    // The first year of a later plan part counts from that part's own
    // accumulated write-off (0), not from the earlier part's total.
    const Decimal before = it == rows.begin() || row.UMORZ_AKT.is_zero() ? Decimal(0) : std::prev(it)->row.ODPIS_SUM;
    PlanStart s;
    s.year = year;
    s.month = month;
    s.opening = row.WART_POCZ;
    s.factor = factor;
    s.changes = row.WART_MOD;
    s.accumulated = (before * factor).round(2);
    s.kept = row.MC;
    s.method = method_of(card);
    s.rate = row.STAWKA;
    s.degressive = row.WSPDEG;
    s.monthly = amount;
    const auto planned = TRY(plan(s));
    ledger::Posting p(books);
    TRYV(amort.go_to(it->recno));
    TRYV(detail::put_row(p, amort, planned.front()));
    TRYV(detail::remove_rows_after(p, amort, card.IDENT(), year));
    TRYV(detail::append_rows(p, amort, card.IDENT(), planned, 1, "Aktualizuje ", progress));
    return p.commit();
}

}  // namespace

int first_plan_month(const Card& card, int year) { return year == card.DATA_ZAK.year() ? card.DATA_ZAK.month() : 1; }

Status TABAM_factor(ledger::Books& books, uint32_t card, int year, const Decimal& factor, const Progress& progress) {
    if (factor.is_zero()) return error(kErrInvalid, "Mnożnik aktualizacji nie może być równy 0");
    TRYV(open_asset_tables(books));
    const Card c = TRY(read_card(books, card));
    return edit_year(books, card, year, factor, first_plan_month(c, year), std::nullopt, progress);
}

Status TABAM_month(ledger::Books& books, uint32_t card, int year, int month, const Decimal& amount,
                   const Progress& progress) {
    TRYV(open_asset_tables(books));
    const Card c = TRY(read_card(books, card));
    if (month < first_plan_month(c, year) || month > 12)
        return error(kErrNoPlanYear, "Miesiąc " + std::to_string(month) + " nie należy do planu amortyzacji");
    const auto rows = TRY(plan_rows(books, c.IDENT()));
    const auto it = std::find_if(rows.begin(), rows.end(), [&](const PlanRow& r) { return r.ROK == year; });
    const Decimal factor = it == rows.end() ? Decimal(1) : it->PRZEL;
    return edit_year(books, card, year, factor, month, amount, progress);
}

Status MODYST(ledger::Posting& p, const Card& card, const Date& date, const Decimal& amount, const Progress& progress) {
    ledger::Books& books = p.books();
    dbf::Table* amort = TRY(detail::table(books, "AMORT"));
    const int year = date.year(), month = date.month();
    TRYV(p.lock_table(*amort));
    TRYV(detail::remove_rows_after(p, *amort, card.IDENT(), year));
    const auto rows = TRY(detail::stored_rows(*amort, card.IDENT()));
    const auto it = std::find_if(rows.begin(), rows.end(), [&](const StoredRow& r) { return r.row.ROK == year; });
    const char method = method_of(card);
    PlanStart s;
    s.year = year;
    s.method = method;
    if (it != rows.end()) {
        const PlanRow& row = it->row;
        s.month = month + 1;
        s.opening = row.WART_POCZ;
        s.factor = row.PRZEL;
        s.changes = row.WART_MOD + amount;
        // A revalued year's UMORZ_AKT holds the factor already: it is the
        // running total's start as it stands.
        s.accumulated = row.UMORZ_AKT;
        for (int m = 1; m <= month; ++m) s.kept[static_cast<size_t>(m - 1)] = row.MC[static_cast<size_t>(m - 1)];
        s.rate = row.STAWKA;
        s.degressive = row.WSPDEG;
        // A one-off asset writes the rest off at once, as it does everywhere.
        if (method == 'J') s.monthly = (s.opening * s.factor + s.changes).round(2);
        const auto planned = TRY(plan(s));
        TRYV(amort->go_to(it->recno));
        TRYV(detail::put_row(p, *amort, planned.front()));
        return detail::append_rows(p, *amort, card.IDENT(), planned, 1, "Dopisuję rok ", progress);
    }
    if (card.STAWKA <= Decimal(0) || amount <= Decimal(0)) return {};
    s.month = month;
    s.opening = amount;
    s.rate = card.STAWKA;
    s.degressive = card.WSPDEG;
    const auto planned = TRY(plan(s));
    return detail::append_rows(p, *amort, card.IDENT(), planned, 0, "Dopisuję rok ", progress);
}

namespace {

Status check_change(const Card& card, const ValueChange& ch) {
    if (ch.DATA_MOD.empty()) return error(kErrInvalid, "Wpisz datę zmiany wartości");
    // A change before the purchase would take the whole plan away with it.
    if (ch.DATA_MOD < card.DATA_ZAK)
        return error(kErrInvalid, "Zmiana wartości nie może być wcześniejsza niż data przyjęcia środka trwałego");
    return {};
}

Status put_change(ledger::Posting& p, dbf::Table& t, const ValueChange& ch) {
    TRYV(p.put(t, "DATA_MOD", Value(ch.DATA_MOD)));
    TRYV(p.put(t, "WART_MOD", Value(ch.WART_MOD)));
    return p.put(t, "OPIS_MOD", Value(ch.OPIS_MOD));
}

// The change of that record, which must be the asset's latest.
Result<ValueChange> latest(const std::vector<ValueChange>& changes, uint32_t recno, std::string_view refusal) {
    if (changes.empty() || changes.back().recno != recno) return error(kErrNotLatest, std::string(refusal));
    return changes.back();
}

// Takes the latest change back out of the plan.  Applying the negated
// amount undoes a change that went into an existing year, but not one that
// started a plan part of its own (that part is taken away with it) nor one
// that changed nothing (no year of its date: nothing to take back, and the
// negated amount must not start a part).
Status reverse(ledger::Posting& p, const Card& card, const ValueChange& old, const Progress& progress) {
    dbf::Table* amort = TRY(detail::table(p.books(), "AMORT"));
    const int year = old.DATA_MOD.year();
    const auto rows = TRY(detail::stored_rows(*amort, card.IDENT()));
    const auto it = std::find_if(rows.begin(), rows.end(), [&](const StoredRow& r) { return r.row.ROK == year; });
    if (it == rows.end()) return {};
    const PlanRow& row = it->row;
    const bool own_part = !old.WART_MOD.is_zero() && row.WART_MOD.is_zero() && row.UMORZ_AKT.is_zero() &&
                          row.WART_POCZ == old.WART_MOD && row.PRZEL == Decimal(1);
    if (!own_part) return MODYST(p, card, old.DATA_MOD, -old.WART_MOD, progress);
    TRYV(p.lock_table(*amort));
    return detail::remove_rows_after(p, *amort, card.IDENT(), year - 1);
}

}  // namespace

Status value_change_add(ledger::Books& books, uint32_t card, const ValueChange& ch, const Progress& progress) {
    const Card c = TRY(editable_card(books, card));
    TRYV(check_change(c, ch));
    const auto changes = TRY(value_changes(books, c.IDENT()));
    if (!changes.empty() && changes.back().DATA_MOD >= ch.DATA_MOD)
        return error(kErrChronology, std::string(kMsgChronology));
    dbf::Table& t = *TRY(books.table("KARTSTMO"));
    ledger::Posting p(books);
    TRY(p.append(t));
    TRYV(p.put(t, "DEL", Value("+")));
    TRYV(p.put(t, "IDENT", Value(c.IDENT())));
    TRYV(put_change(p, t, ch));
    TRYV(MODYST(p, c, ch.DATA_MOD, ch.WART_MOD, progress));
    return p.commit();
}

Status value_change_modify(ledger::Books& books, uint32_t card, uint32_t change, const ValueChange& changed,
                           const Progress& progress) {
    const Card c = TRY(editable_card(books, card));
    TRYV(check_change(c, changed));
    const auto changes = TRY(value_changes(books, c.IDENT()));
    const ValueChange old = TRY(latest(changes, change, kMsgChangeOnlyLatest));
    for (const ValueChange& other : changes)
        if (other.recno != change && other.DATA_MOD >= changed.DATA_MOD)
            return error(kErrChronology, std::string(kMsgChronology));
    dbf::Table& t = *TRY(books.table("KARTSTMO"));
    ledger::Posting p(books);
    TRYV(t.go_to(change));
    TRYV(put_change(p, t, changed));
    TRYV(reverse(p, c, old, progress));
    TRYV(MODYST(p, c, old.DATA_MOD, Decimal(0), progress));
    TRYV(MODYST(p, c, changed.DATA_MOD, changed.WART_MOD, progress));
    return p.commit();
}

Status value_change_delete(ledger::Books& books, uint32_t card, uint32_t change, const Progress& progress) {
    const Card c = TRY(editable_card(books, card));
    const auto changes = TRY(value_changes(books, c.IDENT()));
    const ValueChange old = TRY(latest(changes, change, kMsgDeleteOnlyLatest));
    dbf::Table& t = *TRY(books.table("KARTSTMO"));
    ledger::Posting p(books);
    TRYV(reverse(p, c, old, progress));
    TRYV(MODYST(p, c, old.DATA_MOD, Decimal(0), progress));
    TRYV(t.go_to(change));
    TRYV(p.remove(t));
    return p.commit();
}

}  // namespace tvx::assets

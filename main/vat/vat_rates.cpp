/*
 * Finds the VAT rates in force on a date, domestic or by EU country, and computes tax from net or
 * gross. Lookups share walk_rows, which visits the live rows regardless of order and puts the
 * table back where it stood, so the caller's browsing is not disturbed. The variants differ in who
 * opens the table and in how an absent rate row is told: an empty optional or rates of zero.
 */
#include "vat/vat_rates.h"

#include "base/xbase.h"
#include "data/folder.h"
#include "dbf/dbf.h"
#include "tables/month_tables.h"

namespace tvx::vat {

namespace {

const Decimal kHundred(100);

// Walks the whole table and returns to the record it stood on: both tables
// hold a few rows per rate change, and a walk does not depend on the state
// of their index files.
template <class Visit>
Status walk_rows(dbf::Table& t, Visit visit) {
    // Position and order are both remembered before the order is switched off for the walk.
    const uint32_t here = t.recno();
    const int order = t.order();
    TRYV(t.set_order(0));
    const uint32_t count = t.reccount();
    TRYV(dbf::for_each_row(t, "", [&](dbf::Table&) {
        if (!t.deleted() && t.text("DEL") != "-") visit();
    }));
    TRYV(t.set_order(order));
    // A position outside 1 to count means the table stood past its last row or was empty; going to
    // the bottom and one further restores that end state.
    if (here >= 1 && here <= count) return t.go_to(here);
    return t.go_bottom().ok() ? t.skip(1) : Status();
}

}  // namespace

Result<std::optional<Rates>> rates_row_in_force(dbf::Table& tab_vat, Date date) {
    std::optional<Rates> rates;
    Date best;
    TRYV(walk_rows(tab_vat, [&] {
        const Date from = tab_vat.date("ODDNIA");
        // Rows may come in any sequence, so the latest start date so far is kept. For a date in
        // June, rows from January and May leave May, and one from July is ignored.
        if (from > date) return;
        // Equal dates cannot be entered; should a table hold them, the
        // first row wins, as a seek in the date order finds it.
        if (rates && from <= best) return;
        best = from;
        rates = Rates{tab_vat.number("STAWKA_A"), tab_vat.number("STAWKA_B"), tab_vat.number("STAWKA_C"),
                      tab_vat.number("STAWKA_D")};
    }));
    return rates;
}

Result<Rates> rates_in_force(dbf::Table& tab_vat, Date date) {
    return TRY(rates_row_in_force(tab_vat, date)).value_or(Rates{});
}

Result<std::optional<Rates>> rates_on_date(const std::filesystem::path& folder, Date date) {
    const auto file = data::find_file(data::folder_or_current(folder), "tab_vat.dbf");
    if (!file) return std::optional<Rates>();
    auto table = dbf::Table::open(*file, {dbf::Share::Shared, dbf::Access::ReadOnly});
    if (!table.ok()) return Error(kErrVatTable, "Nie można otworzyć zbioru TAB_VAT: " + table.error().message);
    // The result is held in a variable so that the table can be closed on success and failure
    // alike before it is returned.
    Result<std::optional<Rates>> rates = rates_row_in_force(**table, date);
    (void)(*table)->close();
    return rates;
}

Result<Rates> SPRAWDZVAT(const std::filesystem::path& folder, Date date) {
    return TRY(rates_on_date(folder, date)).value_or(Rates{});
}

bool SPRAWDZVAT(Date date) {
    Rates rates;
    {
        tables::OpenTable t =
            tables::open_table("TAB_VAT", "tab_vat", "TAB_VAT_", tables::Mode::SharedReadOnly, tables::Wait::UntilOpen);
        if (!t) return false;
        Result<Rates> found = rates_in_force(*t, date);
        // On a failed read rates keeps its zero defaults, which are then loaded below. The inner
        // block ends first, so the table is let go before the variables are set.
        if (found.ok()) rates = *found;
        else tables::report_failure(found.error());
    }
    VAT_A.set(rates.a);
    VAT_B.set(rates.b);
    VAT_C.set(rates.c);
    VAT_D.set(rates.d);
    return true;
}

std::string no_rates_message(const Date& date) {
    return " Brak stawek VAT na dzień " + DTOC(date) + " - uzupełnij tabelę stawek VAT ";
}

Result<Record> TAB_VATUEZNAJDZ(dbf::Table& tab_vatue, std::string_view kraj, Date date) {
    Record out{{"a", Decimal(0)}, {"b", Decimal(0)}, {"c", Decimal(0)}, {"d", Decimal(0)}};
    // Both sides are padded to two characters and the argument is upper-cased, so "de" finds a row
    // stored as "DE".
    const std::string country = PADR(UPPER(kraj), 2);
    Date best;
    bool found = false;
    TRYV(walk_rows(tab_vatue, [&] {
        if (PADR(tab_vatue.text("KRAJ"), 2) != country) return;
        const Date from = tab_vatue.date("ODDNIA");
        // The flag found is needed because best has no meaning before the first match; of two rows
        // with equal dates the first stays.
        if (from > date || (found && from <= best)) return;
        found = true;
        best = from;
        out.set("a", tab_vatue.number("STAWKA_A"));
        out.set("b", tab_vatue.number("STAWKA_B"));
        out.set("c", tab_vatue.number("STAWKA_C"));
        out.set("d", tab_vatue.number("STAWKA_D"));
    }));
    return out;
}

Decimal vat_from_net(const Decimal& net, const Decimal& rate) {
    const Decimal factor = Decimal(1) + Decimal::divide(rate, kHundred, 8);
    // Gross is rounded first and net taken off it, so net and tax add up to the rounded gross:
    // 10.00 at 23 gives 12.30 - 10.00 = 2.30.
    return (net * factor).round(2) - net.round(2);
}

Decimal net_from_gross(const Decimal& gross, const Decimal& rate) {
    const Decimal factor = Decimal(1) + Decimal::divide(rate, kHundred, 8);
    return Decimal::divide(gross, factor, 2);
}

Decimal bill_vat_from_gross(const Decimal& gross, const Decimal& rate) {
    // The share is cut to four decimals and this shows in large amounts: at 23 it is 0.1870, so
    // gross 1000.00 gives 187.00, where the unrounded share would give 186.99.
    const Decimal share = Decimal::divide(rate, kHundred + rate, 4);
    return (gross * share).round(2);
}

}  // namespace tvx::vat

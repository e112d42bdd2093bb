/*
 * Moves an owner's other income sources between table rows and structs, and totals the
 * contributions deductible in a month. Column names are built from a prefix and a slot number, so
 * the loops follow the numbered fields. Names live in the owner's row and amounts in the monthly
 * rows, which is why saving names can also reset amounts. The two read functions take the table's
 * current record, so the caller positions it first; the save functions are given a record number.
 */
#include "incometax/sources.h"

#include "base/xbase.h"
#include "dbf/dbf.h"
#include "incometax/contributions.h"
#include "incometax/shares.h"

namespace tvx::incometax {
namespace {

// Slots count from 0 in the arrays and from 1 in the tables: index 0 with "G_NIP" gives "G_NIP1".
std::string n(const char* prefix, size_t i) { return prefix + std::to_string(i + 1); }

}  // namespace

int business_count(std::string_view sposob) { return sposob == "L" ? 5 : 3; }
int rental_count(std::string_view sposob) { return sposob == "L" ? 0 : 2; }

// All five business slots and both rentals are read, whatever the form of taxation.
SourceNames read_source_names(const dbf::Table& t) {
    SourceNames s;
    for (size_t i = 0; i < 5; ++i) {
        s.G_RODZAJ[i] = t.get(n("G_RODZAJ", i)).text();
        s.G_REGON[i] = t.get(n("G_REGON", i)).text();
        s.G_NIP[i] = t.get(n("G_NIP", i)).text();
        s.G_MIEJSC[i] = t.get(n("G_MIEJSC", i)).text();
    }
    for (size_t i = 0; i < 2; ++i) {
        s.N_PRZEDM[i] = t.get(n("N_PRZEDM", i)).text();
        s.N_MIEJSC[i] = t.get(n("N_MIEJSC", i)).text();
    }
    return s;
}

bool kind_and_place_agree(std::string_view kind, std::string_view place) {
    return ALLTRIM(kind).empty() == ALLTRIM(place).empty();
}

Status save_source_names(dbf::Table& spolka, dbf::Table& dane_mc, uint32_t owner, const SourceNames& s,
                         const RecordLock& lock) {
    // One set of reset fields is collected for all nameless sources, so each monthly row needs a
    // single write. Only the kind decides; a place left filled does not keep the amounts.
    Record cleared;
    for (size_t i = 0; i < 5; ++i)
        if (ALLTRIM(s.G_RODZAJ[i]).empty()) {
            cleared.set(n("G_PRZYCH", i), Value(Decimal(0)));
            cleared.set(n("G_KOSZTY", i), Value(Decimal(0)));
            cleared.set(n("G_UDZIAL", i), Value(std::string(kWholeSourceShare)));
        }
    for (size_t i = 0; i < 2; ++i)
        if (ALLTRIM(s.N_PRZEDM[i]).empty()) {
            cleared.set(n("N_PRZYCH", i), Value(Decimal(0)));
            cleared.set(n("N_KOSZTY", i), Value(Decimal(0)));
            cleared.set(n("N_UDZIAL", i), Value(std::string(kWholeSourceShare)));
        }
    if (!cleared.empty()) {
        // The months are reset before the names are stored. If a monthly write fails, the function
        // returns with the owner's names unchanged, though earlier months may already be reset.
        const OwnerMonths months = TRY(gather_owner_months(dane_mc, owner));
        // The months array is indexed by calendar month from 1, and months without a row are
        // skipped, not created.
        for (int m = 1; m <= 12; ++m)
            if (months[static_cast<size_t>(m)].present)
                TRYV(write_fields(dane_mc, months[static_cast<size_t>(m)].recno, cleared, lock));
    }
    Record names;
    for (size_t i = 0; i < 5; ++i) {
        names.set(n("G_RODZAJ", i), Value(UPPER(s.G_RODZAJ[i])));
        names.set(n("G_REGON", i), Value(UPPER(s.G_REGON[i])));
        names.set(n("G_NIP", i), Value(UPPER(s.G_NIP[i])));
        names.set(n("G_MIEJSC", i), Value(UPPER(s.G_MIEJSC[i])));
    }
    for (size_t i = 0; i < 2; ++i) {
        names.set(n("N_PRZEDM", i), Value(UPPER(s.N_PRZEDM[i])));
        names.set(n("N_MIEJSC", i), Value(UPPER(s.N_MIEJSC[i])));
    }
    return write_fields(spolka, owner, names, lock);
}

MonthSources read_month_sources(const dbf::Table& t) {
    MonthSources s;
    for (size_t i = 0; i < 5; ++i)
        s.business[i] = {t.number(n("G_PRZYCH", i)), t.number(n("G_KOSZTY", i)), t.get(n("G_UDZIAL", i)).text()};
    for (size_t i = 0; i < 2; ++i)
        s.rental[i] = {t.number(n("N_PRZYCH", i)), t.number(n("N_KOSZTY", i)), t.get(n("N_UDZIAL", i)).text()};
    return s;
}

Status save_month_sources(dbf::Table& t, uint32_t recno, const MonthSources& s, const RecordLock& lock) {
    Record fields;
    auto put = [&](const char* rev, const char* cost, const char* share, size_t i, const MonthSource& x) {
        // Amounts are rounded on the way out, so a later read can differ from the struct that was
        // saved.
        fields.set(n(rev, i), Value(x.revenue.round(2)));
        fields.set(n(cost, i), Value(x.costs.round(2)));
        fields.set(n(share, i), Value(normalize_source_share(x.share)));
    };
    // Every slot is written on each save, so the struct must carry valid values for slots the
    // taxation form does not use; an empty share would be stored as 0/0.
    for (size_t i = 0; i < 5; ++i) put("G_PRZYCH", "G_KOSZTY", "G_UDZIAL", i, s.business[i]);
    for (size_t i = 0; i < 2; ++i) put("N_PRZYCH", "N_KOSZTY", "N_UDZIAL", i, s.rental[i]);
    return write_fields(t, recno, fields, lock);
}

// At most one of income and loss is above zero: revenue 100 with costs 130 gives income 0 and loss
// 30.
Decimal income_of(const Decimal& revenue, const Decimal& costs) { return std::max(Decimal(0), revenue - costs); }
Decimal loss_of(const Decimal& revenue, const Decimal& costs) { return std::max(Decimal(0), costs - revenue); }

// Moves the table to the owner's monthly rows and does not put the position back.
Result<ContributionSums> contribution_sums(dbf::Table& t, uint32_t owner, int month) {
    ContributionSums sums;
    const OwnerMonths months = TRY(gather_owner_months(t, owner));
    for (int m = 1; m <= 12; ++m) {
        if (!months[static_cast<size_t>(m)].present) continue;
        TRYV(t.go_to(months[static_cast<size_t>(m)].recno));
        const Contributions c = read_contributions(t);
        // The deduction month is held per contribution and may differ from the row's own month,
        // hence the scan of all present rows. An amount in January's row with MC 2 counts towards
        // February.
        for (Kind k : {Kind::WUE, Kind::WUR, Kind::WUC, Kind::WUW})
            if (c[k].MC == month) sums.SKLADKI += c[k].WAR5;
        // Health is tested on its own MC, so one row can feed the two sums in different months.
        if (c[Kind::WUZ].MC == month) sums.ZDROWIE += c[Kind::WUZ].WAR5;
    }
    return sums;
}

}  // namespace tvx::incometax

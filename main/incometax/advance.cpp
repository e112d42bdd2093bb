/*
 * Works out an owner's income tax advances for the twelve months of a year. The gather routines
 * and read_owner collect the ledger sums, the monthly inputs and the owner's data from the tables;
 * P_DOCHOD_LICZ computes on such data alone, without reading a table; store_advances then writes
 * the resulting advances back to the monthly records. Most results are grids of three rows by
 * month: the month alone, the year up to the month, and the year up to the end of the quarter.
 * Each period builds on the advances of earlier ones, so the months have to be computed in order.
 * The last routines prepare the owner's identity and the title of a tax payment.
 */
#include "incometax/advance.h"

#include <algorithm>

#include "base/helpers.h"
#include "base/xbase.h"
#include "data/book_columns.h"
#include "dbf/dbf.h"
#include "incometax/errors.h"
#include "incometax/shares.h"

namespace tvx::incometax {
namespace {

using Months = std::array<Decimal, 13>;

// The position in this list is the value of In, so the order has to match the enumeration. A name
// left out at the end would compile and simply be empty.
constexpr std::string_view kInputFields[kInCount] = {
    "G_PRZYCH1", "G_PRZYCH2", "G_PRZYCH3", "G_PRZYCH4", "G_PRZYCH5", "G_KOSZTY1", "G_KOSZTY2", "G_KOSZTY3", "G_KOSZTY4",
    "G_KOSZTY5", "N_PRZYCH1", "N_PRZYCH2", "N_KOSZTY1", "N_KOSZTY2", "RENTALIM",  "STRATY",    "STRATY_N",  "POWODZ",
    "SKLADKI",   "SKLADKIW",  "ZDROWIE",   "ZDROWIEW",  "ORGANY",    "ZWROT_REN", "ZWROT_SWI", "REHAB",     "KOPALINY",
    "DAROWIZ",   "WYNAGRO",   "INNE",      "BUDOWA",    "UBIEGINW",  "DOCHZWOL",  "G21",       "H385",      "AAA",
    "BBB",       "INNEODPOD", "ZALICZKA",  "PIT5AGOSP", "PIT5AGOSK", "PIT5ANAJP", "PIT5ANAJK", "DOCHODZDR", "PIT5105",
    "ODSEODMAJ", "WAR5_WUZ",  "INWEST11",  "UBIEGBUD"};

using data::kLedgerColumns;
using data::LedgerSide;

// The LedgerMonth amount of each ledger column, in the order of
// data::kLedgerColumns; PUSTA, which the tax leaves out, has none.
constexpr std::array<Decimal LedgerMonth::*, kLedgerColumns.size()> kMonthAmounts{&LedgerMonth::WYR_TOW,
                                                                                  &LedgerMonth::USLUGI,
                                                                                  &LedgerMonth::ZAKUP,
                                                                                  &LedgerMonth::UBOCZNE,
                                                                                  &LedgerMonth::WYNAGR_G,
                                                                                  &LedgerMonth::WYDATKI,
                                                                                  nullptr};

// LedgerMonth keeps one health-contribution figure (USLUGI_ZUS) and one
// amount for each column the tax reads.
constexpr bool month_fits_the_columns() {
    int zus = 0, stock = 0;
    for (size_t i = 0; i < kLedgerColumns.size(); ++i) {
        const data::LedgerColumn& c = kLedgerColumns[i];
        // A column must have no amount exactly when the tax leaves it out. The loops below rely on
        // this when they go through the member pointer after testing only the side. The order of
        // the amounts among themselves is not tested here and has to be kept by hand.
        if ((kMonthAmounts[i] == nullptr) != (c.side == LedgerSide::None)) return false;
        zus += c.zus_field.empty() ? 0 : 1;
        stock += c.stock ? 1 : 0;
    }
    // With two health-contribution columns the single USLUGI_ZUS would mix their figures, and
    // gather_ledger remembers the field of only one stock column.
    return zus <= 1 && stock == 1;
}
static_assert(month_fits_the_columns());

// A month's revenue: with `zus_services` the column with a health-contribution
// field counts that figure.
Decimal revenue_of(const LedgerMonth& lm, bool zus_services) {
    Decimal sum;
    for (size_t i = 0; i < kLedgerColumns.size(); ++i) {
        const data::LedgerColumn& c = kLedgerColumns[i];
        if (c.side != LedgerSide::Revenue) continue;
        // The health figure replaces the column's own amount and is not added to it.
        sum += zus_services && !c.zus_field.empty() ? lm.USLUGI_ZUS : lm.*kMonthAmounts[i];
    }
    return sum;
}

Decimal costs_of(const LedgerMonth& lm) {
    Decimal sum;
    for (size_t i = 0; i < kLedgerColumns.size(); ++i)
        if (kLedgerColumns[i].side == LedgerSide::Cost) sum += lm.*kMonthAmounts[i];
    return sum;
}

// Used in pairs to split a difference: of max0(a - b) and max0(b - a) at most one is above zero.
Decimal max0(const Decimal& v) { return std::max(v, Decimal(0)); }
Decimal r2(const Decimal& v) { return v.round(2); }

// Fills the three rows of a list from the months' own values: row 2 from
// January to the month, row 3 from January to the end of its quarter; the
// values that are not cumulated have the month itself in row 2 and the
// quarter's months only in row 3.
Grid cumulate(const Months& own, bool within_quarter = false) {
    // With own values of 100, 50, 30 and 20 for January to April, February gets 50 in row 1, 150
    // in row 2 and 180 in row 3. With within_quarter set it gets 50, 50 and 180, and April starts
    // again from 20.
    Grid g;
    for (int m = 1; m <= 12; ++m) {
        g(1, m) = own[static_cast<size_t>(m)];
        // The first month of the quarter: for May the quarter ends in 6, so the sum starts at 4.
        const int first = within_quarter ? quarter_end(m) - 2 : 1;
        Decimal to_month, to_quarter;
        for (int k = first; k <= quarter_end(m); ++k) {
            if (k <= m) to_month += own[static_cast<size_t>(k)];
            to_quarter += own[static_cast<size_t>(k)];
        }
        g(2, m) = within_quarter ? own[static_cast<size_t>(m)] : to_month;
        g(3, m) = to_quarter;
    }
    return g;
}

Months of_input(const OwnerMonths& months, In in) {
    // Months are counted from 1 throughout, so element 0 of the array stays zero and is not used.
    Months out{};
    for (int m = 1; m <= 12; ++m) out[static_cast<size_t>(m)] = months[static_cast<size_t>(m)][in];
    return out;
}

Months sum_of(const OwnerMonths& months, std::initializer_list<In> ins) {
    Months out{};
    for (int m = 1; m <= 12; ++m)
        for (In in : ins) out[static_cast<size_t>(m)] += months[static_cast<size_t>(m)][in];
    return out;
}

// Revenue or costs of one other source at the owner's share, per month to the grosz.
Months at_share(const OwnerMonths& months, In in, bool rental, size_t source) {
    Months out{};
    for (int m = 1; m <= 12; ++m) {
        const OwnerMonth& om = months[static_cast<size_t>(m)];
        // The share is taken from the month's own record, so it may change during the year.
        // `source` counts from 0 within the businesses or within the rentals.
        const std::string& share = rental ? om.N_UDZIAL[source] : om.G_UDZIAL[source];
        // Each month is rounded before anything is summed, so the running totals are sums of
        // rounded amounts and agree with the months shown.
        out[static_cast<size_t>(m)] = r2(om[in] * source_share_value(share));
    }
    return out;
}

// `a` is taken by value and serves as the result, so neither argument of the caller changes.
Months plus(Months a, const Months& b) {
    for (size_t m = 1; m <= 12; ++m) a[m] += b[m];
    return a;
}

// A number's digits spaced out ("1 2 3").
std::string spaced(std::string_view text) { return ALLTRIM(ROZRZUT(ALLTRIM(text))); }

std::string nip_groups(std::string_view nip) {
    // Ten digits are grouped 3-3-2-2, so "1234567890" gives "123-456-78-90". A number of any other
    // length is returned trimmed, as it was entered.
    const std::string d = NORMALIZUJNIPPL(nip);
    if (d.size() != 10) return ALLTRIM(nip);
    return d.substr(0, 3) + "-" + d.substr(3, 3) + "-" + d.substr(6, 2) + "-" + d.substr(8, 2);
}

BusinessLine line_of(std::string nip, std::string regon, std::string name, std::string place, const Decimal& share,
                     const Decimal& revenue, const Decimal& costs) {
    BusinessLine l;
    l.nip = spaced(nip);
    // Positions count from 1 as in xBase: nine characters are taken, starting with the third.
    l.regon = spaced(SUBSTR(regon, 3, 9));
    l.name = RTRIM(name);
    l.place = RTRIM(place);
    l.share = share;
    l.revenue = revenue;
    l.costs = costs;
    l.income = max0(revenue - costs);
    l.loss = max0(costs - revenue);
    return l;
}

}  // namespace

std::string_view input_field(In in) { return kInputFields[static_cast<size_t>(in)]; }

// The month is first forced into 1 to 12, then integer division gives the quarter: 3 gives 5 / 3 =
// 1 and 4 gives 6 / 3 = 2.
int quarter_of(int month) { return (std::clamp(month, 1, 12) + 2) / 3; }
int quarter_end(int month) { return quarter_of(month) * 3; }

// The record number right-aligned in five places, so record 12 is "   12". gather_owner_months
// compares IDENT with this text, leading blanks included.
std::string owner_ident(uint32_t owner_recno) { return STR(Decimal(static_cast<long long>(owner_recno)), 5); }

// ---- gathering ------------------------------------------------------------------

Result<LedgerYear> gather_ledger(dbf::Table& oper, std::string_view company) {
    LedgerYear year{};
    const int f_del = oper.field_index("DEL"), f_firma = oper.field_index("FIRMA"), f_mc = oper.field_index("MC"),
              f_numer = oper.field_index("NUMER");
    bool complete = f_del >= 0 && f_firma >= 0 && f_mc >= 0 && f_numer >= 0;
    // Each column's field and health-contribution field (-1: none), and the stock-taking rows' field.
    std::array<int, kLedgerColumns.size()> f_amount{}, f_zus{};
    int f_stock = -1;
    for (size_t i = 0; i < kLedgerColumns.size(); ++i) {
        const data::LedgerColumn& c = kLedgerColumns[i];
        f_amount[i] = c.side == LedgerSide::None ? -1 : oper.field_index(c.field);
        f_zus[i] = c.zus_field.empty() ? -1 : oper.field_index(c.zus_field);
        // A missing amount field makes the whole call fail. A missing health-contribution field
        // does not: it reads as zero, and the row's own amount is then used.
        if (c.side != LedgerSide::None && f_amount[i] < 0) complete = false;
        if (c.stock) f_stock = oper.field_index(c.field);
    }
    if (!complete || f_stock < 0) return Error(kErrTable, "Zbiór OPER nie ma pól księgi");
    // The company number is padded on the left to three places, since it is compared with the raw
    // field and also forms part of the search key.
    const std::string firma = PADL(company, 3);
    // Stays false when there is no tag "oper" or it cannot be set; the pass then reads the whole
    // table.
    bool ordered = false;
    for (int n = 1; n <= oper.index_count(); ++n)
        if (LOWER(oper.index_tag(n)) == "oper") ordered = oper.set_order(n).ok();
    if (ordered) {
        // The key starts with the "+" of a valid row and the company, so the search lands on the
        // first of its rows and the rest follow directly.
        TRYV(oper.seek("+" + firma));
    } else {
        TRYV(oper.set_order(0));
        TRYV(oper.go_top());
    }
    auto number = [&](int f) { return f < 0 ? Decimal(0) : oper.get(f).number(); };
    // One row of the pass; false when the company's rows are over.
    auto take = [&]() -> bool {
        const std::string_view del = oper.raw(f_del), firm = oper.raw(f_firma);
        // In index order the first row that does not match ends the pass, because the company's
        // rows stand together. Without the index such a row is only skipped, as more may follow.
        if (del != "+" || firm != firma) return !ordered;
        const int m = static_cast<int>(VAL(oper.raw(f_mc)).to_int());
        // A row without a usable month is left out, but the pass goes on.
        if (m < 1 || m > 12) return true;
        LedgerMonth& lm = year[static_cast<size_t>(m)];
        const std::string_view numer = oper.raw(f_numer);
        // The row with the opening stock. Its value is kept apart and the return skips the sums
        // below, so it does not count as a cost of the month. When a month has several such rows,
        // the last one read stands.
        if (!numer.empty() && numer.front() == '\x01') {
            lm.opening = true;
            lm.opening_value = number(f_stock);
            return true;
        }
        // The closing stock, handled in the same way. The cast is needed because a signed char
        // would never equal 0xFE.
        if (!numer.empty() && static_cast<unsigned char>(numer.front()) == 0xFE) {
            lm.closing = true;
            lm.closing_value = number(f_stock);
            return true;
        }
        for (size_t i = 0; i < kLedgerColumns.size(); ++i) {
            if (kMonthAmounts[i] == nullptr) continue;
            const Decimal amount = number(f_amount[i]);
            lm.*kMonthAmounts[i] += amount;
            if (kLedgerColumns[i].zus_field.empty()) continue;
            const Decimal zus = number(f_zus[i]);
            // Decided row by row: with an amount of 500 and no health figure the row counts 500,
            // and with a figure of 300 it counts 300.
            lm.USLUGI_ZUS += zus.is_zero() ? amount : zus;
        }
        return true;
    };
    while (!oper.eof() && take()) TRYV(oper.skip(1));
    return year;
}

// Reads the whole table record by record and keeps the owner's inputs by month. Months without a
// record keep zero values and present = false.
Result<OwnerMonths> gather_owner_months(dbf::Table& dane_mc, uint32_t owner_recno) {
    OwnerMonths months{};
    const std::string ident = owner_ident(owner_recno);
    std::array<int, kInCount> fields{};
    for (int i = 0; i < kInCount; ++i) fields[static_cast<size_t>(i)] = dane_mc.field_index(kInputFields[i]);
    const int f_mc_wuz = dane_mc.field_index("MC_WUZ");
    TRYV(dane_mc.set_order(0));
    for (uint32_t r = 1; r <= dane_mc.reccount(); ++r) {
        TRYV(dane_mc.go_to(r));
        // A record has to pass two separate marks, the table's own deletion flag and the "+" in
        // DEL, before its owner is compared.
        if (dane_mc.deleted() || dane_mc.text("DEL") != "+" || dane_mc.get("IDENT").text() != ident) continue;
        const int m = static_cast<int>(VAL(dane_mc.text("MC")).to_int());
        if (m < 1 || m > 12) continue;
        OwnerMonth& om = months[static_cast<size_t>(m)];
        om.present = true;
        // store_advances writes back to this record. If a month has two records of the same owner,
        // the later one overwrites the inputs and is the one written to.
        om.recno = r;
        // A field the table does not have stays zero instead of failing the call.
        for (int i = 0; i < kInCount; ++i)
            if (fields[static_cast<size_t>(i)] >= 0)
                om.v[static_cast<size_t>(i)] = dane_mc.get(fields[static_cast<size_t>(i)]).number();
        // The amount counts only when MC_WUZ is filled in. This has to follow the loop above,
        // which would otherwise put the amount back. A table without MC_WUZ keeps the amount as
        // read.
        if (f_mc_wuz >= 0 && dane_mc.get(f_mc_wuz).number().is_zero()) om[In::WAR5_WUZ] = Decimal(0);
        for (size_t n = 0; n < 5; ++n) om.G_UDZIAL[n] = dane_mc.get("G_UDZIAL" + std::to_string(n + 1)).text();
        for (size_t n = 0; n < 2; ++n) om.N_UDZIAL[n] = dane_mc.get("N_UDZIAL" + std::to_string(n + 1)).text();
        // The advance as stored now, which store_advances compares with the new one to leave
        // unchanged records alone.
        om.ZALICZKAP = dane_mc.number("ZALICZKAP");
    }
    return months;
}

// Reads the record the table stands on, so the caller has to move there first.
Owner read_owner(const dbf::Table& t) {
    Owner o;
    o.recno = t.recno();
    o.NAZ_IMIE = t.text("NAZ_IMIE");
    o.SPOSOB = t.text("SPOSOB");
    // The fields are numbered from 1 and the array from 0, so the share of month m is UDZIAL[m -
    // 1], in contrast to the month arrays, which start at 1.
    for (size_t m = 0; m < 12; ++m) o.UDZIAL[m] = t.get("UDZIAL" + std::to_string(m + 1)).text();
    o.PARAM_KW = t.number("PARAM_KW");
    o.PARAM_KW2 = t.number("PARAM_KW2");
    o.PARAM_KWD = t.date("PARAM_KWD");
    for (size_t n = 0; n < 5; ++n) {
        const std::string k = std::to_string(n + 1);
        o.G_RODZAJ[n] = t.text("G_RODZAJ" + k);
        o.G_NIP[n] = t.text("G_NIP" + k);
        o.G_REGON[n] = t.text("G_REGON" + k);
        o.G_MIEJSC[n] = t.text("G_MIEJSC" + k);
    }
    for (size_t n = 0; n < 2; ++n) {
        const std::string k = std::to_string(n + 1);
        o.N_PRZEDM[n] = t.text("N_PRZEDM" + k);
        o.N_MIEJSC[n] = t.text("N_MIEJSC" + k);
    }
    return o;
}

// ---- the computation ------------------------------------------------------------

namespace {

// The owner's part of the ledger, per month to the grosz, and the
// stock-taking difference of each month with a closing row.
struct LedgerPart {
    Months revenue{}, costs{}, stock_difference{};
};

LedgerPart ledger_part(const AdvanceInput& in, const std::array<Decimal, 12>& shares) {
    const AdvanceSettings& s = in.settings;
    LedgerPart p;
    // The opening value stays in force from the month of its row until another opening row
    // replaces it, and is zero before the first.
    Decimal opening_part, closing_part;
    for (int m = 1; m <= 12; ++m) {
        const LedgerMonth& lm = in.ledger[static_cast<size_t>(m)];
        const Decimal share = shares[static_cast<size_t>(m - 1)];
        // The columns are summed first and the owner's share of the sum is rounded once, so no
        // rounding differences arise between the columns.
        p.revenue[static_cast<size_t>(m)] = r2(revenue_of(lm, s.zus_services) * share);
        p.costs[static_cast<size_t>(m)] = r2(costs_of(lm) * share);
        if (lm.opening) opening_part = r2(lm.opening_value * share);
        // A closing row in December counts only when the settings ask for it; in the other months
        // it always counts.
        const bool closing = lm.closing && (m != 12 || s.december_closing);
        if (closing) {
            closing_part = r2(lm.closing_value * share);
            // With a share of one half, an opening of 1000 and a closing of 1400 give 700 - 500 =
            // 200. The difference is negative when the stock has fallen.
            p.stock_difference[static_cast<size_t>(m)] = closing_part - opening_part;
        }
    }
    return p;
}

// Other businesses and rentals at the owner's share in each of them, one by
// one and together.
struct OtherSources {
    Months other_revenue{}, other_costs{}, rental_revenue{}, rental_costs{};
    // The sources one by one are kept for the lines of the working month, while the sums above
    // feed the running totals.
    std::array<Months, 5> business_revenue, business_costs;
    std::array<Months, 2> rent_revenue, rent_costs;
};

OtherSources other_sources(const OwnerMonths& om) {
    OtherSources o;
    for (size_t n = 0; n < 5; ++n) {
        // The input is reached by counting on from the first one, so G_PRZYCH1 to G_PRZYCH5, and
        // likewise the five G_KOSZTY, must stay next to each other in the enumeration.
        o.business_revenue[n] =
            at_share(om, static_cast<In>(static_cast<int>(In::G_PRZYCH1) + static_cast<int>(n)), false, n);
        o.business_costs[n] =
            at_share(om, static_cast<In>(static_cast<int>(In::G_KOSZTY1) + static_cast<int>(n)), false, n);
        o.other_revenue = plus(o.other_revenue, o.business_revenue[n]);
        o.other_costs = plus(o.other_costs, o.business_costs[n]);
    }
    for (size_t n = 0; n < 2; ++n) {
        o.rent_revenue[n] = at_share(om, n == 0 ? In::N_PRZYCH1 : In::N_PRZYCH2, true, n);
        o.rent_costs[n] = at_share(om, n == 0 ? In::N_KOSZTY1 : In::N_KOSZTY2, true, n);
        o.rental_revenue = plus(o.rental_revenue, o.rent_revenue[n]);
        o.rental_costs = plus(o.rental_costs, o.rent_costs[n]);
    }
    return o;
}

// The costs less the stock-taking differences.
Months less_stock(Months costs, const LedgerPart& own) {
    // A grown stock lowers the costs and a fallen one raises them: costs of 900 become 700 with a
    // difference of 200, and 950 with a difference of -50.
    for (size_t m = 1; m <= 12; ++m) costs[m] -= own.stock_difference[m];
    return costs;
}

// The year's running totals the periods are computed from.
struct Totals {
    Grid gosprzy, goskosz, najprzy, najkosz;
    Grid straty, straty_n, powodz, rentalim, dochzwol, g21, h385, pit5105, odseodmaj;
    Grid social, health, other_deductions, budowa, ubieginw, aaa, bbb, inneodpod;
};

Totals running_totals(const OwnerMonths& om, const LedgerPart& own, const OtherSources& other) {
    Totals t;
    // The other businesses and the ledger come in already at the owner's share. The PIT5AGOSP and
    // PIT5AGOSK inputs are added as they stand, with no share applied, and so are the two for the
    // rentals.
    t.gosprzy = cumulate(plus(plus(other.other_revenue, of_input(om, In::PIT5AGOSP)), own.revenue));
    t.goskosz = cumulate(less_stock(plus(plus(other.other_costs, of_input(om, In::PIT5AGOSK)), own.costs), own));
    t.najprzy = cumulate(plus(other.rental_revenue, of_input(om, In::PIT5ANAJP)));
    t.najkosz = cumulate(plus(other.rental_costs, of_input(om, In::PIT5ANAJK)));
    t.straty = cumulate(of_input(om, In::STRATY));
    t.straty_n = cumulate(of_input(om, In::STRATY_N));
    t.powodz = cumulate(of_input(om, In::POWODZ));
    t.rentalim = cumulate(of_input(om, In::RENTALIM));
    t.dochzwol = cumulate(of_input(om, In::DOCHZWOL));
    t.g21 = cumulate(of_input(om, In::G21));
    t.h385 = cumulate(of_input(om, In::H385));
    // These two belong to a single period, as period_advance adds them to the advance of that
    // period. They are therefore not summed from January like the rest.
    t.pit5105 = cumulate(of_input(om, In::PIT5105), true);
    t.odseodmaj = cumulate(of_input(om, In::ODSEODMAJ), true);
    t.social = cumulate(sum_of(om, {In::SKLADKI, In::SKLADKIW}));
    t.health = cumulate(sum_of(om, {In::ZDROWIE, In::ZDROWIEW}));
    t.other_deductions = cumulate(sum_of(
        om, {In::ORGANY, In::ZWROT_REN, In::ZWROT_SWI, In::REHAB, In::KOPALINY, In::DAROWIZ, In::WYNAGRO, In::INNE}));
    t.budowa = cumulate(of_input(om, In::BUDOWA));
    t.ubieginw = cumulate(of_input(om, In::UBIEGINW));
    t.aaa = cumulate(of_input(om, In::AAA));
    t.bbb = cumulate(of_input(om, In::BBB));
    t.inneodpod = cumulate(of_input(om, In::INNEODPOD));
    return t;
}

// The running totals as the lists show them.
void show_totals(const Totals& t, const OwnerMonths& om, bool linear, AdvanceLists& out) {
    // Copies the totals under the names of the lists and does not change what the periods are
    // computed from.
    out.A_GOSPRZY = t.gosprzy;
    out.A_GOSKOSZ = t.goskosz;
    out.A_NAJPRZY = t.najprzy;
    out.A_NAJKOSZ = t.najkosz;
    out.A_STRATY = t.straty;
    out.A_STRATY_N = t.straty_n;
    out.A_RENTALIM = t.rentalim;
    out.A_SUMEMER = t.social;
    out.A_SUMZDRO = t.health;
    // Empty for a linear payer, because period_base does not deduct these amounts there.
    out.A_WYDATKID = linear ? Grid{} : t.other_deductions;
    out.A_BUDOWA = t.budowa;
    out.A_UBIEGINW = t.ubieginw;
    out.A_AAA = t.aaa;
    out.A_BBB = t.bbb;
    out.A_INNEODPO = t.inneodpod;
    out.A_PK75 = t.g21;
    out.A_PREMAN = t.pit5105;
    out.A_ODSEODMA = t.odseodmaj;
    // The last three lists are for show only. No period needs them, so they are built here and are
    // not part of Totals.
    out.A_ZALIPOD = cumulate(of_input(om, In::ZALICZKA));
    out.A_DOCHODZDR = cumulate(of_input(om, In::DOCHODZDR));
    out.A_SUMZDRO5 = cumulate(of_input(om, In::WAR5_WUZ));
}

// A period's income and losses from the business and the rentals, and its
// income after the exempt part and the losses (PKK7).
struct PeriodIncome {
    Decimal gosdoch, gosstra, pkk7, dochzwol;
};

PeriodIncome period_income(const Totals& t, bool linear, int r, int m, AdvanceLists& out) {
    const Decimal gp = t.gosprzy(r, m), gk = t.goskosz(r, m), np = t.najprzy(r, m), nk = t.najkosz(r, m);
    // Income and loss are found separately for the business and the rentals, so a loss from one
    // does not lower the income from the other.
    const Decimal gosdoch = max0(gp - gk), gosstra = max0(gk - gp);
    const Decimal najdoch = max0(np - nk), najstra = max0(nk - np);
    out.A_GOSDOCH(r, m) = gosdoch;
    out.A_GOSSTRA(r, m) = gosstra;
    out.A_NAJDOCH(r, m) = najdoch;
    out.A_NAJSTRA(r, m) = najstra;

    // Income, exempt income and losses.
    const Decimal pk5 = linear ? gosdoch : gosdoch + najdoch;
    // Earlier losses count at most up to the income of the same source: 500 of losses against a
    // business income of 300 gives 300. A linear payer's rentals stay out of both the income and
    // the losses.
    const Decimal losses =
        std::min(t.straty(r, m), gosdoch) + (linear ? Decimal(0) : std::min(t.straty_n(r, m), najdoch));
    Decimal p51 = losses + t.powodz(r, m);
    Decimal p50 = t.rentalim(r, m);
    // The exempt part goes first and the losses get what is left. With an income of 1000, an
    // exempt 300 and losses of 900, the losses are cut to 700; an exempt 1200 is cut to 1000 and
    // leaves no room for losses. In each branch PKK7 ends at zero or above.
    if (p50 > pk5) {
        p50 = pk5;
        p51 = Decimal(0);
    } else if (p50 + p51 > pk5) {
        p51 = pk5 - p50;
    }
    const Decimal pkk7 = pk5 - p50 - p51;
    // Tested after the limit above: DOCHZWOL counts only in a period where no RENTALIM amount was
    // used.
    const Decimal dochzwol = p50 > Decimal(0) ? Decimal(0) : t.dochzwol(r, m);
    out.A_PK5(r, m) = pk5;
    out.A_P50(r, m) = p50;
    out.A_P51(r, m) = p51;
    // What was used of P51 is split again, ordinary losses first and the POWODZ part as the rest.
    // If 700 was used and the losses were 400, the parts are 400 and 300.
    out.A_P51A(r, m) = std::min(losses, p51);
    out.A_P51B(r, m) = p51 - out.A_P51A(r, m);
    out.A_PKK7(r, m) = pkk7;
    out.A_DOCHZWOL(r, m) = dochzwol;
    out.A_SSE(r, m) = dochzwol;
    return {gosdoch, gosstra, pkk7, dochzwol};
}

// The deductions from the period's income and the base of its tax,
// rounded to whole złoty (PK7).
Decimal period_base(const Totals& t, bool linear, int r, int m, const PeriodIncome& income, AdvanceLists& out) {
    // A linear payer deducts social and health contributions; a payer on the scale deducts the
    // social ones and the further deductions and reliefs, but not health.
    Decimal deductions = linear ? t.social(r, m) + t.health(r, m)
                                : t.social(r, m) + t.other_deductions(r, m) + t.budowa(r, m) + t.ubieginw(r, m);
    // The two cumulative rows add DOCHZWOL and are held to the income, so the list shows what was
    // really used. Row 1 shows the deductions in full, and only the max0 below keeps its income
    // from going negative.
    if (r > 1) deductions = std::min(deductions + income.dochzwol, income.pkk7);
    const Decimal pk6 = max0(income.pkk7 - deductions);
    const Decimal pk75 = t.g21(r, m);
    out.A_WYDATKIM(r, m) = deductions;
    out.A_PK6(r, m) = pk6;

    Decimal base = pk6;
    // The G21 amount is added in full when the business has income. With a business loss only the
    // part above the loss is added: 500 against a loss of 200 adds 300, and against a loss of 500
    // or more adds nothing.
    if (income.gosdoch > Decimal(0)) base = pk6 + pk75;
    else if (income.gosstra < pk75) base = pk6 + pk75 - income.gosstra;
    out.A_PPODSTN(r, m) = base;
    const Decimal pk7 = base.round(0);
    out.A_PK7(r, m) = pk7;
    out.A_PPODST(r, m) = pk7;
    return pk7;
}

// The period's tax, not rounded, less its reliefs.
Decimal period_tax(const AdvanceInput& in, const Totals& t, const std::vector<ScaleRow>& rows, const Date& first_day,
                   int r, int m, const Decimal& pk7, AdvanceLists& out) {
    const AdvanceSettings& s = in.settings;
    const bool linear = in.owner.linear();
    Decimal pk8;
    if (linear) {
        pk8 = max0(pk7 * s.PARAM_LIN / Decimal(100));
    } else {
        pk8 = scale_tax(rows, pk7);
        const Owner& o = in.owner;
        // The date is compared with the first day of the month, so a change dated 15 March leaves
        // March with PARAM_KW and gives April PARAM_KW2. Without a date PARAM_KW holds all year.
        const Decimal tax_free = (o.PARAM_KWD.empty() || first_day < o.PARAM_KWD) ? o.PARAM_KW : o.PARAM_KW2;
        // With PARAM_KSKW set to "N" the amount is deducted only while the base falls under the
        // same rate as a base of zero, that is in the lowest bracket. Any other setting deducts it
        // for every base.
        const bool applies = s.PARAM_KSKW != "N" || TABDOCHPROCENT(rows, pk7) == TABDOCHPROCENT(rows, Decimal(0));
        if (applies) pk8 = max0(pk8 - tax_free);
    }
    out.A_PK8(r, m) = pk8;
    // The reliefs can bring the tax down to zero but not below, and the list shows only the part
    // used. A linear payer has none of them.
    const Decimal pk9 = linear ? Decimal(0) : std::min(pk8, t.aaa(r, m) + t.bbb(r, m) + t.inneodpod(r, m));
    out.A_PK9(r, m) = pk9;
    const Decimal after = max0(pk8 - pk9);
    out.A_SUMZDRO1(r, m) = after;
    return after;
}

// What one period hands to the next: the advances due and the limited
// advances so far.
struct Carried {
    // Both grids are filled as the months go by, and a period reads only the columns of earlier
    // months.
    Grid due_total, limited_total;
    Decimal running_row1;
};

// The advances already due, the advance of the period and its limited or
// waived part.
void period_advance(const Totals& t, int r, int m, const Decimal& after, Carried& c, AdvanceLists& out) {
    Decimal pk12;
    // Row 1 adds up the single-month advances so far, row 2 looks at the month before, and row 3
    // three months back, into the previous quarter: May reads February, whose row 3 already covers
    // the first quarter.
    if (r == 1) pk12 = c.running_row1;
    else if (r == 2) pk12 = m > 1 ? c.due_total(2, m - 1) : Decimal(0);
    else pk12 = m > 3 ? c.due_total(3, m - 3) : Decimal(0);
    // The tax counts from January, so only the excess over the advances already due is new: a tax
    // of 650.40 after advances of 500 gives 150. When the tax has fallen the advance is zero and
    // nothing is taken back from the total.
    const Decimal pk13 = max0(after - pk12).round(0);
    out.A_PK12(r, m) = pk12;
    out.A_PK13(r, m) = pk13;
    c.due_total(r, m) = pk12 + pk13;
    if (r == 1) c.running_row1 = pk12 + pk13;

    Decimal p888;
    if (r > 1) {
        const Decimal before = r == 2 ? (m > 1 ? c.limited_total(2, m - 1) : Decimal(0))
                                      : (m > 3 ? c.limited_total(3, m - 3) : Decimal(0));
        // H385 is a limit for the whole year up to the period, so what earlier periods used is
        // taken off first: with a limit of 300, 250 used and an advance of 200, only 50 is
        // limited. Row 1 has no such part.
        p888 = std::min(pk13, t.h385(r, m) - before);
        c.limited_total(r, m) = before + p888;
    }
    out.A_P888(r, m) = p888;
    out.A_P889(r, m) = pk13 - p888;
    // The amount to pay: the advance with the two additions of the period, less the limited part.
    // paid_advances reads this list to decide what is stored.
    out.A_WARTPRZE(r, m) = pk13 + t.pit5105(r, m) + t.odseodmaj(r, m) - p888;
}

// Every period of the year, month by month, in its three rows.
void compute_periods(const AdvanceInput& in, const Totals& t, AdvanceLists& out) {
    const bool linear = in.owner.linear();
    // Must live across the whole year, because each month reads what earlier ones left in it.
    Carried carried;
    for (int m = 1; m <= 12; ++m) {
        // The result is dereferenced without a test, so the settings must hold a year from which a
        // date can be made.
        const auto first_day = *Date::from_ymd(in.settings.year, m, 1);
        // The scale is looked up for each month, so a change during the year applies from its
        // month on, to the whole cumulated base.
        const std::vector<ScaleRow> rows = scale_in_force(in.scale, in.settings.year, m);
        for (int r = 1; r <= 3; ++r) {
            // The order is fixed: each step takes the result of the one before, from income
            // through base and tax to the advance.
            const PeriodIncome income = period_income(t, linear, r, m, out);
            const Decimal pk7 = period_base(t, linear, r, m, income, out);
            const Decimal after = period_tax(in, t, rows, first_day, r, m, pk7, out);
            period_advance(t, r, m, after, carried, out);
        }
    }
}

// What the store writes, and the paid advances: a quarterly payer's
// advance stands in each month of its quarter but counts once.
void paid_advances(const AdvanceSettings& s, AdvanceLists& out) {
    Months stored{};
    for (int m = 1; m <= 12; ++m) {
        // Row 3 for a quarterly payer and row 2 for a monthly one, the same choice as OKRPOD.
        stored[static_cast<size_t>(m)] = s.quarterly ? out.A_WARTPRZE(3, m) : out.A_WARTPRZE(2, m);
        out.ZALICZKAP[static_cast<size_t>(m)] = stored[static_cast<size_t>(m)];
    }
    if (s.quarterly) {
        for (int m = 1; m <= 12; ++m) {
            Decimal total;
            // Only the last month of each quarter is added. For May these are months 3 and 6;
            // summing every month would count each quarter three times.
            for (int q = 1; q <= quarter_of(m); ++q) total += stored[static_cast<size_t>(q * 3)];
            out.A_ZALIPODP(1, m) = stored[static_cast<size_t>(m)];
            out.A_ZALIPODP(2, m) = total;
            out.A_ZALIPODP(3, m) = total;
        }
    } else {
        out.A_ZALIPODP = cumulate(stored);
    }
}

// The other-business table and the rentals of the working month.
void working_month_lines(const AdvanceInput& in, const std::array<Decimal, 12>& shares, const LedgerPart& own,
                         const OtherSources& other, AdvanceLists& out) {
    const int wm = std::clamp(in.settings.working_month, 1, 12);
    // P_DOCHOD_LICZ has to set OKRPOD before this call, since it selects the row of all the
    // figures below.
    const int row = out.OKRPOD;
    // Cumulated again from the ledger part alone, because the totals of the year also contain the
    // other businesses.
    const Grid company_revenue = cumulate(own.revenue);
    const Grid company_costs = cumulate(less_stock(own.costs, own));
    const CompanyLine& c = in.company;
    // The first line is the company of the ledger itself. Its share is rounded as a fraction and
    // then shown as a percentage: 0.33333 becomes 33.33.
    out.DZIAL_G.push_back(line_of(c.NIP, c.NR_REGON, c.NAZWA, c.MIEJSC,
                                  shares[static_cast<size_t>(wm - 1)].round(4) * Decimal(100), company_revenue(row, wm),
                                  company_costs(row, wm)));
    const OwnerMonth& month = in.months[static_cast<size_t>(wm)];
    for (size_t n = 0; n < 5; ++n) {
        // A business without a description gets no line here. Its amounts are still in the totals,
        // because other_sources does not look at the description.
        if (ALLTRIM(in.owner.G_RODZAJ[n]).empty()) continue;
        out.DZIAL_G.push_back(
            line_of(in.owner.G_NIP[n], in.owner.G_REGON[n], in.owner.G_RODZAJ[n], in.owner.G_MIEJSC[n],
                    (source_share_value(month.G_UDZIAL[n]) * Decimal(100)).round(2),
                    cumulate(other.business_revenue[n])(row, wm), cumulate(other.business_costs[n])(row, wm)));
    }
    for (size_t n = 0; n < 2; ++n)
        out.rentals[n] = line_of("", "", in.owner.N_PRZEDM[n], in.owner.N_MIEJSC[n],
                                 (source_share_value(month.N_UDZIAL[n]) * Decimal(100)).round(2),
                                 cumulate(other.rent_revenue[n])(row, wm), cumulate(other.rent_costs[n])(row, wm));
}

}  // namespace

// Runs the steps of the computation on one owner and one year and returns all the lists. The input
// is only read, so the same input gives the same lists, and nothing is stored until store_advances
// is called.
AdvanceLists P_DOCHOD_LICZ(const AdvanceInput& in) {
    AdvanceLists out;
    out.OKRPOD = in.settings.quarterly ? 3 : 2;
    const std::array<Decimal, 12> shares = owner_share_values(in.owner.UDZIAL);
    const LedgerPart own = ledger_part(in, shares);
    const OtherSources other = other_sources(in.months);
    const Totals totals = running_totals(in.months, own, other);
    show_totals(totals, in.months, in.owner.linear(), out);
    compute_periods(in, totals, out);
    paid_advances(in.settings, out);
    working_month_lines(in, shares, own, other, out);
    return out;
}

// ---- storing -----------------------------------------------------------------

Status lock_for_write(dbf::Table& t, uint32_t recno, const RecordLock& lock) {
    // The record is made the current one first, as both kinds of lock and the later writing refer
    // to it.
    TRYV(t.go_to(recno));
    // A lock given by the caller decides alone. Without one, a table opened exclusively needs no
    // lock, and otherwise a refused lock is reported as busy.
    if (lock) return lock(t);
    if (!t.exclusive() && !t.lock_record(recno)) return Error(kErrBusy, "Rekord jest zajęty przez inne stanowisko");
    return {};
}

Status write_fields(dbf::Table& t, uint32_t recno, const Record& fields, const RecordLock& lock) {
    TRYV(lock_for_write(t, recno, lock));
    Status st;
    for (const auto& [name, value] : fields) {
        st = t.put(name, value);
        // The first field that cannot be written ends the loop and the flush is then skipped.
        if (!st.ok()) break;
    }
    if (st.ok()) st = t.flush();
    // Runs after a failure too, so the record does not stay locked for other stations, while the
    // status returned is still that of the failure.
    t.unlock(recno);
    return st;
}

Status store_advances(dbf::Table& dane_mc, const OwnerMonths& months, const AdvanceLists& lists,
                      const RecordLock& lock) {
    for (int m = 1; m <= 12; ++m) {
        const OwnerMonth& om = months[static_cast<size_t>(m)];
        const Decimal value = lists.ZALICZKAP[static_cast<size_t>(m)];
        // A month without a record has nowhere to store its advance. An equal value is skipped as
        // well, so an unchanged month is neither locked nor written. A failure stops at its month,
        // with the earlier ones already stored.
        if (!om.present || om.ZALICZKAP == value) continue;
        TRYV(write_fields(dane_mc, om.recno, Record{{"ZALICZKAP", Value(value)}}, lock));
    }
    return {};
}

// ---- identity --------------------------------------------------------------------

Result<TaxOffice> read_office(dbf::Table& urzedy, uint32_t recno) {
    TaxOffice o;
    // An owner with no office chosen, or with a number beyond the table, gets an empty office and
    // no error.
    if (recno == 0 || recno > urzedy.reccount()) return o;
    TRYV(urzedy.go_to(recno));
    o.URZAD = urzedy.text("URZAD");
    o.ULICA = urzedy.text("ULICA");
    o.NR_DOMU = urzedy.text("NR_DOMU");
    o.KOD_POCZT = urzedy.text("KOD_POCZT");
    o.MIEJSC_US = urzedy.text("MIEJSC_US");
    o.BANK = urzedy.text("BANK");
    o.KONTODOCH = urzedy.text("KONTODOCH");
    return o;
}

std::string office_text(std::string_view name, std::string_view street, std::string_view house,
                        std::string_view postcode, std::string_view town) {
    // Without a name the whole text is empty; otherwise the commas between blank parts would
    // remain.
    if (ALLTRIM(name).empty()) return {};
    const std::string text =
        ALLTRIM(name) + "," + ALLTRIM(street) + " " + ALLTRIM(house) + "," + ALLTRIM(postcode) + " " + ALLTRIM(town);
    // Cut to 60 places, so a long address loses its end and not the name of the office.
    return LEFT(text, 60);
}

// Like read_owner, this takes the record the table stands on.
OwnerIdentity owner_identity(const dbf::Table& t, const TaxOffice& office) {
    OwnerIdentity id;
    id.P3 = spaced(nip_groups(t.text("NIP")));
    id.P5 = office_text(office.URZAD, office.ULICA, office.NR_DOMU, office.KOD_POCZT, office.MIEJSC_US);
    id.P6 = ALLTRIM(t.text("PESEL"));
    std::vector<std::string> words = QX_ATOKENS(SCAL(t.text("NAZ_IMIE")), " ");
    // Made at least three words long, so that the three reads below are valid for a shorter or
    // empty name. Words after the third are not used.
    words.resize(std::max<size_t>(words.size(), 3));
    id.P7 = words[0];
    id.P8 = words[1];
    id.P9 = words[2];
    id.P10 = ALLTRIM(t.text("IMIE_O"));
    id.P11 = ALLTRIM(t.text("IMIE_M"));
    const Date born = t.date("DATA_UR");
    // An empty date is caught first, because it would otherwise go through DTOC and spaced like a
    // real one.
    id.P12 = born.empty() ? std::string() : spaced(DTOC(born));
    id.P13 = ALLTRIM(t.text("MIEJSC_UR"));
    id.P15 = ALLTRIM(t.text("PARAM_WOJ"));
    id.P15A = ALLTRIM(t.text("PARAM_POW"));
    id.P16 = ALLTRIM(t.text("GMINA"));
    id.P17 = ALLTRIM(t.text("ULICA"));
    id.P18 = ALLTRIM(t.text("NR_DOMU"));
    id.P19 = ALLTRIM(t.text("NR_MIESZK"));
    id.P20 = ALLTRIM(t.text("MIEJSC_ZAM"));
    id.P21 = ALLTRIM(t.text("KOD_POCZT"));
    id.P22 = ALLTRIM(t.text("POCZTA"));
    id.P23 = ALLTRIM(t.text("KRAJ"));
    id.P24 = ALLTRIM(t.text("TELEFON"));
    return id;
}

}  // namespace tvx::incometax

namespace tvx::incometax {

// Joins fields of fixed width into one title. For March 2024 the middle part is "24M03  ", the
// number before it is padded to 14 places and the symbol after it to 8.
std::string payment_title(std::string_view nip, int year, TitlePeriod period, int number, std::string_view symbol) {
    std::string digits;
    for (char c : ALLTRIM(nip))
        if (c != '-') digits += c;
    std::string p;
    switch (period) {
        // Each form of the period takes five places, so the symbol starts in the same column for a
        // month, a quarter and a year. `number` is not used for a year.
        case TitlePeriod::Month: p = "M" + STRZERO(Decimal(number), 2) + "  "; break;
        case TitlePeriod::Quarter: p = "K" + STRZERO(Decimal(number), 2) + "  "; break;
        case TitlePeriod::Year: p = "R    "; break;
    }
    return PADR(digits, 14) + " N  " + " " + RIGHT(std::to_string(year), 2) + p + PADR(symbol, 8);
}

}  // namespace tvx::incometax

/*
 * Fills, recomputes and stores the insurance contributions of one owner for one month. Values
 * travel from the table's current row through read_contributions into a Contributions value, which
 * ZROBCOS refills or PRZESKLA recomputes using HealthInputs gathered beforehand from the other
 * months. Neither of these touches a table; save_contributions writes the result. It also books
 * the difference between the old and new amounts for tax into the deduction months, so its
 * `before` must hold the amounts those months already contain.
 */
#include "incometax/contributions.h"

#include <algorithm>

#include "base/xbase.h"
#include "dbf/dbf.h"
#include "incometax/errors.h"

namespace tvx::incometax {
namespace {

// The order must match the Kind enum, because kind_name indexes this array by the enum value. The
// names also end the field names, so WAR_ with WUZ addresses the field WAR_WUZ.
constexpr std::string_view kKindNames[kKindCount] = {"WUE", "WUR", "WUC", "WUW", "WUZ", "WFP", "WFG"};
constexpr Kind kSocial[] = {Kind::WUE, Kind::WUR, Kind::WUC, Kind::WUW};

std::string field(std::string_view prefix, Kind k) { return std::string(prefix) + std::string(kind_name(k)); }

// The rate is in percent, and the result is rounded once, at the end: 4000.50 at 9.76 is 390.4488,
// stored as 390.45.
Decimal percent_of(const Decimal& base, const Decimal& rate) { return (base * rate / Decimal(100)).round(2); }

}  // namespace

std::string_view kind_name(Kind k) { return kKindNames[static_cast<size_t>(k)]; }

Decimal Contributions::social_due() const {
    Decimal s;
    for (Kind kind : kSocial) s += (*this)[kind].WAR;
    return s;
}

Decimal Contributions::social_for_tax() const {
    Decimal s;
    for (Kind kind : kSocial) s += (*this)[kind].WAR5;
    return s;
}

Contributions read_contributions(const dbf::Table& t) {
    Contributions c;
    c.PODSTAWA = t.number("PODSTAWA");
    c.PODSTZDR = t.number("PODSTZDR");
    c.DOCHODZDR = t.number("DOCHODZDR");
    for (int i = 0; i < kKindCount; ++i) {
        const Kind kind = static_cast<Kind>(i);
        Contribution& x = c[kind];
        x.STAW = t.number(field("STAW_", kind));
        x.WAR = t.number(field("WAR_", kind));
        // The two funds have no such fields, so their WAR5 and MC keep the defaults.
        if (has_tax_amount(kind)) {
            x.WAR5 = t.number(field("WAR5_", kind));
            x.MC = static_cast<int>(t.number(field("MC_", kind)).to_int());
        }
    }
    return c;
}

// Nothing is flushed here: the caller flushes, and only when the returned status is ok.
Status put_contributions(dbf::Table& t, const Contributions& c) {
    TRYV(t.put("PODSTAWA", Value(c.PODSTAWA)));
    TRYV(t.put("PODSTZDR", Value(c.PODSTZDR)));
    TRYV(t.put("DOCHODZDR", Value(c.DOCHODZDR)));
    Decimal rates;
    for (int i = 0; i < kKindCount; ++i) {
        const Kind kind = static_cast<Kind>(i);
        const Contribution& x = c[kind];
        TRYV(t.put(field("STAW_", kind), Value(x.STAW)));
        TRYV(t.put(field("WAR_", kind), Value(x.WAR)));
        if (has_tax_amount(kind)) {
            TRYV(t.put(field("WAR5_", kind), Value(x.WAR5)));
            TRYV(t.put(field("MC_", kind), Value(x.MC)));
        }
    }
    // Only the four social rates are added, so that STAW_WSUM covers the same kinds as the
    // WAR_WSUM total from social_due.
    for (Kind kind : kSocial) rates += c[kind].STAW;
    TRYV(t.put("STAW_WSUM", Value(rates)));
    return t.put("WAR_WSUM", Value(c.social_due()));
}

HealthInputs health_inputs(const AdvanceLists& first, const OwnerMonths& months, const ContributionSettings& s) {
    HealthInputs in;
    const int m = std::clamp(s.month, 1, 12);
    // In January without health_this_month this is 0, and both bases keep their defaults. In March
    // it is 2, so the cumulative base covers January and February. flat_revenue is not filled
    // here; a flat-rate caller has to add it.
    const int base_month = s.health_this_month ? m : m - 1;
    if (base_month >= 1) {
        in.cumulative_base = first.A_PPODSTN(2, base_month);
        in.month_base = first.A_PPODSTN(1, base_month);
    }
    for (int k = 1; k < m; ++k) {
        in.earlier_dochodzdr += months[static_cast<size_t>(k)][In::DOCHODZDR];
        in.earlier_health_for_tax += months[static_cast<size_t>(k)][In::WAR5_WUZ];
    }
    return in;
}

int deduction_month(int m, bool same_month) {
    // November gives 12; December gives 13, which lies outside the year and becomes 0.
    const int d = same_month ? m : m + 1;
    return d > 12 ? 0 : d;
}

Decimal health_for_tax(const Decimal& health, const ContributionSettings& s, const HealthInputs& in) {
    if (s.flat_rate) return percent_of(health, s.PARAP_RPZ);
    // PARAP_PLI caps the year's total. With a limit of 10000, 9700 already used and a health
    // amount of 500, only 300 counts; once the limit is used up the result is 0, not a negative
    // amount.
    if (s.linear) return std::min(health, std::max(Decimal(0), s.PARAP_PLI - in.earlier_health_for_tax));
    return Decimal(0);
}

void health_from_inputs(Contributions& c, const ContributionSettings& s, const HealthInputs& in) {
    Decimal base;
    if (s.flat_rate) {
        if (s.month == 1 && s.year < 2023) {
            base = s.PARAP_P52;
        } else {
            const std::string bracket = ALLTRIM(s.RYCZSTZDR);
            Decimal percent = s.PARAP_RS1;
            if (bracket.empty() || bracket == "0") {
                c.DOCHODZDR = in.flat_revenue;
                // The higher threshold is tested first, since revenue that reaches RK3 would also
                // pass the RK2 test. Revenue equal to a threshold already takes the higher
                // percent.
                if (in.flat_revenue >= s.PARAP_RK3) percent = s.PARAP_RS3;
                else if (in.flat_revenue >= s.PARAP_RK2) percent = s.PARAP_RS2;
            } else if (bracket == "2") {
                percent = s.PARAP_RS2;
            } else if (bracket == "3") {
                percent = s.PARAP_RS3;
            }
            base = percent_of(s.PARAP_FRP, percent);
        }
    } else {
        // January has no earlier income to take.
        if (s.month > 1)
            base =
                s.health_cumulative ? std::max(in.cumulative_base - in.earlier_dochodzdr, Decimal(0)) : in.month_base;
        // DOCHODZDR takes the income before the minimum is applied, because later months subtract
        // the sum of these fields from the cumulative base. With a cumulative base of 9000, 6500
        // earlier and a P52 of 3000, DOCHODZDR is 2500 while the health base becomes 3000.
        c.DOCHODZDR = std::max(base, Decimal(0));
        if (base < s.PARAP_P52) base = s.PARAP_P52;
    }
    c.PODSTZDR = base;
    Contribution& h = c[Kind::WUZ];
    h.STAW = s.rates[static_cast<size_t>(Kind::WUZ)];
    // The floor uses PARAP_FUZ even when STAW holds another rate. A base of 5000 at 4.9 gives
    // 245.00, but a P52 of 3000 at a FUZ of 9 gives 270.00, so 270.00 is due.
    h.WAR = std::max(percent_of(base, h.STAW), percent_of(s.PARAP_P52, s.PARAP_FUZ));
    h.WAR5 = health_for_tax(h.WAR, s, in);
    h.MC = deduction_month(s.month, s.same_month);
}

Contributions ZROBCOS(int choice, const Contributions& current, const Contributions& previous,
                      const ContributionSettings& s, const HealthInputs& in) {
    if (choice != 1 && choice != 2) return current;
    Contributions c = current;
    if (choice == 2 || s.month == 1) {
        c.PODSTAWA = s.PARAP_P51;
        for (int i = 0; i < kKindCount; ++i) {
            const Kind kind = static_cast<Kind>(i);
            // Health is left to health_from_inputs, called at the end for both choices, as its
            // base comes from income.
            if (kind == Kind::WUZ) continue;
            Contribution& x = c[kind];
            x.STAW = s.rates[static_cast<size_t>(i)];
            x.WAR = percent_of(c.PODSTAWA, x.STAW);
            if (has_tax_amount(kind)) {
                x.WAR5 = x.WAR;
                x.MC = deduction_month(s.month, s.same_month);
            }
        }
    } else {
        c.PODSTAWA = previous.PODSTAWA;
        for (int i = 0; i < kKindCount; ++i) {
            const Kind kind = static_cast<Kind>(i);
            if (kind == Kind::WUZ) continue;
            Contribution x = previous[kind];
            // A copied deduction month moves on by one: 4 becomes 5, and 12 becomes 0. A 0 stays
            // 0, so an amount deducted nowhere does not start being deducted.
            if (has_tax_amount(kind) && x.MC != 0) x.MC = x.MC + 1 > 12 ? 0 : x.MC + 1;
            c[kind] = x;
        }
    }
    health_from_inputs(c, s, in);
    return c;
}

// Works with the rates already in the row, not those of the settings, and leaves the deduction
// months alone. A typed social amount keeps its WAR5 too, whereas health's WAR5 is recomputed even
// when its WAR was typed.
void PRZESKLA(Contributions& c, const Marks& automatic, const ContributionSettings& s, const HealthInputs& in) {
    for (int i = 0; i < kKindCount; ++i) {
        const Kind kind = static_cast<Kind>(i);
        if (kind == Kind::WUZ || !automatic[static_cast<size_t>(i)]) continue;
        Contribution& x = c[kind];
        x.WAR = percent_of(c.PODSTAWA, x.STAW);
        if (has_tax_amount(kind)) x.WAR5 = x.WAR;
    }
    Contribution& h = c[Kind::WUZ];
    if (automatic[static_cast<size_t>(Kind::WUZ)])
        h.WAR = std::max(percent_of(c.PODSTZDR, h.STAW), percent_of(s.PARAP_P52, s.PARAP_FUZ));
    h.WAR5 = health_for_tax(h.WAR, s, in);
}

Moves contribution_moves(const Contributions& before, const Contributions& after) {
    Moves mv;
    // Takes the old amount out of its month and adds the new one to its own. A change from 300 in
    // month 4 to 320 in month 5 gives -300 and +320; within one month only the net 20 remains.
    // Month 0 moves nothing.
    auto move = [](std::array<Decimal, 13>& to, const Contribution& b, const Contribution& a) {
        if (b.MC >= 1 && b.MC <= 12) to[static_cast<size_t>(b.MC)] -= b.WAR5;
        if (a.MC >= 1 && a.MC <= 12) to[static_cast<size_t>(a.MC)] += a.WAR5;
    };
    for (Kind kind : kSocial) move(mv.SKLADKI, before[kind], after[kind]);
    move(mv.ZDROWIE, before[Kind::WUZ], after[Kind::WUZ]);
    return mv;
}

Status save_contributions(dbf::Table& t, uint32_t recno, const OwnerMonths& months, const Contributions& before,
                          const Contributions& after, const RecordLock& lock) {
    TRYV(lock_for_write(t, recno, lock));
    Status st = put_contributions(t, after);
    if (st.ok()) st = t.flush();
    // Unlocking before the status check releases the record on failure as well. It also has to
    // precede the loop, which may lock this same row again when the deduction falls in the month
    // itself.
    t.unlock(recno);
    TRYV(st);
    const Moves mv = contribution_moves(before, after);
    for (int m = 1; m <= 12; ++m) {
        const Decimal ds = mv.SKLADKI[static_cast<size_t>(m)], dz = mv.ZDROWIE[static_cast<size_t>(m)];
        const OwnerMonth& om = months[static_cast<size_t>(m)];
        if ((ds.is_zero() && dz.is_zero()) || !om.present) continue;
        TRYV(lock_for_write(t, om.recno, lock));
        // The lock read the row again, so another workstation's change is kept.
        Status s = t.put("SKLADKI", Value((t.number("SKLADKI") + ds).round(2)));
        if (s.ok()) s = t.put("ZDROWIE", Value((t.number("ZDROWIE") + dz).round(2)));
        if (s.ok()) s = t.flush();
        t.unlock(om.recno);
        TRYV(s);
    }
    return {};
}

}  // namespace tvx::incometax

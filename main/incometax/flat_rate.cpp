/*
 * Computes one owner's flat-rate tax in three steps. gather_flat_totals sums the company's rows
 * per month and rate column, P_RYCZLICZ reduces them to the owner's share for the period and
 * collects the deductions, and ZESTAW_R spreads those deductions over the columns and works out
 * the tax. A column index means the same entry of data::kRecordColumns in all the arrays, so
 * revenue and rate line up only while that order is shared.
 */
#include "incometax/flat_rate.h"

#include <algorithm>

#include "base/helpers.h"
#include "base/xbase.h"
#include "dbf/dbf.h"
#include "incometax/shares.h"

namespace tvx::incometax {

FlatRates flat_rates(const VarStore& store) {
    FlatRates r;
    for (size_t i = 0; i < kFlatColumns; ++i) {
        r.rate[i] = store.get(data::kRecordColumns[i].rate).number();
        r.name[i] = store.get(data::kRecordColumns[i].label).text();
    }
    r.K08W = store.get("STAW_K08W").logical();
    return r;
}

// Rates are stored as fractions, 0.055 for 5.5%, because ZESTAW_R multiplies by them directly;
// TAB_RYCZINFO scales them by 100 for display.
void set_missing_file_rates(VarStore& store) {
    const std::pair<const char*, const char*> rates[] = {
        {"STAW_HAND", "0.03"}, {"STAW_PROD", "0.055"}, {"STAW_USLU", "0.085"}, {"STAW_RY20", "0.17"},
        {"STAW_RY17", "0.15"}, {"STAW_RY10", "0.1"},   {"STAW_RK07", "0.125"}, {"STAW_RK08", "0.02"},
        {"STAW_RK09", "0.14"}, {"STAW_RK10", "0.12"}};
    for (const auto& [name, value] : rates) store.set(name, Value(*Decimal::parse(value)));
}

std::string TAB_RYCZINFO(const FlatRates& rates) {
    std::string out;
    // The bound stops one short, which leaves the last column out of the legend.
    for (size_t i = 0; i + 1 < kFlatColumns; ++i) {
        if (!out.empty()) out += ", ";
        out += std::to_string(flat_column_number(i)) + "-" + NUMTOSTR(rates.rate[i] * Decimal(100)) + "%";
    }
    return out;
}

Result<FlatTotals> gather_flat_totals(dbf::Table& t, std::string_view company) {
    FlatTotals totals{};
    // FIRMA is compared as text of width 3, so company "7" must be padded to two blanks and a 7 to
    // match.
    const std::string firma = PADL(company, 3);
    std::array<int, kFlatColumns> fields{};
    // Field positions are looked up once, before the scan. A negative position marks a column the
    // table lacks, and its totals stay zero.
    for (size_t i = 0; i < kFlatColumns; ++i) fields[i] = t.field_index(data::kRecordColumns[i].total);
    const int keep = t.order();
    TRYV(t.set_order(0));
    for (uint32_t r = 1; r <= t.reccount(); ++r) {
        TRYV(t.go_to(r));
        if (t.deleted() || t.text("DEL") != "+" || t.get("FIRMA").text() != firma) continue;
        const int m = static_cast<int>(VAL(t.text("MC")).to_int());
        if (m < 1 || m > 12) continue;
        for (size_t i = 0; i < kFlatColumns; ++i)
            if (fields[i] >= 0) totals[static_cast<size_t>(m)][i] += t.get(fields[i]).number();
    }
    (void)t.set_order(keep);
    return totals;
}

FlatPeriod flat_period(std::string_view okres) {
    if (okres == "K") return FlatPeriod::Quarter;
    if (okres == "N") return FlatPeriod::Cumulative;
    // Any other value, an empty one included, counts as a month.
    return FlatPeriod::Month;
}

FlatFigures P_RYCZLICZ(const FlatInput& in) {
    FlatFigures f;
    const int m = std::clamp(in.month, 1, 12);
    switch (in.period) {
        case FlatPeriod::Month: f.first = f.last = m; break;
        case FlatPeriod::Quarter:
            f.first = quarter_end(m) - 2;
            f.last = quarter_end(m);
            break;
        case FlatPeriod::Cumulative:
            f.first = 1;
            f.last = m;
            // The health base takes the revenue before this month (this
            // month's too when the company says so); January alone in January.
            if (in.for_health && !in.health_this_month && m > 1) f.last = m - 1;
            break;
    }
    const std::array<Decimal, 12> shares = owner_share_values(in.UDZIAL);
    // Shares are applied month by month, since they can differ within the period, and each column
    // is rounded only after the last month. Two months of 10.01 at one half give exactly 10.01;
    // rounding each 5.005 first would not.
    std::array<Decimal, kFlatColumns> unrounded{};
    for (int k = f.first; k <= f.last; ++k) {
        const Decimal share = shares[static_cast<size_t>(k - 1)];
        for (size_t i = 0; i < kFlatColumns; ++i) unrounded[i] += in.totals[static_cast<size_t>(k)][i] * share;
        const OwnerMonth& om = in.months[static_cast<size_t>(k)];
        f.other_income += ((om[In::G_PRZYCH1] - om[In::G_KOSZTY1]) * source_share_value(om.G_UDZIAL[0])).round(2) +
                          ((om[In::G_PRZYCH2] - om[In::G_KOSZTY2]) * source_share_value(om.G_UDZIAL[1])).round(2) +
                          ((om[In::N_PRZYCH1] - om[In::N_KOSZTY1]) * source_share_value(om.N_UDZIAL[0])).round(2) +
                          ((om[In::N_PRZYCH2] - om[In::N_KOSZTY2]) * source_share_value(om.N_UDZIAL[1])).round(2);
        for (In d :
             {In::STRATY,    In::STRATY_N,  In::POWODZ,   In::RENTALIM, In::SKLADKI,  In::SKLADKIW, In::ORGANY,
              In::ZWROT_REN, In::ZWROT_SWI, In::REHAB,    In::KOPALINY, In::DAROWIZ,  In::WYNAGRO,  In::INNE,
              In::BUDOWA,    In::INWEST11,  In::DOCHZWOL, In::UBIEGBUD, In::UBIEGINW, In::ZDROWIE,  In::ZDROWIEW})
            f.deductions += om[d];
        // G21 works against the deductions. The health amounts are already among them, so f.health
        // repeats a part of the sum and must not be subtracted again.
        f.deductions -= om[In::G21];
        f.health += om[In::ZDROWIE] + om[In::ZDROWIEW];
        f.AAA += om[In::AAA];
        f.BBB += om[In::BBB];
        f.advances += om[In::ZALICZKA];
    }
    for (size_t i = 0; i < kFlatColumns; ++i) {
        f.revenue[i] = unrounded[i].round(2);
        f.total_revenue += f.revenue[i];
    }
    return f;
}

FlatStatement ZESTAW_R(const FlatFigures& f, const FlatRates& rates, FlatPeriod period) {
    FlatStatement s;
    // Only columns with positive revenue share the deductions. Revenues of 300 and 100 get 75% and
    // 25%, so deductions of 40 split into 30.00 and 10.00. With no positive column the division
    // below is never reached.
    Decimal positive;
    for (const Decimal& r : f.revenue)
        if (r > Decimal(0)) positive += r;
    for (size_t i = 0; i < kFlatColumns; ++i) {
        const Decimal revenue = f.revenue[i];
        s.structure[i] = revenue > Decimal(0) ? (revenue / (positive / Decimal(100))).round(2) : Decimal(0);
        s.deduction[i] = (f.deductions * s.structure[i] / Decimal(100)).round(2);
        // A deduction can lower the taxable amount to zero but not beyond, and the result is
        // rounded to whole units. Negative revenue passes through unchanged and so reduces the
        // total tax.
        s.taxable[i] = revenue >= Decimal(0) ? std::max(Decimal(0), revenue - s.deduction[i]).round(0) : revenue;
        s.tax[i] = (s.taxable[i] * rates.rate[i]).round(2);
        s.total_revenue += revenue;
        s.total_deduction += s.deduction[i];
        s.total_taxable += s.taxable[i];
        s.total_tax += s.tax[i];
    }
    // The advances are taken from this unrounded amount: 150.40 less 50.80 is 99.60, paid as 100,
    // whereas rounding to 150 first would give 99.
    const Decimal after = std::max(Decimal(0), s.total_tax - (f.AAA + f.BBB));
    s.tax_after = after.round(0);
    s.to_pay = std::max(Decimal(0), after - f.advances).round(0);
    s.WARTPRZEK = period == FlatPeriod::Month ? s.tax_after : s.to_pay;
    return s;
}

std::string flat_title(std::string_view nip, int year, FlatPeriod period, int month) {
    switch (period) {
        case FlatPeriod::Month: return payment_title(nip, year, TitlePeriod::Month, month, "PPE");
        case FlatPeriod::Quarter: return payment_title(nip, year, TitlePeriod::Quarter, quarter_of(month), "PPE");
        // The cumulative statement is titled as a year with period number 0 in every month; only
        // the form symbol depends on the month.
        case FlatPeriod::Cumulative:
            return payment_title(nip, year, TitlePeriod::Year, 0, month == 12 ? "PIT28" : "PPE");
    }
    return {};
}

}  // namespace tvx::incometax

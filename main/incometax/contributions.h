// An owner's social-insurance and health contributions of one month (the
// contribution fields of the DANE_MC row), their automatic filling
// (ZROBCOS), their recomputation from the bases (PRZESKLA), and the moves
// of each amount for tax into the month in which it is deducted (SKLADKI
// for the four social kinds, ZDROWIE for health).
#pragma once

#include <array>
#include <string>

#include "base/decimal.h"
#include "base/result.h"
#include "incometax/advance.h"

namespace tvx::dbf {
class Table;
}

namespace tvx::incometax {

// The kinds in the fields' order: retirement, disability, sickness,
// accident, health, labour fund, guaranteed-benefits fund.
enum class Kind : int { WUE, WUR, WUC, WUW, WUZ, WFP, WFG, Count };
inline constexpr int kKindCount = static_cast<int>(Kind::Count);
// "WUE" ...
std::string_view kind_name(Kind k);
// The four social kinds and health have an amount for tax and its month.
inline bool has_tax_amount(Kind k) { return static_cast<int>(k) <= static_cast<int>(Kind::WUZ); }

struct Contribution {
    Decimal STAW;  // rate, %
    Decimal WAR;   // amount due to the social-insurance office
    Decimal WAR5;  // amount for the income tax
    int MC = 0;    // month in which WAR5 is deducted, 0 nowhere
    friend bool operator==(const Contribution&, const Contribution&) = default;
};

struct Contributions {
    Decimal PODSTAWA;   // social base
    Decimal PODSTZDR;   // health base
    Decimal DOCHODZDR;  // income (flat-rate: cumulative revenue) the health base came from
    std::array<Contribution, kKindCount> k{};
    Contribution& operator[](Kind kind) { return k[static_cast<size_t>(kind)]; }
    const Contribution& operator[](Kind kind) const { return k[static_cast<size_t>(kind)]; }
    // The four social kinds' amounts, and for tax.
    Decimal social_due() const;
    Decimal social_for_tax() const;
    friend bool operator==(const Contributions&, const Contributions&) = default;
};

// The contribution fields of the table's current row.
Contributions read_contributions(const dbf::Table& dane_mc);
// Puts them into the current row (the caller holds its lock), with
// STAW_WSUM and WAR_WSUM the social kinds' totals.
Status put_contributions(dbf::Table& dane_mc, const Contributions& c);

// The settings ZROBCOS and PRZESKLA read (program-wide settings and the
// company's and owner's switches).
struct ContributionSettings {
    int year = 2024;
    int month = 1;  // the working month
    Decimal PARAP_P51, PARAP_P52;
    std::array<Decimal, kKindCount> rates{};  // PARAP_PUE+FUE ... ; health PARAP_FUZ (PARAP_FZL linear)
    Decimal PARAP_FUZ, PARAP_RPZ, PARAP_PLI, PARAP_FRP, PARAP_RK2, PARAP_RK3, PARAP_RS1, PARAP_RS2, PARAP_RS3;
    bool flat_rate = false;          // ZRYCZALT "T"
    bool linear = false;             // the owner's SPOSOB "L"
    std::string RYCZSTZDR;           // the owner's flat-rate health bracket
    bool same_month = false;         // FIRMA.ZUSSKLMIE "B": deducted in the month itself
    bool health_this_month = false;  // FIRMA.ZUSPODMIE "B": health base from this month's income
    bool health_cumulative = false;  // FIRMA.ZUSPODNAR other than "M": cumulative income
};

// What the health base and the health amount for tax are taken from.
struct HealthInputs {
    Decimal cumulative_base;         // unrounded base from January to the base month (first pass)
    Decimal month_base;              // unrounded base of the base month alone
    Decimal earlier_dochodzdr;       // DOCHODZDR of the months before this one
    Decimal flat_revenue;            // flat-rate: cumulative revenue of the flat-rate statement
    Decimal earlier_health_for_tax;  // health amounts for tax of the months before this one
};
// The health inputs of the working month from the first pass's lists and
// the owner's rows (the base month is the month before, or this month when
// the company takes this month's income).
HealthInputs health_inputs(const AdvanceLists& first_pass, const OwnerMonths& months, const ContributionSettings& s);

// The month in which an amount of month m is deducted: m + 1 (m itself
// when deducted in the same month), 0 past December.
int deduction_month(int m, bool same_month);

// The health base, DOCHODZDR and the health amounts from the inputs.
void health_from_inputs(Contributions& c, const ContributionSettings& s, const HealthInputs& in);
// The health amount for tax of an amount already set.
Decimal health_for_tax(const Decimal& health, const ContributionSettings& s, const HealthInputs& in);

// ZROBCOS: choice 2 (or 1 in January) takes the settings; choice 1 copies
// the previous month's social and fund values with each deduction month
// advanced; both fill the health part from the inputs.  Choice 0 keeps
// the row as it is.
Contributions ZROBCOS(int choice, const Contributions& current, const Contributions& previous,
                      const ContributionSettings& s, const HealthInputs& in);

// Whether an amount is recomputed from its base ("A") or typed ("R").
using Marks = std::array<bool, kKindCount>;  // true: automatic
// PRZESKLA: the amounts of the automatic kinds from the bases, and the
// health amount for tax.
void PRZESKLA(Contributions& c, const Marks& automatic, const ContributionSettings& s, const HealthInputs& in);

// The changes of SKLADKI (social) and ZDROWIE (health) per month (1..12)
// when a row's contributions change from `before` to `after`.
struct Moves {
    std::array<Decimal, 13> SKLADKI{}, ZDROWIE{};
};
Moves contribution_moves(const Contributions& before, const Contributions& after);

// Saves the row's contributions (`recno` of DANE_MC) and moves the amounts
// for tax into the months' SKLADKI and ZDROWIE of the owner's rows, each
// record under its lock.
Status save_contributions(dbf::Table& dane_mc, uint32_t recno, const OwnerMonths& months, const Contributions& before,
                          const Contributions& after, const RecordLock& lock = {});

}  // namespace tvx::incometax

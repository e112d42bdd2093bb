// An owner's other income sources: up to five other businesses and, on
// the tax scale, two rentals, named once a year in the owner's SPOLKA row,
// with each month's revenue, costs and the owner's share in its DANE_MC
// row; and the owner's deductions of a month (DANE_MC amounts, with the
// decision on a limited advance kept on the owner).
#pragma once

#include <array>
#include <cstdint>
#include <string>
#include <string_view>

#include "base/decimal.h"
#include "base/result.h"
#include "incometax/advance.h"

namespace tvx::dbf {
class Table;
}

namespace tvx::incometax {

// The sources a taxation form has: "L" five businesses and no rentals,
// any other form three businesses and two rentals.
int business_count(std::string_view sposob);
int rental_count(std::string_view sposob);

struct SourceNames {
    std::array<std::string, 5> G_RODZAJ, G_REGON, G_NIP, G_MIEJSC;
    std::array<std::string, 2> N_PRZEDM, N_MIEJSC;
};
SourceNames read_source_names(const dbf::Table& spolka);
// A kind and its place are both filled or both empty.
bool kind_and_place_agree(std::string_view kind, std::string_view place);
// Every monthly row of the owner gets revenue 0, costs 0 and share " 1/1  "
// for each source whose kind is empty; then the owner's row gets the names.
Status save_source_names(dbf::Table& spolka, dbf::Table& dane_mc, uint32_t owner, const SourceNames& names,
                         const RecordLock& lock = {});

struct MonthSource {
    Decimal revenue, costs;
    std::string share;  // "nn/ddd"
};
struct MonthSources {
    std::array<MonthSource, 5> business;
    std::array<MonthSource, 2> rental;
};
MonthSources read_month_sources(const dbf::Table& dane_mc);
// The amounts rounded to the grosz and the shares in their stored form.
Status save_month_sources(dbf::Table& dane_mc, uint32_t recno, const MonthSources& s, const RecordLock& lock = {});

// The PIT-5/A lines: income and loss of a revenue and its costs.
Decimal income_of(const Decimal& revenue, const Decimal& costs);
Decimal loss_of(const Decimal& revenue, const Decimal& costs);

// The contribution sums of a month from the owner's rows: every row's
// social amounts for tax whose deduction month is `month` (SKLADKI) and its
// health amount for tax likewise (ZDROWIE).
struct ContributionSums {
    Decimal SKLADKI, ZDROWIE;
};
Result<ContributionSums> contribution_sums(dbf::Table& dane_mc, uint32_t owner, int month);

}  // namespace tvx::incometax

// The flat-rate income tax of one owner of a company on the flat-rate
// revenue record: the period's revenue per rate column from the month
// totals (P_RYCZLICZ), the statement's arithmetic (ZESTAW_R) and the
// legend of the rates.  Pure functions over the gathered rows.
#pragma once

#include <array>
#include <string>
#include <string_view>

#include "base/decimal.h"
#include "base/result.h"
#include "base/vars.h"
#include "data/book_columns.h"
#include "incometax/advance.h"

namespace tvx::dbf {
class Table;
}

namespace tvx::incometax {

// The rate columns of the record in screen order, as data::kRecordColumns
// holds them (their SUMA_MC total, rate and name settings); the statement
// numbers them 5 to 14, RYK08 last.
inline constexpr size_t kFlatColumns = data::kRecordColumnCount;
constexpr int flat_column_number(size_t i) { return static_cast<int>(i) + 5; }

// The rates and names in force (settings "tab_rycz.mem").
struct FlatRates {
    std::array<Decimal, kFlatColumns> rate{};
    std::array<std::string, kFlatColumns> name;
    bool K08W = false;  // STAW_K08W: column 14 shown
};
FlatRates flat_rates(const VarStore& store = VarStore::global());

// The rates TAB_RYCZ writes when "tab_rycz.mem" is missing, by rate variable.
void set_missing_file_rates(VarStore& store);

// TAB_RYCZINFO: "5-17%, 6-15%, ..." for the columns 5 to 13.
std::string TAB_RYCZINFO(const FlatRates& rates);

// The month totals of the company's SUMA_MC rows: [month 1..12][column].
using FlatTotals = std::array<std::array<Decimal, kFlatColumns>, 13>;
Result<FlatTotals> gather_flat_totals(dbf::Table& suma_mc, std::string_view company);

enum class FlatPeriod { Month, Quarter, Cumulative };
// "M", "K", "N".
FlatPeriod flat_period(std::string_view okres);

struct FlatInput {
    FlatTotals totals{};
    OwnerMonths months{};
    std::array<std::string, 12> UDZIAL;  // the owner's shares
    int month = 1;                       // the working month
    FlatPeriod period = FlatPeriod::Month;
    bool for_health = false;         // LPOBIERZPRZYCHODY
    bool health_this_month = false;  // FIRMA.ZUSPODMIE "B"
};

struct FlatFigures {
    int first = 1, last = 1;  // the months of the period
    std::array<Decimal, kFlatColumns> revenue{};
    Decimal total_revenue, other_income, deductions, health, AAA, BBB, advances;
    // The cumulative revenue the flat-rate health base is taken from.
    Decimal health_revenue() const { return total_revenue + other_income - deductions; }
};
// P_RYCZLICZ: the period's revenue per column at the owner's monthly
// shares (each column rounded to the grosz), the other income and the
// deductions of the owner's monthly rows.
FlatFigures P_RYCZLICZ(const FlatInput& in);

struct FlatStatement {
    std::array<Decimal, kFlatColumns> structure{}, deduction{}, taxable{}, tax{};
    Decimal total_revenue, total_deduction, total_taxable, total_tax;
    Decimal tax_after;  // tax after the tax deductions
    Decimal to_pay;     // less the advances paid
    Decimal WARTPRZEK;  // the payment amount
};
// ZESTAW_R's arithmetic.
FlatStatement ZESTAW_R(const FlatFigures& f, const FlatRates& rates, FlatPeriod period);

// The transfer title of the flat-rate tax: "PIT28" for the cumulative
// statement of December, "PPE" otherwise.
std::string flat_title(std::string_view nip, int year, FlatPeriod period, int month);

}  // namespace tvx::incometax

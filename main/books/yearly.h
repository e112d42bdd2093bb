// The short printouts over the month totals and the ledger of the current
// company, without a screen: the yearly summary of flat-rate revenue by
// rate (SUMA_MCR), the income of the tax year from the ledger (ROCZNE) and
// the auxiliary statement of the working month's ledger rows (WYKAZ13).
#pragma once

#include <array>
#include <string>
#include <string_view>
#include <vector>

#include "base/date.h"
#include "base/decimal.h"
#include "base/month.h"
#include "base/result.h"
#include "base/value.h"
#include "data/book_columns.h"
#include "ledger/books.h"

namespace tvx::books {

// The company's name and its address line (town, " ul.", street, house
// number, "/" flat when set, blanks run together).
struct CompanyLines {
    std::string name, address, symbol, nip;
};
Result<CompanyLines> company_lines(ledger::Books& books, uint32_t company_recno);

// ---- SUMA_MCR -------------------------------------------------------------

// One month of the flat-rate record's totals: the nine page columns, in
// the order of data::kRecordPageColumns.
struct FlatRateMonth {
    Month month;
    std::array<Decimal, data::kRecordPageColumns.size()> amounts{};
    // The amount of the SUMA_MC field `total` ("RY20", "WYR_TOW", ...).
    Decimal& amount(std::string_view total);
    const Decimal& amount(std::string_view total) const;
    Decimal total() const;
};
// The company's SUMA_MC rows in month order.
Result<std::vector<FlatRateMonth>> flat_rate_months(ledger::Books& books);
// The graphic data: "firma", "adres", "rok", the rates "staw_*" (percent),
// their labels "staw_o*" and the dataset "poz" ("k1" month name, "k5" ...
// "k13", "k14" the sum).  The rates and labels are the STAW_ settings.
Record SUMA_MCR_DANE(const std::vector<FlatRateMonth>& months, const CompanyLines& company, std::string_view year);
// The text form (130 wide).
std::vector<std::string> SUMA_MCRTEKST(const std::vector<FlatRateMonth>& months, const CompanyLines& company,
                                       std::string_view year);

// ---- ROCZNE -----------------------------------------------------------------

struct YearIncome {
    Decimal opening, closing;                       // P, K: the stock-taking rows
    Decimal revenue, purchases, incidental, other;  // R, Z, U, W from the month totals
    Decimal depreciation, materials, in_kind;       // A, B, C as typed
    Month first_month, last_month;                  // the ledger's first and last month with rows
    Decimal costs() const {
        return opening + purchases + incidental - closing + other + depreciation - materials - in_kind;
    }
    Decimal income() const { return revenue - costs(); }
};
// The stock and the month totals of the company's year; A, B and C are
// the caller's.
Result<YearIncome> year_income(ledger::Books& books);
std::vector<std::string> ROCZNE_TEKST(const YearIncome& y, const CompanyLines& company, std::string_view year);

// ---- WYKAZ13 ----------------------------------------------------------------

// The columns of the auxiliary statement: sales (7), other revenue (8),
// purchases (10), incidental costs (11), salaries (12), other costs (13).
struct ChosenColumns {
    bool sales = true, other_revenue = true, purchases = true, incidental = true, salaries = true, other_costs = true;
    bool any_revenue() const { return sales || other_revenue; }
    bool any_expense() const { return purchases || incidental || salaries || other_costs; }
};
struct AuxiliaryRequest {
    Month month = Month(1);
    int year = 0;
    ChosenColumns columns;
    int first_ordinal = 1;  // FIRMA.LICZBA
    std::string symbol;
    std::string user_label;
    DateTime now;
};
// The statement's lines (80 wide); empty when no row prints.
Result<std::vector<std::string>> WYKAZ13_TEKST(ledger::Books& books, const AuxiliaryRequest& request);

// The stock-taking marker of a ledger number: chr(1) or "1" before "REM-P"
// (opening) and "■" before "REM-K" (closing); the number without it.
enum class Stock { None, Opening, Closing };
Stock stock_row(std::string_view number, std::string* rest = nullptr);

}  // namespace tvx::books

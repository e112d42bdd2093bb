// What was paid out (WYPLATY) and paid in advance (ZALICZKI) of the pay
// cards, month by month: the year view's month lines, the prefill of a new
// payout, a payout written with the card's PIT-4 month, and the group
// payout for every employee of a month.  No screen.
#pragma once

#include <array>
#include <cstdint>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include "base/date.h"
#include "base/decimal.h"
#include "base/result.h"
#include "payroll/persons.h"

namespace tvx::dbf {
class Table;
}

namespace tvx::payroll {

// One month of an employee's year.
struct MonthPay {
    bool card = false;  // the month has a pay card
    uint32_t card_recno = 0;
    Decimal BRUT_RAZEM, DO_WYPLATY, PODATEK;
    Decimal payouts, advances;  // sums of the month's WYPLATY and ZALICZKI rows
    Date DATA_ZAL;
    std::string DO_PIT4;
    Decimal paid() const { return payouts + advances; }
    // What is left to pay: the card's amount less what was paid.
    Decimal remainder() const { return DO_WYPLATY - payouts - advances; }
};
using YearPay = std::array<MonthPay, 13>;  // [1] .. [12]

// The person's cards and the sums of the payouts and advances per month.
Result<YearPay> read_year_pay(dbf::Table& etaty, dbf::Table& wyplaty, dbf::Table& zaliczki, std::string_view company,
                              std::string_view ident);

// INSWYP: the prefill of a new payout of the month: the card's amount less
// every payout and advance recorded for it.
Decimal INSWYP(const MonthPay& m);

// The PIT-4 month "YYYYMM" of a day.
std::string pit4_month(const Date& day);
// "YYYY.MM" of a stored PIT-4 month ("" when empty).
std::string pit4_shown(std::string_view do_pit4);

// ZAPISZWYP: a payout or advance row (`recno` 0 appends one) of the
// person's month; when the card's DO_PIT4 is empty it is set to the month of
// the date (an amount of an existing row changed keeps it as it is).
struct PayoutRow {
    std::string company, ident;
    int month = 0;
    Decimal KWOTA;
    Date DATA_WYP;
};
Status ZAPISZWYP(dbf::Table& rows, dbf::Table& etaty, uint32_t recno, const PayoutRow& row, const RecordLock& lock = {},
                 const AppendLock& append = {});

// The group payout of a month ("Nanieść wypłaty dla wszystkich").
enum class GroupWay { Remainder = 1, Percent = 2, Amount = 3 };
struct GroupPayout {
    int month = 0;
    Date day;
    std::string pit4;  // "YYYYMM"
    GroupWay way = GroupWay::Remainder;
    Decimal value;  // the percent or the amount
};
// The amount the group payout pays on a remainder (0 or less: nothing).
Decimal group_amount(const GroupPayout& g, const Decimal& remainder);
// For every active employee of the company (status "E" or "U") whose card
// of the month has something left: a payout row on the day, and the card's
// DO_PIT4 set to the chosen month.  Returns the number of payouts written.
struct PayoutTables {
    dbf::Table* prac = nullptr;
    dbf::Table* etaty = nullptr;
    dbf::Table* wyplaty = nullptr;
    dbf::Table* zaliczki = nullptr;
};
Result<int> group_payout(const PayoutTables& t, std::string_view company, const GroupPayout& g,
                         const RecordLock& lock = {}, const AppendLock& append = {});

}  // namespace tvx::payroll

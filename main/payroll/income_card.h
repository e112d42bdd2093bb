// KARTOT_W, the yearly income card of an employee: the lines of its text
// form (130 columns) and the data of its graphic form, from the stored
// cards and the first payout of each month.  No screen.
#pragma once

#include <array>
#include <string>
#include <string_view>
#include <vector>

#include "base/date.h"
#include "base/month_span.h"
#include "base/result.h"
#include "base/value.h"
#include "payroll/pay_card.h"

namespace tvx::dbf {
class Table;
}

namespace tvx::payroll {

struct IncomeMonth {
    bool card = false;
    PayCard c;
    Date first_payout;  // the first payout row of the month, by date
};
using IncomeYear = std::array<IncomeMonth, 13>;  // [1] .. [12]

// The person's cards and first payouts.
Result<IncomeYear> read_income_year(dbf::Table& etaty, dbf::Table& wyplaty, std::string_view company,
                                    std::string_view ident);

// Who and where: the company's name and its FIRMA row's address fields
// (MIEJSC, ULICA, NR_DOMU, NR_MIESZK), the person's PRAC row as stored, the
// tax year and the program's user (CODE()).
struct IncomeCardHeader {
    Record company;
    Record person;
    int year = 0;
    std::string user;
};

// The text form for the year or one month: the heading (14
// lines) for the year and for January, 14 blank lines for a later single
// month, so its line lands on a card printed before; three lines a month
// (its line, the insurance title code, a rule), blank for the months
// before a single month; the months after the leaving month carry their
// name only; "R A Z E M" for the year and for December.  Amounts blank when 0.
std::vector<std::string> KARTOT_W_text(const IncomeYear& y, const IncomeCardHeader& h, MonthSpan month);

// The graphic form's data (template "frf/kartotw.frf"): the identity keys
// and "wiersze", one row a month (every month for the year, else the one), with
// the year-to-date "dochod_nar" and "podatek_nar".
Record KARTOT_W_data(const IncomeYear& y, const IncomeCardHeader& h, MonthSpan month);

}  // namespace tvx::payroll

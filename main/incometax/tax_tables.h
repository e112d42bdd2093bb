// The income-tax tables: the tax scale TAB_DOCH (bracket lower bounds with
// their rates and validity dates) and the relief table TAB_DOCHUKS (income
// ranges with the terms of the relief formula), read into rows, and the
// lookups the advance computation and the payroll use.  The lookups are
// functions of rows and a date; no work area is shared.
#pragma once

#include <cstdint>
#include <filesystem>
#include <string>
#include <vector>

#include "base/date.h"
#include "base/decimal.h"
#include "base/result.h"

namespace tvx::dbf {
class Table;
}

namespace tvx::incometax {

// A row of TAB_DOCH.  `recno` is the row's record number (0 for a row that
// is not in a table).
struct ScaleRow {
    Decimal PODSTAWA;     // lower bound of the bracket
    Decimal PROCENT;      // rate in percent
    Date DATAOD, DATADO;  // valid from and to; empty means open
    uint32_t recno = 0;
};

// A row of TAB_DOCHUKS.
struct ReliefRow {
    Decimal PODSTOD, PODSTDO;  // income range, both ends included
    Decimal MNOZNIK;           // multiplier in percent
    Decimal KWOTA;             // amount added (may be negative)
    Decimal PROCENT;           // divisor ("Mianownik")
    Date DATAOD;               // valid from; empty means always
    uint32_t recno = 0;
};

// {bound, rate} of a bracket.
struct Bracket {
    Decimal bound, rate;
    friend bool operator==(const Bracket&, const Bracket&) = default;
};

// The rows of the table without the delete-marked ones, in the table's
// order "tab_doch": valid-from date, then bound (the relief: valid-from,
// then PODSTOD).  The table's position and order are left as they were.
Result<std::vector<ScaleRow>> read_scale(dbf::Table& tab_doch);
Result<std::vector<ReliefRow>> read_relief(dbf::Table& tab_dochuks);
// The same from the data folder, the table opened read-only for the
// moment of the reading; a folder without the table gives no rows.
Result<std::vector<ScaleRow>> load_scale(const std::filesystem::path& folder);
Result<std::vector<ReliefRow>> load_relief(const std::filesystem::path& folder);

// The scale rows valid on the first day of the month: DATAOD not after that
// day and DATADO empty or not before it; the order is kept.
std::vector<ScaleRow> scale_in_force(const std::vector<ScaleRow>& rows, int year, int month);

// TABDOCHPOBIERZ over the rows as given: the last row whose bound is below
// the amount, else the first row; {0, 0} when there are no rows.
Bracket TABDOCHPOBIERZ(const std::vector<ScaleRow>& rows, const Decimal& amount);
// The same over the rows valid on the first day of the month (LUZYJFILTRA).
Bracket TABDOCHPOBIERZ(const std::vector<ScaleRow>& rows, const Decimal& amount, int year, int month);
// TABDOCHPROCENT: the rate of the bracket of the base over the rows as
// given (0 when there is none).
Decimal TABDOCHPROCENT(const std::vector<ScaleRow>& rows, const Decimal& base);

// The tax of a base over the rows in force (the advance's step 6 before the
// tax-free amount): from the last row up, max(0, min(base, upper) - bound)
// times the rate, where upper starts as the base and becomes each row's
// bound.  Not rounded.
Decimal scale_tax(const std::vector<ScaleRow>& rows_in_force, const Decimal& base);

// TABDOCHUKSKWOTA: the relief for the base, rounded to 2 places, from the
// rows of the newest valid-from date that is not after the first day of the
// month (an empty date being the oldest): the first of them whose range
// holds the base and whose multiplier is not 0; 0 when none does.  A divisor
// of 0 gives 0.
Decimal TABDOCHUKSKWOTA(const std::vector<ReliefRow>& rows, const Decimal& base, int year, int month);

// True when another row than `own_recno` has the same valid-from date and
// bound: such a row would tax one slice of income twice.
bool scale_row_repeated(const std::vector<ScaleRow>& rows, const Date& dataod, const Decimal& podstawa,
                        uint32_t own_recno);

// The list lines of the editors.
std::string LINIA2(const ScaleRow& row);
std::string TAB_DOCHUKSLINIA(const ReliefRow& row);

}  // namespace tvx::incometax

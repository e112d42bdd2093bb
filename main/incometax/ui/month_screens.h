// The screens of the monthly data menu for the owner's row of one month:
// the other income sources and the deductions.
#pragma once

#include <cstdint>

namespace tvx::dbf {
class Table;
}

namespace tvx::incometax::ui {

struct MonthRow {
    dbf::Table* dane_mc = nullptr;
    uint32_t recno = 0;            // the owner's DANE_MC row of the month
    dbf::Table* spolka = nullptr;  // positioned on the owner
    uint32_t owner = 0;
    int month = 1;
};

// ZRODLA: the month's revenue, costs and share of each named source.
void ZRODLA(const MonthRow& r);
// The deduction screens: the scale's three and the linear rate's one.
void WYDATKI(const MonthRow& r);
void WYDATKI2(const MonthRow& r);
void ODLICZ(const MonthRow& r);
void DODAT5L(const MonthRow& r);

}  // namespace tvx::incometax::ui

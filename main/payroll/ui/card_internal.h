// The pay card screen's pieces shared with the pay-record list.
#pragma once

#include <cstdint>
#include <vector>

#include "incometax/tax_tables.h"
#include "payroll/pay_card.h"
#include "payroll/persons.h"

namespace tvx::payroll::ui {

// ETATY1 over the tables the caller has open.
class CardScreen {
public:
    CardScreen(dbf::Table& prac, dbf::Table& etaty, dbf::Table& nieobec);
    void run();

private:
    uint32_t card_recno(int month);
    Date first_day(int month) const;
    Result<CardContext> context(int month, const PayCard& stored);
    Status write(uint32_t recno, const PayCard& card);
    void draw_summary(int month);
    bool edit_item(int item, CardEntry& z, const CardContext& c);
    void month_menu(int month);
    void job_data(int month);
    static std::vector<Period> read_periods_of(const Person& p);

    dbf::Table& m_prac;
    dbf::Table& m_etaty;
    dbf::Table& m_nieobec;
    Person m_person;
    int m_year = 0;
    std::vector<incometax::ReliefRow> m_relief;
    Decimal m_stawka21 = 17;
};

// NIEOBEC: the absences of the person in the month.
void NIEOBEC(dbf::Table& nieobec, const Person& person, int month);

}  // namespace tvx::payroll::ui

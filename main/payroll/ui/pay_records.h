// The year view of the employees' pay (ETATY) as a class, so its keys can
// grow beside the list without the list changing.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "base/month_span.h"
#include "payroll/payouts.h"
#include "payroll/ui/person_tables.h"

namespace tvx::payroll::ui {

// A month's line of the list: name, gross, to pay, paid, tax payment date, PIT-4 month.
std::string month_line(int month, const MonthPay& p);

class PayRecords {
public:
    // The year view, or ETATYTAB's extra PIT-4R amounts over the same list.
    enum class Mode { Records, Pit4Extras };
    explicit PayRecords(MonthSpan month, Mode mode = Mode::Records);
    bool open();
    void run();

private:
    Status load();
    dbf::Table& prac() const;
    Result<YearPay> year_of_current();
    void draw_frame();
    void draw_current();
    void open_card();
    void employment();
    void payout_list(bool advances, int month);
    void payouts();
    void group();
    void card_value(bool pit4);
    void rehire();
    void draw_extras();
    void extras_key(int column);
    // The screen's keys beside the list; true when the key was one.
    bool key(int k);
    std::string_view list_keys() const;

    MonthSpan m_month;  // the year, or the working month
    Mode m_mode;
    PersonTableSet m_tables;
    std::vector<uint32_t> m_rows;
};

}  // namespace tvx::payroll::ui

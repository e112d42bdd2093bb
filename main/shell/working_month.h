// The working month: the month the monthly menu works in and the company's
// first month with entries, as every monthly screen reads them.
//
// The tables key a month as two characters right-aligned (" 1" ... "12");
// MIESIAC() and MC_ROZP() make that text for the few who hand it on as
// text.
#pragma once

#include <string>

#include "base/month.h"

namespace tvx::shell {

// The working month and the company's first month with entries; the
// monthly menu sets both.  MIESIAC() and MC_ROZP() make their table text
// (" 5", "  " while none is chosen).
struct WorkingMonth {
    Month month;  // none while none is chosen
    Month first;  // the first month with entries
    std::string MIESIAC() const { return month.key(); }
    std::string MC_ROZP() const { return first.key(); }
};
WorkingMonth& working_month();
// The working month's number for the screens that always work in a month:
// 1 while none is chosen.
int working_month_number();

}  // namespace tvx::shell

/*
 * Holds the single working month that callers share and change by reference.
 */
#include "shell/working_month.h"

namespace tvx::shell {

WorkingMonth& working_month() {
    static WorkingMonth m;
    return m;
}

int working_month_number() { return working_month().month.number_or(1); }

}  // namespace tvx::shell

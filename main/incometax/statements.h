// The income-tax statements: the lines of RPIT_5 (the tax due for the
// working month or quarter) and of ZEZPIT_5 (the year's figures for the
// annual return), built from the advance computation's lists; the screens
// hand them to the text print engine.
#pragma once

#include <string>
#include <vector>

#include "incometax/advance.h"

namespace tvx::incometax {

struct StatementContext {
    const AdvanceLists* lists = nullptr;
    OwnerIdentity id;
    bool linear = false;
    bool quarterly = false;
    int month = 1;     // the working month
    std::string P4;    // the period: month or quarter, ".", year
    std::string year;  // PARAM_ROK
};

// The lines of 80 columns, without the print engine's start and end markers.
std::vector<std::string> RPIT_5_lines(const StatementContext& c);
std::vector<std::string> ZEZPIT_5_lines(const StatementContext& c);

// P4: the month as two digits, or the quarter number right-aligned in ten
// characters, then "." and the year.
std::string statement_period(int month, bool quarterly, std::string_view year);

}  // namespace tvx::incometax

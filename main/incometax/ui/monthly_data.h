// The owner's monthly data menu DANE_MC, shown between the two passes of
// the advance computation and by the flat-rate statement.
#pragma once

#include <cstdint>
#include <functional>
#include <string>

#include "base/decimal.h"
#include "incometax/advance.h"
#include "incometax/contributions.h"

namespace tvx::dbf {
class Table;
}

namespace tvx::incometax::ui {

struct MonthlyData {
    dbf::Table* spolka = nullptr;  // on the owner
    dbf::Table* dane_mc = nullptr;
    uint32_t owner = 0;         // the owner's record number
    int month = 1;              // the working month
    std::string cTypPit = "5";  // "5" scale, "5L" linear
    bool quarterly = false;
    // The first pass's lists (the health base of the contributions).
    const AdvanceLists* first_pass = nullptr;
    // The cumulative revenue of the flat-rate statement (flat-rate companies).
    std::function<Decimal()> flat_revenue;
    // _DEKLINW_: the year-end stock-taking question's answer ("T" / "N").
    std::string* december_closing = nullptr;
};

// DANE_MC(cTypPit): true to go on to the computation, false after Esc.
bool DANE_MC(MonthlyData& d);

// The settings of the contributions as the program and the company hold them.
ContributionSettings contribution_settings(int month, bool linear, std::string_view bracket);

}  // namespace tvx::incometax::ui

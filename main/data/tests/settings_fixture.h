// What the tests of the settings restores share: a context over a fresh data
// folder with the start-up values, whose question is answered by `answer`
// and recorded, and whose copy of the tax-free amount into every company is
// counted; and the built-in set of a tax year.
#pragma once

#include <string>
#include <vector>

#include "base/date.h"
#include "base/tests/testing.h"
#include "base/vars.h"
#include "data/settings.h"

namespace tvx::data::test {

struct RestoreFixture {
    tvx::testing::TempFolder dir;
    VarStore store;
    std::vector<std::string> asked;
    int propagated = 0;
    bool answer = true;
    SettingsContext ctx{store, dir.path(), {}, nullptr};

    RestoreFixture() {
        settings_set_startup_values(store);
        ctx.ui.ask = [this](std::string_view q) {
            asked.emplace_back(q);
            return answer;
        };
        ctx.ui.set_tax_free_amount_in_companies = [this] { ++propagated; };
    }
};

inline const Record& set_of(const char* year) { return DOMYSLNEPARAMETRY().get(year).record(); }

inline Date ymd(int y, int m, int d) { return *Date::from_ymd(y, m, d); }

}  // namespace tvx::data::test

// A data folder with every table of the dictionary, a headless screen and
// the program's colours and letters, for the company screens.
#pragma once

#include "company_tables_fixture.h"
#include "screen/headless.h"
#include "shell/colours.h"
#include "shell/letters.h"
#include "shell/messages.h"
#include "shell/table_access.h"
#include "shell/tests/fixture.h"

namespace tvx::company::testing {

class CompanyTest : public CompanyTables {
protected:
    void start_settings() override { shell::testing::start_screen_settings(); }

    screen::TestScreen t;
};

}  // namespace tvx::company::testing

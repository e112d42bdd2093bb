// Shared by the monthly menu, month routine and document buffer tests.
#pragma once

#include "fixture.h"

#include "base/month.h"
#include "base/value.h"
#include "data/settings_vars.h"
#include "data/table_maintenance.h"
#include "dbf/dbf.h"
#include "shell/working_month.h"
#include "tables/month_tables.h"

namespace tvx::shell::testing {

// Polish letters on screen, as a user with the letter file sees them.
inline void polish_letters_on(screen::TestScreen& t) {
    t.keys({screen::K_ESC});
    POLSKA1();
    letters_start();
}

// Adds a row to a table of the data folder; returns its record number.
inline uint32_t add_row(std::string_view table, const Record& fields) {
    auto t = tables::open_table(table);
    EXPECT_TRUE(t);
    if (!t) return 0;
    workspace().select(t.alias());
    EXPECT_TRUE(DOPAP().ok());
    for (const auto& [name, value] : fields) EXPECT_TRUE(t->put(name, value).ok()) << name;
    EXPECT_TRUE(t->flush().ok());
    t->unlock_all();
    return t->recno();
}

// A field of a row, read afresh.
inline Value field_of(std::string_view table, uint32_t recno, std::string_view field) {
    auto t = tables::open_table(table);
    if (!t || !t->go_to(recno).ok()) return Value();
    return t->get(field);
}

// A data folder with every table, tax year 2024 and company "  1" current
// (a ledger company paying VAT), with its twelve month rows.
class MonthTest : public ShellTest {
protected:
    void SetUp() override {
        ShellTest::SetUp();
        polish_letters_on(t);
        ASSERT_TRUE(data::DBFUTWORZWSZYSTKO(folder.path()).ok());
        data::PARAM_ROK.set("2024");
        data::PARAM_KSND.set("N");
        data::PARAM_VAT.set(Decimal(200000));
        data::IDENT_FIR.set("  1");
        data::ZRYCZALT.set("N");
        data::ZVAT.set("T");
        data::ZVATFORDR.set("7 ");
        data::FSYGNALVAT.set("T");
        working_month() = {};
        set_data_folder(folder.path());
        for (int m = 1; m <= 12; ++m)
            month_rows[m] = add_row("SUMA_MC", {{"DEL", "+"}, {"FIRMA", "  1"}, {"MC", Month(m).key()}});
    }
    void TearDown() override {
        CLOSE_();
        data::reset_current_company();
        ShellTest::TearDown();
    }
    uint32_t month_rows[13] = {};
};

}  // namespace tvx::shell::testing
